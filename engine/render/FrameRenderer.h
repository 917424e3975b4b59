// What a window's renderer backend offers the driver, whichever it is (GL ES, or the software
// compositor): the viewport, the clear colour, drawing on or off for catch-up steps, whether the
// last frame changed anything and where (so the driver presents only that), statistics and a
// read-back of the picture. Game thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Color.h"
#include "render/Damage.h"
#include "render/DrawList.h"
#include "render/Viewport.h"

namespace stage {

class FrameRenderer : public Renderer {
public:
    virtual const char* name() const = 0;  // "gl" or "software"

    void setViewport(const Viewport& v) { viewport_ = v; }
    const Viewport& viewport() const { return viewport_; }
    // The colour of the letterbox bars and of whatever the scene leaves uncovered.
    void setClearColor(const Color4F& c) {
        clear_ = c;
        damage_.invalidate();
    }

    // While off, wantsDrawList() is false, so the director neither visits the scene nor calls
    // render(): the window turns it off for catch-up steps whose picture nobody would see.
    void setDrawing(bool on) { drawing_ = on; }
    bool wantsDrawList() const override { return drawing_; }

    // The next frame is drawn whole even if the scene did not change (a new target, an
    // expose, a read-back of a frame that would otherwise be skipped).
    void invalidate() { damage_.invalidate(); }
    // Whether a frame in which nothing visible changed is skipped, drawing nothing (the caller
    // then presents nothing): only where the picture stays from one frame to the next. The
    // software target always keeps it; a GL back buffer only while nobody swaps it, so the
    // GL renderer copies its kept picture there every frame unless its driver skips the swap
    // and says so.
    void setSkipUnchanged(bool on) { skipUnchanged_ = on; }
    // Whether the last render() changed the picture, and the rectangles it repainted (target
    // pixels, rows from the top). Nothing changed: nothing to present.
    bool lastFrameChanged() const { return changed_; }
    const std::vector<PixelRect>& lastDamage() const { return damage_.damage(); }
    const DamageTracker& damageTracker() const { return damage_; }

    struct Stats {
        uint64_t frames = 0;        // render() calls so far
        uint64_t unchanged = 0;     // of them, frames with nothing to draw
        uint32_t drawCalls = 0;     // of the last frame, clip passes included
        uint32_t vertices = 0;      // of the last frame
        uint32_t uploads = 0;       // textures prepared in the last frame
        size_t liveTextures = 0;    // textures held now
        int64_t paintedPixels = 0;  // area repainted by the last frame
    };
    const Stats& stats() const { return stats_; }

    // The target as RGBA rows top to bottom (what render() drew, before presenting).
    virtual std::vector<uint8_t> readPixels(int& width, int& height) const = 0;
    bool savePng(const std::string& path) const;
    // Frees what the renderer keeps of textures that nothing else holds (render() does it now
    // and then).
    virtual void collectTextures() = 0;
    // Writes top-down RGBA as a PNG; false (logged) when the file cannot be written.
    static bool writePng(const std::string& path, int width, int height, const uint8_t* rgba);

protected:
    // Each render() opens with this (the frame's statistics start) and closes with endFrame()
    // (now and then the textures nothing else holds are freed; those held are counted).
    void beginFrame(const DrawList& list);
    void endFrame();
    virtual size_t heldTextures() const = 0;
    static constexpr uint64_t kCollectEvery = 120;  // frames

    Viewport viewport_;
    Color4F clear_{0.07f, 0.07f, 0.09f, 1.0f};
    bool drawing_ = true;
    bool changed_ = true;
    bool skipUnchanged_ = false;
    DamageTracker damage_;
    Stats stats_;
};

}  // namespace stage
