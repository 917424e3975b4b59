// A house-ad icon: the root of every downloaded "QvIconAd_<name>.ccbi", shown in a cell of the
// icon list. A tap on its picture "btnSp" (released less than 30 units from where it went
// down, so a drag of the list opens nothing) opens the interstitial of its ad, or swaps the
// interstitial on screen for it. The ad's position is the name of the parent of "tag".
// Game thread only.
#pragma once

#include <string>

#include "LayoutSupport.h"
#include "stage.h"

class QvIcon : public stage::Layer, public LayoutOwner {
public:
    static constexpr float kTapSlop = 30;

    static QvIcon* create();
    bool init() override;
    const char* kindName() const override { return "QvIcon"; }

    bool bindMember(const std::string& name, stage::Node* node) override;
    // Listens for single touches on btnSp (scene-graph priority, not swallowed).
    void layoutLoaded(stage::Node* root) override;
    void cleanup() override;

    stage::Sprite* btnSp = nullptr;
    stage::Node* tag = nullptr;
    float touchStartX = 0;

private:
    bool touchBegan(stage::Touch* touch);
    void touchEnded(stage::Touch* touch);
    void tapped();

    bool listening_ = false;
    bool reopenPending_ = false;  // this icon closed iconTapOpen and will open it again
};
