// The draw list: what one frame draws, in order, as textured quads, coloured triangles and
// clip markers. Nodes append to it when the scene is visited; a renderer backend consumes it
// (the GL ES backend batches it, the null backend counts and hashes it). Game thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "base/Color.h"
#include "base/Geometry.h"

namespace stage {

class Texture;

enum class BlendMode : uint8_t { Normal, Additive };

struct DrawVertex {
    float x, y;     // world (design) units
    float u, v;     // texture coordinates 0..1
    Color4B color;  // premultiplied
};

struct DrawCommand {
    enum class Kind : uint8_t { Triangles, ClipBegin, ClipApply, ClipEnd };
    Kind kind = Kind::Triangles;
    BlendMode blend = BlendMode::Normal;
    Texture* texture = nullptr;  // null: untextured
    uint32_t first = 0;          // index of the first vertex in DrawList::vertices
    uint32_t count = 0;          // vertices, three per triangle
    // For ClipBegin: the stencil's pixels count where their alpha exceeds alphaThreshold; a
    // threshold of 1 or more means no alpha test (the stencil's whole shape clips). Inverted
    // keeps what lies outside the stencil.
    float alphaThreshold = 1.0f;
    bool inverted = false;
};

class DrawList {
public:
    void clear() {
        commands.clear();
        vertices.clear();
    }
    // Appends a quad (bl, br, tl, tr) as two triangles, merging with the previous command when
    // texture and blend match.
    void addQuad(Texture* texture, BlendMode blend, const DrawVertex q[4]);
    void addTriangles(Texture* texture, BlendMode blend, const DrawVertex* v, size_t n);
    void beginClip(float alphaThreshold, bool inverted);
    void applyClip();  // the stencil's quads are done; content follows
    void endClip();
    // A hash of every command and vertex, for scene-graph checks without a GPU.
    uint64_t hash() const;

    std::vector<DrawCommand> commands;
    std::vector<DrawVertex> vertices;
};

// A renderer backend: the null one here, the GL ES one in render/gl/.
class Renderer {
public:
    virtual ~Renderer() = default;
    // False lets the director skip visiting the scene when nothing is drawn (headless).
    virtual bool wantsDrawList() const { return true; }
    virtual void render(const DrawList& list) = 0;
};

class NullRenderer : public Renderer {
public:
    explicit NullRenderer(bool keepList = false) : keep_(keepList) {}
    bool wantsDrawList() const override { return keep_; }
    void render(const DrawList& list) override {
        ++frames;
        lastHash = list.hash();
        lastCommands = list.commands.size();
    }
    uint64_t frames = 0;
    uint64_t lastHash = 0;
    size_t lastCommands = 0;

private:
    bool keep_;
};

}  // namespace stage
