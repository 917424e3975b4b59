// The GL ES 2 renderer: draws the director's draw list with one code path that also suits
// Android and WebGL (GLSL ES 1.00, no extensions). Premultiplied alpha throughout (normal:
// ONE, ONE_MINUS_SRC_ALPHA; additive: ONE, ONE); the frame's vertices go into one dynamic
// vertex buffer, one draw call per run of commands with the same texture and blend; untextured
// triangles sample a 1x1 white texture so that one shader serves both. Clipping nodes use the
// stencil buffer: each nesting level is one stencil value, and the stencil pass discards
// fragments at or below the node's alpha threshold.
//
// Textures upload on first use from their decoded pixels (the texture cache must keep pixels),
// which are then dropped; a texture without pixels has them decoded from its file again (after
// a lost context, or one loaded in size-only mode). The renderer holds every texture it
// uploaded and frees the GL texture once nothing else holds it. Game thread only, with the GL
// context current; results (pixels, statistics) are ready when render() returns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Color.h"
#include "base/Geometry.h"
#include "base/Ref.h"
#include "render/DrawList.h"

namespace stage {

class Texture;
class View;

// Where design units land in the framebuffer.
struct GlViewport {
    int drawableWidth = 0, drawableHeight = 0;  // framebuffer pixels
    float scale = 1;                            // pixels per design unit
    Vec2 origin;  // framebuffer pixel (from the bottom-left) of design point (0, 0)
    Size design;  // the design area; nothing is drawn outside it (letterbox bars stay clear)

    // The view's frame may sit inside the drawable at `frameOffset` (pixels from the
    // bottom-left), which is how the window letterboxes the fixed-height and fixed-width
    // policies; the view's own show-all offset adds to it.
    static GlViewport fromView(const View& view, int drawableWidth, int drawableHeight,
                               Vec2 frameOffset = {});
    // Framebuffer pixel (from the bottom-left) of a design point.
    Vec2 toPixel(Vec2 design) const {
        return {origin.x + design.x * scale, origin.y + design.y * scale};
    }
};

class GlRenderer : public Renderer {
public:
    // Needs a current GL ES 2 context; ok() is false (and logged) when the shaders do not build.
    GlRenderer();
    ~GlRenderer() override;
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    bool ok() const { return program_ != 0 && stencilProgram_ != 0; }
    // "version, renderer" of the current context, for the log.
    static std::string describeContext();

    void setViewport(const GlViewport& v) { viewport_ = v; }
    const GlViewport& viewport() const { return viewport_; }
    // The colour of the letterbox bars and of whatever the scene leaves uncovered.
    void setClearColor(const Color4F& c) { clear_ = c; }

    // While off, wantsDrawList() is false, so the director neither visits the scene nor calls
    // render(): the window turns it off for catch-up steps whose picture nobody would see.
    void setDrawing(bool on) { drawing_ = on; }
    bool wantsDrawList() const override { return drawing_; }
    void render(const DrawList& list) override;

    struct Stats {
        uint64_t frames = 0;      // render() calls so far
        uint32_t drawCalls = 0;   // of the last frame, stencil passes included
        uint32_t vertices = 0;    // of the last frame
        uint32_t uploads = 0;     // textures uploaded in the last frame
        size_t liveTextures = 0;  // GL textures held now
    };
    const Stats& stats() const { return stats_; }

    // The framebuffer as RGBA rows top to bottom (what render() drew, before the swap).
    std::vector<uint8_t> readPixels(int& width, int& height) const;
    bool savePng(const std::string& path) const;
    // Writes top-down RGBA as a PNG; false (logged) when the file cannot be written.
    static bool writePng(const std::string& path, int width, int height, const uint8_t* rgba);

    // Frees the GL textures that only the renderer still holds (render() does it now and then).
    void collectTextures();

    // The GL context went away with every object in it (an Android surface lost in the
    // background): forgets them without a GL call, so that the textures upload again to the
    // renderer made for the next context. Unusable afterwards (ok() is false).
    void abandonContext();

private:
    struct Held {
        RefPtr<Texture> texture;
        uint32_t handle;
    };
    uint32_t textureFor(Texture* t);
    void bindProgram(uint32_t program);
    void setBlend(BlendMode b);
    void drawRange(uint32_t first, uint32_t count);
    void drawFullScreen();
    void beginClip(const DrawCommand& c);
    void applyClip();
    void endClip();

    uint32_t program_ = 0, stencilProgram_ = 0;
    int xformLoc_ = -1, texLoc_ = -1, stencilXformLoc_ = -1, stencilTexLoc_ = -1, alphaRefLoc_ = -1;
    uint32_t vbo_ = 0, fullScreenVbo_ = 0, white_ = 0;
    uint32_t current_ = 0;
    float xform_[4] = {1, 1, 0, 0};  // design units to clip space: scale x, y; offset x, y
    GlViewport viewport_;
    Color4F clear_{0.07f, 0.07f, 0.09f, 1.0f};
    bool drawing_ = true;
    int clipDepth_ = 0;
    int blend_ = -1;
    std::vector<Held> held_;
    Stats stats_;
};

}  // namespace stage
