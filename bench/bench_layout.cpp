// The layout reader on a layout of the play screen's size: about a hundred nodes (a board of
// 25 stations, heads-up nodes, buttons, two nested custom-class panels with members) and
// three sequences. Measures a whole load: reading the file, parsing, building, binding, and
// destroying the tree again at the end of the frame (one load per frame, as the game does).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "assets/FileUtils.h"
#include "base/Log.h"
#include "base/Ref.h"
#include "layout/LayoutReader.h"
#include "runtime/Director.h"
#include "scene/Scene.h"

namespace {

using namespace stage;

// Backs the custom-class nodes of the layout. As binder it accepts any member name as long as a
// node comes with it, and the count in `bound` keeps the call from being free of effects.
class Panel : public Layer, public LayoutMemberBinder, public LayoutHandlerResolver {
public:
    bool bindMember(Ref*, const std::string&, Node* node) override {
        ++bound;
        return node != nullptr;
    }
    // Whatever the name, the answer is a callable handler that does nothing, so h0 to h11 all
    // resolve without a table of names.
    Button::Handler resolveButtonHandler(Ref*, const std::string&) override {
        return [](Ref*, ControlEvent) {};
    }
    int bound = 0;
};

// Builds one JSON object by pasting text, with no escaping: names must hold no quotes or
// backslashes. `extra` goes in straight after the name, so it must be empty or begin with a comma;
// `children` is a comma-separated list without its brackets, and an empty one leaves the key out.
std::string node(const std::string& cls, const std::string& name, const std::string& extra,
                 const std::string& children = "") {
    std::string s = "{\"class\":\"" + cls + "\",\"name\":\"" + name + "\"" + extra;
    if (!children.empty()) s += ",\"children\":[" + children + "]";
    return s + "}";
}

// 1 root + 1 board + 25 stations + 25 pips + 20 heads-up + 12 buttons + 2 panels with 6 + 8.
std::string playSizedLayout() {
    std::string stations;
    for (int i = 0; i < 25; ++i) {
        // Row by row, five to a row: i = 7 gives row 1, col 2, so position [272,404] and tag 12.
        const int row = i / 5, col = i % 5;
        const std::string pos = ",\"position\":[" + std::to_string(64 + col * 104) + "," +
                                std::to_string(300 + row * 104) + "]";
        std::string pip =
            node("Sprite", "pip" + std::to_string(i), ",\"opacity\":0,\"visible\":false");
        if (!stations.empty()) stations += ",";
        // The tracks further down refer to st0 to st9, so a change to these ids must be made there
        // too.
        stations += node("Sprite", "st" + std::to_string(i),
                         pos + ",\"tag\":" + std::to_string(row * 10 + col) +
                             ",\"z\":2,\"id\":\"st" + std::to_string(i) + "\"",
                         pip);
    }
    std::string hud;
    for (int i = 0; i < 20; ++i) {
        if (!hud.empty()) hud += ",";
        hud += node(i % 2 ? "Node" : "Sprite", "hud" + std::to_string(i),
                    ",\"positionType\":\"percent\",\"position\":[" + std::to_string(5 * i) +
                        ",90],\"anchor\":[0.5,0.5],\"scale\":1.1,\"member\":\"hud" +
                        std::to_string(i) + "\"");
    }
    std::string buttons;
    for (int i = 0; i < 12; ++i) {
        if (!buttons.empty()) buttons += ",";
        buttons +=
            node("Button", "b" + std::to_string(i),
                 ",\"preferredSize\":[80,40],\"position\":[" + std::to_string(50 * i) +
                     ",60],\"handler\":\"h" + std::to_string(i) + "\",\"events\":[\"down\"]");
    }
    std::string inner, outer;
    for (int i = 0; i < 6; ++i)
        inner += (i ? "," : "") + node("Sprite", "in" + std::to_string(i),
                                       ",\"member\":\"in" + std::to_string(i) + "\"");
    for (int i = 0; i < 8; ++i)
        outer += (i ? "," : "") + node("Node", "out" + std::to_string(i),
                                       ",\"member\":\"out" + std::to_string(i) + "\"");
    // The inner panel becomes the ninth child of the outer one, giving a panel within a panel. The
    // comma needs no test because eight entries already stand before it.
    outer += "," + node("Panel", "inner", ",\"position\":[10,10]", inner);

    // These joins add their commas unconditionally, so `hud` and `buttons` must not be empty, or
    // the text would hold two commas in a row and stop being valid JSON.
    const std::string root =
        node("Panel", "root", ",\"id\":\"root\"",
             node("LayerColor", "board", ",\"size\":[600,600],\"opacity\":80", stations) + "," +
                 hud + "," + buttons + "," + node("Panel", "outer", "", outer));
    std::string tracks;
    // Ten stations pop in: scale 0 at the start, 1.2 at 0.3 s, back to 1 at 0.5 s.
    for (int i = 0; i < 10; ++i) {
        if (!tracks.empty()) tracks += ",";
        tracks += "{\"node\":\"st" + std::to_string(i) +
                  "\",\"property\":\"scale\",\"keyframes\":[{\"time\":0,\"value\":0},{\"time\":0.3,"
                  "\"value\":1.2,\"easing\":\"out\"},{\"time\":0.5,\"value\":1}]}";
    }
    // The sequence "in" gives no duration, its last keyframe being at 0.5 s, while "play" names
    // itself as its successor.
    return "{\"root\":" + root +
           ",\"autoPlay\":\"in\",\"sequences\":[{\"name\":\"in\",\"tracks\":[" + tracks +
           "],\"sounds\":[{\"time\":0.1,\"file\":\"x.mp3\"}]},{\"name\":\"out\",\"duration\":0.5},"
           "{\"name\":\"play\",\"duration\":2,\"next\":\"play\"}]}";
}

class BenchDir {
public:
    BenchDir() {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/pipfuse-bench-layout-XXXXXX";
        if (mkdtemp(tmpl)) path_ = tmpl;
    }
    ~BenchDir() {
        // With an error code remove_all reports a failed removal instead of throwing, which a
        // destructor must not do.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

NodeLoaderLibrary& library() {
    // Built on the first call and then shared by both benchmarks, so registration is paid once and
    // not per load.
    static NodeLoaderLibrary lib = [] {
        NodeLoaderLibrary l;
        // This string must equal the class name that playSizedLayout writes for its panels.
        l.registerLoader(
            "Panel", [] { return makeAutoreleased<Panel>(); }, "Layer");
        return l;
    }();
    return lib;
}

// Counts the node itself plus its whole subtree, so a station with its pip gives 2; `n` must not
// be null.
int countNodes(Node* n) {
    int c = 1;
    for (auto& child : n->getChildren()) c += countNodes(child.get());
    return c;
}

void BM_LayoutLoadFile(benchmark::State& state) {
    BenchDir dir;
    const std::string file = dir.path() + "/play.ccbi";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the first load reads it.
    std::ofstream(file) << playSizedLayout();
    // An untimed load first, so that a layout the reader rejects skips the benchmark instead of
    // timing failures.
    Node* probe = LayoutReader::load(file, nullptr, library());
    if (!probe) {
        state.SkipWithError("the benchmark layout does not load");
        return;
    }
    // Counted before the drain, since nothing here retains the probe and it must not be touched
    // afterwards.
    state.counters["nodes"] = countNodes(probe);
    ReleasePool::current().drain();
    for (auto _ : state) {
        Node* root = LayoutReader::load(file, nullptr, library());
        benchmark::DoNotOptimize(root);
        Director::instance().stepFrame();  // drains the release pool and the stopped actions
    }
    Director::instance().reset();
}
BENCHMARK(BM_LayoutLoadFile)->Unit(benchmark::kMicrosecond);

// The same load without the file read, so the gap to BM_LayoutLoadFile shows what reading costs.
void BM_LayoutLoadFromText(benchmark::State& state) {
    const std::string text = playSizedLayout();
    for (auto _ : state) {
        Node* root = LayoutReader::loadFromText(text, "play.ccbi", nullptr, library());
        benchmark::DoNotOptimize(root);
        Director::instance().stepFrame();  // drains the release pool and the stopped actions
    }
    // Lets the library report throughput in bytes of layout text per second.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    Director::instance().reset();
}
BENCHMARK(BM_LayoutLoadFromText)->Unit(benchmark::kMicrosecond);

}  // namespace
