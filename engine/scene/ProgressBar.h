// The progress bar: a picture revealed from one side to the percentage (0..100), horizontally
// from the left by default. Game thread only.
#pragma once

#include "scene/Sprite.h"

namespace stage {

class ProgressBar : public Sprite {
public:
    static ProgressBar* create(const std::string& file);
    const char* kindName() const override { return "ProgressBar"; }
    float getPercentage() const { return percent_; }
    void setPercentage(float p);
    // Horizontal (from the left) or vertical (from the bottom).
    void setVertical(bool v) { vertical_ = v; }
    bool isVertical() const { return vertical_; }
    void draw(DrawList& list, const AffineTransform& world) override;

private:
    float percent_ = 0;
    bool vertical_ = false;
};

}  // namespace stage
