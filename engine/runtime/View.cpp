/*
 * Derives the scale, design size and letterbox offset from the frame and the requested size, and
 * uses them to turn pixels into design units.
 */
#include "runtime/View.h"

#include <algorithm>

namespace stage {

void View::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    requested_ = {width, height};
    policy_ = policy;
    apply();
}

void View::apply() {
    // A frame without area keeps the previous mapping, as a zero scale would break the divisions.
    if (frame_.width <= 0 || frame_.height <= 0) return;
    if (requested_.width <= 0 || requested_.height <= 0) {
        design_ = frame_;
        return;
    }
    design_ = requested_;
    viewportOrigin_ = {0, 0};
    switch (policy_) {
        case ResolutionPolicy::FixedHeight:
            // A 1920x1080 frame with a requested height of 720 gives scale 1.5 and design width
            // 1280.
            scale_ = frame_.height / requested_.height;
            design_.width = frame_.width / scale_;
            break;
        case ResolutionPolicy::FixedWidth:
            scale_ = frame_.width / requested_.width;
            design_.height = frame_.height / scale_;
            break;
        case ResolutionPolicy::ShowAll:
            // The smaller ratio fits both sides: 400x400 in 1000x800 gives scale 2 and origin
            // (100, 0).
            scale_ = std::min(frame_.width / requested_.width, frame_.height / requested_.height);
            viewportOrigin_ = {(frame_.width - requested_.width * scale_) / 2,
                               (frame_.height - requested_.height * scale_) / 2};
            break;
    }
}

Vec2 View::pixelToDesign(const Vec2& pixel) const {
    float x = (pixel.x - viewportOrigin_.x) / scale_;
    float y = (frame_.height - pixel.y - viewportOrigin_.y) / scale_;
    return {x, y};
}

}  // namespace stage
