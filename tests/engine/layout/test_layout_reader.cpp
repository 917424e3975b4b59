/*
 * Checks how a JSON layout becomes a node tree, from faults in the document through properties,
 * class registry and binding to timed sequences. Most tests pass JSON to the fixture's load(),
 * which writes it to a temporary file and reads it with a library that knows the Panel class.
 * Panels and the owner are probes that write each request of the reader into one shared journal,
 * so order across objects can be compared. Playback tests put the root into a running scene with
 * show() and then step the director frame by frame. Their numbers rest on 60 frames to the second,
 * so 0.25 s falls on frame 15.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/assets_test_support.h"
#include "layout/LayoutReader.h"
#include "stage.h"

namespace stage {
namespace {

using testing::LogCapture;
using testing::solidPng;
using testing::TempResources;

// Answers the reader's three requests and writes each one into a journal shared by every
// probe of a test, as "<who> <request> <name>", so the order across objects shows.
class Probe : public LayoutMemberBinder, public LayoutHandlerResolver, public LayoutLoadListener {
public:
    // Borrowed from the fixture; while it is null, requests are answered but not written down.
    std::vector<std::string>* journal = nullptr;
    // Holds strong references, so a bound node stays alive as long as the probe that took it.
    std::map<std::string, RefPtr<Node>> members;
    std::vector<ControlEvent> presses;
    int cues = 0;
    Node* loadedRoot = nullptr;
    AnimationManager* loadedAnimations = nullptr;

    virtual std::string who() const = 0;

    bool bindMember(Ref* target, const std::string& name, Node* node) override {
        note("member " + name);
        // Names that begin with "refuse" are journaled and then turned down, which lets a test see
        // what the reader does with a refusal. Position 0 in rfind makes this a prefix check.
        if (name.rfind("refuse", 0) == 0) return false;
        members[name] = node;
        return true;
    }
    Button::Handler resolveButtonHandler(Ref* target, const std::string& name) override {
        note("handler " + name);
        // A null handler means that this probe does not know the name. The one it returns captures
        // the probe itself, so the probe has to outlive the button that calls it.
        if (name != "press") return nullptr;
        return [this](Ref*, ControlEvent e) { presses.push_back(e); };
    }
    CallbackHandler resolveCallbackHandler(Ref* target, const std::string& name) override {
        note("callback " + name);
        // Works like the button handlers: only "cue" resolves, and each firing raises the counter
        // by one.
        if (name != "cue") return nullptr;
        return [this] { ++cues; };
    }
    void layoutLoaded(Node* root, AnimationManager* animations) override {
        note("loaded");
        loadedRoot = root;
        loadedAnimations = animations;
    }

private:
    void note(const std::string& what) {
        if (journal) journal->push_back(who() + " " + what);
    }
};

// The game's kind of layout class: a layer that answers the requests.
class Panel : public Layer, public Probe {
public:
    const char* kindName() const override { return "Panel"; }
    // Read whenever a journal line is written, so it shows the name the panel has at that moment.
    std::string who() const override { return getName(); }
};

// Is no node and therefore never part of the tree; it receives requests only when a test passes it
// to the reader as the owner.
class Owner : public Ref, public Probe {
public:
    std::string who() const override { return "owner"; }
};

class LayoutReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        Trace::setEnabled(true);
        Trace::take();
        // The reader calls this for each "Panel" in a layout. The journal is attached before the
        // node is handed over, so even the first request made to a panel is written down.
        library.registerLoader("Panel", [this]() -> Node* {
            auto* p = makeAutoreleased<Panel>();
            p->journal = &journal;
            return p;
        });
        // Adopts the reference that new gave, so the fixture is the sole holder at the start.
        owner = RefPtr<Owner>::adopt(new Owner());
        owner->journal = &journal;
    }
    void TearDown() override {
        // Resets the director before emptying the frame and texture caches, so the scene a test
        // left running does not go on into the next one.
        Director::instance().reset();
        SpriteFrameCache::instance().removeAll();
        TextureCache::instance().removeAll();
        Trace::take();
        Trace::setEnabled(false);
    }

    Node* load(const std::string& json, Ref* withOwner = nullptr,
               const std::string& file = "test.ccbi") {
        // Loading again under the same name overwrites the file, which lets loops reuse one name.
        // The result is what the reader returns, null after a fault.
        res.write(file, json);
        return LayoutReader::load(file, withOwner, library);
    }
    // Puts the layout's root into a running scene, as the game does before it plays anything.
    void show(Node* root) {
        Scene* scene = Scene::create();
        // The scene's reference keeps the root alive once frames are stepped; an unattached node
        // would die with the pool at the end of the first frame.
        scene->addChild(root);
        Director::instance().runWithScene(scene);
    }
    static std::vector<std::string> timelines(const std::vector<Value>& trace) {
        std::vector<std::string> names;
        // Keeps the order of the trace and skips other kinds, such as "layout" and "sound", so the
        // result reads as the list of sequences in the order they started.
        for (const Value& e : trace)
            if (e["kind"].asString() == "timeline") names.push_back(e["name"].asString());
        return names;
    }

    TempResources res;
    LogCapture log;
    NodeLoaderLibrary library;
    std::vector<std::string> journal;
    RefPtr<Owner> owner;
};

// --- faults ------------------------------------------------------------------------------------

struct FaultCase {
    const char* what;
    const char* json;
    // Place in the document that the log line must name, as a JSON pointer; empty when the fault
    // concerns the document as a whole.
    const char* pointer;
};

// A pointer goes as deep as the fault can be pinned down: a missing class names the node, an
// unknown class the "class" value. With a duration of 0.5, the second keyframe at time 1 is
// reported as keyframes/1/time. In the loop case neither sequence has a duration or a keyframe, so
// a and b would hand over to each other without time passing. Several layouts have a valid member
// before the fault, so a reader that bound while it was still checking would leave a trace in the
// journal.
const FaultCase kFaults[] = {
    {"not JSON", R"({"root": {"class": "Layer"})", ""},
    {"trailing comma (strict JSON)", R"({"root": {"class": "Layer",}})", ""},
    {"root not an object", R"([{"class": "Layer"}])", ""},
    {"no root node", R"({"sequences": []})", ""},
    {"missing class",
     R"({"root": {"class": "Layer", "member": "top", "children": [{"class": "Node"}, {"name": "x"}]}})",
     "/root/children/1"},
    {"unknown class", R"({"root": {"class": "Layer", "children": [{"class": "Nope"}]}})",
     "/root/children/0/class"},
    {"wrong type at a nested pointer",
     R"({"root": {"class": "Panel", "children": [{"class": "Node", "member": "a"},
        {"class": "Node", "children": [{"class": "Sprite", "position": [1]}]}]}})",
     "/root/children/1/children/0/position"},
    {"unknown key",
     R"({"root": {"class": "Layer", "children": [{"class": "Node", "postion": [0, 0]}]}})",
     "/root/children/0/postion"},
    {"kind key on the wrong kind", R"({"root": {"class": "Node", "picture": "a.png"}})",
     "/root/picture"},
    {"opacity out of range", R"({"root": {"class": "Layer", "opacity": 300}})", "/root/opacity"},
    {"duplicate id",
     R"({"root": {"class": "Layer", "id": "a", "children": [{"class": "Node", "id": "a"}]}})",
     "/root/children/0/id"},
    {"track on an unknown node",
     R"({"root": {"class": "Panel", "children": [{"class": "Node", "name": "n", "member": "n"}]},
        "sequences": [{"name": "in", "tracks": [{"node": "ghost", "property": "position",
        "keyframes": [{"time": 0, "value": [0, 0]}]}]}]})",
     "/sequences/0/tracks/0/node"},
    {"keyframe times going back",
     R"({"root": {"class": "Layer", "children": [{"class": "Node", "id": "n"}]},
        "sequences": [{"name": "in", "tracks": [{"node": "n", "property": "rotation",
        "keyframes": [{"time": 0.5, "value": 0}, {"time": 0.25, "value": 90}]}]}]})",
     "/sequences/0/tracks/0/keyframes/1/time"},
    {"keyframe value of the wrong type",
     R"({"root": {"class": "Layer", "children": [{"class": "Node", "id": "n"}]},
        "sequences": [{"name": "in", "tracks": [{"node": "n", "property": "position",
        "keyframes": [{"time": 0, "value": "up"}]}]}]})",
     "/sequences/0/tracks/0/keyframes/0/value"},
    {"keyframe after the sequence's end",
     R"({"root": {"class": "Layer", "children": [{"class": "Node", "id": "n"}]},
        "sequences": [{"name": "in", "duration": 0.5, "tracks": [{"node": "n", "property": "opacity",
        "keyframes": [{"time": 0, "value": 0}, {"time": 1, "value": 255}]}]}]})",
     "/sequences/0/tracks/0/keyframes/1/time"},
    {"frame track on a node that is no sprite",
     R"({"root": {"class": "Layer", "children": [{"class": "Node", "id": "n"}]},
        "sequences": [{"name": "in", "tracks": [{"node": "n", "property": "frame",
        "keyframes": [{"time": 0, "value": "a.png"}]}]}]})",
     "/sequences/0/tracks/0/property"},
    {"next names no sequence",
     R"({"root": {"class": "Layer"}, "sequences": [{"name": "in", "next": "out"}]})",
     "/sequences/0/next"},
    {"zero-length sequences chained in a loop",
     R"({"root": {"class": "Layer"}, "sequences": [{"name": "a", "next": "b"}, {"name": "b", "next": "a"}]})",
     "/sequences/0/next"},
    {"autoPlay names no sequence", R"({"root": {"class": "Layer"}, "autoPlay": "in"})",
     "/autoPlay"},
};

TEST_F(LayoutReaderTest, EachFaultReturnsNullAndLogsItsPointerWithoutBindingAnything) {
    for (const FaultCase& c : kFaults) {
        SCOPED_TRACE(c.what);
        log.clear();
        journal.clear();
        EXPECT_EQ(load(c.json, owner.get(), "bad.ccbi"), nullptr);
        // The closing quote and colon are part of the search, so a line that names a deeper
        // pointer does not match. Exactly one line is expected for each fault.
        EXPECT_EQ(log.count({"\"bad.ccbi\"", std::string("at \"") + c.pointer + "\":"}), 1u)
            << (log.lines().empty() ? std::string("no log line") : log.lines().front());
        // The message is evaluated only when the check fails, so front() is never called on an
        // empty journal.
        EXPECT_TRUE(journal.empty()) << journal.front();
        EXPECT_EQ(owner->loadedRoot, nullptr);
    }
}

// Nodes nested one in another as deep as asked, below a plain layer root.
std::string nestedLayout(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += R"({"class": "Node", "children": [)";
    // The innermost node comes on top of the wrapping ones, so a depth of 99 puts 100 nodes below
    // the root.
    s += R"({"class": "Node"})";
    for (int i = 0; i < depth; ++i) s += "]}";
    return R"({"root": {"class": "Layer", "children": [)" + s + "]}}";
}

TEST_F(LayoutReaderTest, NestingIsBoundedBeforeTheBuildRecursesIntoIt) {
    struct Case {
        const char* what;
        int depth;          // nodes below the root
        const char* fault;  // nullptr: loads
    };
    // Two bounds are at work. With 100 wrapping nodes the JSON is 3 + 2 * 100 + 1 = 204 brackets
    // deep, still under 256, so the node bound is the one that reports. With 20,000 the text is
    // far beyond 256 and fails on that bound instead.
    const Case cases[] = {
        {"at the bound", 99, nullptr},
        {"one node past the bound", 100, "nodes nested deeper than 100 levels"},
        {"20,000 levels", 20000, "nested deeper than 256 levels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        Node* root = load(nestedLayout(c.depth), owner.get(), "deep.ccbi");
        if (!c.fault) {
            ASSERT_NE(root, nullptr) << (log.lines().empty() ? "" : log.lines().front());
            // Follows the first child down to the leaf and counts the steps. For a depth of 99
            // this gives 100, one more than the wrapping nodes.
            int levels = 0;
            for (Node* n = root; !n->getChildren().empty(); n = n->getChildren().front().get())
                ++levels;
            EXPECT_EQ(levels, c.depth + 1);
        } else {
            EXPECT_EQ(root, nullptr);
            EXPECT_EQ(log.count({"\"deep.ccbi\"", c.fault}), 1u)
                << (log.lines().empty() ? std::string("no log line") : log.lines().front());
        }
    }
}

TEST_F(LayoutReaderTest, AMissingFileIsLoggedAndGivesNull) {
    // Calls the reader directly, because the fixture's load() would create the file first.
    EXPECT_EQ(LayoutReader::load("nowhere.ccbi", owner.get(), library), nullptr);
    EXPECT_EQ(log.count({"\"nowhere.ccbi\"", "cannot be found"}), 1u);
    const auto trace = Trace::take();
    // The attempt is recorded even though it fails, and nothing else is.
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(trace[0]["kind"].asString(), "layout");
    EXPECT_EQ(trace[0]["file"].asString(), "nowhere.ccbi");
}

TEST_F(LayoutReaderTest, AMissingPictureOrFontIsOnlyAWarning) {
    res.write("dot.png", solidPng(12, 8));
    Node* root = load(R"({"root": {"class": "Layer", "children": [
        {"class": "Sprite", "name": "gone", "picture": "gone.png"},
        {"class": "Sprite", "name": "dot", "picture": "dot.png"},
        {"class": "Label", "name": "text", "font": "nofont.fnt", "text": "12"}]}})");
    ASSERT_NE(root, nullptr);
    auto* gone = root->getChildByName<Sprite>("gone");
    ASSERT_NE(gone, nullptr);
    // The sprite is still created and can be found by name; it only has no frame to show. In the
    // same way the label keeps its text without its font.
    EXPECT_EQ(gone->getSpriteFrame(), nullptr);
    EXPECT_EQ(root->getChildByName<Sprite>("dot")->getContentSize(), Size(12, 8));
    ASSERT_NE(root->getChildByName<Label>("text"), nullptr);
    EXPECT_EQ(root->getChildByName<Label>("text")->getString(), "12");
    EXPECT_EQ(log.count({"\"test.ccbi\"", "/root/children/0/picture", "gone.png"}), 1u);
    EXPECT_EQ(log.count({"\"test.ccbi\"", "/root/children/2/font", "nofont.fnt"}), 1u);
}

// --- properties ------------------------------------------------------------------------------

TEST_F(LayoutReaderTest, AppliesCommonAndKindProperties) {
    // The root's size is the base for the percent values of its children, which is why it is set
    // here.
    Node* root = load(R"({"root": {"class": "Layer", "size": [400, 200], "children": [
        {"class": "Node", "name": "centre", "positionType": "percent", "position": [50, 50],
         "anchor": [0.5, 0.5], "size": [10, 20], "tag": 7, "z": 3, "scale": [2, 0.5],
         "rotation": 30, "opacity": 128, "color": [10, 20, 30], "visible": false},
        {"class": "LayerColor", "name": "dim", "sizeType": "percent", "size": [100, 50]},
        {"class": "Button", "name": "btn", "preferredSize": [80, 40], "handler": "h",
         "events": ["down", "upInside"]},
        {"class": "ScrollView", "name": "list", "viewSize": [300, 100], "direction": "both",
         "containerSize": [900, 100], "children": [{"class": "Node", "name": "cell"}]},
        {"class": "ClippingNode", "name": "clip", "inverted": true, "threshold": 0.5,
         "stencil": {"class": "LayerColor", "size": [5, 5]}},
        {"class": "ProgressBar", "name": "bar", "percent": 40, "vertical": true}]}})");
    ASSERT_NE(root, nullptr);
    Node* c = root->getChildByName("centre");
    ASSERT_NE(c, nullptr);
    // 50 percent of the parent's 400 by 200 gives 200 and 100.
    EXPECT_EQ(c->getPosition(), Vec2(200, 100));
    EXPECT_EQ(c->getContentSize(), Size(10, 20));
    EXPECT_EQ(c->getTag(), 7);
    EXPECT_EQ(c->getLocalZOrder(), 3);
    EXPECT_EQ(c->getScaleX(), 2);
    EXPECT_EQ(c->getScaleY(), 0.5f);
    EXPECT_EQ(c->getRotation(), 30);
    EXPECT_EQ(c->getOpacity(), 128);
    EXPECT_EQ(c->getColor(), Color3B(10, 20, 30));
    EXPECT_FALSE(c->isVisible());

    auto* dim = root->getChildByName<LayerColor>("dim");
    ASSERT_NE(dim, nullptr);
    // The size is taken per axis from the same parent: 100 percent of 400 and 50 percent of 200.
    EXPECT_EQ(dim->getContentSize(), Size(400, 100));
    EXPECT_EQ(dim->getOpacity(), 255);  // an opaque black unless the layout says otherwise

    auto* btn = root->getChildByName<Button>("btn");
    ASSERT_NE(btn, nullptr);
    EXPECT_EQ(btn->getHandlerName(), "h");
    // The listed events are combined into one bit mask.
    EXPECT_EQ(btn->getHandlerEvents(), ControlEvent::TouchDown | ControlEvent::TouchUpInside);

    auto* list = root->getChildByName<ScrollView>("list");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getViewSize(), Size(300, 100));
    EXPECT_EQ(list->getDirection(), ScrollView::Direction::Both);
    EXPECT_EQ(list->getContainer()->getContentSize(), Size(900, 100));
    // Children written under a scroll view end up in its container, the part that scrolls, and not
    // directly under the view.
    EXPECT_NE(list->getContainer()->getChildByName("cell"), nullptr);

    auto* clip = root->getChildByName<ClippingNode>("clip");
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(clip->isInverted());
    EXPECT_EQ(clip->getAlphaThreshold(), 0.5f);
    ASSERT_NE(clip->getStencil(), nullptr);
    EXPECT_EQ(clip->getStencil()->getContentSize(), Size(5, 5));
    // The stencil is held apart from the children, so it is not counted as one.
    EXPECT_EQ(clip->getChildrenCount(), 0u);

    auto* bar = root->getChildByName<ProgressBar>("bar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getPercentage(), 40);
    EXPECT_TRUE(bar->isVertical());
}

// --- registry --------------------------------------------------------------------------------

class FirstLayer : public Layer {};
// Differs from FirstLayer in type alone, so a dynamic_cast tells which of the two loaders made a
// node.
class SecondLayer : public Layer {};

TEST_F(LayoutReaderTest, RegisteringANameTwiceKeepsTheFirstLoader) {
    const size_t before = library.size();
    EXPECT_TRUE(library.registerLoader(
        "Twice", [] { return makeAutoreleased<FirstLayer>(); }, "Layer"));
    EXPECT_FALSE(library.registerLoader("Twice", [] { return makeAutoreleased<SecondLayer>(); }));
    // Names the library already has, such as "Sprite", follow the same rule: the later
    // registration is refused and a layout still gets a real sprite.
    EXPECT_FALSE(library.registerLoader("Sprite", [] { return makeAutoreleased<SecondLayer>(); }));
    // Of the three attempts only the first added an entry.
    EXPECT_EQ(library.size(), before + 1);

    Node* root =
        load(R"({"root": {"class": "Twice", "children": [{"class": "Sprite", "name": "s"}]}})");
    ASSERT_NE(root, nullptr);
    EXPECT_NE(dynamic_cast<FirstLayer*>(root), nullptr);
    EXPECT_NE(dynamic_cast<Sprite*>(root->getChildByName("s")), nullptr);
}

TEST_F(LayoutReaderTest, ALoaderWhoseNodeIsNotItsStatedBaseKindIsAFault) {
    // The third argument states the kind the loader promises to build on. The loader returns a
    // plain node, so the promise is broken, and this shows only once it has been run for a layout.
    library.registerLoader(
        "Liar", [] { return Node::create(); }, "Sprite");
    EXPECT_EQ(load(R"({"root": {"class": "Layer", "children": [{"class": "Liar"}]}})"), nullptr);
    EXPECT_EQ(log.count({"at \"/root/children/0/class\"", "not a Sprite"}), 1u);
}

// --- binding ---------------------------------------------------------------------------------

const char* kNested = R"({"root": {"class": "Panel", "name": "outer", "children": [
    {"class": "Sprite", "name": "a", "member": "a"},
    {"class": "Panel", "name": "inner", "member": "innerPanel", "children": [
        {"class": "Node", "name": "b", "member": "b"},
        {"class": "Node", "name": "c", "member": "c", "memberTarget": "owner"},
        {"class": "Node", "name": "d", "member": "d", "memberTarget": "root"}]},
    {"class": "Node", "name": "e", "member": "refuseMe"}]}})";

TEST_F(LayoutReaderTest, MembersGoToTheNearestCustomClassTheOwnerOrTheRoot) {
    Node* root = load(kNested, owner.get());
    ASSERT_NE(root, nullptr);
    auto* outer = dynamic_cast<Panel*>(root);
    auto* inner = root->getChildByName<Panel>("inner");
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(inner, nullptr);
    // Reading a missing name with [] would give null here, which fails against the real node, so
    // each of these lines also proves that the binding took place.
    EXPECT_EQ(outer->members["a"], root->getChildByName("a"));
    EXPECT_EQ(outer->members["innerPanel"], inner);  // a custom node binds to the one around it
    EXPECT_EQ(inner->members["b"], inner->getChildByName("b"));
    EXPECT_EQ(owner->members["c"], inner->getChildByName("c"));
    EXPECT_EQ(outer->members["d"], inner->getChildByName("d"));
    // The outer panel has "a", "innerPanel" and "d". The sizes show that no name was bound to a
    // second target as well, and that the refused one was not stored.
    EXPECT_EQ(outer->members.size(), 3u);
    EXPECT_EQ(inner->members.size(), 1u);
    EXPECT_EQ(owner->members.size(), 1u);
    EXPECT_EQ(log.count({"/root/children/2/member", "refuseMe", "not bound"}), 1u);
}

TEST_F(LayoutReaderTest, WithoutAnOwnerOwnerBindingsGoToTheLayoutsOwnClasses) {
    Node* root = load(kNested);
    ASSERT_NE(root, nullptr);
    auto* inner = root->getChildByName<Panel>("inner");
    ASSERT_NE(inner, nullptr);
    // "c" asks for the owner, but none was given, so it falls back to the nearest enclosing panel,
    // just like "b".
    EXPECT_EQ(inner->members["c"], inner->getChildByName("c"));
    EXPECT_TRUE(owner->members.empty());
}

TEST_F(LayoutReaderTest, AMemberOfAPlainRootIsLoggedAsUnbound) {
    // A plain layer cannot take members and there is no owner to ask. The load still succeeds,
    // because an unbound member is only logged.
    ASSERT_NE(
        load(R"({"root": {"class": "Layer", "children": [{"class": "Node", "member": "x"}]}})"),
        nullptr);
    EXPECT_EQ(log.count({"\"test.ccbi\"", "/root/children/0/member", "\"x\"", "not bound"}), 1u);
}

TEST_F(LayoutReaderTest, LayoutLoadedReachesInnermostFirstAndTheOwnerLast) {
    Node* root = load(R"({"root": {"class": "Panel", "name": "outer", "children": [
        {"class": "Panel", "name": "inner1", "children": [
            {"class": "Node", "children": [{"class": "Panel", "name": "inner2", "member": "m"}]}]},
        {"class": "Panel", "name": "inner3"}]}})",
                      owner.get());
    ASSERT_NE(root, nullptr);
    // The member is bound before any object hears that loading is done. The notices then go up
    // from the inside: inner2 sits below a plain node in inner1 and so comes before it, inner3
    // follows as the next child, then the root and finally the owner.
    const std::vector<std::string> expected = {"inner1 member m", "inner2 loaded", "inner1 loaded",
                                               "inner3 loaded",   "outer loaded",  "owner loaded"};
    EXPECT_EQ(journal, expected);
    EXPECT_EQ(owner->loadedRoot, root);
    ASSERT_NE(owner->loadedAnimations, nullptr);
    EXPECT_EQ(owner->loadedAnimations, LayoutAnimations::of(root));
    // One layout has one manager, and a nested panel is given the same one as the owner.
    EXPECT_EQ(root->getChildByName<Panel>("inner3")->loadedAnimations, owner->loadedAnimations);
    // Any node of the layout finds its layout's manager.
    EXPECT_EQ(LayoutAnimations::of(root->getChildByName("inner3")), owner->loadedAnimations);
}

TEST_F(LayoutReaderTest, PressingAButtonCallsTheHandlerItsTargetResolved) {
    Node* root = load(R"({"root": {"class": "Panel", "name": "panel", "children": [
        {"class": "Button", "name": "down", "position": [100, 100], "preferredSize": [80, 40],
         "handler": "press"},
        {"class": "Button", "name": "up", "position": [300, 100], "preferredSize": [80, 40],
         "handler": "press", "events": "upInside", "memberTarget": "owner"},
        {"class": "Button", "name": "lost", "position": [500, 100], "preferredSize": [80, 40],
         "handler": "missing"}]}})",
                      owner.get());
    ASSERT_NE(root, nullptr);
    auto* panel = dynamic_cast<Panel*>(root);
    show(root);
    auto& events = Director::instance().getEventDispatcher();

    EXPECT_TRUE(events.dispatchTouch(TouchPhase::Began, {100, 100}));
    events.dispatchTouch(TouchPhase::Ended, {100, 100});
    // This button lists no events and gets touch-down, so the handler has run once and the release
    // adds nothing.
    EXPECT_EQ(panel->presses, std::vector<ControlEvent>{ControlEvent::TouchDown});

    EXPECT_TRUE(events.dispatchTouch(TouchPhase::Began, {300, 100}));
    // Set to "upInside", the second button claims the touch but stays silent until the finger
    // lifts within it.
    EXPECT_TRUE(owner->presses.empty());
    events.dispatchTouch(TouchPhase::Ended, {300, 100});
    EXPECT_EQ(owner->presses, std::vector<ControlEvent>{ControlEvent::TouchUpInside});

    auto* lost = root->getChildByName<Button>("lost");
    EXPECT_EQ(lost->getHandlerName(), "missing");
    // A handler that is not resolved costs one log line only; the button keeps the name and the
    // default event.
    EXPECT_EQ(lost->getHandlerEvents(), unsigned(ControlEvent::TouchDown));
    EXPECT_EQ(log.count({"/root/children/2/handler", "\"missing\"", "not resolved"}), 1u);
    // The press on the second button went to the owner alone, so the panel still has just its
    // first one.
    EXPECT_EQ(panel->presses.size(), 1u);
}

// --- sequences -------------------------------------------------------------------------------

const char* kPlayback = R"({"root": {"class": "Panel", "name": "panel", "children": [
        {"class": "Node", "id": "mover", "name": "mover"},
        {"class": "Node", "name": "box", "children": [{"class": "Node", "name": "spinner"}]}]},
    "sequences": [
        {"name": "in", "duration": 0.5,
         "tracks": [{"node": "mover", "property": "position",
                     "keyframes": [{"time": 0, "value": [0, 0]}, {"time": 0.5, "value": [120, 60]}]}],
         "callbacks": [{"time": 0.25, "handler": "cue"}],
         "sounds": [{"time": 0.1, "file": "whoosh.mp3"}],
         "next": "idle"},
        {"name": "idle", "duration": 1,
         "tracks": [{"node": "box/spinner", "property": "rotation",
                     "keyframes": [{"time": 0, "value": 0}, {"time": 1, "value": 90}]}]},
        {"name": "slow", "tracks": [{"node": "mover", "property": "position",
                     "keyframes": [{"time": 0, "value": [0, 0]}, {"time": 1, "value": [100, 0]}]}]}]})";

TEST_F(LayoutReaderTest, ASequenceReachesItsKeyframesAtTheirFramesAndChainsNext) {
    Node* root = load(kPlayback, owner.get());
    ASSERT_NE(root, nullptr);
    show(root);
    AnimationManager* anim = LayoutAnimations::of(root);
    ASSERT_NE(anim, nullptr);
    EXPECT_DOUBLE_EQ(anim->getSequenceDuration("in"), 0.5);
    EXPECT_DOUBLE_EQ(anim->getSequenceDuration("slow"), 1.0);  // the last keyframe's time
    // Stores the frame number with each name, so the test can check when a sequence completed and
    // not only that it did.
    std::vector<std::pair<std::string, uint64_t>> completed;
    anim->setAnimationCompletedCallback([&](const std::string& name) {
        completed.emplace_back(name, Director::instance().getFrameCount());
    });
    // Discards what loading recorded, leaving only playback entries for the checks at the end.
    Trace::take();

    ASSERT_TRUE(anim->runAnimationsForSequenceNamed("in"));
    EXPECT_EQ(anim->getRunningSequenceName(), "in");
    Node* mover = root->getChildByName("mover");
    uint64_t cueFrame = 0;
    // Stops one frame short of the end. Half a second is 30 frames, so after 29 the node has gone
    // 29/30 of 120, which is 116, and nothing may have completed yet.
    for (uint64_t f = 1; f <= 29; ++f) {
        Director::instance().stepFrame();
        if (owner->cues == 1 && cueFrame == 0) cueFrame = f;
    }
    EXPECT_EQ(cueFrame, 15u);  // 0.25 s
    EXPECT_NEAR(mover->getPositionX(), 120.0 * 29 / 30, 1e-3);
    EXPECT_TRUE(completed.empty());
    Director::instance().stepFrame();
    // The last keyframe's value is reached exactly, so this comparison allows no tolerance, unlike
    // the one on the way there.
    EXPECT_EQ(mover->getPosition(), Vec2(120, 60));
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed[0], std::make_pair(std::string("in"), uint64_t(30)));
    // The chained sequence is already running in the frame in which the first one completes.
    EXPECT_EQ(anim->getRunningSequenceName(), "idle");
    EXPECT_EQ(anim->getLastCompletedSequenceName(), "in");

    Node* spinner = root->getChildByName("box")->getChildByName("spinner");
    // 30 frames are half of the one-second turn to 90 degrees.
    for (int f = 0; f < 30; ++f) Director::instance().stepFrame();
    EXPECT_NEAR(spinner->getRotation(), 45, 1e-3);
    // Only 30 of these 60 frames are needed to finish. The rest show that the angle holds and that
    // nothing starts again, as "idle" has no next.
    for (int f = 0; f < 60; ++f) Director::instance().stepFrame();
    EXPECT_EQ(spinner->getRotation(), 90);
    EXPECT_EQ(owner->cues, 1);
    ASSERT_EQ(completed.size(), 2u);
    // 30 frames of "in" and 60 of "idle" make 90, so no frame is lost between the two.
    EXPECT_EQ(completed[1], std::make_pair(std::string("idle"), uint64_t(90)));
    EXPECT_EQ(anim->getRunningSequenceName(), "");

    const auto trace = Trace::take();
    EXPECT_EQ(timelines(trace), (std::vector<std::string>{"in", "idle"}));
    // Checks only the entries it meets, so it could pass with none. The list of timelines above
    // and the count of sounds below make sure that they exist.
    for (const Value& e : trace) {
        if (e["kind"].asString() == "timeline" && e["name"].asString() == "idle") {
            EXPECT_NEAR(e["t"].asDouble(), 0.5, 1e-9);
        }
        if (e["kind"].asString() == "sound") {
            EXPECT_EQ(e["file"].asString(), "whoosh.mp3");
            EXPECT_NEAR(e["t"].asDouble(), 0.1, 1e-9);
        }
    }
    EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                            [](const Value& e) { return e["kind"].asString() == "sound"; }),
              1);
}

struct EasingCase {
    const char* easing;
    float quarter, half;  // x at 0.25 s and 0.5 s of a 0 -> 100 move over 1 s
};

TEST_F(LayoutReaderTest, EasingsShapeTheWayToAKeyframe) {
    // The values follow from the fraction of time passed, here 0.25 and 0.5. "in" squares it
    // (0.0625 and 0.25), "out" mirrors that from the end (1 - 0.75 * 0.75 = 0.4375), and "inOut"
    // gives 2 * 0.25 * 0.25 = 0.125 and is half way at half time. "instant" keeps the previous
    // keyframe's value until the next one is due.
    const EasingCase cases[] = {{"linear", 25, 50},
                                {"in", 6.25f, 25},
                                {"out", 43.75f, 75},
                                {"inOut", 12.5f, 50},
                                {"instant", 0, 0}};
    for (const EasingCase& c : cases) {
        SCOPED_TRACE(c.easing);
        // The node is placed at -5 while the first keyframe says 0, so a sequence that did not
        // play would show in the checks. The easing belongs to the keyframe being approached.
        const std::string json = std::string(R"({"root": {"class": "Layer", "children": [
            {"class": "Node", "id": "n", "position": [-5, 0]}]},
            "autoPlay": "go",
            "sequences": [{"name": "go", "tracks": [{"node": "n", "property": "position", "keyframes": [
                {"time": 0, "value": [0, 0]}, {"time": 1, "value": [100, 0], "easing": ")") +
                                 c.easing + R"("}]}]}]})";
        Node* root = load(json);
        ASSERT_NE(root, nullptr);
        show(root);
        Node* n = root->getChildren()[0].get();
        for (int f = 0; f < 15; ++f) Director::instance().stepFrame();
        EXPECT_NEAR(n->getPositionX(), c.quarter, 1e-3);
        for (int f = 0; f < 15; ++f) Director::instance().stepFrame();
        EXPECT_NEAR(n->getPositionX(), c.half, 1e-3);
        // Brings the total to 59 frames, one before the end, where "instant" must still show the
        // old value. The 60th frame then lands on exactly 100 for every easing.
        for (int f = 0; f < 29; ++f) Director::instance().stepFrame();
        if (std::string(c.easing) == "instant") {
            EXPECT_EQ(n->getPositionX(), 0);
        }
        Director::instance().stepFrame();
        EXPECT_EQ(n->getPositionX(), 100);
        // Each round runs its own scene, so the director starts the next one afresh.
        Director::instance().reset();
    }
}

TEST_F(LayoutReaderTest, StartingASequenceStopsTheRunningOneWhichNeverCompletes) {
    Node* root = load(kPlayback, owner.get());
    ASSERT_NE(root, nullptr);
    show(root);
    AnimationManager* anim = LayoutAnimations::of(root);
    std::vector<std::string> completed;
    anim->setAnimationCompletedCallback(
        [&](const std::string& name) { completed.push_back(name); });
    Node* mover = root->getChildByName("mover");

    anim->runAnimationsForSequenceNamed("slow");
    for (int f = 0; f < 30; ++f) Director::instance().stepFrame();
    // Half of the one-second move from 0 to 100.
    EXPECT_NEAR(mover->getPositionX(), 50, 1e-3);
    anim->runAnimationsForSequenceNamed("idle");
    EXPECT_EQ(anim->getRunningSequenceName(), "idle");
    for (int f = 0; f < 90; ++f) Director::instance().stepFrame();
    // "idle" turns only the spinner. The mover stays where "slow" was cut off, neither jumping to
    // its end nor going back.
    EXPECT_NEAR(mover->getPositionX(), 50, 1e-3);
    EXPECT_EQ(completed, std::vector<std::string>{"idle"});

    // An unknown name changes nothing.
    Trace::take();
    anim->runAnimationsForSequenceNamed("slow");
    // Starting a name that does not exist returns false and leaves "slow" running; the trace gets
    // no second timeline.
    EXPECT_FALSE(anim->runAnimationsForSequenceNamed("nope"));
    EXPECT_EQ(anim->getRunningSequenceName(), "slow");
    EXPECT_EQ(log.count({"\"test.ccbi\"", "\"nope\""}), 1u);
    EXPECT_EQ(timelines(Trace::take()), std::vector<std::string>{"slow"});
}

TEST_F(LayoutReaderTest, ASequenceStartedOnCompletionReplacesTheChainedOne) {
    Node* root = load(kPlayback, owner.get());
    ASSERT_NE(root, nullptr);
    show(root);
    AnimationManager* anim = LayoutAnimations::of(root);
    anim->setAnimationCompletedCallback([&](const std::string& name) {
        // Runs when "in" completes and before its chained "idle" would begin. As another sequence
        // is now running, the chain is dropped, and "idle" does not even appear in the trace.
        if (name == "in") anim->runAnimationsForSequenceNamed("slow");
    });
    Trace::take();
    anim->runAnimationsForSequenceNamed("in");
    for (int f = 0; f < 30; ++f) Director::instance().stepFrame();
    EXPECT_EQ(anim->getRunningSequenceName(), "slow");
    EXPECT_EQ(timelines(Trace::take()), (std::vector<std::string>{"in", "slow"}));
}

TEST_F(LayoutReaderTest, ASequenceEndsWithoutCompletingWhenItsRootLeavesTheScene) {
    Node* root = load(kPlayback, owner.get());
    ASSERT_NE(root, nullptr);
    // The removal below would otherwise release the last reference to the root, while the test
    // goes on using the manager it found through it.
    RefPtr<Node> keep(root);
    show(root);
    AnimationManager* anim = LayoutAnimations::of(root);
    int completed = 0;
    anim->setAnimationCompletedCallback([&](const std::string&) { ++completed; });
    anim->runAnimationsForSequenceNamed("in");
    // Ten frames are about 0.17 s, before the cue at 0.25 s, so the cue count of zero shows that
    // the callback was cancelled as well.
    for (int f = 0; f < 10; ++f) Director::instance().stepFrame();
    root->removeFromParent();
    EXPECT_EQ(anim->getRunningSequenceName(), "");
    // Twice the time that "in" needs, so a sequence that was merely paused or still running would
    // have completed by now.
    for (int f = 0; f < 60; ++f) Director::instance().stepFrame();
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(owner->cues, 0);
}

TEST_F(LayoutReaderTest, AutoPlayStartsBeforeListenersAndRecordsTheLoadAndTimeline) {
    Node* root = load(R"({"root": {"class": "Panel", "name": "p", "children": [
            {"class": "Sprite", "id": "s", "visible": false}]},
        "autoPlay": "show",
        "sequences": [{"name": "show", "duration": 0.5, "tracks": [{"node": "s", "property": "visible",
            "keyframes": [{"time": 0.25, "value": true}]}]}]})",
                      nullptr, "auto.ccbi");
    ASSERT_NE(root, nullptr);
    auto* panel = dynamic_cast<Panel*>(root);
    ASSERT_NE(panel->loadedAnimations, nullptr);
    // No frame has been stepped yet, so the sequence was started by the load itself.
    EXPECT_EQ(panel->loadedAnimations->getRunningSequenceName(), "show");
    const auto trace = Trace::take();
    // One entry for the load and, after it, one for the start of the sequence.
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0]["kind"].asString(), "layout");
    EXPECT_EQ(trace[0]["file"].asString(), "auto.ccbi");
    EXPECT_EQ(timelines(trace), std::vector<std::string>{"show"});

    show(root);
    Node* s = root->getChildren()[0].get();
    // The track's only keyframe is at 0.25 s, the 15th frame. Until then the sprite keeps the
    // hidden state given in the layout.
    for (int f = 0; f < 14; ++f) Director::instance().stepFrame();
    EXPECT_FALSE(s->isVisible());
    Director::instance().stepFrame();
    EXPECT_TRUE(s->isVisible());
}

}  // namespace
}  // namespace stage
