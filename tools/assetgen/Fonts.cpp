// Bitmap fonts in the AngelCode BMFont text format, rendered with FreeType for ASCII 32..126:
// Font0 (about 64 px, white with a dark outline and drop) for the current score and Font1
// (about 36 px, warm gold) for the best score. Each glyph is dilated for its outline; the
// cells are shelf-packed into one page picture beside the .fnt file.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "Draw.h"
#include "Output.h"
#include "Palette.h"
#include "Png.h"

namespace assetgen {

namespace {

// The sizes are in pixels of the finished page. The fill runs from fillTop to fillBottom down each
// glyph.
struct FontStyle {
    std::string name;  // "Font0"
    int size;          // pixel size
    int outline;       // outline radius in pixels
    int dropY;         // drop shadow offset down
    Rgb fillTop, fillBottom, outlineColor;
};

// One cell of the page. xoff and yoff place the cell relative to the pen and the top of the line,
// adv moves the pen on, and x and y stay 0 until packing sets them. A character without ink keeps
// w = 0 and an empty rgba.
struct Glyph {
    int id = 0, w = 0, h = 0, xoff = 0, yoff = 0, adv = 0, x = 0, y = 0;
    std::vector<float> rgba;  // premultiplied, w * h * 4
};

// Grows the coverage by taking the strongest weighted value within a disc of radius r. A maximum,
// unlike a sum, cannot exceed the input's peak where strokes lie close together. The result goes
// to a separate buffer because neighbours still need the original values.
std::vector<float> dilate(const std::vector<float>& a, int w, int h, int r) {
    std::vector<float> out(a.size(), 0.f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float m = 0;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    const double d = std::sqrt(double(dx * dx + dy * dy));
                    // For r = 4, offset (4, 0) has weight 1, (4, 1) about 0.88 and (4, 2) about
                    // 0.53; anything farther than 4.5 is skipped.
                    if (d > r + 0.5) continue;
                    const int sx = x + dx, sy = y + dy;
                    if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
                    // Soft rim: the last half pixel of the disc counts partly.
                    const float wgt = float(std::min(1.0, r + 0.5 - d + 0.5));
                    m = std::max(m, a[size_t(sy * w + sx)] * wgt);
                }
            out[size_t(y * w + x)] = m;
        }
    return out;
}

// Renders one character and composes its cell from back to front: shadow, outline, fill. The
// face's glyph slot is reused by the next load, so the pixels are copied into the returned Glyph.
Glyph renderGlyph(FT_Face face, int ch, const FontStyle& st, int ascender) {
    if (FT_Load_Char(face, FT_ULong(ch), FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL))
        throw std::runtime_error("freetype: cannot render a glyph");
    const FT_GlyphSlot g = face->glyph;
    Glyph out;
    out.id = ch;
    // FreeType gives the advance in 1/64 pixel. About half the outline is added so that
    // neighbouring outlines do not crowd: an outline of 4 or 3 adds 2.
    out.adv = int(std::lround(g->advance.x / 64.0)) + (st.outline + 1) / 2;
    const int bw = int(g->bitmap.width), bh = int(g->bitmap.rows);
    // A space has no bitmap but must still move the pen, so it returns with its advance and no
    // cell.
    if (bw == 0 || bh == 0) return out;
    const int pad = st.outline;
    out.w = bw + 2 * pad;
    // The outline needs room on all four sides, the drop shadow only below.
    out.h = bh + 2 * pad + st.dropY;
    out.xoff = g->bitmap_left - pad;
    // bitmap_top is measured up from the baseline, while yoff runs down from the top of the line.
    // With ascender 59, bitmap_top 47 and pad 4, the cell starts 8 pixels down.
    out.yoff = ascender - g->bitmap_top - pad;
    std::vector<float> alpha(size_t(out.w * out.h), 0.f);
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x)
            alpha[size_t((y + pad) * out.w + x + pad)] =
                g->bitmap.buffer[y * g->bitmap.pitch + x] / 255.f;
    const std::vector<float> ring = dilate(alpha, out.w, out.h, st.outline);
    out.rgba.assign(size_t(out.w * out.h) * 4, 0.f);
    auto over = [&](int i, Rgb c, float a) {  // premultiplied "over"
        float* p = &out.rgba[size_t(i) * 4];
        const float k = 1 - a;
        p[0] = float(c.r) * a + p[0] * k;
        p[1] = float(c.g) * a + p[1] * k;
        p[2] = float(c.b) * a + p[2] * k;
        p[3] = a + p[3] * k;
    };
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) {
            const int i = y * out.w + x;
            if (y >= st.dropY) {
                // The shadow is the outline shape read dropY rows higher, which shifts it down by
                // that much.
                const float d = ring[size_t((y - st.dropY) * out.w + x)];
                if (d > 0) over(i, pal::ink, d * 0.55f);
            }
            if (ring[size_t(i)] > 0) over(i, st.outlineColor, ring[size_t(i)]);
            if (alpha[size_t(i)] > 0) {
                // The gradient spans the glyph's own bitmap height, not the line: with bh = 40,
                // the first ink row has t = 0 and the row 20 below it 0.5.
                const double t = std::clamp(double(y - pad) / std::max(1, bh), 0.0, 1.0);
                over(i, mix(st.fillTop, st.fillBottom, t), alpha[size_t(i)]);
            }
        }
    return out;
}

void writeFont(Output& out, const FontStyle& st) {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&lib)) throw std::runtime_error("freetype: init failed");
    if (FT_New_Face(lib, out.fontPath().c_str(), 0, &face)) {
        FT_Done_FreeType(lib);
        throw std::runtime_error("freetype: cannot open " + out.fontPath());
    }
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(st.size));
    const int ascender = int(std::lround(face->size->metrics.ascender / 64.0));
    const int lineHeight = int(std::lround(face->size->metrics.height / 64.0));
    std::vector<Glyph> glyphs;
    // The glyphs own their pixels and metrics, so the face and library can be released before
    // packing.
    for (int ch = 32; ch <= 126; ++ch) glyphs.push_back(renderGlyph(face, ch, st, ascender));
    FT_Done_Face(face);
    FT_Done_FreeType(lib);

    // Shelf packing with a 2-pixel gap, on the page width (256, 512 or 1024) whose page
    // (height rounded up to 32) has the least area.
    const int gap = 2;
    // Lays the glyphs out in character order and returns the page height. With place false it is a
    // trial run that leaves the glyphs unchanged.
    auto pack = [&](int pageW, bool place) {
        int x = gap, y = gap, shelf = 0;
        for (auto& g : glyphs) {
            if (g.w == 0) continue;
            // Starts a new shelf below the tallest cell of the current one. A cell must fit in
            // pageW minus both gaps, since a new shelf is not checked again.
            if (x + g.w + gap > pageW) {
                x = gap;
                y += shelf + gap;
                shelf = 0;
            }
            if (place) {
                g.x = x;
                g.y = y;
            }
            x += g.w + gap;
            shelf = std::max(shelf, g.h);
        }
        // Rounds up to a multiple of 32: a bottom edge at 130 gives (130 + 31) / 32 * 32 = 160.
        return (y + shelf + gap + 31) / 32 * 32;
    };
    int pageW = 1024, pageH = pack(1024, false);
    for (int w : {512, 256}) {
        const int h = pack(w, false);
        // A narrower page must be strictly smaller: 512 x 192 ties with 1024 x 96 and loses, while
        // 512 x 160 wins. The height limit rules out long thin pages.
        if (size_t(w) * size_t(h) < size_t(pageW) * size_t(pageH) && h <= 2 * w) {
            pageW = w;
            pageH = h;
        }
    }
    // Repeats the layout for the chosen width, now storing positions; the same order and width
    // give the height found in the trial.
    pack(pageW, true);

    Surface page(pageW, pageH);
    cairo_surface_flush(page.surface());
    unsigned char* data = cairo_image_surface_get_data(page.surface());
    const int stride = cairo_image_surface_get_stride(page.surface());
    for (const auto& g : glyphs)
        for (int gy = 0; gy < g.h; ++gy)
            for (int gx = 0; gx < g.w; ++gx) {
                const float* p = &g.rgba[size_t(gy * g.w + gx) * 4];
                auto q = [](float v) {
                    return uint32_t(std::lround(std::clamp(v, 0.f, 1.f) * 255));
                };
                reinterpret_cast<uint32_t*>(data + size_t(g.y + gy) * size_t(stride))[g.x + gx] =
                    (q(p[3]) << 24) | (q(p[0]) << 16) | (q(p[1]) << 8) | q(p[2]);
            }
    cairo_surface_mark_dirty(page.surface());

    std::string fnt;
    char line[256];
    std::snprintf(line, sizeof line,
                  "info face=\"DejaVu Sans Bold\" size=%d bold=1 italic=0 charset=\"\" unicode=1 "
                  "stretchH=100 smooth=1 aa=1 padding=0,0,0,0 spacing=%d,%d outline=%d\n",
                  st.size, gap, gap, st.outline);
    fnt += line;
    std::snprintf(line, sizeof line,
                  "common lineHeight=%d base=%d scaleW=%d scaleH=%d pages=1 packed=0\n",
                  lineHeight + st.outline, ascender, pageW, pageH);
    fnt += line;
    fnt += "page id=0 file=\"" + st.name + ".png\"\n";
    fnt += "chars count=" + std::to_string(glyphs.size()) + "\n";
    // Characters without ink are listed too, with a zero-sized cell and their real xadvance.
    for (const auto& g : glyphs) {
        std::snprintf(line, sizeof line,
                      "char id=%d x=%d y=%d width=%d height=%d xoffset=%d yoffset=%d xadvance=%d "
                      "page=0 chnl=15\n",
                      g.id, g.x, g.y, g.w, g.h, g.xoff, g.yoff, g.adv);
        fnt += line;
    }
    // The picture name must match the page entry in the .fnt text, which gives it without a folder
    // because both files sit together.
    out.write("fonts/" + st.name + ".png", page.png());
    out.write("fonts/" + st.name + ".fnt", fnt);
}

}  // namespace

// Only queues the work; rendering happens when a job is run with its Output. Each job opens its
// own FreeType library and face, so the two share no font state.
void addFontJobs(JobList& jobs) {
    jobs.push_back({"fonts/Font0", [](Output& out) {
                        writeFont(out, {"Font0", 64, 4, 4, {1, 1, 1}, hex(0xFFE9C2), pal::ink});
                    }});
    jobs.push_back(
        {"fonts/Font1", [](Output& out) {
             writeFont(out, {"Font1", 36, 3, 2, hex(0xFFE08A), pal::gold, hex(0x3A2308)});
         }});
}

}  // namespace assetgen
