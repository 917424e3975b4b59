// The motion streak: a ribbon that follows the node's position and fades out behind it.
// Game thread only.
#pragma once

#include <string>
#include <vector>

#include "assets/Texture.h"
#include "scene/Node.h"

namespace stage {

class MotionStreak : public Node {
public:
    // fade: seconds a point lives; minSegment: distance between recorded points; stroke: width.
    static MotionStreak* create(float fade, float minSegment, float stroke, const Color3B& color,
                                const std::string& texture);
    const char* kindName() const override { return "MotionStreak"; }
    size_t getPointCount() const { return points_.size(); }
    void onEnter() override;
    void update(float dt) override;
    void visit(DrawList& list, const AffineTransform& parentWorld) override;

private:
    struct Point {
        Vec2 pos;
        float age;
    };
    float fade_ = 1, minSeg_ = 1, stroke_ = 10;
    RefPtr<Texture> texture_;  // kept alive when the texture cache is cleared
    std::vector<Point> points_;
};

}  // namespace stage
