// The rating prompt: the root of "wuxing.ccbi" (layout class "wuxing"), shown once on the play
// layer after a game over when a returning player is due (UserBehaviorManager decides at
// start-up). Both buttons answer the prompt for good (settings key "is canDp updated"):
// "closeitemchoose" removes it, "jumpToGG" opens the store page (AdSettings) and leaves it
// on screen. They act on touch down, like the game's other buttons. Game thread only.
#pragma once

#include <string>

#include "LayoutSupport.h"
#include "stage.h"

class GradeLayer : public stage::Layer, public LayoutOwner {
public:
    static constexpr const char* kAnsweredKey = "is canDp updated";

    static GradeLayer* create();
    bool init() override;
    const char* kindName() const override { return "GradeLayer"; }

    stage::Button::Handler resolveButtonHandler(const std::string& name) override;

    void closeitemchoose(stage::Ref* sender, stage::ControlEvent event);
    void jumpToGG(stage::Ref* sender, stage::ControlEvent event);
};
