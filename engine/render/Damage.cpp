#include "render/Damage.h"

#include <algorithm>
#include <cmath>

#include "assets/Texture.h"

namespace stage {

namespace {

constexpr float kAxisSlack = 1e-3f;  // pixels: closer than this counts as aligned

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

bool DamageTracker::textureOpaque(Texture* t, int x0, int y0, int x1, int y1) {
    if (!t) return true;
    const TextureData& d = t->data();
    if (d.rgba.size() != size_t(d.width) * size_t(d.height) * 4) return false;
    x0 = std::clamp(x0, 0, d.width), x1 = std::clamp(x1, 0, d.width);
    y0 = std::clamp(y0, 0, d.height), y1 = std::clamp(y1, 0, d.height);
    if (x1 <= x0 || y1 <= y0) return false;
    for (int y = y0; y < y1; ++y) {
        const uint8_t* row = d.rgba.data() + (size_t(y) * size_t(d.width) + size_t(x0)) * 4 + 3;
        for (int x = x0; x < x1; ++x, row += 4)
            if (*row != 255) return false;
    }
    return true;
}

bool DamageTracker::opaqueTexels(Texture* t, int x0, int y0, int x1, int y1) {
    if (!t) return true;
    const OpaqueKey k{t, x0, y0, x1, y1};
    auto it = opaqueCache_.find(k);
    if (it != opaqueCache_.end() && it->second.path == t->path() &&
        it->second.width == t->width() && it->second.height == t->height())
        return it->second.opaque;
    const bool answer = opaque_ ? opaque_(t, x0, y0, x1, y1) : textureOpaque(t, x0, y0, x1, y1);
    if (opaqueCache_.size() > 4096) opaqueCache_.clear();
    opaqueCache_[k] = {answer, t->path(), t->width(), t->height()};
    return answer;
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
        for (const PixelRect& o : occluders) {
            if (o.contains(it.bounds)) {
                it.culled = true;
                ++culled_;
                break;
            }
        }
        if (it.culled || depth != 0 || !it.quad) continue;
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
        if (c.texture) {
            const bool uvAligned =
                q[0].v == q[1].v && q[2].v == q[3].v && q[0].u == q[2].u && q[1].u == q[3].u;
            if (!uvAligned) continue;
            const float tw = float(c.texture->width()), th = float(c.texture->height());
            const float u0 = std::min(q[0].u, q[1].u) * tw, u1 = std::max(q[0].u, q[1].u) * tw;
            const float v0 = std::min(q[0].v, q[2].v) * th, v1 = std::max(q[0].v, q[2].v) * th;
            // A texel of margin: filtering reaches half a texel beyond the rectangle.
            if (!opaqueTexels(c.texture, int(std::floor(u0)) - 1, int(std::floor(v0)) - 1,
                              int(std::ceil(u1)) + 1, int(std::ceil(v1)) + 1))
                continue;
        }
        const float minX = std::min(p[0].x, p[1].x), maxX = std::max(p[0].x, p[1].x);
        const float minY = std::min(p[0].y, p[2].y), maxY = std::max(p[0].y, p[2].y);
        // Pixels whose centres lie inside, as the rasteriser covers them.
        PixelRect inner{int(std::ceil(minX - 0.5f)), int(std::ceil(minY - 0.5f)),
                        int(std::ceil(maxX - 0.5f)), int(std::ceil(maxY - 0.5f))};
        inner = inner.intersect(scissorOf(vp));
        if (!inner.empty()) occluders.push_back(inner);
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
            now_.push_back({it.key, it.bounds});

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
