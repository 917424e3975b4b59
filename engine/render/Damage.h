// Damage tracking for any backend: turns the draw list into items (one per quad, or one run of
// triangles, and the clip markers), culls the items that later opaque quads cover whole (a
// texture's opaque part covers, its transparent part is not seen: both are kept per texture
// region as a few texel rectangles),
// and compares the visible items with the previous frame's (texture, corners, texture
// coordinates, colour, blend, clip, order). What differs becomes a few damaged rectangles in
// target pixels: the union of the old and new bounds of each changed item. No change, no
// rectangles: the frame needs no drawing and no presenting. Game thread only (the renderer's).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "render/DrawList.h"
#include "render/Viewport.h"

namespace stage {

class Texture;

// Half-open pixel rectangle of a target, rows counted from the top.
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    int64_t area() const { return empty() ? 0 : int64_t(x1 - x0) * int64_t(y1 - y0); }
    bool contains(const PixelRect& o) const {
        return o.x0 >= x0 && o.y0 >= y0 && o.x1 <= x1 && o.y1 <= y1;
    }
    bool intersects(const PixelRect& o) const {
        return o.x0 < x1 && x0 < o.x1 && o.y0 < y1 && y0 < o.y1;
    }
    PixelRect intersect(const PixelRect& o) const;
    PixelRect unite(const PixelRect& o) const;
    bool operator==(const PixelRect& o) const {
        return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1;
    }
};

// What a texture's alpha says about hiding and being seen, kept after its pixels are gone (a
// GL texture's live only on the GPU): per row, the runs of texels that are transparent,
// partly transparent or opaque. At most two bits a texel plus two runs a row: a texture whose
// runs would take more (noise-like alpha), or wider than 16384 texels, keeps no summary.
class OpacityMap {
public:
    OpacityMap() = default;
    // From top-down RGBA rows (premultiplied or not: only alpha is read).
    OpacityMap(int width, int height, const uint8_t* rgba);
    bool known() const { return !rowStart_.empty(); }
    // Fills `alpha` for the texels [x0, x1) x [y0, y1), rows top down, with 0 (transparent),
    // 128 (partly) or 255 (opaque); false when unknown or outside the texture.
    bool alpha(int x0, int y0, int x1, int y1, std::vector<uint8_t>& alpha) const;
    size_t bytes() const { return runs_.capacity() * 2 + rowStart_.capacity() * 4; }

private:
    int width_ = 0, height_ = 0;
    std::vector<uint32_t> rowStart_;  // height + 1 offsets into runs_
    std::vector<uint16_t> runs_;  // (first texel << 2) | class; a run ends where the next starts
};

// One thing a frame draws: a quad, a run of triangles, or a clip marker.
struct DrawItem {
    enum class Kind : uint8_t { Draw, ClipBegin, ClipApply, ClipEnd };
    Kind kind = Kind::Draw;
    bool quad = false;              // six vertices in addQuad's order (bl, br, tl, tl, br, tr)
    bool stencil = false;           // part of a clip's shape: it clips, it is not seen
    bool culled = false;            // covered whole by a later opaque quad
    uint32_t command = 0;           // index into DrawList::commands
    uint32_t first = 0, count = 0;  // vertices
    PixelRect bounds;  // where it can touch the target (clips and the design area applied)
    PixelRect shown;   // of that, what later opaque quads leave seen: what a change repaints
    uint64_t key = 0;  // what it looks like, including the clips around it
};

class DamageTracker {
public:
    // Fills `alpha` with the alpha of the texels [x0, x1) x [y0, y1) of a texture, rows top
    // down (the rectangle lies inside the texture); false when the texels are not known. What
    // it tells is kept per texture and rectangle. Without answers only untextured quads hide
    // what is below, and every texel of a texture counts as seen.
    using AlphaQuery =
        std::function<bool(Texture*, int x0, int y0, int x1, int y1, std::vector<uint8_t>& alpha)>;
    void setAlphaQuery(AlphaQuery q) { alpha_ = std::move(q); }
    // The answer from the texture's own pixels, while it still has them.
    static bool textureAlpha(Texture* t, int x0, int y0, int x1, int y1,
                             std::vector<uint8_t>& alpha);

    // At most this many rectangles come out; more are merged with the least waste.
    static constexpr size_t kMaxRects = 8;
    // At most this many rectangles describe what of a texture region is opaque (the largest),
    // or seen (merged with the least waste).
    static constexpr size_t kMaxOpaqueRects = 8, kMaxCoverRects = 48;

    // The next update damages the whole target (a new or lost target, an expose).
    void invalidate() { invalidated_ = true; }

    // Compares the list with the one of the previous update. Returns the damaged rectangles
    // (empty: nothing visible differs); items() then describes the new list.
    const std::vector<PixelRect>& update(const DrawList& list, const Viewport& viewport);
    const std::vector<PixelRect>& damage() const { return damage_; }
    // True when the last update damaged the whole target (first frame, viewport change).
    bool full() const { return full_; }
    const std::vector<DrawItem>& items() const { return items_; }
    size_t culledCount() const { return culled_; }
    // The design area in target pixels (top-down): nothing is drawn outside it.
    static PixelRect scissorOf(const Viewport& viewport);

    // Merges overlapping rectangles, then the pairs that waste least until at most `max`.
    static void simplify(std::vector<PixelRect>& rects, size_t max);

private:
    struct Seen {
        uint64_t key;
        PixelRect bounds;
    };
    void buildItems(const DrawList& list, const Viewport& vp);
    void cull(const DrawList& list, const Viewport& vp);
    // The texels of a texture rectangle that hide what is below (opaque) and that can be seen
    // at all (any alpha), as texel rectangles.
    struct Coverage {
        std::vector<PixelRect> opaque, seen;
        std::string path;  // guards against a new texture at a freed one's address
        int width = 0, height = 0;
    };
    const Coverage& coverageOf(Texture* t, int x0, int y0, int x1, int y1);
    PixelRect shownPart(const DrawList& list, const DrawItem& it, const Viewport& vp,
                        const std::vector<PixelRect>& occluders);

    AlphaQuery alpha_;
    std::vector<uint8_t> alphaScratch_;
    std::vector<DrawItem> items_;
    std::vector<Seen> last_, now_;
    std::vector<PixelRect> damage_;
    Viewport viewport_;
    bool invalidated_ = true, full_ = false;
    size_t culled_ = 0;
    struct RegionKey {
        Texture* t;
        int x0, y0, x1, y1;
        bool operator==(const RegionKey& o) const {
            return t == o.t && x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1;
        }
    };
    struct RegionHash {
        size_t operator()(const RegionKey& k) const {
            return std::hash<const void*>()(k.t) ^ (size_t(k.x0) * 73856093u) ^
                   (size_t(k.y0) * 19349663u) ^ (size_t(k.x1) * 83492791u) ^ size_t(k.y1);
        }
    };
    std::unordered_map<RegionKey, Coverage, RegionHash> coverage_;
};

}  // namespace stage
