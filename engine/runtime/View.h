// The view: the frame size in pixels, the design resolution and the policy that maps one to
// the other. Fixed height: the design height fills the frame height and the design width
// follows the frame's aspect; fixed width: the other way round. Show-all keeps the design size
// whole inside the frame (letterboxed). Game thread only.
#pragma once

#include <string>

#include "base/Geometry.h"

namespace stage {

enum class ResolutionPolicy { FixedHeight, FixedWidth, ShowAll };

class View {
public:
    // Until a design resolution is set, the design size is the frame's, one unit a pixel.
    explicit View(Size frameSizePixels = {}) : frame_(frameSizePixels), design_(frameSizePixels) {}
    virtual ~View() = default;

    const Size& getFrameSize() const { return frame_; }
    void setFrameSize(const Size& s) {
        frame_ = s;
        apply();
    }
    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    ResolutionPolicy getResolutionPolicy() const { return policy_; }
    // The design size after the policy (the size of the world the game lays out).
    const Size& getDesignResolutionSize() const { return design_; }
    Size getVisibleSize() const { return design_; }
    Vec2 getVisibleOrigin() const { return {0, 0}; }
    // Pixels per design unit, and the letterbox offset in pixels.
    float getScale() const { return scale_; }
    Vec2 getViewportOrigin() const { return viewportOrigin_; }
    // Frame pixel (origin top-left, y down) to design units (origin bottom-left, y up).
    Vec2 pixelToDesign(const Vec2& pixel) const;

private:
    void apply();
    Size frame_;
    Size requested_;
    Size design_;
    ResolutionPolicy policy_ = ResolutionPolicy::FixedHeight;
    float scale_ = 1;
    Vec2 viewportOrigin_;
};

}  // namespace stage
