// Where design units land in a renderer's target, shared by every backend: the target's size in
// pixels, the scale and the origin of design point (0, 0), counted from the bottom-left as GL
// counts. Plain data; any thread.
#pragma once

#include "base/Geometry.h"

namespace stage {

class View;

struct Viewport {
    int drawableWidth = 0, drawableHeight = 0;  // target pixels
    float scale = 1;                            // pixels per design unit
    Vec2 origin;  // target pixel (from the bottom-left) of design point (0, 0)
    Size design;  // the design area; nothing is drawn outside it (letterbox bars stay clear)

    // The view's frame may sit inside the drawable at `frameOffset` (pixels from the
    // bottom-left), which is how the window letterboxes the fixed-height and fixed-width
    // policies; the view's own show-all offset adds to it.
    static Viewport fromView(const View& view, int drawableWidth, int drawableHeight,
                             Vec2 frameOffset = {});
    // Target pixel (from the bottom-left) of a design point.
    Vec2 toPixel(Vec2 design) const {
        return {origin.x + design.x * scale, origin.y + design.y * scale};
    }
    bool operator==(const Viewport& o) const {
        return drawableWidth == o.drawableWidth && drawableHeight == o.drawableHeight &&
               scale == o.scale && origin.x == o.origin.x && origin.y == o.origin.y &&
               design.width == o.design.width && design.height == o.design.height;
    }
    bool operator!=(const Viewport& o) const { return !(*this == o); }
};

}  // namespace stage
