// Bitmap fonts in the AngelCode BMFont text format (the "info", "common", "page", "chars",
// "char" and "kerning" lines), their page textures, and text layout for the label node.
//
// Game thread only (pages load through the texture cache). Fonts are cached by full path for
// the life of the process, or until removeAll(). A file that is missing or malformed (no
// "common" line, a page that is missing or cannot be loaded, a glyph outside its page, a
// number that does not parse) yields null and a log line naming the file and the line.
// Unknown tags and keys are ignored, as the format allows.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "assets/Texture.h"
#include "base/Geometry.h"
#include "base/Ref.h"

namespace stage {

struct Glyph {
    uint32_t id = 0;
    Rect source;  // in page pixels, origin top-left
    int xoffset = 0, yoffset = 0, xadvance = 0;
    int page = 0;
};

enum class TextAlignment { Left, Center, Right };

// One glyph to draw: where, in label space (y up, origin at the bottom-left of the text
// block), and which rectangle of which page.
struct GlyphQuad {
    uint32_t codepoint = 0;
    Rect position;
    Rect source;
    int page = 0;
};

struct TextLayout {
    std::vector<GlyphQuad> quads;
    Size size;  // the text block
    int lineCount = 0;
};

class BitmapFont : public Ref {
public:
    // The cached font of a name (resolved through FileUtils), loading it on first use.
    static BitmapFont* load(const std::string& name);
    static void removeAll();

    const std::string& path() const { return path_; }
    int lineHeight() const { return lineHeight_; }
    int base() const { return base_; }
    size_t pageCount() const { return pages_.size(); }
    Texture* page(int index) const;

    const Glyph* glyph(uint32_t codepoint) const;
    int kerning(uint32_t first, uint32_t second) const;  // 0 without a pair

    // Lays out UTF-8 text. Lines break at '\n'; with maxWidth > 0 they also wrap at spaces
    // (a word wider than maxWidth is broken between characters) and the spaces at a wrap are
    // dropped. A line's width is the sum of its advances and kernings. The block is maxWidth
    // wide when maxWidth > 0, otherwise as wide as its widest line, and lineHeight per line
    // high; each line is aligned inside it. Characters the font lacks are skipped, each
    // logged once per font. Empty text has no lines.
    TextLayout layout(const std::string& text, TextAlignment alignment = TextAlignment::Left,
                      float maxWidth = 0) const;

private:
    BitmapFont() = default;
    // Reads the text and loads the pages; false with `error` ("line N: ...") when malformed.
    bool parse(const std::string& text, std::string* error);
    // Pen movement of `g` after `prev` (0 at a line start): kerning plus advance.
    float step(uint32_t prev, const Glyph& g) const;

    std::string path_;
    int lineHeight_ = 0, base_ = 0, scaleW_ = 0, scaleH_ = 0;
    std::vector<RefPtr<Texture>> pages_;
    std::unordered_map<uint32_t, Glyph> glyphs_;
    std::unordered_map<uint64_t, int> kernings_;
    mutable std::set<uint32_t> reportedMissing_;
};

}  // namespace stage
