/*
 * Loads a small text-format bitmap font and checks its metrics, the quads it lays text out into,
 * and how it reports bad input. Each test starts with empty font and texture caches and writes one
 * three-glyph font and its page image as resources, then loads the font by name. The expected
 * positions follow by arithmetic from the offsets, advances and kerning in the font text, so
 * changing a number there means reworking the layout tests.
 */
#include <gtest/gtest.h>

#include "assets/BitmapFont.h"
#include "assets/TextureCache.h"
#include "engine/assets_test_support.h"

namespace stage {
namespace {

using testing::LogCapture;
using testing::solidPng;
using testing::TempResources;

// Space, 'A' and 'V' with a kerning pair A-V; 'A' sits 1 right of the pen and 4 below the top.
const char* kFont =
    "info face=\"Test Sans\" size=20 bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 "
    "aa=1 "
    "padding=0,0,0,0 spacing=1,1\r\n"
    "common lineHeight=20 base=16 scaleW=64 scaleH=64 pages=1 packed=0\n"
    "page id=0 file=\"test.png\"\n"
    "chars count=3\n"
    "char id=32   x=0  y=0  width=0  height=0  xoffset=0 yoffset=16 xadvance=6  page=0 chnl=15\n"
    "char id=65   x=0  y=0  width=10 height=12 xoffset=1 yoffset=4  xadvance=12 page=0 chnl=15\n"
    "char id=86   x=10 y=0  width=10 height=12 xoffset=0 yoffset=4  xadvance=11 page=0 chnl=15\n"
    "kernings count=1\n"
    "kerning first=65 second=86 amount=-2\n";

class BitmapFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Loading the same name twice gives the same object, so a font left over from an earlier
        // test would be handed out instead of being read from the files written here.
        BitmapFont::removeAll();
        TextureCache::instance().removeAll();
        // The font's page line says only test.png. The image lies beside the font because the page
        // is expected to resolve to the font's own folder. Its 64 by 64 size matches scaleW and
        // scaleH.
        res.write("fonts/test.png", solidPng(64, 64));
        res.write("fonts/test.fnt", kFont);
    }
    void TearDown() override {
        BitmapFont::removeAll();
        TextureCache::instance().removeAll();
    }
    TempResources res;
};

TEST_F(BitmapFontTest, ReadsMetricsGlyphsKerningAndPages) {
    BitmapFont* font = BitmapFont::load("fonts/test.fnt");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(BitmapFont::load("fonts/test.fnt"), font);
    EXPECT_EQ(font->lineHeight(), 20);
    EXPECT_EQ(font->base(), 16);
    ASSERT_EQ(font->pageCount(), 1u);
    EXPECT_EQ(font->page(0)->path(), res.path("fonts/test.png"));
    const Glyph* v = font->glyph('V');
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->source, Rect(10, 0, 10, 12));
    EXPECT_EQ(v->xadvance, 11);
    // A character without an entry gives null, so callers have to check before using the glyph.
    EXPECT_EQ(font->glyph('B'), nullptr);
    EXPECT_EQ(font->kerning('A', 'V'), -2);
    // Pairs are ordered: the file lists 65 then 86, and the reverse order has no adjustment.
    EXPECT_EQ(font->kerning('V', 'A'), 0);
}

TEST_F(BitmapFontTest, LayoutAppliesOffsetsAndKerningWithYUp) {
    BitmapFont* font = BitmapFont::load("fonts/test.fnt");
    ASSERT_NE(font, nullptr);
    const TextLayout l = font->layout("AV");
    ASSERT_EQ(l.quads.size(), 2u);
    EXPECT_EQ(l.quads[0].position, Rect(1, 4, 10, 12));  // top at 20 - 4, 12 high
    EXPECT_EQ(l.quads[0].source, Rect(0, 0, 10, 12));
    EXPECT_EQ(l.quads[1].position, Rect(10, 4, 10, 12));  // pen 12, kerning -2
    EXPECT_EQ(l.quads[1].source, Rect(10, 0, 10, 12));
    EXPECT_EQ(l.quads[1].codepoint, uint32_t('V'));
    // The width is the sum of advances and kerning, 12 - 2 + 11 = 21, not the right edge of the
    // last quad, which is 10 + 10 = 20.
    EXPECT_EQ(l.size, Size(21, 20));
    EXPECT_EQ(l.lineCount, 1);

    // Empty text has no line at all, so its height is 0 rather than one line height of 20.
    const TextLayout empty = font->layout("");
    EXPECT_TRUE(empty.quads.empty());
    EXPECT_EQ(empty.size, Size(0, 0));
    EXPECT_EQ(empty.lineCount, 0);
}

TEST_F(BitmapFontTest, UnknownCharactersAreSkippedAndLoggedOncePerFont) {
    BitmapFont* font = BitmapFont::load("fonts/test.fnt");
    ASSERT_NE(font, nullptr);
    LogCapture log;
    const TextLayout l = font->layout("AxA");
    ASSERT_EQ(l.quads.size(), 2u);
    // The pen stands at 12 after the first 'A', and the glyph's own xoffset of 1 gives 13.
    EXPECT_EQ(l.quads[1].position.origin.x, 13);  // 'x' takes no room
    EXPECT_EQ(l.size.width, 24);
    // The count is taken after three occurrences of 'x' over two layout calls, so the font has to
    // remember what it has reported between calls.
    font->layout("xx");
    EXPECT_EQ(log.count({"test.fnt", "U+0078"}), 1u);
    font->layout("A\xc3\xa9");  // U+00E9 in UTF-8
    EXPECT_EQ(log.count({"test.fnt", "U+00E9"}), 1u);
    // One line for each distinct character. Treating the two bytes of U+00E9 as separate
    // characters would add more.
    EXPECT_EQ(log.lines().size(), 2u);
}

struct LayoutCase {
    const char* text;
    TextAlignment alignment;
    // 0 means no limit, and the block is then as wide as its widest line. A positive width becomes
    // the block's width even when every line is shorter, as in the cases of 25.
    float maxWidth;
    Size size;
    // The space has a zero-size glyph and gives no quad, so "AV A" lists three origins, not four.
    std::vector<Vec2> origins;  // bottom-left of every quad
};

TEST_F(BitmapFontTest, LayoutAlignsAndWrapsLines) {
    BitmapFont* font = BitmapFont::load("fonts/test.fnt");
    ASSERT_NE(font, nullptr);
    using A = TextAlignment;
    // Lines are 20 high and y grows upwards, so the last line has its quads at 4, the one above at
    // 24, the next at 44. Alignment shifts each line by its own free room: in 25, "AV" leaves 4,
    // so centring adds 2 and the first quad lands at 2 + 1 = 3, while "A" leaves 13 and lands at
    // 6.5 + 1 = 7.5. For "AAAAA" two letters take 24 and a third would need 36, which gives lines
    // of 2, 2 and 1.
    const std::vector<LayoutCase> cases = {
        // "AV" is 21 wide, the space 6, "A" 12: the space that overflows 25 becomes the break.
        {"AV A", A::Left, 25, {25, 40}, {{1, 24}, {10, 24}, {1, 4}}},
        {"AV A", A::Center, 25, {25, 40}, {{3, 24}, {12, 24}, {7.5f, 4}}},
        {"AV A", A::Right, 25, {25, 40}, {{5, 24}, {14, 24}, {14, 4}}},
        // The word that overflows moves to the next line whole.
        {"A AV", A::Right, 25, {25, 40}, {{14, 24}, {5, 4}, {14, 4}}},
        // A word wider than the line is broken between characters.
        {"AAAAA", A::Left, 25, {25, 60}, {{1, 44}, {13, 44}, {1, 24}, {13, 24}, {1, 4}}},
        // Without a width: one line, as wide as its advances.
        {"AV A", A::Center, 0, {39, 20}, {{1, 4}, {10, 4}, {28, 4}}},
        // Explicit breaks; the block is as wide as the widest line.
        {"A\nAV", A::Right, 0, {21, 40}, {{10, 24}, {1, 4}, {10, 4}}},
        {"A\nAV", A::Center, 0, {21, 40}, {{5.5f, 24}, {1, 4}, {10, 4}}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " align " + std::to_string(int(c.alignment)) +
                     " width " + std::to_string(c.maxWidth));
        const TextLayout l = font->layout(c.text, c.alignment, c.maxWidth);
        EXPECT_EQ(l.size, c.size);
        // Has to stop the test on a mismatch, since the loop below indexes the quads by the number
        // of expected origins.
        ASSERT_EQ(l.quads.size(), c.origins.size());
        for (size_t i = 0; i < c.origins.size(); ++i) {
            EXPECT_FLOAT_EQ(l.quads[i].position.origin.x, c.origins[i].x) << "quad " << i;
            EXPECT_FLOAT_EQ(l.quads[i].position.origin.y, c.origins[i].y) << "quad " << i;
        }
    }
}

TEST_F(BitmapFontTest, MalformedOrMissingFontsGiveNullAndALogLine) {
    const std::string common = "common lineHeight=20 base=16 scaleW=64 scaleH=64 pages=1\n";
    const std::string page = "page id=0 file=\"test.png\"\n";
    const std::string glyph =
        "char id=65 x=0 y=0 width=10 height=12 xoffset=1 yoffset=4 xadvance=12\n";
    struct Case {
        const char* file;
        std::string text;
        const char* where;  // expected in the log line besides the file name
    };
    const std::vector<Case> cases = {
        {"no_common.fnt", page + glyph, "common"},
        {"text_height.fnt", "common lineHeight=abc pages=1\n" + page, "line 1"},
        {"no_advance.fnt",
         common + page + "char id=66 x=0 y=0 width=1 height=1 xoffset=0 yoffset=0\n", "line 3"},
        {"lost_page.fnt", common + "page id=0 file=\"lost.png\"\n" + glyph, "lost.png"},
        {"unnamed_page.fnt", common + glyph, "page 0"},
        {"outside.fnt",
         common + page + "char id=66 x=60 y=0 width=10 height=4 xoffset=0 yoffset=0 xadvance=1\n",
         "line 3"},
        {"bad_page.fnt",
         common + page +
             "char id=66 x=0 y=0 width=1 height=1 xoffset=0 yoffset=0 xadvance=1 page=1\n",
         "line 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        res.write(std::string("fonts/") + c.file, c.text);
        LogCapture log;
        EXPECT_EQ(BitmapFont::load(std::string("fonts/") + c.file), nullptr);
        // One line must hold both the file name and the cause; further lines about the same
        // failure are accepted.
        EXPECT_GE(log.count({c.file, c.where}), 1u);
    }
    LogCapture log;
    EXPECT_EQ(BitmapFont::load("fonts/none.fnt"), nullptr);
    EXPECT_EQ(log.count({"none.fnt"}), 1u);
}

}  // namespace
}  // namespace stage
