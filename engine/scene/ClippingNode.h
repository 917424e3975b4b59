// The clipping node: its children show only where its stencil node draws (alpha above the
// threshold), or only where it does not when inverted. Game thread only.
#pragma once

#include "scene/Node.h"

namespace stage {

class ClippingNode : public Node {
public:
    static ClippingNode* create(Node* stencil = nullptr);
    const char* kindName() const override { return "ClippingNode"; }
    Node* getStencil() const { return stencil_.get(); }
    void setStencil(Node* s);
    float getAlphaThreshold() const { return threshold_; }
    void setAlphaThreshold(float t) { threshold_ = t; }
    bool isInverted() const { return inverted_; }
    void setInverted(bool i) { inverted_ = i; }
    void onEnter() override;
    void onExit() override;
    void visit(DrawList& list, const AffineTransform& parentWorld) override;

private:
    RefPtr<Node> stencil_;
    float threshold_ = 1.0f;
    bool inverted_ = false;
};

}  // namespace stage
