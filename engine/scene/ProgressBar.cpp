/*
 * Draws the part of a sprite's picture that matches a clamped percentage, and nothing at zero.
 */
#include "scene/ProgressBar.h"

#include <algorithm>

namespace stage {

ProgressBar* ProgressBar::create(const std::string& file) {
    auto* p = makeAutoreleased<ProgressBar>();
    if (p) p->setTexture(file);
    return p;
}

void ProgressBar::setPercentage(float p) { percent_ = std::clamp(p, 0.0f, 100.0f); }

void ProgressBar::draw(DrawList& list, const AffineTransform& world) {
    // Rectangle and picture fraction shrink together: at 25 percent, a 200 wide bar draws 50 with
    // fraction 0.25.
    float f = percent_ / 100.0f;
    if (f <= 0) return;
    const Size& s = getContentSize();
    if (vertical_)
        drawFramePart(list, world, Rect(0, 0, s.width, s.height * f), 0, 0, 1, f);
    else
        drawFramePart(list, world, Rect(0, 0, s.width * f, s.height), 0, 0, f, 1);
}

}  // namespace stage
