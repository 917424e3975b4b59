/*
 * Appends a frame's geometry and clip markers to two stores: the vertices, and the commands that
 * name ranges of them. Each command's vertices go to the end of the store, so the ranges follow
 * one another in call order. A clip is written as beginClip(), its shape, applyClip(), its content
 * and endClip(), and a backend replays it in that order.
 */
#include "render/DrawList.h"

#include <cstring>

namespace stage {

void DrawList::addTriangles(Texture* texture, BlendMode blend, const DrawVertex* v, size_t n) {
    // The last command can simply grow because its vertices end the store: two quads alike give
    // one command with first 0 and count 12. A clip marker in between stops the merge, which keeps
    // a clip's shape and its content apart.
    if (!commands.empty()) {
        DrawCommand& last = commands.back();
        if (last.kind == DrawCommand::Kind::Triangles && last.texture == texture &&
            last.blend == blend) {
            vertices.insert(vertices.end(), v, v + n);
            last.count += uint32_t(n);
            return;
        }
    }
    DrawCommand c;
    c.kind = DrawCommand::Kind::Triangles;
    c.texture = texture;
    c.blend = blend;
    c.first = uint32_t(vertices.size());
    c.count = uint32_t(n);
    vertices.insert(vertices.end(), v, v + n);
    commands.push_back(c);
}

void DrawList::addQuad(Texture* texture, BlendMode blend, const DrawVertex q[4]) {
    // The ends of the shared diagonal, q[1] and q[2], appear in both triangles.
    const DrawVertex tri[6] = {q[0], q[1], q[2], q[2], q[1], q[3]};
    addTriangles(texture, blend, tri, 6);
}

void DrawList::beginClip(float alphaThreshold, bool inverted) {
    DrawCommand c;
    c.kind = DrawCommand::Kind::ClipBegin;
    c.alphaThreshold = alphaThreshold;
    c.inverted = inverted;
    c.first = uint32_t(vertices.size());
    commands.push_back(c);
}

void DrawList::applyClip() {
    DrawCommand c;
    c.kind = DrawCommand::Kind::ClipApply;
    c.first = uint32_t(vertices.size());
    commands.push_back(c);
}

void DrawList::endClip() {
    DrawCommand c;
    c.kind = DrawCommand::Kind::ClipEnd;
    c.first = uint32_t(vertices.size());
    commands.push_back(c);
}

uint64_t DrawList::hash() const {
    uint64_t h = 1469598103934665603ULL;  // FNV-1a
    auto mix = [&h](const void* p, size_t n) {
        auto b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ULL;
    };
    for (const auto& c : commands) {
        uint8_t k = uint8_t(c.kind), bl = uint8_t(c.blend);
        mix(&k, 1);
        mix(&bl, 1);
        mix(&c.count, sizeof c.count);
    }
    for (const auto& v : vertices) {
        // Round to 1/64 unit so that harmless float noise does not change the hash.
        int32_t q[4] = {int32_t(v.x * 64), int32_t(v.y * 64), int32_t(v.u * 4096),
                        int32_t(v.v * 4096)};
        // The casts drop the fraction: x = 1.01 gives 64, as 1.0 does.
        mix(q, sizeof q);
        mix(&v.color, sizeof v.color);
    }
    return h;
}

}  // namespace stage
