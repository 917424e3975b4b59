#include "render/Damage.h"

#include <algorithm>
#include <cmath>

#include "assets/Texture.h"

namespace stage {

namespace {

constexpr float kAxisSlack = 1e-3f;       // pixels: closer than this counts as aligned
constexpr int64_t kMinOccluderArea = 64;  // pixels

struct Px {
    float x, y;
};

Px toTarget(const Viewport& vp, float x, float y) {
    return {vp.origin.x + x * vp.scale, float(vp.drawableHeight) - (vp.origin.y + y * vp.scale)};
}

uint64_t mix(uint64_t h, uint64_t v) {
    // splitmix-style: cheap and well spread.
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= h >> 31;
    h *= 0xbf58476d1ce4e5b9ULL;
    return h ^ (h >> 29);
}

uint64_t hashVertices(const DrawVertex* v, uint32_t n, uint64_t h) {
    for (uint32_t i = 0; i < n; ++i) {
        // Quantised so that float noise of an unchanged item does not count as a change.
        const int32_t q[4] = {int32_t(std::lround(v[i].x * 64)), int32_t(std::lround(v[i].y * 64)),
                              int32_t(std::lround(v[i].u * 65536)),
                              int32_t(std::lround(v[i].v * 65536))};
        h = mix(h, (uint64_t(uint32_t(q[0])) << 32) | uint32_t(q[1]));
        h = mix(h, (uint64_t(uint32_t(q[2])) << 32) | uint32_t(q[3]));
        const Color4B& c = v[i].color;
        h = mix(h, (uint64_t(c.r) << 24) | (uint64_t(c.g) << 16) | (uint64_t(c.b) << 8) | c.a);
    }
    return h;
}

bool isQuad(const DrawVertex* v, uint32_t n) {
    auto same = [](const DrawVertex& a, const DrawVertex& b) {
        return a.x == b.x && a.y == b.y && a.u == b.u && a.v == b.v && a.color == b.color;
    };
    return n == 6 && same(v[2], v[3]) && same(v[1], v[4]);
}

}  // namespace

PixelRect PixelRect::intersect(const PixelRect& o) const {
    PixelRect r{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    if (r.empty()) return {};
    return r;
}

PixelRect PixelRect::unite(const PixelRect& o) const {
    if (empty()) return o;
    if (o.empty()) return *this;
    return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
}

PixelRect DamageTracker::scissorOf(const Viewport& vp) {
    const int W = vp.drawableWidth, H = vp.drawableHeight;
    const Vec2 top = vp.toPixel({vp.design.width, vp.design.height});
    // The same rounding as the GL scissor.
    const int x0 = std::clamp(int(std::lround(vp.origin.x)), 0, W);
    const int x1 = std::clamp(int(std::lround(top.x)), 0, W);
    const int yb = std::clamp(int(std::lround(vp.origin.y)), 0, H);
    const int yt = std::clamp(int(std::lround(top.y)), 0, H);
    PixelRect r{x0, H - yt, x1, H - yb};
    return r.empty() ? PixelRect{} : r;
}

bool DamageTracker::textureAlpha(Texture* t, int x0, int y0, int x1, int y1,
                                 std::vector<uint8_t>& alpha) {
    const TextureData& d = t->data();
    if (d.rgba.size() != size_t(d.width) * size_t(d.height) * 4) return false;
    if (x0 < 0 || y0 < 0 || x1 > d.width || y1 > d.height || x1 <= x0 || y1 <= y0) return false;
    alpha.clear();
    for (int y = y0; y < y1; ++y) {
        const uint8_t* row = d.rgba.data() + (size_t(y) * size_t(d.width) + size_t(x0)) * 4 + 3;
        for (int x = x0; x < x1; ++x, row += 4) alpha.push_back(*row);
    }
    return true;
}

OpacityMap::OpacityMap(int width, int height, const uint8_t* rgba) {
    if (width <= 0 || height <= 0 || width > (1 << 14) || !rgba) return;
    const size_t budget = size_t(width) * size_t(height) / 8 + size_t(height) * 2;
    std::vector<uint32_t> starts;
    starts.reserve(size_t(height) + 1);
    std::vector<uint16_t> runs;
    for (int y = 0; y < height; ++y) {
        starts.push_back(uint32_t(runs.size()));
        const uint8_t* a = rgba + size_t(y) * size_t(width) * 4 + 3;
        int last = -1;
        for (int x = 0; x < width; ++x, a += 4) {
            const int cls = *a == 0 ? 0 : *a == 255 ? 2 : 1;
            if (cls == last) continue;
            last = cls;
            runs.push_back(uint16_t((x << 2) | cls));
        }
        if (runs.size() > budget) return;  // unknown: cheaper to treat every texel as seen
    }
    starts.push_back(uint32_t(runs.size()));
    width_ = width;
    height_ = height;
    runs.shrink_to_fit();
    runs_ = std::move(runs);
    rowStart_ = std::move(starts);
}

bool OpacityMap::alpha(int x0, int y0, int x1, int y1, std::vector<uint8_t>& out) const {
    if (!known() || x0 < 0 || y0 < 0 || x1 > width_ || y1 > height_ || x1 <= x0 || y1 <= y0)
        return false;
    static constexpr uint8_t kAlpha[3] = {0, 128, 255};
    out.resize(size_t(x1 - x0) * size_t(y1 - y0));
    uint8_t* o = out.data();
    for (int y = y0; y < y1; ++y) {
        const uint16_t* first = runs_.data() + rowStart_[size_t(y)];
        const uint16_t* last = runs_.data() + rowStart_[size_t(y) + 1];
        // The run holding x0: the last one starting at or before it.
        const uint16_t* r = std::upper_bound(first, last, uint16_t((x0 << 2) | 3)) - 1;
        for (int x = x0; x < x1;) {
            const int end = r + 1 < last ? std::min(x1, int(r[1] >> 2)) : x1;
            std::fill(o, o + (end - x), kAlpha[*r & 3]);
            o += end - x;
            x = end;
            ++r;
        }
    }
    return true;
}

namespace {

// The runs of texels of each row of a region for which `set` holds.
struct Run {
    int x0, x1, y;
};
template <typename Set>
std::vector<Run> runsOf(const PixelRect& r, Set set) {
    std::vector<Run> runs;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1;) {
            if (!set(x, y)) {
                ++x;
                continue;
            }
            const int a = x;
            while (x < r.x1 && set(x, y)) ++x;
            runs.push_back({a, x, y});
        }
    return runs;
}

// Seen texels as rectangles: runs grown down while the next row's run is within `slack`
// texels of the rectangle's sides (the rectangle takes both).
std::vector<PixelRect> seenRects(const std::vector<Run>& runs, int slack) {
    std::vector<PixelRect> out;
    std::vector<size_t> open, next;
    int row = INT32_MIN;
    for (const Run& u : runs) {
        if (u.y != row) {
            std::swap(open, next);
            if (u.y != row + 1) open.clear();
            next.clear();
            row = u.y;
        }
        auto grown = std::find_if(open.begin(), open.end(), [&](size_t i) {
            return std::abs(out[i].x0 - u.x0) <= slack && std::abs(out[i].x1 - u.x1) <= slack;
        });
        if (grown != open.end()) {
            PixelRect& g = out[*grown];
            g = {std::min(g.x0, u.x0), g.y0, std::max(g.x1, u.x1), u.y + 1};
            next.push_back(*grown);
            open.erase(grown);
        } else {
            out.push_back({u.x0, u.y, u.x1, u.y + 1});
            next.push_back(out.size() - 1);
        }
    }
    return out;
}

// Opaque texels as rectangles that may overlap: for each distinct run, as many rows up and
// down as hold it whole.
std::vector<PixelRect> opaqueRects(const std::vector<Run>& runs, const PixelRect& region) {
    std::vector<PixelRect> out;
    if (runs.size() > 4096) return out;  // too detailed to be worth it
    std::vector<std::vector<std::pair<int, int>>> rows(size_t(region.y1 - region.y0));
    for (const Run& u : runs) rows[size_t(u.y - region.y0)].push_back({u.x0, u.x1});
    auto holds = [&](int y, int a, int b) {
        for (const auto& [x0, x1] : rows[size_t(y - region.y0)])
            if (x0 <= a && b <= x1) return true;
        return false;
    };
    for (const Run& u : runs) {
        int y0 = u.y, y1 = u.y + 1;
        while (y0 > region.y0 && holds(y0 - 1, u.x0, u.x1)) --y0;
        while (y1 < region.y1 && holds(y1, u.x0, u.x1)) ++y1;
        const PixelRect r{u.x0, y0, u.x1, y1};
        if (std::find(out.begin(), out.end(), r) == out.end()) out.push_back(r);
    }
    return out;
}

// What of the rectangles of `work` the union of `occluders` leaves uncovered, as one box
// (empty: all covered); `fallback` when the pieces grow too many to follow.
PixelRect uncovered(std::vector<PixelRect> work, const std::vector<PixelRect>& occluders,
                    const PixelRect& fallback) {
    std::vector<PixelRect> next;
    for (const PixelRect& o : occluders) {
        next.clear();
        for (const PixelRect& w : work) {
            if (!w.intersects(o)) {
                next.push_back(w);
                continue;
            }
            // What of w lies outside o: the bands above and below, then left and right.
            const int y0 = std::max(w.y0, o.y0), y1 = std::min(w.y1, o.y1);
            if (w.y0 < y0) next.push_back({w.x0, w.y0, w.x1, y0});
            if (y1 < w.y1) next.push_back({w.x0, y1, w.x1, w.y1});
            if (w.x0 < o.x0) next.push_back({w.x0, y0, o.x0, y1});
            if (o.x1 < w.x1) next.push_back({o.x1, y0, w.x1, y1});
        }
        std::swap(work, next);
        if (work.empty()) return {};
        if (work.size() > 256) return fallback;
    }
    PixelRect box;
    for (const PixelRect& w : work) box = box.unite(w);
    return box;
}

// The affine map from texels to target pixels of a quad (its bl, br and tl corners); false
// when either side is degenerate.
struct TexelMap {
    double a00, a01, a10, a11, bx, by;
    Px at(double u, double v) const {
        return {float(a00 * u + a01 * v + bx), float(a10 * u + a11 * v + by)};
    }
};

bool texelMap(const Px p[3], const Px t[3], TexelMap& m) {
    const double f1x = t[1].x - t[0].x, f1y = t[1].y - t[0].y, f2x = t[2].x - t[0].x,
                 f2y = t[2].y - t[0].y;
    const double det = f1x * f2y - f2x * f1y;
    if (std::fabs(det) < 1e-9) return false;
    const double e1x = p[1].x - p[0].x, e1y = p[1].y - p[0].y, e2x = p[2].x - p[0].x,
                 e2y = p[2].y - p[0].y;
    // A = E * inverse(F), with E and F the corners' edges as columns.
    const double i00 = f2y / det, i01 = -f2x / det, i10 = -f1y / det, i11 = f1x / det;
    m.a00 = e1x * i00 + e2x * i10, m.a01 = e1x * i01 + e2x * i11;
    m.a10 = e1y * i00 + e2y * i10, m.a11 = e1y * i01 + e2y * i11;
    m.bx = p[0].x - (m.a00 * t[0].x + m.a01 * t[0].y);
    m.by = p[0].y - (m.a10 * t[0].x + m.a11 * t[0].y);
    return true;
}

// A bilinear sample at a pixel centre reads the two texels around it on each axis: a pixel
// shows texels [a, b) when its centre maps into (a - 1/2, b + 1/2), and shows only them when
// it maps into [a + 1/2, b - 1/2].
constexpr double kHalfTexel = 0.5;
constexpr float kCentreSlack = 1e-3f;

struct Span {
    float x0, y0, x1, y1;
};

Span mapped(const TexelMap& m, double x0, double y0, double x1, double y1) {
    const Px c[4] = {m.at(x0, y0), m.at(x1, y0), m.at(x0, y1), m.at(x1, y1)};
    Span s{c[0].x, c[0].y, c[0].x, c[0].y};
    for (const Px& q : c)
        s = {std::min(s.x0, q.x), std::min(s.y0, q.y), std::max(s.x1, q.x), std::max(s.y1, q.y)};
    return s;
}

// The pixels whose centres may fall inside the texels (the margin of filtering included);
// beside the edge of the quad's own rectangle, the edge's coverage adds a pixel.
PixelRect seenPixels(const TexelMap& m, const PixelRect& texels, const PixelRect& region) {
    const Span s = mapped(m, texels.x0 - kHalfTexel, texels.y0 - kHalfTexel, texels.x1 + kHalfTexel,
                          texels.y1 + kHalfTexel);
    PixelRect r{int(std::floor(s.x0 - 0.5f - kCentreSlack)) + 1,
                int(std::floor(s.y0 - 0.5f - kCentreSlack)) + 1,
                int(std::ceil(s.x1 - 0.5f + kCentreSlack)),
                int(std::ceil(s.y1 - 0.5f + kCentreSlack))};
    if (texels.x0 <= region.x0 || texels.y0 <= region.y0 || texels.x1 >= region.x1 ||
        texels.y1 >= region.y1)
        r = {r.x0 - 1, r.y0 - 1, r.x1 + 1, r.y1 + 1};
    return r;
}

// The pixels of an axis-aligned quad whose samples all fall inside opaque texels.
PixelRect opaquePixels(const TexelMap& m, const PixelRect& texels) {
    const Span s = mapped(m, texels.x0 + kHalfTexel, texels.y0 + kHalfTexel, texels.x1 - kHalfTexel,
                          texels.y1 - kHalfTexel);
    PixelRect r{int(std::ceil(s.x0 - 0.5f + kCentreSlack)),
                int(std::ceil(s.y0 - 0.5f + kCentreSlack)),
                int(std::floor(s.x1 - 0.5f - kCentreSlack)) + 1,
                int(std::floor(s.y1 - 0.5f - kCentreSlack)) + 1};
    return r.empty() ? PixelRect{} : r;
}

// The texel rectangle a quad samples and its corners in target pixels and texels.
struct QuadTexels {
    Px p[3], t[3];
    PixelRect region;
};

QuadTexels quadTexels(const Viewport& vp, const DrawVertex* v, const Texture* tex) {
    const float tw = float(tex->width()), th = float(tex->height());
    QuadTexels q;
    const int corner[3] = {0, 1, 2};
    for (int i = 0; i < 3; ++i) {
        q.p[i] = toTarget(vp, v[corner[i]].x, v[corner[i]].y);
        q.t[i] = {v[corner[i]].u * tw, v[corner[i]].v * th};
    }
    float u0 = v[0].u, u1 = v[0].u, v0 = v[0].v, v1 = v[0].v;
    for (int i : {1, 2, 5})
        u0 = std::min(u0, v[i].u), u1 = std::max(u1, v[i].u), v0 = std::min(v0, v[i].v),
        v1 = std::max(v1, v[i].v);
    q.region = {int(std::floor(u0 * tw + kAxisSlack)), int(std::floor(v0 * th + kAxisSlack)),
                int(std::ceil(u1 * tw - kAxisSlack)), int(std::ceil(v1 * th - kAxisSlack))};
    q.region = q.region.intersect({0, 0, tex->width(), tex->height()});
    return q;
}

}  // namespace

const DamageTracker::Coverage& DamageTracker::coverageOf(Texture* t, int x0, int y0, int x1,
                                                         int y1) {
    const RegionKey k{t, x0, y0, x1, y1};
    auto it = coverage_.find(k);
    if (it != coverage_.end() && it->second.path == t->path() && it->second.width == t->width() &&
        it->second.height == t->height())
        return it->second;
    if (coverage_.size() > 4096) coverage_.clear();
    Coverage& c = coverage_[k];
    c = Coverage{};
    c.path = t->path();
    c.width = t->width();
    c.height = t->height();
    const PixelRect region{x0, y0, x1, y1};
    // A texel around the region: filtering reads half a texel beyond its edges (beyond the
    // texture's own edges its edge texels repeat).
    const PixelRect around{x0 - 1, y0 - 1, x1 + 1, y1 + 1};
    const PixelRect fetched = around.intersect({0, 0, t->width(), t->height()});
    const bool known =
        !region.empty() && !fetched.empty() &&
        (alpha_ ? alpha_(t, fetched.x0, fetched.y0, fetched.x1, fetched.y1, alphaScratch_)
                : textureAlpha(t, fetched.x0, fetched.y0, fetched.x1, fetched.y1, alphaScratch_)) &&
        alphaScratch_.size() == size_t(fetched.area());
    if (!known) {
        c.seen.push_back(region);
        return c;
    }
    const int fw = fetched.x1 - fetched.x0;
    auto alphaAt = [&](int x, int y) {
        x = std::clamp(x, fetched.x0, fetched.x1 - 1) - fetched.x0;
        y = std::clamp(y, fetched.y0, fetched.y1 - 1) - fetched.y0;
        return alphaScratch_[size_t(y) * size_t(fw) + size_t(x)];
    };
    c.opaque =
        opaqueRects(runsOf(around, [&](int x, int y) { return alphaAt(x, y) == 255; }), around);
    c.seen = seenRects(runsOf(around, [&](int x, int y) { return alphaAt(x, y) != 0; }), 2);
    // Many small pieces cost more to test than they save.
    // (every item drawn before a cover is tested against each of its rectangles).
    std::sort(c.opaque.begin(), c.opaque.end(),
              [](const PixelRect& a, const PixelRect& b) { return a.area() > b.area(); });
    if (c.opaque.size() > kMaxOpaqueRects) c.opaque.resize(kMaxOpaqueRects);
    // What is seen may only grow: merged with the least waste.
    if (c.seen.size() > kMaxCoverRects) simplify(c.seen, kMaxCoverRects);
    return c;
}

PixelRect DamageTracker::shownPart(const DrawList& list, const DrawItem& it, const Viewport& vp,
                                   const std::vector<PixelRect>& occluders) {
    bool touched = false;
    for (const PixelRect& o : occluders) {
        if (o.contains(it.bounds)) return {};
        touched = touched || o.intersects(it.bounds);
    }
    if (!touched) return it.bounds;
    // Partly covered: what of the item can be seen at all may still lie under the cover.
    std::vector<PixelRect> parts;
    Texture* tex = list.commands[it.command].texture;
    TexelMap m{};
    // Additive texels add their colour whatever their alpha: only blended ones are trimmed.
    if (it.quad && tex && list.commands[it.command].blend == BlendMode::Normal) {
        const QuadTexels q = quadTexels(vp, list.vertices.data() + it.first, tex);
        if (!q.region.empty() && texelMap(q.p, q.t, m)) {
            for (const PixelRect& r :
                 coverageOf(tex, q.region.x0, q.region.y0, q.region.x1, q.region.y1).seen) {
                const PixelRect px = seenPixels(m, r, q.region).intersect(it.bounds);
                if (!px.empty()) parts.push_back(px);
            }
            if (parts.empty()) return {};  // every texel it shows is transparent
        }
    }
    if (parts.empty()) parts.push_back(it.bounds);
    return uncovered(std::move(parts), occluders, it.bounds);
}

void DamageTracker::buildItems(const DrawList& list, const Viewport& vp) {
    items_.clear();
    const PixelRect scissor = scissorOf(vp);
    struct Clip {
        uint64_t context;
        PixelRect parentBounds, bounds;  // bounds: where the content may show
        bool inverted;
        PixelRect shape;  // union of the stencil's item bounds
    };
    std::vector<Clip> clips;
    bool inStencil = false;
    auto currentBounds = [&]() { return clips.empty() ? scissor : clips.back().bounds; };
    auto currentContext = [&]() { return clips.empty() ? uint64_t(0) : clips.back().context; };

    for (uint32_t ci = 0; ci < list.commands.size(); ++ci) {
        const DrawCommand& c = list.commands[ci];
        DrawItem marker;
        marker.command = ci;
        marker.first = c.first;
        switch (c.kind) {
            case DrawCommand::Kind::ClipBegin: {
                marker.kind = DrawItem::Kind::ClipBegin;
                uint64_t h = mix(currentContext(), 0xC1);
                h = mix(h, uint64_t(std::lround(double(c.alphaThreshold) * 1e6)));
                h = mix(h, c.inverted ? 1 : 0);
                const PixelRect parent = currentBounds();
                clips.push_back({h, parent, parent, c.inverted, {}});
                inStencil = true;
                items_.push_back(marker);
                continue;
            }
            case DrawCommand::Kind::ClipApply:
                marker.kind = DrawItem::Kind::ClipApply;
                if (!clips.empty()) {
                    Clip& k = clips.back();
                    k.bounds = k.inverted ? k.parentBounds : k.parentBounds.intersect(k.shape);
                }
                inStencil = false;
                items_.push_back(marker);
                continue;
            case DrawCommand::Kind::ClipEnd:
                marker.kind = DrawItem::Kind::ClipEnd;
                if (!clips.empty()) clips.pop_back();
                inStencil = false;
                items_.push_back(marker);
                continue;
            case DrawCommand::Kind::Triangles:
                break;
        }
        // One item per quad; a run that is not made of quads is one item.
        const DrawVertex* all = list.vertices.data();
        uint32_t at = c.first;
        const uint32_t end = std::min<uint32_t>(c.first + c.count, uint32_t(list.vertices.size()));
        while (at < end) {
            DrawItem it;
            it.command = ci;
            it.first = at;
            const bool quad = end - at >= 6 && isQuad(all + at, 6);
            it.count = quad ? 6 : end - at;
            if (!quad) {
                // Take the triangles up to the next quad-shaped group.
                uint32_t n = 0;
                while (at + n < end &&
                       !(n % 6 == 0 && n > 0 && end - (at + n) >= 6 && isQuad(all + at + n, 6)))
                    n += std::min<uint32_t>(3, end - (at + n));
                it.count = n;
            }
            it.quad = quad;
            it.stencil = inStencil;
            float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
            for (uint32_t i = 0; i < it.count; ++i) {
                const Px p = toTarget(vp, all[at + i].x, all[at + i].y);
                minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
                minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
            }
            // One pixel of slack for filtering and edge coverage.
            PixelRect b{int(std::floor(minX)) - 1, int(std::floor(minY)) - 1,
                        int(std::ceil(maxX)) + 1, int(std::ceil(maxY)) + 1};
            uint64_t h = mix(uint64_t(reinterpret_cast<uintptr_t>(c.texture)), uint64_t(c.blend));
            h = hashVertices(all + at, it.count, h);
            if (inStencil && !clips.empty()) {
                Clip& k = clips.back();
                k.context = mix(k.context, h);
                k.shape = k.shape.unite(b.intersect(k.parentBounds));
                it.bounds = b.intersect(k.parentBounds);
                it.key = h;
            } else {
                it.bounds = b.intersect(currentBounds());
                it.key = mix(h, currentContext());
            }
            items_.push_back(it);
            at += it.count;
        }
    }
}

void DamageTracker::cull(const DrawList& list, const Viewport& vp) {
    culled_ = 0;
    std::vector<PixelRect> occluders;
    PixelRect reach;  // the union of the occluders: most items lie outside it
    auto addOccluder = [&](const PixelRect& r) {
        // Slivers hide little and cost a test for every item drawn before them.
        if (r.empty() || r.area() < kMinOccluderArea) return;
        for (const PixelRect& o : occluders)
            if (o.contains(r)) return;
        occluders.push_back(r);
        reach = reach.unite(r);
    };
    int depth = 0;
    // Walk back to front: an item is hidden when a quad drawn after it covers it.
    for (size_t k = items_.size(); k-- > 0;) {
        DrawItem& it = items_[k];
        switch (it.kind) {
            case DrawItem::Kind::ClipEnd:
                ++depth;
                continue;
            case DrawItem::Kind::ClipBegin:
                --depth;
                continue;
            case DrawItem::Kind::ClipApply:
                continue;
            case DrawItem::Kind::Draw:
                break;
        }
        if (it.stencil) continue;
        if (it.bounds.empty()) {
            it.culled = true;
            ++culled_;
            continue;
        }
        it.shown = it.bounds.intersects(reach) ? shownPart(list, it, vp, occluders) : it.bounds;
        if (it.shown.empty()) {
            it.culled = true;
            ++culled_;
            continue;
        }
        if (depth != 0 || !it.quad) continue;
        const DrawCommand& c = list.commands[it.command];
        if (c.blend != BlendMode::Normal) continue;
        const DrawVertex* v = list.vertices.data() + it.first;
        const DrawVertex q[4] = {v[0], v[1], v[2], v[5]};
        bool uniform = true;
        for (const DrawVertex& e : q) uniform = uniform && e.color == q[0].color;
        if (!uniform || q[0].color.a != 255) continue;
        Px p[4];
        for (int i = 0; i < 4; ++i) p[i] = toTarget(vp, q[i].x, q[i].y);
        auto near = [](float a, float b) { return std::fabs(a - b) < kAxisSlack; };
        // bl-br share a row and tl-tr another, bl-tl share a column and br-tr another.
        const bool aligned = near(p[0].y, p[1].y) && near(p[2].y, p[3].y) && near(p[0].x, p[2].x) &&
                             near(p[1].x, p[3].x);
        if (!aligned) continue;
        const float minX = std::min(p[0].x, p[1].x), maxX = std::max(p[0].x, p[1].x);
        const float minY = std::min(p[0].y, p[2].y), maxY = std::max(p[0].y, p[2].y);
        // Pixels whose centres lie inside, as the rasteriser covers them.
        auto innerOf = [](float x0, float y0, float x1, float y1) {
            return PixelRect{int(std::ceil(x0 - 0.5f)), int(std::ceil(y0 - 0.5f)),
                             int(std::ceil(x1 - 0.5f)), int(std::ceil(y1 - 0.5f))};
        };
        const PixelRect inner = innerOf(minX, minY, maxX, maxY).intersect(scissorOf(vp));
        if (inner.empty()) continue;
        if (!c.texture) {
            addOccluder(inner);
            continue;
        }
        const bool uvAligned =
            q[0].v == q[1].v && q[2].v == q[3].v && q[0].u == q[2].u && q[1].u == q[3].u;
        if (!uvAligned) continue;
        const QuadTexels qt = quadTexels(vp, v, c.texture);
        TexelMap m{};
        if (qt.region.empty() || !texelMap(qt.p, qt.t, m)) continue;
        for (const PixelRect& r :
             coverageOf(c.texture, qt.region.x0, qt.region.y0, qt.region.x1, qt.region.y1).opaque) {
            const PixelRect px = opaquePixels(m, r).intersect(inner);
            addOccluder(px);
        }
    }
}

void DamageTracker::simplify(std::vector<PixelRect>& rects, size_t max) {
    rects.erase(
        std::remove_if(rects.begin(), rects.end(), [](const PixelRect& r) { return r.empty(); }),
        rects.end());
    if (rects.size() > 64) {
        PixelRect all;
        for (const PixelRect& r : rects) all = all.unite(r);
        rects.assign(1, all);
        return;
    }
    auto mergeOverlaps = [&rects] {
        bool merged = true;
        while (merged) {
            merged = false;
            for (size_t i = 0; i < rects.size() && !merged; ++i)
                for (size_t j = i + 1; j < rects.size(); ++j) {
                    if (!rects[i].intersects(rects[j])) continue;
                    rects[i] = rects[i].unite(rects[j]);
                    rects.erase(rects.begin() + std::ptrdiff_t(j));
                    merged = true;
                    break;
                }
        }
    };
    mergeOverlaps();
    while (rects.size() > std::max<size_t>(max, 1)) {
        size_t bi = 0, bj = 1;
        int64_t best = INT64_MAX;
        for (size_t i = 0; i < rects.size(); ++i)
            for (size_t j = i + 1; j < rects.size(); ++j) {
                const int64_t waste =
                    rects[i].unite(rects[j]).area() - rects[i].area() - rects[j].area();
                if (waste < best) best = waste, bi = i, bj = j;
            }
        rects[bi] = rects[bi].unite(rects[bj]);
        rects.erase(rects.begin() + std::ptrdiff_t(bj));
        mergeOverlaps();
    }
}

const std::vector<PixelRect>& DamageTracker::update(const DrawList& list, const Viewport& vp) {
    buildItems(list, vp);
    cull(list, vp);
    now_.clear();
    for (const DrawItem& it : items_)
        if (it.kind == DrawItem::Kind::Draw && !it.stencil && !it.culled)
            now_.push_back({it.key, it.shown});

    damage_.clear();
    const PixelRect whole{0, 0, vp.drawableWidth, vp.drawableHeight};
    full_ = invalidated_ || vp != viewport_;
    if (!full_) {
        // Match equal items in order of appearance; the unmatched ones changed.
        std::unordered_map<uint64_t, std::vector<uint32_t>> byKey;
        byKey.reserve(last_.size());
        for (uint32_t j = 0; j < last_.size(); ++j) byKey[last_[j].key].push_back(j);
        std::unordered_map<uint64_t, size_t> used;
        std::vector<bool> oldMatched(last_.size(), false);
        std::vector<std::pair<uint32_t, uint32_t>> pairs;  // (old index, new index), new order
        for (uint32_t i = 0; i < now_.size(); ++i) {
            auto found = byKey.find(now_[i].key);
            size_t& next = used[now_[i].key];
            if (found != byKey.end() && next < found->second.size()) {
                const uint32_t j = found->second[next++];
                oldMatched[j] = true;
                pairs.push_back({j, i});
            } else {
                damage_.push_back(now_[i].bounds);
            }
        }
        for (uint32_t j = 0; j < last_.size(); ++j)
            if (!oldMatched[j]) damage_.push_back(last_[j].bounds);
        // Matched items that changed places with others: those outside the longest run that
        // kept its order.
        std::vector<uint32_t> tails, tailAt;
        std::vector<int32_t> prev(pairs.size(), -1);
        for (uint32_t p = 0; p < pairs.size(); ++p) {
            const uint32_t v = pairs[p].first;
            const size_t pos =
                size_t(std::lower_bound(tails.begin(), tails.end(), v) - tails.begin());
            if (pos == tails.size()) {
                tails.push_back(v);
                tailAt.push_back(p);
            } else {
                tails[pos] = v;
                tailAt[pos] = p;
            }
            prev[p] = pos > 0 ? int32_t(tailAt[pos - 1]) : -1;
        }
        std::vector<bool> kept(pairs.size(), false);
        for (int32_t p = tailAt.empty() ? -1 : int32_t(tailAt.back()); p >= 0; p = prev[size_t(p)])
            kept[size_t(p)] = true;
        for (uint32_t p = 0; p < pairs.size(); ++p)
            if (!kept[p])
                damage_.push_back(last_[pairs[p].first].bounds.unite(now_[pairs[p].second].bounds));
        simplify(damage_, kMaxRects);
        // Mostly damaged: one rectangle is cheaper to repaint and to present.
        int64_t area = 0;
        for (const PixelRect& r : damage_) area += r.area();
        if (area * 10 > whole.area() * 7) full_ = true;
    }
    if (full_) damage_.assign(1, whole);
    if (whole.empty()) damage_.clear();
    invalidated_ = false;
    viewport_ = vp;
    std::swap(last_, now_);
    return damage_;
}

}  // namespace stage
