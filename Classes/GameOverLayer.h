// The game-over screen ("overLayer2.ccbi", layout class "overLayer2"): shows this game's score
// and the best score, stores a new best ("BestScore"), reports the game's length, offers the
// house-ad icons after 3.05 s and restarts the game with a new play scene. Game thread only.
#pragma once

#include "LayoutSupport.h"
#include "stage.h"

class GameOverLayer : public stage::Layer, public LayoutOwner {
public:
    static GameOverLayer* create();
    bool init() override;
    const char* kindName() const override { return "GameOverLayer"; }

    bool bindMember(const std::string& name, stage::Node* node) override;
    stage::Button::Handler resolveButtonHandler(const std::string& name) override;
    void layoutLoaded(stage::Node* root) override;

    // "Restart1": 0.5 s to the interstitial, 0.5 s more to the new play scene. Acts once.
    void Btn1CallFunc(stage::Ref* sender, stage::ControlEvent event);

    stage::RefPtr<stage::Node> lbHighScoreO, lbCurScoreO;
    stage::RefPtr<stage::Button> playButton;

private:
    bool restarting_ = false;
};
