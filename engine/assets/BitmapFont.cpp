/*
 * Loads text-format bitmap fonts, caches them and turns strings into positioned quads. load()
 * resolves a name to a full path, and parse() fills the glyph and kerning tables line by line,
 * then loads the page textures and checks each glyph against its page; only a font that passes
 * enters the cache. layout() decodes the string, breaks it into lines of glyph pointers and then
 * places them. Breaking and measuring share step(), and placement adds the same kerning and
 * advance, so quads line up with the widths used for wrapping and alignment.
 */
#include "assets/BitmapFont.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>

#include "assets/FileUtils.h"
#include "assets/TextureCache.h"
#include "base/Log.h"

namespace stage {

namespace {

// One cache for the process, built on first use and keyed by full path, so different names that
// resolve to the same file share a font.
std::map<std::string, RefPtr<BitmapFont>>& fonts() {
    static std::map<std::string, RefPtr<BitmapFont>> cache;
    return cache;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// One line of the file: its tag and key=value pairs (quoted values may hold spaces).
struct Entry {
    std::string tag;
    std::map<std::string, std::string> values;

    // The entire value must be a decimal integer: "-3" parses, while "12px", "+5" and an empty
    // value give nullopt, the same as a missing key.
    std::optional<int> number(const char* key) const {
        auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        const std::string& s = it->second;
        int v = 0;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
        return v;
    }
};

// For `page id=0 file="a b.png"` the tag is "page" and the values are id → 0 and file → a b.png. A
// key without '=' gets an empty value, a repeated key keeps the last, and a missing closing quote
// takes the rest of the line. Each pass consumes at least one character, so odd input cannot stall
// the loop.
Entry splitLine(const std::string& line) {
    Entry e;
    size_t i = 0;
    auto skip = [&] {
        while (i < line.size() && isSpace(line[i])) ++i;
    };
    skip();
    while (i < line.size() && !isSpace(line[i])) e.tag += line[i++];
    for (;;) {
        skip();
        if (i >= line.size()) break;
        std::string key, value;
        while (i < line.size() && !isSpace(line[i]) && line[i] != '=') key += line[i++];
        if (i < line.size() && line[i] == '=') {
            ++i;
            if (i < line.size() && line[i] == '"') {
                ++i;
                while (i < line.size() && line[i] != '"') value += line[i++];
                if (i < line.size()) ++i;
            } else {
                while (i < line.size() && !isSpace(line[i])) value += line[i++];
            }
        }
        e.values[key] = value;
    }
    return e;
}

// Decodes UTF-8; a malformed sequence becomes U+FFFD and costs one byte.
std::vector<uint32_t> decodeUtf8(const std::string& s) {
    std::vector<uint32_t> out;
    size_t i = 0;
    while (i < s.size()) {
        const auto b = uint8_t(s[i]);
        // The lead byte's high bits give the number of continuation bytes; -1 marks a byte that
        // cannot begin a sequence.
        const int extra = b < 0x80             ? 0
                          : (b & 0xe0) == 0xc0 ? 1
                          : (b & 0xf0) == 0xe0 ? 2
                          : (b & 0xf8) == 0xf0 ? 3
                                               : -1;
        uint32_t cp = extra == 0   ? b
                      : extra == 1 ? (b & 0x1fu)
                      : extra == 2 ? (b & 0x0fu)
                                   : (b & 0x07u);
        // Makes sure the last continuation byte exists before the loop reads it. C3 A9 then
        // decodes as 3 << 6 | 0x29 = U+00E9.
        bool ok = extra >= 0 && i + size_t(extra) < s.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const auto c = uint8_t(s[i + k]);
            if ((c & 0xc0) != 0x80)
                ok = false;
            else
                cp = cp << 6 | (c & 0x3f);
        }
        if (!ok) {
            out.push_back(0xfffd);
            // Stepping over just the lead byte keeps what follows: C3 followed by 'A' gives U+FFFD
            // and then 'A'.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += size_t(extra) + 1;
    }
    return out;
}

// The first code point fills the upper 32 bits, so the pairs (65, 86) and (86, 65) have different
// keys.
uint64_t pairKey(uint32_t first, uint32_t second) { return uint64_t(first) << 32 | second; }

// Keeps the trailing slash so a page name can be appended directly. Without a slash the result is
// empty and the page name stands alone.
std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

// The returned pointer is borrowed from the cache: a caller that needs the font beyond removeAll()
// must hold its own reference. Failures are not cached, so a later call tries the file again.
BitmapFont* BitmapFont::load(const std::string& name) {
    const std::string path = FileUtils::instance().fullPathForFilename(name);
    if (path.empty()) {
        STAGE_LOGE("BitmapFont: font '%s' not found", name.c_str());
        return nullptr;
    }
    auto& cache = fonts();
    if (auto it = cache.find(path); it != cache.end()) return it->second.get();
    const std::optional<std::string> text = FileUtils::instance().readText(path);
    if (!text) return nullptr;  // FileUtils names the file
    auto font = RefPtr<BitmapFont>::adopt(new BitmapFont());
    font->path_ = path;
    std::string error;
    if (!font->parse(*text, &error)) {
        STAGE_LOGE("BitmapFont: '%s' %s", path.c_str(), error.c_str());
        return nullptr;
    }
    // Taken before the move, which hands the reference to the cache.
    BitmapFont* raw = font.get();
    cache[path] = std::move(font);
    return raw;
}

void BitmapFont::removeAll() { fonts().clear(); }

bool BitmapFont::parse(const std::string& text, std::string* error) {
    // Line number 0 means the fault belongs to the whole file, and the message then has no line
    // prefix.
    auto fail = [&](size_t lineNo, const std::string& why) {
        *error = lineNo ? "line " + std::to_string(lineNo) + ": " + why : why;
        return false;
    };
    bool haveCommon = false;
    int pageCount = 0;
    std::vector<std::string> pageFiles;
    std::map<uint32_t, size_t> glyphLine;  // for the page checks after loading

    size_t lineNo = 0, start = 0;
    // `<=` admits the text after the last newline even when it is empty; such a line has no tag
    // and is skipped. `start` then passes size() and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNo;
        const Entry e = splitLine(line);
        if (e.tag.empty()) continue;
        // Writes the error itself, so callers only return false. When several keys are bad, they
        // are all read before the test and the message names the last one.
        auto need = [&](const char* key) -> std::optional<int> {
            auto v = e.number(key);
            if (!v) fail(lineNo, e.tag + " lacks a numeric \"" + key + "\"");
            return v;
        };
        if (e.tag == "common") {
            auto lh = need("lineHeight");
            auto pages = need("pages");
            if (!lh || !pages) return false;
            if (*lh <= 0) return fail(lineNo, "lineHeight must be positive");
            if (*pages < 1 || *pages > 64) return fail(lineNo, "pages must be 1..64");
            lineHeight_ = *lh;
            base_ = e.number("base").value_or(*lh);
            scaleW_ = e.number("scaleW").value_or(0);
            scaleH_ = e.number("scaleH").value_or(0);
            pageCount = *pages;
            pageFiles.assign(size_t(pageCount), std::string());
            haveCommon = true;
        } else if (e.tag == "page") {
            // The page count on the common line sizes pageFiles, so a page id cannot be checked or
            // stored before it.
            if (!haveCommon) return fail(lineNo, "page before the common line");
            auto id = need("id");
            if (!id) return false;
            auto file = e.values.find("file");
            if (file == e.values.end() || file->second.empty())
                return fail(lineNo, "page lacks a file");
            if (*id < 0 || *id >= pageCount) return fail(lineNo, "page id out of range");
            pageFiles[size_t(*id)] = file->second;
        } else if (e.tag == "char") {
            Glyph g;
            auto id = need("id"), x = need("x"), y = need("y"), w = need("width"),
                 h = need("height");
            auto xo = need("xoffset"), yo = need("yoffset"), adv = need("xadvance");
            if (!id || !x || !y || !w || !h || !xo || !yo || !adv) return false;
            // Offsets and the advance are not tested, since they may be negative; the id and the
            // rectangle may not.
            if (*id < 0 || *x < 0 || *y < 0 || *w < 0 || *h < 0)
                return fail(lineNo, "char has a negative id, position or size");
            g.id = uint32_t(*id);
            g.source = Rect(float(*x), float(*y), float(*w), float(*h));
            g.xoffset = *xo;
            g.yoffset = *yo;
            g.xadvance = *adv;
            g.page = e.number("page").value_or(0);
            // A repeated id replaces the earlier glyph, and its line number is replaced with it,
            // so later errors point to the definition in use.
            glyphs_[g.id] = g;
            glyphLine[g.id] = lineNo;
        } else if (e.tag == "kerning") {
            auto first = need("first"), second = need("second"), amount = need("amount");
            if (!first || !second || !amount) return false;
            kernings_[pairKey(uint32_t(*first), uint32_t(*second))] = *amount;
        }
        // "info", "chars", "kernings" and unknown tags carry nothing the layout needs.
    }
    if (!haveCommon) return fail(0, "has no common line");

    const std::string folder = folderOf(path_);
    // Pages are appended in id order whatever their order in the file, which makes a glyph's page
    // number a direct index into pages_.
    for (int i = 0; i < pageCount; ++i) {
        if (pageFiles[size_t(i)].empty())
            return fail(0, "page " + std::to_string(i) + " is not named");
        // Normalised, so a page shared with a sheet ("../atlas/play.png") is one texture.
        const std::string page =
            std::filesystem::path(folder + pageFiles[size_t(i)]).lexically_normal().string();
        Texture* t = TextureCache::instance().addImage(page);
        if (!t) return fail(0, "page '" + pageFiles[size_t(i)] + "' cannot be loaded");
        pages_.emplace_back(t);
    }
    // Done last because it needs the real texture sizes; the scaleW and scaleH values from the
    // file play no part. A right or bottom edge equal to the texture size is accepted.
    for (const auto& [id, g] : glyphs_) {
        const size_t at = glyphLine[id];
        if (g.page < 0 || g.page >= pageCount)
            return fail(at, "char " + std::to_string(id) + " names a missing page");
        const Texture* t = pages_[size_t(g.page)].get();
        if (g.source.maxX() > float(t->width()) || g.source.maxY() > float(t->height()))
            return fail(at, "char " + std::to_string(id) + " lies outside its page");
    }
    return true;
}

Texture* BitmapFont::page(int index) const {
    return index >= 0 && size_t(index) < pages_.size() ? pages_[size_t(index)].get() : nullptr;
}

const Glyph* BitmapFont::glyph(uint32_t codepoint) const {
    auto it = glyphs_.find(codepoint);
    return it == glyphs_.end() ? nullptr : &it->second;
}

int BitmapFont::kerning(uint32_t first, uint32_t second) const {
    auto it = kernings_.find(pairKey(first, second));
    return it == kernings_.end() ? 0 : it->second;
}

// With an advance of 20 and a kerning of -2 the pen moves 18. A `prev` of 0 means no kerning.
float BitmapFont::step(uint32_t prev, const Glyph& g) const {
    return float((prev ? kerning(prev, g.id) : 0) + g.xadvance);
}

// The first stage builds lines of pointers into glyphs_, which stays unchanged here; the second
// measures and places them. Nothing about the result is cached, so each call does the full work.
TextLayout BitmapFont::layout(const std::string& text, TextAlignment alignment,
                              float maxWidth) const {
    TextLayout result;
    if (text.empty()) return result;

    using Line = std::vector<const Glyph*>;
    auto widthOf = [this](const Line& line) {
        float pen = 0;
        uint32_t prev = 0;
        for (const Glyph* g : line) {
            pen += step(prev, *g);
            prev = g->id;
        }
        return pen;
    };
    std::vector<Line> lines;
    // Used only for breaks made by wrapping. It trims trailing spaces and drops a line left with
    // nothing, whereas lines ended by '\n' are kept as they are, empty ones included.
    auto emitWrapped = [&lines](Line line) {
        while (!line.empty() && line.back()->id == ' ') line.pop_back();
        if (!line.empty()) lines.push_back(std::move(line));
    };

    Line line;
    float pen = 0;
    for (uint32_t cp : decodeUtf8(text)) {
        if (cp == '\n') {
            lines.push_back(std::move(line));
            // A moved-from vector has an unspecified content, so it is cleared before reuse.
            line.clear();
            pen = 0;
            continue;
        }
        if (cp == '\r') continue;
        const Glyph* g = glyph(cp);
        // A skipped character leaves no trace in the line: the next glyph kerns against the last
        // one that was found.
        if (!g) {
            if (reportedMissing_.insert(cp).second)
                STAGE_LOGW("BitmapFont: '%s' has no glyph for U+%04X; skipped", path_.c_str(),
                           unsigned(cp));
            continue;
        }
        // An empty line accepts any glyph, so one wider than maxWidth gets a line to itself
        // instead of breaking forever. With maxWidth 50 and advances of 10, "abc d" reaches 50 and
        // 'e' overflows: "abc" is emitted, "d" is carried over, and the result is "abc" and "defg"
        // for the text "abc defg".
        if (maxWidth > 0 && !line.empty() && pen + step(line.back()->id, *g) > maxWidth) {
            if (cp == ' ') {  // the space that would overflow becomes the break
                emitWrapped(std::move(line));
                line.clear();
                pen = 0;
                continue;
            }
            Line rest;
            // Searches backwards for the last space. Without one, `rest` stays empty, the whole
            // line is emitted and the word is split before this glyph.
            auto space = std::find_if(line.rbegin(), line.rend(),
                                      [](const Glyph* x) { return x->id == ' '; });
            if (space != line.rend()) {
                auto cut = space.base();  // just after the space
                rest.assign(cut, line.end());
                // Starts one before the cut so the space itself goes too; `rest` must be copied
                // first.
                line.erase(cut - 1, line.end());
            }
            emitWrapped(std::move(line));
            line = std::move(rest);
            pen = widthOf(line);
            // The carried word is itself too wide: break it before this character.
            if (!line.empty() && pen + step(line.back()->id, *g) > maxWidth) {
                emitWrapped(std::move(line));
                line.clear();
                pen = 0;
            }
        }
        pen += step(line.empty() ? 0 : line.back()->id, *g);
        line.push_back(g);
    }
    // The last line is added even when empty, so "a\n" has two lines.
    lines.push_back(std::move(line));

    std::vector<float> widths;
    float widest = 0;
    for (const Line& l : lines) {
        widths.push_back(widthOf(l));
        widest = std::max(widest, widths.back());
    }
    const float blockW = maxWidth > 0 ? maxWidth : widest;
    const float blockH = float(lines.size()) * float(lineHeight_);
    result.size = Size(blockW, blockH);
    result.lineCount = int(lines.size());

    for (size_t k = 0; k < lines.size(); ++k) {
        float x = alignment == TextAlignment::Left     ? 0
                  : alignment == TextAlignment::Center ? (blockW - widths[k]) / 2
                                                       : blockW - widths[k];
        // y grows upwards, so the first line has the highest top: two lines of height 20 have
        // their tops at 40 and 20.
        const float lineTop = blockH - float(k) * float(lineHeight_);
        uint32_t prev = 0;
        for (const Glyph* g : lines[k]) {
            if (prev) x += float(kerning(prev, g->id));
            // Glyphs without area, as a space often is, produce no quad but still advance the pen.
            if (g->source.size.width > 0 && g->source.size.height > 0) {
                GlyphQuad q;
                q.codepoint = g->id;
                const float top = lineTop - float(g->yoffset);
                // yoffset runs down from the line top while the rectangle starts at its bottom
                // edge. With a line top of 40, yoffset 4 and height 12, the glyph spans 24 to 36.
                q.position = Rect(x + float(g->xoffset), top - g->source.size.height,
                                  g->source.size.width, g->source.size.height);
                q.source = g->source;
                q.page = g->page;
                result.quads.push_back(q);
            }
            x += float(g->xadvance);
            prev = g->id;
        }
    }
    return result;
}

}  // namespace stage
