// Every resource name the game passes to the engine resolves through the search paths: the
// names written in the game's sources (with their %d forms expanded to every value the game
// uses), every frame of every sheet animation, and nothing reported missing while whole games
// and every overlay run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <regex>
#include <set>
#include <vector>

#include "HeadlessLaunch.h"
#include "LoadccbInstance.h"
#include "SimplePlayer.h"
#include "SpecialEfficiency.h"

using namespace stage;

namespace {

// Formats into a fixed 128-byte buffer, and snprintf cuts a longer result instead of overrunning
// it. Patterns with a single %d simply ignore b, so callers may leave it out.
std::string format(const char* pattern, int a, int b = 0) {
    char buf[128];
    snprintf(buf, sizeof buf, pattern, a, b);
    return buf;
}

// Base names without an extension, because each is used twice: as a ".plist" file that must
// resolve, and again when the sheet is loaded to prove that its texture exists.
const char* const kSheets[] = {"AirCraft", "baozha",     "dicedui", "diu",    "drop",
                               "duckPlay", "guanghuang", "huang",   "shaizi", "man",
                               "suikuai",  "ufo",        "loading"};

// Builds one flat list in which the extension decides how a name is looked up later. Duplicates do
// no harm: "beijing.mp3" is both in the literal list and in the sound loop, and is just checked
// twice.
std::vector<std::string> namesTheGameUses() {
    std::vector<std::string> names = {"0.png",
                                      "Rotice.png",
                                      "tishi.png",
                                      "progress2.png",
                                      "steak.png",
                                      "zhi.png",
                                      "zhi1.png",
                                      "tap.png",
                                      "hei.png",
                                      "yuan.png",
                                      "d_duck_play0.png",
                                      "d_shangxia_icon.png",
                                      "d_ufo_icon.png",
                                      "d_zuoyou_icon.png",
                                      "game_icon.png",
                                      "overqvIncon.png",
                                      "tubiaobiankuang.png",
                                      "tubiaobiankuang1.png",
                                      "ui1/0.png",
                                      "ui1/dice_projection.png",
                                      "ui1/jintouying.png",
                                      "ui6/load.png",
                                      "ui6/loding1.png",
                                      "fonts/Font0.fnt",
                                      "fonts/Font1.fnt",
                                      "stationPoints.plist",
                                      "particle4.plist",
                                      "particle_texture.plist",
                                      "beijing.mp3",
                                      "vorpel.mp3",
                                      "shaizifangxia.mp3",
                                      "diushaizi.mp3",
                                      "shaizipolie.mp3",
                                      "jiguang.mp3",
                                      "huang.mp3",
                                      "daojishi.mp3",
                                      "hechengdiaoluo.mp3",
                                      "dianji.mp3",
                                      "music/jindong.mp3",
                                      "music/daodan.mp3",
                                      "music/ufo.mp3",
                                      "music/uforemove.mp3",
                                      "music/mofangbaozha.mp3",
                                      "music/shaizizhuandong.mp3",
                                      "music/xiaoyazichuxian.mp3",
                                      "music/xiaoyazichuxian1.mp3",
                                      "game3Layer.ccbi",
                                      "countdown.ccbi",
                                      "overLayer2.ccbi",
                                      "daojubanzi1.ccbi",
                                      "wuxing.ccbi",
                                      "efxCrush_S_H.ccbi",
                                      "efxCrush_S_H_OO.ccbi",
                                      "shaizizhuan.ccbi"};
    // A sheet's texture is whatever its plist names: the test loads each sheet.
    for (const char* sheet : kSheets) names.push_back(std::string(sheet) + ".plist");
    // These are bare names with no folder. Some sounds are also listed above with a "music/"
    // prefix, so for "jindong" both "music/jindong.mp3" and "jindong.mp3" have to resolve.
    for (const char* sound :
         {"beijing",          "chuizi",    "daodan",         "daojishi",      "daojuchuxian",
          "dianji",           "diushaizi", "hechengdiaoluo", "huang",         "jiguang",
          "jindong",          "laohuji",   "laohuji1",       "meipijilu",     "vorpel",
          "mofangbaozha",     "pojilu",    "removepause",    "shaizifangxia", "shaizipolie",
          "shaizizhuandong",  "ufo",       "uforemove",      "wupindiaoluo",  "xiaoyazichuxian",
          "xiaoyazichuxian1", "zanting",   "zhadan"})
        names.push_back(std::string(sound) + ".mp3");
    // Die values run from 1 to 7, since three 6s merge into a 7. For v = 3 this adds
    // ui1/dice3_1.png, ui1/fei3.png and luminescence3_1.png, 21 names over the whole loop.
    for (int v = 1; v <= 7; ++v) {
        names.push_back(format("ui1/dice%d_1.png", v));
        names.push_back(format("ui1/fei%d.png", v));
        names.push_back(format("luminescence%d_1.png", v));
    }
    // The item pieces share the dice pattern but are numbered from 100 to 105, so they have no
    // "fei" or "luminescence" counterpart here.
    for (int k = 100; k <= 105; ++k) names.push_back(format("ui1/dice%d_1.png", k));
    for (int s = 0; s <= 4; ++s) names.push_back(format("board_blackBox%d.png", s));
    return names;
}

}  // namespace

// Gathers the failures in a list and asserts once at the end, so a single run names every missing
// resource instead of stopping at the first.
TEST(Assets, EveryNamedFileResolves) {
    HeadlessLaunch launch(1700000000);
    std::vector<std::string> missing;
    auto& frames = SpriteFrameCache::instance();
    for (const auto& name : namesTheGameUses()) {
        // A picture may live in an atlas or be one colour: then the picture index serves it.
        const bool picture = name.ends_with(".png");
        // A packed picture has no file of its own, so a path lookup alone would call it missing;
        // PNG names therefore go through the frame cache. Plists, fonts, sounds and ccbi files
        // have to exist as files, and for them an empty path means not found.
        const bool found = picture ? frames.frameForPicture(name) != nullptr
                                   : !FileUtils::instance().fullPathForFilename(name).empty();
        if (!found) missing.push_back(name);
    }
    // A plist that resolves says nothing about the image it names, so each sheet is really loaded
    // here. The suffix in the message tells this failure apart from a plist that was not found
    // above.
    for (const char* sheet : kSheets)
        if (!frames.addSpriteFramesWithFile(std::string(sheet) + ".plist"))
            missing.push_back(std::string(sheet) + " (its texture)");
    EXPECT_TRUE(missing.empty()) << "missing: " << ::testing::PrintToString(missing);
}

// The picture index the generator writes: a packed picture exists only in its atlas, and a
// picture listed as one colour is its file's every texel, in the file's size.
TEST(Assets, ThePictureIndexMatchesTheFiles) {
    HeadlessLaunch launch(1700000000);
    const std::string root = FileUtils::instance().resourceRoot();
    const std::optional<Value> index = PropertyList::readFile(root + "/pictures.plist");
    // Fatal on purpose: the lines below dereference the optional and index it as a dictionary.
    ASSERT_TRUE(index && index->isDict());
    const Value& atlased = (*index)["atlased"];
    ASSERT_TRUE(atlased.isDict());
    // Without a lower bound an empty "atlased" table would let the loop below pass having checked
    // nothing.
    EXPECT_GT(atlased.asDict().size(), 40u);
    // The keys are paths relative to the resource root. A packed picture that also lies there as a
    // loose file would exist twice, and the two copies could drift apart.
    for (const auto& [picture, sheet] : atlased.asDict())
        EXPECT_FALSE(std::filesystem::exists(root + "/" + picture)) << picture;
    const Value& flat = (*index)["flat"];
    ASSERT_TRUE(flat.isDict());
    EXPECT_EQ(flat.asDict().size(), 4u);  // two touch areas, the dim, the veil without holes
    for (const auto& [picture, e] : flat.asDict()) {
        SCOPED_TRACE(picture);
        std::ifstream in(root + "/" + picture, std::ios::binary);
        // Reads the whole file as raw bytes; a file that cannot be opened leaves the vector empty.
        // Binary mode matters, as newline translation would corrupt the PNG data on some
        // platforms.
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        const auto data = TextureCache::decodePng(bytes.data(), bytes.size(), nullptr);
        ASSERT_TRUE(data);
        EXPECT_EQ(data->width, e["w"].asInt());
        EXPECT_EQ(data->height, e["h"].asInt());
        // The decoder premultiplies; the index is straight.
        const int a = e["a"].asInt();
        // Adding 127 before dividing by 255 rounds to the nearest integer. With r = 99 and a = 102
        // the product is 10098, which is 39.6 after division; (10098 + 127) / 255 gives 40, where
        // plain division would give 39. Alpha itself is not multiplied.
        const int want[4] = {(e["r"].asInt() * a + 127) / 255, (e["g"].asInt() * a + 127) / 255,
                             (e["b"].asInt() * a + 127) / 255, a};
        // Counts the differing channel bytes instead of asserting on each, so a wrong picture
        // gives one failure and not one per texel. i % 4 picks red, green, blue or alpha, and a
        // difference of 1 is allowed for rounding in the decoder.
        size_t off = 0;
        for (size_t i = 0; i < data->rgba.size(); ++i)
            off += std::abs(int(data->rgba[i]) - want[i % 4]) > 1;
        EXPECT_EQ(off, 0u);
    }
}

// Checks the length of each animation against a fixed count, so a frame that is dropped while an
// animation is built shows up as a wrong size even though the animation itself is not null.
TEST(Assets, EverySheetAnimationHasAllItsFrames) {
    HeadlessLaunch launch(1700000000);
    auto* fx = SpecialEfficiency::instance();
    struct Case {
        const char* what;
        // Creation is deferred: an animation is built only when the checking loop calls make,
        // after the whole table has been filled.
        std::function<Animate*()> make;
        size_t frames;
    };
    std::vector<Case> cases = {{"shaizi", [fx] { return fx->shaiziFunc(); }, 66},
                               {"man", [fx] { return fx->manFunc(); }, 5},
                               {"duckPlay", [fx] { return fx->duckFunc1(); }, 10},
                               {"loading", [fx] { return fx->loadingFunc(); }, 6},
                               {"ufo", [fx] { return fx->ufoAniFunc(); }, 38},
                               {"AirCraft", [fx] { return fx->AirCraftFunc(); }, 30}};
    // v has to be captured by value. The lambdas run after this loop has ended, when a reference
    // to v would dangle. The loop adds six cases for each of seven values, 42 on top of the six
    // above.
    for (int v = 1; v <= 7; ++v) {
        cases.push_back({"diu", [fx, v] { return fx->diuFunc(v); }, 8});
        cases.push_back({"baozha", [fx, v] { return fx->baozhaFunc(v); }, 8});
        cases.push_back({"suikuai", [fx, v] { return fx->suikuaiFunc(v); }, 28});
        cases.push_back({"guanghuang", [fx, v] { return fx->guangHuangFunc(v); }, 12});
        cases.push_back({"drop", [fx, v] { return fx->dropFunc(v); }, 8});
        cases.push_back({"huang", [fx, v] { return fx->huangFunc(v); }, 8});
    }
    for (auto& c : cases) {
        Animate* a = c.make();
        // Stops the test on a null animation, because the next line dereferences it.
        ASSERT_NE(a, nullptr) << c.what;
        EXPECT_EQ(a->getAnimation()->getFrames().size(), c.frames) << c.what;
    }
}

// Listens to the log instead of checking names, which also catches resources that are asked for
// only while the game runs, including any that the list in namesTheGameUses leaves out.
TEST(Assets, NothingIsReportedMissingWhileGamesAndOverlaysRun) {
    std::mutex m;
    std::vector<std::string> complaints;
    const std::regex missing(
        "not found|cannot be found|could not be|no such|missing|unknown frame|is not in the",
        std::regex::icase);
    // Installed before the launch so that complaints made during startup count too. The sink holds
    // references to the mutex, the list and the regex, all locals of this test, so it must be
    // removed before they are destroyed.
    Log::setSink([&](LogLevel level, const std::string& line) {
        if (level < LogLevel::Warn) return;
        // Guards the list, so that lines logged from different threads cannot corrupt it.
        std::lock_guard<std::mutex> lock(m);
        if (std::regex_search(line, missing)) complaints.push_back(line);
    });
    {
        // The launch lives in an inner scope and is torn down while the sink is still installed,
        // so messages logged during shutdown are collected as well.
        HeadlessLaunch launch(1700000000);
        simple_player::play(launch.driver());
        GameHallLayer* layer = simple_player::playLayer();
        ASSERT_NE(layer, nullptr);
        // These overlays are loaded by hand, so the check does not depend on whether the played
        // game happened to show each of them.
        for (const char* file :
             {"countdown.ccbi", "overLayer2.ccbi", "daojubanzi1.ccbi", "wuxing.ccbi",
              "efxCrush_S_H.ccbi", "efxCrush_S_H_OO.ccbi", "shaizizhuan.ccbi"}) {
            Node* n = LoadccbInstance::getInstance()->loadFromCCB(file, nullptr);
            EXPECT_NE(n, nullptr) << file;
            if (n) layer->addChild(n, 300);
        }
        // Lets the added nodes run for a while, so that what their timelines ask for after loading
        // is also covered.
        launch.driver().step(240);
    }
    // By now the launch is gone, and the list can be read without the lock.
    Log::setSink(nullptr);
    EXPECT_TRUE(complaints.empty()) << ::testing::PrintToString(complaints);
}
