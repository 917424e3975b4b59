// The GL ES 2 renderer: draws the director's draw list with one code path that also suits
// Android and WebGL (GLSL ES 1.00, no extension needed). Premultiplied alpha throughout (normal:
// ONE, ONE_MINUS_SRC_ALPHA; additive: ONE, ONE); the frame's vertices go into one dynamic
// vertex buffer, one draw call per run of commands with the same texture and blend; untextured
// triangles sample a 1x1 white texture so that one shader serves both. Clipping nodes use the
// stencil buffer: each nesting level is one stencil value, and the stencil pass discards
// fragments at or below the node's alpha threshold.
//
// Frames are drawn into a framebuffer object of the renderer's own that keeps the picture
// between frames: only the damaged rectangles (render/Damage.h) are repainted, each under its
// scissor with only the items that touch it, and the whole picture is then copied to the
// framebuffer that was bound when render() began (the window's back buffer, whose content a
// swap loses). A frame in which nothing visible changed draws nothing when the caller skips
// its swap (setSkipUnchanged), and is only copied again otherwise. Where the bound framebuffer
// itself keeps its content (setBoundKeepsPicture), the damage is repainted there directly.
// Where neither holds, every frame is drawn whole into the bound one.
//
// Textures upload on first use from their decoded pixels (the texture cache must keep pixels),
// which are then dropped, keeping only a summary of their alpha (render/Damage.h's OpacityMap)
// so that damage tracking still knows what a texture hides; a texture without pixels has them
// decoded from its file again (after a lost context, or one loaded in size-only mode). The renderer
// holds every texture it uploaded and frees the GL texture once nothing else holds it. Game thread
// only, with the GL context current; results (pixels, statistics) are ready when render() returns.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/Color.h"
#include "base/Geometry.h"
#include "base/Ref.h"
#include "render/FrameRenderer.h"

namespace stage {

class Texture;
class View;

// The viewport's older name, from when GL was the only backend.
using GlViewport = Viewport;

class GlRenderer : public FrameRenderer {
public:
    // Needs a current GL ES 2 context; ok() is false (and logged) when the shaders do not build.
    GlRenderer();
    ~GlRenderer() override;
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    bool ok() const { return program_ != 0 && stencilProgram_ != 0; }
    const char* name() const override { return "gl"; }
    // "version, renderer" of the current context, for the log.
    static std::string describeContext();

    // Repaints what changed since the last frame, then copies the picture to the bound
    // framebuffer; nothing when nothing visible changed and unchanged frames are skipped.
    void render(const DrawList& list) override;

    // The picture as RGBA rows top to bottom (what render() drew, before the swap).
    std::vector<uint8_t> readPixels(int& width, int& height) const override;

    // Whether frames are drawn into the renderer's own framebuffer (false: whole, into the
    // bound one). Turning it off frees that framebuffer.
    bool offscreen() const { return offscreenFbo_ != 0; }
    void setOffscreenAllowed(bool on);
    // The bound framebuffer keeps what was drawn into it from one frame to the next (its
    // driver presents by copying parts of it, never swapping): damage is repainted there and
    // no framebuffer of the renderer's own is needed.
    void setBoundKeepsPicture(bool on);
    bool boundKeepsPicture() const { return boundKeeps_; }

    // Frees the GL textures that only the renderer still holds (render() does it now and then).
    void collectTextures() override;

    // The GL context went away with every object in it (an Android surface lost in the
    // background): forgets them without a GL call, so that the textures upload again to the
    // renderer made for the next context. Unusable afterwards (ok() is false).
    void abandonContext();

private:
    struct Held {
        RefPtr<Texture> texture;
        uint32_t handle;
        OpacityMap opacity;
    };
    size_t heldTextures() const override { return held_.size(); }
    uint32_t textureFor(Texture* t);
    void bindProgram(uint32_t program);
    void setBlend(BlendMode b);
    void drawRange(uint32_t first, uint32_t count);
    void drawFullScreen();
    bool ensureOffscreen(int width, int height);
    void releaseOffscreen();
    void beginPass(const DrawList& list);
    void paint(const DrawList& list, const PixelRect& rect);
    void copyToBound(uint32_t framebuffer);
    void beginClip(const DrawCommand& c);
    void applyClip();
    void endClip();

    uint32_t program_ = 0, stencilProgram_ = 0;
    int xformLoc_ = -1, texLoc_ = -1, stencilXformLoc_ = -1, stencilTexLoc_ = -1, alphaRefLoc_ = -1;
    uint32_t vbo_ = 0, fullScreenVbo_ = 0, white_ = 0;
    uint32_t current_ = 0;
    float xform_[4] = {1, 1, 0, 0};  // design units to clip space: scale x, y; offset x, y
    int clipDepth_ = 0;
    int blend_ = -1;
    uint32_t copyProgram_ = 0;
    int copyTexLoc_ = -1;
    uint32_t offscreenFbo_ = 0, offscreenColour_ = 0, offscreenStencil_ = 0;
    int offscreenWidth_ = 0, offscreenHeight_ = 0;
    bool offscreenAllowed_ = true, offscreenFailed_ = false, boundKeeps_ = false;
    std::unordered_map<Texture*, Held> held_;
};

}  // namespace stage
