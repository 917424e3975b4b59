// The duck bar of the play layout ("DuckBarLayer"): when a duck has been used ("DuckComplete")
// its picture plays the layout timeline "xiaoshi". Game thread only.
#pragma once

#include "LayoutSupport.h"
#include "stage.h"

class DuckBarLayer : public stage::Layer, public LayoutOwner {
public:
    static DuckBarLayer* create();
    bool init() override;
    const char* kindName() const override { return "DuckBarLayer"; }

    // "pigjindutiaosp" (any node), "duck" and "loadingbg" (pictures).
    bool bindMember(const std::string& name, stage::Node* node) override;
    // "duck" to z-order 5; listens for "DuckComplete" for as long as the layer exists.
    void layoutLoaded(stage::Node* root) override;
    // Runs "xiaoshi"; false when the layer is not inside a loaded layout.
    bool DuckComplete();

    stage::RefPtr<stage::Node> pigjindutiaosp;
    stage::RefPtr<stage::Sprite> duck, loadingbg;

private:
    bool listening_ = false;
};
