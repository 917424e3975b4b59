/*
 * Builds a viewport from a view, adding the frame's offset in the drawable to the view's own
 * origin, both in pixels.
 */
#include "render/Viewport.h"

#include "runtime/View.h"

namespace stage {

Viewport Viewport::fromView(const View& view, int drawableWidth, int drawableHeight,
                            Vec2 frameOffset) {
    Viewport v;
    v.drawableWidth = drawableWidth;
    v.drawableHeight = drawableHeight;
    v.scale = view.getScale();
    v.origin = frameOffset + view.getViewportOrigin();
    v.design = view.getDesignResolutionSize();
    return v;
}

}  // namespace stage
