/*
 * Writes small property-list sheets and PNG pictures into a temporary resource folder, loads them
 * through the shared SpriteFrameCache, and checks the frames that come back. The XML helpers build
 * on each other: single-frame dictionaries go into a sheet, and the sheet text goes through
 * plist() before it is written to disk. Frames draw on textures held by the shared TextureCache,
 * so the fixture empties both caches around each test. Files must be written before the lookup
 * that needs them, because a loaded sheet is not read a second time, while a failed one can be
 * tried again. The last two tests ask for pictures by path instead of by sheet frame, first
 * without an index and then with one.
 */
#include <gtest/gtest.h>

#include "assets/SpriteFrameCache.h"
#include "assets/TextureCache.h"
#include "engine/assets_test_support.h"

namespace stage {
namespace {

using testing::LogCapture;
using testing::plist;
using testing::solidPng;
using testing::TempResources;

// The text must begin with "<dict>" and end with "</dict>" with nothing around them. trimmedXml
// cuts the tail off by its length, and the trim_half.png case inserts a key at position 6, just
// behind the opening tag.
std::string frameXml(int x, int y, int w, int h) {
    return "<dict><key>x</key><integer>" + std::to_string(x) + "</integer><key>y</key><integer>" +
           std::to_string(y) + "</integer><key>w</key><integer>" + std::to_string(w) +
           "</integer><key>h</key><integer>" + std::to_string(h) + "</integer></dict>";
}

// A trimmed frame: its rectangle, where that sits in the whole picture, and the picture's size.
std::string trimmedXml(int x, int y, int w, int h, int ox, int oy, int sw, int sh) {
    std::string xml = frameXml(x, y, w, h);
    // Drops the closing tag so that the four extra keys land inside the same dictionary; the
    // return below puts the tag back.
    xml.resize(xml.size() - std::string("</dict>").size());
    auto entry = [](const char* key, int v) {
        return std::string("<key>") + key + "</key><integer>" + std::to_string(v) + "</integer>";
    };
    return xml + entry("offsetX", ox) + entry("offsetY", oy) + entry("sourceW", sw) +
           entry("sourceH", sh) + "</dict>";
}

// A sheet: its texture name and frame entries (name, the entry's XML).
std::string sheetXml(const std::string& texture,
                     const std::vector<std::pair<std::string, std::string>>& frames) {
    // Names and texture go into the XML unescaped, so callers must not pass characters such as &
    // or <.
    std::string body =
        "<dict><key>texture</key><string>" + texture + "</string><key>frames</key><dict>";
    for (const auto& [name, xml] : frames) body += "<key>" + name + "</key>" + xml;
    return plist(body + "</dict></dict>");
}

class SpriteFrameCacheTest : public ::testing::Test {
protected:
    // Both caches are process-wide singletons, so frames or textures left by another test would
    // otherwise answer lookups here and falsify the counts.
    void SetUp() override {
        frames.removeAll();
        TextureCache::instance().removeAll();
    }
    // Runs before the fixture's members are destroyed, so the caches are emptied while res still
    // exists.
    void TearDown() override {
        frames.removeAll();
        TextureCache::instance().removeAll();
    }
    SpriteFrameCache& frames = SpriteFrameCache::instance();
    TempResources res;
};

TEST_F(SpriteFrameCacheTest, LoadsFramesFromATextureBesideTheSheet) {
    // A decoy of another size at the root shows the texture is taken from the sheet's folder.
    res.write("diu.png", solidPng(8, 8));
    res.write("sheets/diu.png", solidPng(64, 32));
    // The second frame ends exactly on the sheet's edges: 32 + 32 = 64 across and 8 + 24 = 32
    // down. Touching the edge is allowed.
    res.write("sheets/diu.plist", sheetXml("diu.png", {{"diu1_1.png", frameXml(0, 0, 32, 32)},
                                                       {"diu1_2.png", frameXml(32, 8, 32, 24)}}));

    ASSERT_TRUE(frames.addSpriteFramesWithFile("sheets/diu.plist"));
    SpriteFrame* first = frames.getSpriteFrameByName("diu1_1.png");
    SpriteFrame* second = frames.getSpriteFrameByName("diu1_2.png");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->rect(), Rect(32, 8, 32, 24));
    // Frames of one sheet share one texture object, so this compares pointers, not contents.
    EXPECT_EQ(first->texture(), second->texture());
    EXPECT_EQ(first->texture()->path(), res.path("sheets/diu.png"));
    EXPECT_EQ(first->texture()->size(), Size(64, 32));
    // A name the sheet does not hold gives null, even though the sheet itself is loaded.
    EXPECT_EQ(frames.getSpriteFrameByName("diu1_3.png"), nullptr);
}

TEST_F(SpriteFrameCacheTest, AddingALoadedSheetAgainDoesNothing) {
    res.write("a.png", solidPng(16, 16));
    res.write("a.plist", sheetXml("a.png", {{"f", frameXml(0, 0, 16, 16)}}));
    ASSERT_TRUE(frames.addSpriteFramesWithFile("a.plist"));
    SpriteFrame* f = frames.getSpriteFrameByName("f");

    // Even a changed file is not read again: the sheet counts as loaded.
    res.write("a.plist",
              sheetXml("a.png", {{"f", frameXml(0, 0, 8, 8)}, {"g", frameXml(0, 0, 4, 4)}}));
    // A repeated load still reports success, so callers may ask for a sheet without checking
    // first. The same pointer for "f" shows that frames already handed out are not replaced.
    EXPECT_TRUE(frames.addSpriteFramesWithFile("a.plist"));
    EXPECT_EQ(frames.getSpriteFrameByName("f"), f);
    EXPECT_EQ(frames.getSpriteFrameByName("g"), nullptr);
    EXPECT_EQ(frames.frameCount(), 1u);
}

TEST_F(SpriteFrameCacheTest, BadFramesAreLoggedAndSkippedAndTheSoundOnesKept) {
    // The sheet is 40 by 20, and the plain rectangles are chosen around those edges.
    // right_edge.png reaches 30 + 11 = 41 and bottom_edge.png reaches 15 + 6 = 21, each one pixel
    // too far, while corner.png ends at exactly 40 and 20 and is kept.
    res.write("s.png", solidPng(40, 20));
    // For trimmed frames the kept part must also fit in the whole picture. trim_outside.png needs
    // 5 + 10 = 15 of a width of 14, trim_below.png needs 1 + 10 = 11 of a height of 10, and
    // trim_left_of_it.png starts at -1. trimmed.png fits, with 5 + 10 = 15 of 16 and 1 + 8 = 9 of
    // 12. trim_half.png has offsetX without the other three trim keys, and such a partial set is
    // refused.
    res.write("s.plist",
              sheetXml("s.png",
                       {
                           {"good.png", frameXml(0, 0, 40, 20)},
                           {"right_edge.png", frameXml(30, 0, 11, 10)},
                           {"bottom_edge.png", frameXml(0, 15, 10, 6)},
                           {"negative.png", frameXml(-1, 0, 5, 5)},
                           {"empty.png", frameXml(0, 0, 0, 5)},
                           {"no_h.png",
                            "<dict><key>x</key><integer>0</integer><key>y</key><integer>0"
                            "</integer><key>w</key><integer>4</integer></dict>"},
                           {"text_x.png",
                            "<dict><key>x</key><string>zero</string><key>y</key>"
                            "<integer>0</integer><key>w</key><integer>4</integer>"
                            "<key>h</key><integer>4</integer></dict>"},
                           {"not_dict.png", "<integer>7</integer>"},
                           {"corner.png", frameXml(39, 19, 1, 1)},
                           {"trim_outside.png", trimmedXml(0, 0, 10, 10, 5, 0, 14, 10)},
                           {"trim_below.png", trimmedXml(0, 0, 10, 10, 0, 1, 10, 10)},
                           {"trim_left_of_it.png", trimmedXml(0, 0, 10, 10, -1, 0, 20, 20)},
                           {"trim_half.png", frameXml(0, 0, 4, 4)
                                                 .insert(6,
                                                         "<key>offsetX</key><integer>"
                                                         "1</integer>")},
                           {"trimmed.png", trimmedXml(2, 3, 10, 8, 5, 1, 16, 12)},
                       }));
    // Opened before the load, since the lines about bad frames are written while the sheet is
    // being read.
    LogCapture log;
    // The load succeeds although eleven of the fourteen entries are refused; a bad frame does not
    // condemn its sheet.
    ASSERT_TRUE(frames.addSpriteFramesWithFile("s.plist"));
    for (const char* bad : {"right_edge.png", "bottom_edge.png", "negative.png", "empty.png",
                            "no_h.png", "text_x.png", "not_dict.png", "trim_outside.png",
                            "trim_below.png", "trim_left_of_it.png", "trim_half.png"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(frames.getSpriteFrameByName(bad), nullptr);
        // The sheet and the frame are looked for together, so that a log line leads a reader to
        // the exact entry. Exactly one is expected for each bad frame.
        EXPECT_EQ(log.count({"s.plist", bad}), 1u);
    }
    ASSERT_NE(frames.getSpriteFrameByName("good.png"), nullptr);
    ASSERT_NE(frames.getSpriteFrameByName("corner.png"), nullptr);
    EXPECT_EQ(frames.getSpriteFrameByName("corner.png")->rect(), Rect(39, 19, 1, 1));
    EXPECT_FALSE(frames.getSpriteFrameByName("corner.png")->trimmed());
    // A trimmed frame is as large as its whole picture; its rectangle is only the kept part.
    SpriteFrame* trimmed = frames.getSpriteFrameByName("trimmed.png");
    ASSERT_NE(trimmed, nullptr);
    // The rectangle is in sheet coordinates, whereas the offset below it is measured within the
    // untrimmed 16 by 12 picture.
    EXPECT_EQ(trimmed->rect(), Rect(2, 3, 10, 8));
    EXPECT_EQ(trimmed->offset(), Vec2(5, 1));
    EXPECT_EQ(trimmed->size(), Size(16, 12));
    EXPECT_TRUE(trimmed->trimmed());
    // good.png, corner.png and trimmed.png remain, so no refused entry was stored under some other
    // name.
    EXPECT_EQ(frames.frameCount(), 3u);
}

TEST_F(SpriteFrameCacheTest, UnusableSheetsFailWithALogLineAndAreRetriedLater) {
    struct Case {
        const char* name;
        std::string content;  // empty: no file at all
    };
    // Each entry breaks at a different stage: no file, a root that is not a dictionary, a missing
    // texture key, a missing frames key, a texture that cannot be found, and text that does not
    // parse.
    const std::vector<Case> cases = {
        {"missing.plist", ""},
        {"array.plist", plist("<array><string>x</string></array>")},
        {"no_texture.plist", plist("<dict><key>frames</key><dict/></dict>")},
        {"no_frames.plist", plist("<dict><key>texture</key><string>t.png</string></dict>")},
        {"lost_texture.plist", sheetXml("lost.png", {{"f", frameXml(0, 0, 1, 1)}})},
        {"garbage.plist", "this is no property list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.content.empty()) res.write(c.name, c.content);
        // Created anew for each case, so a line from an earlier sheet cannot satisfy the count.
        LogCapture log;
        EXPECT_FALSE(frames.addSpriteFramesWithFile(c.name));
        // A failed sheet must not be marked as loaded, or the retry at the end of this test would
        // return early without any frames.
        EXPECT_FALSE(frames.isSheetLoaded(c.name));
        EXPECT_GE(log.count({c.name}), 1u);
    }
    // Covers lost_texture.plist in particular: its frame entry is well formed, yet nothing may be
    // stored when the texture fails.
    EXPECT_EQ(frames.frameCount(), 0u);

    res.write("lost.png", solidPng(2, 2));  // the texture arrives (say, unpacked later)
    // The sheet is unchanged since its failure; only its texture has been added.
    EXPECT_TRUE(frames.addSpriteFramesWithFile("lost_texture.plist"));
    EXPECT_NE(frames.getSpriteFrameByName("f"), nullptr);
}

TEST_F(SpriteFrameCacheTest, APictureIsOneWholeTextureFrame) {
    res.write("ui1/dice1_1.png", solidPng(90, 96));
    SpriteFrame* f = frames.frameForPicture("ui1/dice1_1.png");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->rect(), Rect(0, 0, 90, 96));
    // get does not load anything, so finding the texture here shows that frameForPicture put it
    // into the shared cache.
    EXPECT_EQ(f->texture(), TextureCache::instance().get("ui1/dice1_1.png"));
    // The second request returns the same frame object instead of building another.
    EXPECT_EQ(frames.frameForPicture("ui1/dice1_1.png"), f);
    EXPECT_EQ(frames.getSpriteFrameByName("ui1/dice1_1.png"),
              nullptr);  // pictures are not sheet frames

    LogCapture log;
    EXPECT_EQ(frames.frameForPicture("ui1/none.png"), nullptr);
    EXPECT_EQ(log.count({"none.png"}), 1u);
}

TEST_F(SpriteFrameCacheTest, TheIndexPutsPicturesOnAnAtlasOrMakesThemOneColour) {
    // Two files of the same name in two folders, as the search paths order them; both are
    // on the atlas, and the first folder's wins as its file would.
    FileUtils::instance().setSearchPaths({"img", "ui"});
    // The four pictures differ in size, so a frame's size or rectangle tells which source it came
    // from.
    res.write("img/a.png", solidPng(4, 4));
    res.write("ui/a.png", solidPng(6, 6));
    res.write("ui/b.png", solidPng(5, 5));
    res.write("ui/lost.png", solidPng(7, 3));
    res.write("atlas/play.png", solidPng(32, 32));
    res.write("atlas/play.plist",
              sheetXml("play.png", {{"img/a.png", trimmedXml(1, 1, 2, 3, 1, 0, 4, 4)},
                                    {"ui/a.png", frameXml(8, 8, 6, 6)}}));
    // The index has two parts: "atlased" maps a picture's path to the sheet that holds it, and
    // "flat" gives a size and a colour in place of a picture. ui/none.png has a number where a
    // sheet path belongs, and ui/wide.png has a width of 0, so both are bad entries.
    res.write("pictures.plist",
              plist("<dict><key>atlased</key><dict>"
                    "<key>img/a.png</key><string>atlas/play.plist</string>"
                    "<key>ui/a.png</key><string>atlas/play.plist</string>"
                    "<key>ui/lost.png</key><string>atlas/play.plist</string>"
                    "<key>ui/none.png</key><integer>3</integer></dict>"
                    "<key>flat</key><dict><key>ui/dim.png</key><dict><key>w</key><integer>40"
                    "</integer><key>h</key><integer>20</integer><key>r</key><integer>5</integer>"
                    "<key>g</key><integer>7</integer><key>b</key><integer>13</integer>"
                    "<key>a</key><integer>191</integer></dict>"
                    "<key>ui/wide.png</key><dict><key>w</key><integer>0</integer></dict>"
                    "</dict></dict>"));
    LogCapture log;
    SpriteFrame* a = frames.frameForPicture("a.png");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->texture()->path(), res.path("atlas/play.png"));
    EXPECT_EQ(a->rect(), Rect(1, 1, 2, 3));
    // The size is the whole 4 by 4 picture, although the atlas keeps just 2 by 3 pixels of it.
    EXPECT_EQ(a->size(), Size(4, 4));
    // The short name resolves through img, the first search path, so both spellings reach one
    // frame. Naming ui/a.png in full, as below, still reaches the second folder's picture.
    EXPECT_EQ(frames.frameForPicture("img/a.png"), a);
    EXPECT_EQ(frames.frameForPicture("ui/a.png")->rect(), Rect(8, 8, 6, 6));
    // Not in the index: its own file.
    EXPECT_EQ(frames.frameForPicture("b.png")->texture()->path(), res.path("ui/b.png"));
    // In the index but missing from its atlas: logged, and its file serves.
    SpriteFrame* lost = frames.frameForPicture("lost.png");
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(lost->texture()->path(), res.path("ui/lost.png"));
    EXPECT_EQ(log.count({"ui/lost.png"}), 1u);
    // One colour: no texture, no file needed.
    SpriteFrame* dim = frames.frameForPicture("dim.png");
    ASSERT_NE(dim, nullptr);
    EXPECT_TRUE(dim->flat());
    EXPECT_EQ(dim->texture(), nullptr);
    EXPECT_EQ(dim->size(), Size(40, 20));
    EXPECT_EQ(dim->colour(), Color4B(5, 7, 13, 191));
    // Bad entries are named in the log and left out.
    EXPECT_EQ(log.count({"ui/none.png"}), 1u);
    // ui/wide.png has not been asked for at this point, so its line comes from reading the index
    // and not from a lookup of that picture.
    EXPECT_EQ(log.count({"ui/wide.png"}), 1u);
    EXPECT_EQ(frames.frameForPicture("wide.png"), nullptr);
    // The three are atlas/play.png, ui/b.png and ui/lost.png. Neither a.png file was loaded on its
    // own, and the one-colour picture added no texture.
    EXPECT_EQ(TextureCache::instance().count(), 3u);  // the atlas and two files
}

}  // namespace
}  // namespace stage
