/*
 * Draws a frame on the CPU with pixman into a caller's 32-bit buffer or one of its own.
 * setTarget() or useOwnTarget() must come before render(), which returns early without a target.
 * render() asks the damage tracker which rectangles changed, clears them and walks the tracker's
 * items in order, keeping a stack of pixman regions for nested clips. Each drawn item becomes a
 * parallelogram or separate triangles, painted with one flat colour and one affine texture map.
 * Converted textures, their tinted copies and solid colours are cached between frames, and
 * collectTextures() drops textures that nothing else holds.
 */
#include "render/soft/SoftRenderer.h"

#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "assets/Texture.h"
#include "base/Log.h"

namespace stage {

namespace {

// Tinted copies kept per texture, least recently used first out.
constexpr size_t kMaxTints = 8;
// In pixels: two coordinates closer than this count as equal when a quad's edges are tested for
// being horizontal or vertical.
constexpr float kSlack = 1e-3f;
// Solid colours kept (opacity masks and fills); all are dropped when more are needed.
constexpr size_t kMaxSolids = 256;

// Widens 8-bit channels to pixman's 16 bits. Multiplying by 257 repeats the byte, so 255 becomes
// exactly 65535 and 128 becomes 0x8080. The values pass through as given, and pixman takes them as
// premultiplied.
pixman_color_t colour16(Color4B c) {
    return {uint16_t(c.r * 257), uint16_t(c.g * 257), uint16_t(c.b * 257), uint16_t(c.a * 257)};
}

// Owns one uncached fill image for the length of a scope. tinted() needs this because it sets the
// component-alpha flag on the image, which on a shared one from solid() would change how every
// later user of that colour blends.
struct Solid {
    explicit Solid(Color4B c) {
        const pixman_color_t k = colour16(c);
        image = pixman_image_create_solid_fill(&k);
    }
    ~Solid() {
        if (image) pixman_image_unref(image);
    }
    Solid(const Solid&) = delete;
    Solid& operator=(const Solid&) = delete;
    pixman_image_t* image;
};

// An a8 coverage mask of a box of the destination.
struct Mask {
    // The stride is rounded up to a multiple of 4, as pixman requires: a width of 5 gives 8 bytes
    // a row. bits starts zeroed, meaning no coverage, and depends on stride being declared before
    // it, since members are initialised in declaration order.
    Mask(int w, int h)
        : width(w), height(h), stride((w + 3) & ~3), bits(size_t(stride) * size_t(h)) {
        image = pixman_image_create_bits(PIXMAN_a8, w, h, reinterpret_cast<uint32_t*>(bits.data()),
                                         stride);
    }
    ~Mask() {
        if (image) pixman_image_unref(image);
    }
    // The image points into bits, so a copy would share the image and unref it twice.
    Mask(const Mask&) = delete;
    Mask& operator=(const Mask&) = delete;
    int width, height, stride;
    std::vector<uint8_t> bits;
    pixman_image_t* image = nullptr;
};

// Takes three x, y pairs in destination pixels and makes them relative to (ox, oy), the corner of
// the box whose mask they will be rasterised into, in 16.16 fixed point.
pixman_triangle_t triangle(const float* xy, float ox, float oy) {
    auto fx = [](float v) { return pixman_double_to_fixed(double(v)); };
    return {{fx(xy[0] - ox), fx(xy[1] - oy)},
            {fx(xy[2] - ox), fx(xy[3] - oy)},
            {fx(xy[4] - ox), fx(xy[5] - oy)}};
}

// The affine map from destination pixels to texels through three corresponding points; false
// when the points are degenerate.
bool affine(const float p[6], const float t[6], pixman_transform_t& out) {
    // Edge vectors from the first point turn the problem into a 2x2 inverse, and the offset then
    // follows from the first point. With p = (0,0), (10,0), (0,10) and t = (0,0), (20,0), (0,20),
    // det is 100, a00 and a11 are 2 and the rest are 0: each pixel steps two texels.
    const double e1x = p[2] - p[0], e1y = p[3] - p[1], e2x = p[4] - p[0], e2y = p[5] - p[1];
    const double det = e1x * e2y - e2x * e1y;
    if (std::fabs(det) < 1e-9) return false;
    const double f1x = t[2] - t[0], f1y = t[3] - t[1], f2x = t[4] - t[0], f2y = t[5] - t[1];
    // A = F * inverse(E), with E = [e1 e2] and F = [f1 f2] as columns.
    const double i00 = e2y / det, i01 = -e2x / det, i10 = -e1y / det, i11 = e1x / det;
    const double a00 = f1x * i00 + f2x * i10, a01 = f1x * i01 + f2x * i11;
    const double a10 = f1y * i00 + f2y * i10, a11 = f1y * i01 + f2y * i11;
    const double bx = t[0] - (a00 * p[0] + a01 * p[1]), by = t[1] - (a10 * p[0] + a11 * p[1]);
    // 16.16 holds values below 32768, so the bound of 30000 stops a coefficient from overflowing
    // in the conversions below.
    if (std::fabs(bx) > 30000 || std::fabs(by) > 30000 || std::fabs(a00) > 30000 ||
        std::fabs(a01) > 30000 || std::fabs(a10) > 30000 || std::fabs(a11) > 30000)
        return false;  // beyond 16.16 fixed point: too small to see
    // Identity supplies the bottom row 0, 0, 1, so only the two affine rows need filling in.
    pixman_transform_init_identity(&out);
    out.matrix[0][0] = pixman_double_to_fixed(a00);
    out.matrix[0][1] = pixman_double_to_fixed(a01);
    out.matrix[0][2] = pixman_double_to_fixed(bx);
    out.matrix[1][0] = pixman_double_to_fixed(a10);
    out.matrix[1][1] = pixman_double_to_fixed(a11);
    out.matrix[1][2] = pixman_double_to_fixed(by);
    return true;
}

// One flat colour stands for the whole shape, since the pixman calls used here take a single
// colour. Adding n / 2 rounds to nearest: 255, 255 and 254 sum to 764, plus 1 is 765, and a third
// of that is 255. The indices count from v.
Color4B average(const DrawVertex* v, const int* idx, int n) {
    int s[4] = {0, 0, 0, 0};
    for (int i = 0; i < n; ++i) {
        const Color4B& c = v[idx[i]].color;
        s[0] += c.r, s[1] += c.g, s[2] += c.b, s[3] += c.a;
    }
    return {uint8_t((s[0] + n / 2) / n), uint8_t((s[1] + n / 2) / n), uint8_t((s[2] + n / 2) / n),
            uint8_t((s[3] + n / 2) / n)};
}

}  // namespace

// A texture in pixman's form. The reference keeps the Texture alive while its address is a key in
// textures_, so a new texture can't turn up at the same address and be mistaken for it. image
// stays null when the texture had no usable pixels.
struct SoftRenderer::Entry {
    RefPtr<Texture> texture;
    int width = 0, height = 0;
    // a8r8g8b8, premultiplied: the texture's decoded buffer, converted in place.
    std::vector<uint8_t> bytes;
    const uint32_t* pixels() const { return reinterpret_cast<const uint32_t*>(bytes.data()); }
    pixman_image_t* image = nullptr;
    struct Tint {
        uint32_t rgb;
        // The value of useClock_ at the last use; the smallest one is evicted first.
        uint64_t used;
        // Storage that image points into, so it must never be resized once image exists. Moving a
        // Tint is fine, because a moved vector keeps its buffer.
        std::vector<uint32_t> pixels;
        pixman_image_t* image;
    };
    std::vector<Tint> tints;
    ~Entry() {
        // The images go before the buffers they point into, as members are destroyed after this
        // body has run.
        if (image) pixman_image_unref(image);
        for (Tint& t : tints) pixman_image_unref(t.image);
    }
};

// Where a frame (or a clip's shape) is being painted.
struct SoftRenderer::Paint {
    // Borrowed: either target_ or the mask of the clip being built, each released by its owner.
    pixman_image_t* dst;
    float ox = 0, oy = 0;    // subtracted from target pixels: the destination's place
    PixelRect clip;          // the destination box that can change (destination pixels)
    bool shapeOnly = false;  // a clip's shape without alpha test: white coverage only
};

SoftRenderer::SoftRenderer() {
    // Gives the damage tracker a texture's alpha for the half-open texel box x0..x1, y0..y1, row
    // by row. It reads the converted copy because entryFor() takes the decoded pixels away from
    // the texture. False means the alpha is unknown: no pixels, or a box reaching outside the
    // texture.
    damage_.setAlphaQuery(
        [this](Texture* t, int x0, int y0, int x1, int y1, std::vector<uint8_t>& alpha) {
            Entry* e = entryFor(t);
            if (!e || !e->image || x0 < 0 || y0 < 0 || x1 > e->width || y1 > e->height)
                return false;
            alpha.clear();
            for (int y = y0; y < y1; ++y) {
                const uint32_t* row = e->pixels() + size_t(y) * size_t(e->width);
                for (int x = x0; x < x1; ++x) alpha.push_back(uint8_t(row[x] >> 24));
            }
            return true;
        });
}

SoftRenderer::~SoftRenderer() {
    textures_.clear();
    // solids_ holds plain pointers, so each reference is given back by hand.
    for (auto& [k, image] : solids_) pixman_image_unref(image);
    if (target_) pixman_image_unref(target_);
}

// The buffer stays the caller's and must outlive its use here: target_ only wraps it, and unref
// frees the wrapper, not the pixels. stride is in bytes. Null pixels leave a size of 0 and no
// target. The tracker is invalidated because what it knows describes the picture in the previous
// buffer.
void SoftRenderer::setTarget(uint32_t* pixels, int width, int height, int stride) {
    if (target_) pixman_image_unref(target_);
    target_ = nullptr;
    pixels_ = pixels;
    width_ = pixels ? width : 0;
    height_ = pixels ? height : 0;
    stride_ = stride;
    if (pixels && width > 0 && height > 0)
        target_ = pixman_image_create_bits(PIXMAN_x8r8g8b8, width, height, pixels, stride);
    damage_.invalidate();
}

void SoftRenderer::useOwnTarget(int width, int height) {
    // Negative sizes count as 0, which leaves own_ empty and so no target. assign() may move the
    // storage, so the target has to be wrapped anew each time.
    own_.assign(size_t(std::max(width, 0)) * size_t(std::max(height, 0)), 0);
    setTarget(own_.empty() ? nullptr : own_.data(), width, height, width * 4);
}

// Finds or builds the entry for a texture. One without usable pixels gets an entry as well, with a
// null image, so the warning is logged once for as long as the entry lives instead of on each
// draw. The pointer returned stays good until collectTextures() or the destructor erases the
// entry.
SoftRenderer::Entry* SoftRenderer::entryFor(Texture* t) {
    if (!t) return nullptr;
    auto found = textures_.find(t);
    if (found != textures_.end()) return found->second.get();
    auto e = std::make_unique<Entry>();
    e->texture = RefPtr<Texture>(t);
    const TextureData& d = t->data();
    if (d.width > 0 && d.height > 0 && d.rgba.size() == size_t(d.width) * size_t(d.height) * 4) {
        e->width = d.width;
        e->height = d.height;
        // RGBA bytes to native a8r8g8b8 words in the same buffer: no second copy, ever.
        e->bytes = t->takePixels();
        uint8_t* b = e->bytes.data();
        for (uint8_t* end = b + e->bytes.size(); b != end; b += 4) {
            const uint32_t w =
                (uint32_t(b[3]) << 24) | (uint32_t(b[0]) << 16) | (uint32_t(b[1]) << 8) | b[2];
            // Bytes 10 20 30 FF (hex) become the word 0xFF102030. memcpy stores it in the
            // machine's own byte order, which is how pixman reads a8r8g8b8.
            std::memcpy(b, &w, 4);
        }
        e->image =
            pixman_image_create_bits(PIXMAN_a8r8g8b8, e->width, e->height,
                                     reinterpret_cast<uint32_t*>(e->bytes.data()), e->width * 4);
        pixman_image_set_filter(e->image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
        // Clamp to the edge, as GL does.
        pixman_image_set_repeat(e->image, PIXMAN_REPEAT_PAD);
    } else {
        // Loaded in size-only mode: drawn as nothing rather than as a white block.
        STAGE_LOGW("software: texture %s has no pixels (was it loaded before the window opened?)",
                   t->path().c_str());
    }
    ++stats_.uploads;
    Entry* raw = e.get();
    textures_.emplace(t, std::move(e));
    return raw;
}

// Returns a copy of the texture multiplied by rgb, made on first use and kept with the entry. The
// pointer belongs to the entry and can be freed by a later call with another tint, so it should be
// used at once.
pixman_image_t* SoftRenderer::tinted(Texture*, Entry& e, uint32_t rgb) {
    for (Entry::Tint& t : e.tints)
        if (t.rgb == rgb) {
            t.used = ++useClock_;
            return t.image;
        }
    if (e.tints.size() >= kMaxTints) {
        auto oldest = std::min_element(
            e.tints.begin(), e.tints.end(),
            [](const Entry::Tint& a, const Entry::Tint& b) { return a.used < b.used; });
        pixman_image_unref(oldest->image);
        e.tints.erase(oldest);
    }
    Entry::Tint t;
    t.rgb = rgb;
    t.used = ++useClock_;
    t.pixels.resize(size_t(e.width) * size_t(e.height));
    t.image =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, e.width, e.height, t.pixels.data(), e.width * 4);
    // The image is shared between draws and still carries the transform of the last one; the copy
    // has to be texel for texel.
    pixman_image_set_transform(e.image, nullptr);
    // Each colour channel times the tint, alpha kept: a component-alpha multiply.
    const Color4B k{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255};
    Solid tint(k);
    // With component alpha, each channel of the source is multiplied by the same channel of the
    // mask. The tint's alpha of 255 therefore leaves the texture's alpha as it was.
    pixman_image_set_component_alpha(tint.image, 1);
    pixman_image_composite32(PIXMAN_OP_SRC, e.image, tint.image, t.image, 0, 0, 0, 0, 0, 0, e.width,
                             e.height);
    pixman_image_set_filter(t.image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(t.image, PIXMAN_REPEAT_PAD);
    e.tints.push_back(std::move(t));
    return e.tints.back().image;
}

void SoftRenderer::collectTextures() {
    for (auto it = textures_.begin(); it != textures_.end();) {
        // A count of 1 is the entry's own reference. Erasing the entry releases the texture
        // together with its converted pixels and tinted copies.
        if (it->second->texture->referenceCount() == 1)
            it = textures_.erase(it);
        else
            ++it;
    }
    stats_.liveTextures = textures_.size();
}

// The source for a textured or solid shape with the colour `colour`; maskAlpha is the opacity
// still to apply (255: none). Null: nothing to draw.
pixman_image_t* SoftRenderer::sourceFor(Paint& paint, Texture* tex, Color4B colour, const Px p[3],
                                        const Px t[3], uint8_t& maskAlpha) {
    // Null also comes back for untextured and shape-only painting, where the caller uses a solid
    // instead, so drawMasked() has to tell that case from a texture that can't be drawn.
    maskAlpha = 255;
    if (!tex || paint.shapeOnly) return nullptr;
    Entry* e = entryFor(tex);
    if (!e || !e->image) return nullptr;
    pixman_image_t* src = e->image;
    if (colour.a == 0) return nullptr;
    // The tint is the colour before its opacity was multiplied in.
    auto unmul = [&](uint8_t c) { return std::min(255, (int(c) * 255 + colour.a / 2) / colour.a); };
    const int r = unmul(colour.r), g = unmul(colour.g), b = unmul(colour.b);
    // A channel of 254 still counts as white, so a rounding step in the averaged colour, such as
    // 199 at alpha 200, doesn't cost a tinted copy.
    if (r < 254 || g < 254 || b < 254)
        src = tinted(tex, *e, (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b));
    maskAlpha = colour.a;
    const float pt[6] = {p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y};
    const float tt[6] = {t[0].x, t[0].y, t[1].x, t[1].y, t[2].x, t[2].y};
    pixman_transform_t m;
    if (!affine(pt, tt, m)) return nullptr;
    // Set on the cached image itself, so it holds only until the next draw from the same image.
    // The map starts from destination pixels, which is why callers pass the box's corner as the
    // source position.
    pixman_image_set_transform(src, &m);
    return src;
}

// p and t give three corners, with p[0] opposite the fourth, which is derived from them.
// Axis-aligned shapes are composited as a plain box without a mask; others go through drawMasked()
// and get antialiased edges.
void SoftRenderer::drawParallelogram(Paint& paint, Texture* tex, bool additive, const Px p[3],
                                     const Px t[3], Color4B colour, bool axisAligned) {
    const pixman_op_t op = additive ? PIXMAN_OP_ADD : PIXMAN_OP_OVER;
    const Px p3{p[1].x + p[2].x - p[0].x, p[1].y + p[2].y - p[0].y};
    if (!axisAligned) {
        // Two triangles through one coverage mask.
        const float a[6] = {p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y};
        const float b[6] = {p[2].x, p[2].y, p[1].x, p[1].y, p3.x, p3.y};
        const float minX = std::min({p[0].x, p[1].x, p[2].x, p3.x}),
                    maxX = std::max({p[0].x, p[1].x, p[2].x, p3.x});
        const float minY = std::min({p[0].y, p[1].y, p[2].y, p3.y}),
                    maxY = std::max({p[0].y, p[1].y, p[2].y, p3.y});
        // Rounded outwards so that partly covered edge pixels stay in the mask. Cutting it to the
        // clip first keeps the mask no larger than what can change.
        PixelRect box{int(std::floor(minX)), int(std::floor(minY)), int(std::ceil(maxX)),
                      int(std::ceil(maxY))};
        box = box.intersect(paint.clip);
        if (box.empty()) return;
        // Both halves go into one mask so that their coverage adds up along the shared diagonal.
        // Composited one after the other, a pixel half covered by each would reach only 75 per
        // cent and show a seam.
        const pixman_triangle_t tris[2] = {triangle(a, float(box.x0), float(box.y0)),
                                           triangle(b, float(box.x0), float(box.y0))};
        drawMasked(paint, tex, additive, p, t, colour, box, tris, 2);
        return;
    }
    const float minX = std::min({p[0].x, p[1].x, p[2].x, p3.x}),
                maxX = std::max({p[0].x, p[1].x, p[2].x, p3.x});
    const float minY = std::min({p[0].y, p[1].y, p[2].y, p3.y}),
                maxY = std::max({p[0].y, p[1].y, p[2].y, p3.y});
    // The pixels whose centres lie inside, as a rasteriser covers them.
    PixelRect box{int(std::ceil(minX - 0.5f)), int(std::ceil(minY - 0.5f)),
                  int(std::ceil(maxX - 0.5f)), int(std::ceil(maxY - 0.5f))};
    box = box.intersect(paint.clip);
    if (box.empty()) return;
    const int w = box.x1 - box.x0, h = box.y1 - box.y0;
    if (!tex || paint.shapeOnly) {
        const Color4B c = paint.shapeOnly ? Color4B{255, 255, 255, 255} : colour;
        // An additive fill still adds its colour at zero alpha, so only the normal blend can be
        // skipped.
        if (c.a == 0 && !additive) return;
        // An opaque fill replaces what is there: the fastest path.
        const pixman_op_t fillOp = (op == PIXMAN_OP_OVER && c.a == 255) ? PIXMAN_OP_SRC : op;
        pixman_image_composite32(fillOp, solid(c), nullptr, paint.dst, 0, 0, 0, 0, box.x0, box.y0,
                                 w, h);
        ++stats_.drawCalls;
        return;
    }
    uint8_t alpha = 255;
    pixman_image_t* src = sourceFor(paint, tex, colour, p, t, alpha);
    if (!src) return;
    // Only the alpha of the solid mask matters here: it scales the source's colour and alpha
    // alike. At full opacity the mask is left out to save that multiplication.
    if (alpha < 255) {
        pixman_image_composite32(op, src, solid({0, 0, 0, alpha}), paint.dst, box.x0, box.y0, 0, 0,
                                 box.x0, box.y0, w, h);
    } else {
        pixman_image_composite32(op, src, nullptr, paint.dst, box.x0, box.y0, 0, 0, box.x0, box.y0,
                                 w, h);
    }
    ++stats_.drawCalls;
}

// Used for shapes that one affine map can't cover. The box is rounded outwards to hold the
// antialiased edges, and the triangle is made relative to it.
void SoftRenderer::drawTriangle(Paint& paint, Texture* tex, bool additive, const Px p[3],
                                const Px t[3], Color4B colour) {
    const float a[6] = {p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y};
    PixelRect box{int(std::floor(std::min({p[0].x, p[1].x, p[2].x}))),
                  int(std::floor(std::min({p[0].y, p[1].y, p[2].y}))),
                  int(std::ceil(std::max({p[0].x, p[1].x, p[2].x}))),
                  int(std::ceil(std::max({p[0].y, p[1].y, p[2].y})))};
    box = box.intersect(paint.clip);
    if (box.empty()) return;
    const pixman_triangle_t tri = triangle(a, float(box.x0), float(box.y0));
    drawMasked(paint, tex, additive, p, t, colour, box, &tri, 1);
}

// Triangles (relative to the box) through a coverage mask of the box, times the opacity.
void SoftRenderer::drawMasked(Paint& paint, Texture* tex, bool additive, const Px p[3],
                              const Px t[3], Color4B colour, const PixelRect& box,
                              const pixman_triangle_t* tris, int n) {
    uint8_t alpha = 255;
    pixman_image_t* src = sourceFor(paint, tex, colour, p, t, alpha);
    // A texture that yields no source draws nothing; without this test it would fall through to
    // the solid fill below and show as a plain block.
    if (tex && !paint.shapeOnly && !src) return;
    const int w = box.x1 - box.x0, h = box.y1 - box.y0;
    const int stride = (w + 3) & ~3;
    // The buffer is a member so that its memory is reused from draw to draw. assign() also clears
    // it, which matters because the triangles are added to what the mask holds.
    maskBits_.assign(size_t(stride) * size_t(h), 0);
    pixman_image_t* mask = pixman_image_create_bits(
        PIXMAN_a8, w, h, reinterpret_cast<uint32_t*>(maskBits_.data()), stride);
    if (!mask) return;
    pixman_add_triangles(mask, 0, 0, n, tris);
    // IN scales the coverage by the opacity: full coverage at alpha 128 becomes 128. An untextured
    // shape keeps alpha at 255 here, as its premultiplied colour already carries the opacity.
    if (alpha < 255)
        pixman_image_composite32(PIXMAN_OP_IN, solid({0, 0, 0, alpha}), nullptr, mask, 0, 0, 0, 0,
                                 0, 0, w, h);
    const pixman_op_t op = additive ? PIXMAN_OP_ADD : PIXMAN_OP_OVER;
    if (src)
        pixman_image_composite32(op, src, mask, paint.dst, box.x0, box.y0, 0, 0, box.x0, box.y0, w,
                                 h);
    else
        pixman_image_composite32(op, solid(paint.shapeOnly ? Color4B{255, 255, 255, 255} : colour),
                                 mask, paint.dst, 0, 0, 0, 0, box.x0, box.y0, w, h);
    pixman_image_unref(mask);
    ++stats_.drawCalls;
}

// Returns a shared fill image that the cache owns. A later call with a new colour may empty the
// full cache, so callers hand the pointer straight to pixman and don't keep it.
pixman_image_t* SoftRenderer::solid(Color4B c) {
    const uint32_t key = (uint32_t(c.r) << 24) | (uint32_t(c.g) << 16) | (uint32_t(c.b) << 8) | c.a;
    auto found = solids_.find(key);
    if (found != solids_.end()) return found->second;
    if (solids_.size() >= kMaxSolids) {
        for (auto& [k, image] : solids_) pixman_image_unref(image);
        solids_.clear();
    }
    const pixman_color_t k = colour16(c);
    pixman_image_t* image = pixman_image_create_solid_fill(&k);
    solids_.emplace(key, image);
    return image;
}

void SoftRenderer::drawItem(const DrawList& list, const DrawItem& item, Paint& paint) {
    const DrawCommand& c = list.commands[item.command];
    Texture* tex = c.texture;
    const bool additive = c.blend == BlendMode::Additive && !paint.shapeOnly;
    const DrawVertex* v = list.vertices.data() + item.first;
    const Viewport& vp = viewport_;
    const float H = float(vp.drawableHeight);
    // Design coordinates run upwards and rows run downwards, hence the flip: with a height of 600,
    // a scale of 2 and no origin offset, y = 100 lands on row 400. Subtracting the paint's offset
    // then places it inside a clip mask.
    auto px = [&](const DrawVertex& d) {
        return Px{vp.origin.x + d.x * vp.scale - paint.ox,
                  H - (vp.origin.y + d.y * vp.scale) - paint.oy};
    };
    const float tw = tex ? float(tex->width()) : 1, th = tex ? float(tex->height()) : 1;
    auto tx = [&](const DrawVertex& d) { return Px{d.u * tw, d.v * th}; };
    if (item.quad) {
        // A quad comes as two triangles in six vertices; 0, 1, 2 and 5 are read as its corners,
        // with 5 opposite 0.
        const int idx[4] = {0, 1, 2, 5};
        const Px p[3] = {px(v[0]), px(v[1]), px(v[2])};
        const Px q3 = px(v[5]);
        const Px t[3] = {tx(v[0]), tx(v[1]), tx(v[2])};
        const Px t3 = tx(v[5]);
        // Positions and texture coordinates must both form a parallelogram, to within a hundredth
        // of a pixel or texel, because one affine map then serves all four corners. Any other quad
        // drops to the triangle loop, where each half gets its own map.
        const bool parallelogram = std::fabs(q3.x - (p[1].x + p[2].x - p[0].x)) < 0.01f &&
                                   std::fabs(q3.y - (p[1].y + p[2].y - p[0].y)) < 0.01f &&
                                   std::fabs(t3.x - (t[1].x + t[2].x - t[0].x)) < 0.01f &&
                                   std::fabs(t3.y - (t[1].y + t[2].y - t[0].y)) < 0.01f;
        if (parallelogram) {
            // The second line accepts quads turned by a quarter, whose first edge is vertical.
            // They also fill an upright box, and the affine map takes care of the turn.
            const bool aligned =
                (std::fabs(p[0].y - p[1].y) < kSlack && std::fabs(p[0].x - p[2].x) < kSlack) ||
                (std::fabs(p[0].x - p[1].x) < kSlack && std::fabs(p[0].y - p[2].y) < kSlack);
            drawParallelogram(paint, tex, additive, p, t, average(v, idx, 4), aligned);
            return;
        }
    }
    // Vertices left over after the last whole triangle are ignored.
    for (uint32_t i = 0; i + 3 <= item.count; i += 3) {
        const int idx[3] = {int(i), int(i + 1), int(i + 2)};
        const Px p[3] = {px(v[i]), px(v[i + 1]), px(v[i + 2])};
        const Px t[3] = {tx(v[i]), tx(v[i + 1]), tx(v[i + 2])};
        drawTriangle(paint, tex, additive, p, t, average(v, idx, 3));
    }
}

namespace {

// The bounding box of a region, which may be larger than the region itself. It serves for early
// rejection and for sizing boxes; the exact clipping is done by the region set on the target.
PixelRect extentsOf(const pixman_region32_t& r) {
    const pixman_box32_t* e = pixman_region32_extents(const_cast<pixman_region32_t*>(&r));
    return {e->x1, e->y1, e->x2, e->y2};
}

}  // namespace

void SoftRenderer::render(const DrawList& list) {
    beginFrame(list);
    Viewport vp = viewport_;
    if (!target_) {
        changed_ = false;
        return;
    }
    // The target's size is what counts.
    vp.drawableWidth = width_;
    vp.drawableHeight = height_;
    // Stored back because drawItem() reads viewport_, and its vertical flip needs the target's
    // real height.
    viewport_ = vp;
    // Must run before items() is read below, since both describe the same list. No rectangles
    // means the picture in the target is still right and is left untouched.
    const std::vector<PixelRect>& rects = damage_.update(list, vp);
    changed_ = !rects.empty();
    if (!changed_) {
        ++stats_.unchanged;
        endFrame();
        return;
    }

    std::vector<pixman_box32_t> boxes;
    for (const PixelRect& r : rects) {
        boxes.push_back({r.x0, r.y0, r.x1, r.y1});
        stats_.paintedPixels += r.area();
    }
    pixman_region32_t damaged;
    // The region merges overlapping rectangles, so a pixel in two of them is painted once.
    pixman_region32_init_rects(&damaged, boxes.data(), int(boxes.size()));
    pixman_image_set_clip_region32(target_, nullptr);
    // Clamped before the conversion, as a value outside 0..1 would wrap in a byte. 0.5 gives
    // 127.5, which rounds to 128.
    const Color4B clearColour{uint8_t(std::lround(std::clamp(clear_.r, 0.f, 1.f) * 255)),
                              uint8_t(std::lround(std::clamp(clear_.g, 0.f, 1.f) * 255)),
                              uint8_t(std::lround(std::clamp(clear_.b, 0.f, 1.f) * 255)), 255};
    const pixman_color_t clear16 = colour16(clearColour);
    int nboxes = 0;
    const pixman_box32_t* dboxes = pixman_region32_rectangles(&damaged, &nboxes);
    pixman_image_fill_boxes(PIXMAN_OP_SRC, target_, &clear16, nboxes, dboxes);

    // Everything else stays inside the design area.
    const PixelRect sc = DamageTracker::scissorOf(vp);
    pixman_region32_t paintRegion;
    // The sizes are unsigned, so a negative width would turn into a huge one without the max.
    pixman_region32_init_rect(&paintRegion, sc.x0, sc.y0, unsigned(std::max(0, sc.x1 - sc.x0)),
                              unsigned(std::max(0, sc.y1 - sc.y0)));
    pixman_region32_intersect(&paintRegion, &paintRegion, &damaged);
    pixman_region32_fini(&damaged);

    // The clip stack: each level the region its content may paint.
    std::vector<pixman_region32_t> clips(1);
    pixman_region32_init(&clips[0]);
    pixman_region32_copy(&clips[0], &paintRegion);
    pixman_region32_fini(&paintRegion);
    struct Pending {
        size_t begin;  // index of the ClipBegin item
        float threshold;
        bool inverted;
        bool applied = false;
    };
    // Grows at ClipBegin, while clips grows only at ClipApply, so the two stacks can differ in
    // height. The applied flag tells ClipEnd whether there is a region to pop.
    std::vector<Pending> pending;
    // pixman copies the region into the image, so this has to be called again after each push or
    // pop.
    auto applyTop = [&] { pixman_image_set_clip_region32(target_, &clips.back()); };
    applyTop();
    Paint paint{target_, 0, 0, extentsOf(clips.back()), false};

    const std::vector<DrawItem>& items = damage_.items();
    for (size_t k = 0; k < items.size(); ++k) {
        const DrawItem& it = items[k];
        switch (it.kind) {
            case DrawItem::Kind::ClipBegin: {
                const DrawCommand& c = list.commands[it.command];
                pending.push_back({k, c.alphaThreshold, c.inverted, false});
                continue;
            }
            case DrawItem::Kind::ClipApply: {
                // An apply without an open clip, or a second one for the same clip, is ignored;
                // otherwise clips would gain a level that no ClipEnd removes.
                if (pending.empty()) continue;
                if (pending.back().applied) continue;
                pending.back().applied = true;
                const Pending pc = pending.back();
                const pixman_region32_t& parent = clips.back();
                PixelRect box = extentsOf(parent);
                PixelRect shapeBox;
                // Only the part of the parent that the stencil items touch needs a mask, which
                // keeps small clips cheap.
                for (size_t s = pc.begin + 1; s < k; ++s)
                    if (items[s].stencil) shapeBox = shapeBox.unite(items[s].bounds);
                box = box.intersect(shapeBox);
                pixman_region32_t shape;
                pixman_region32_init(&shape);
                if (!box.empty()) {
                    // The stencil's shape into a coverage mask, then the pixels above the
                    // threshold (half coverage for the whole shape) become the region.
                    const int w = box.x1 - box.x0, h = box.y1 - box.y0;
                    Mask mask(w, h);
                    // The offset moves the shape so that the box's corner is the mask's pixel 0,
                    // 0. A threshold of 1 or more ignores textures and takes the geometry alone.
                    Paint sp{mask.image,
                             float(box.x0),
                             float(box.y0),
                             {0, 0, w, h},
                             pc.threshold >= 1.0f};
                    // Whether an item is culled isn't asked here: a stencil item shapes the clip
                    // in either case.
                    for (size_t s = pc.begin + 1; s < k; ++s)
                        if (items[s].stencil && items[s].kind == DrawItem::Kind::Draw)
                            drawItem(list, items[s], sp);
                    // The highest value that still fails. A threshold of 0.5 gives floor(127.5) =
                    // 127, so 128 and above pass; 0 lets through any coverage but zero.
                    const int limit =
                        pc.threshold >= 1.0f ? 127 : int(std::floor(pc.threshold * 255.0f));
                    // Each row yields one box per unbroken run above the limit, in target pixels
                    // with exclusive ends. With box.x0 = 10 and a limit of 127, the row 0, 0, 200,
                    // 200, 0 gives one box from x = 12 to 14.
                    std::vector<pixman_box32_t> runs;
                    for (int y = 0; y < h; ++y) {
                        const uint8_t* row = mask.bits.data() + size_t(y) * size_t(mask.stride);
                        int x = 0;
                        while (x < w) {
                            while (x < w && row[x] <= limit) ++x;
                            const int start = x;
                            while (x < w && row[x] > limit) ++x;
                            // False when the rest of the row failed the limit and the scan merely
                            // reached its end.
                            if (x > start)
                                runs.push_back(
                                    {box.x0 + start, box.y0 + y, box.x0 + x, box.y0 + y + 1});
                        }
                    }
                    // Released before being initialised again with the runs. If there are none,
                    // the shape stays empty.
                    pixman_region32_fini(&shape);
                    pixman_region32_init_rects(&shape, runs.data(), int(runs.size()));
                }
                pixman_region32_t next;
                pixman_region32_init(&next);
                // With an empty shape, an inverted clip keeps the parent's whole region and a
                // normal one leaves nothing to paint.
                if (pc.inverted)
                    pixman_region32_subtract(&next, &clips.back(), &shape);
                else
                    pixman_region32_intersect(&next, &clips.back(), &shape);
                pixman_region32_fini(&shape);
                // Ownership passes to clips, so next gets no fini of its own. The push may also
                // move the vector's storage, after which parent must not be read.
                clips.push_back(next);
                applyTop();
                paint.clip = extentsOf(clips.back());
                ++stats_.drawCalls;
                continue;
            }
            case DrawItem::Kind::ClipEnd: {
                // A clip whose content never began (no apply) only drops its pending shape.
                const bool applied = !pending.empty() && pending.back().applied;
                if (!pending.empty()) pending.pop_back();
                if (applied) {
                    // Brings back the parent's region on the target and its box in paint, so that
                    // items after the clip are no longer cut by it.
                    pixman_region32_fini(&clips.back());
                    clips.pop_back();
                    applyTop();
                    paint.clip = extentsOf(clips.back());
                }
                continue;
            }
            case DrawItem::Kind::Draw:
                break;
        }
        // Stencil items were already drawn into their clip's mask at ClipApply and must not show
        // in the picture itself.
        if (it.stencil || it.culled || !it.bounds.intersects(paint.clip)) continue;
        drawItem(list, it, paint);
    }
    // Releases the bottom level and any clip that the list left open.
    for (pixman_region32_t& r : clips) pixman_region32_fini(&r);
    pixman_image_set_clip_region32(target_, nullptr);
    endFrame();
}

// Returns the target as tightly packed RGBA rows in memory order. Without a target the result is
// empty, and width and height are set to 0.
std::vector<uint8_t> SoftRenderer::readPixels(int& width, int& height) const {
    width = width_;
    height = height_;
    std::vector<uint8_t> out;
    if (!pixels_ || width <= 0 || height <= 0) return out;
    out.resize(size_t(width) * size_t(height) * 4);
    uint8_t* o = out.data();
    for (int y = 0; y < height; ++y) {
        // The stride is in bytes and may include padding, so the row is found through a byte
        // pointer. The top byte of x8r8g8b8 carries no meaning, which is why alpha is written as
        // 255.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(
            reinterpret_cast<const uint8_t*>(pixels_) + size_t(y) * size_t(stride_));
        for (int x = 0; x < width; ++x) {
            const uint32_t p = row[x];
            *o++ = uint8_t(p >> 16);
            *o++ = uint8_t(p >> 8);
            *o++ = uint8_t(p);
            *o++ = 255;
        }
    }
    return out;
}

}  // namespace stage
