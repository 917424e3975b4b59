// The rescue countdown ("countdown.ccbi", layout class "countdown"): offered at the first dead
// end of a game. "jili" asks for a rewarded video whose reward rescues the game ("resue" 0.5 s
// later); "xjili", a video without reward or 7 s without an answer end it (`over`). The game
// ends once: the first path that acts wins and every later one does nothing. Game thread only.
#pragma once

#include "LayoutSupport.h"
#include "stage.h"

class CountDownLayer : public stage::Layer, public LayoutOwner {
public:
    static CountDownLayer* create();
    bool init() override;
    const char* kindName() const override { return "CountDownLayer"; }

    bool bindMember(const std::string& name, stage::Node* node) override;
    stage::Button::Handler resolveButtonHandler(const std::string& name) override;
    // Starts the 7 s timer "over".
    void layoutLoaded(stage::Node* root) override;

    void jiliCallFunc(stage::Ref* sender, stage::ControlEvent event);
    void xjiliCallback(stage::Ref* sender, stage::ControlEvent event);
    // The end without rescue: scatter now, the game-over screen 1.2 s later on the play layer.
    void over();

    // The game has ended from here (over() ran).
    bool hasEnded() const { return ended_; }
    bool videoRequested() const { return videoRequested_; }

    stage::RefPtr<stage::Button> jili, xjili;
    // The player has not acted yet (and no video has answered); the timer may still end the game.
    bool waiting = true;

private:
    bool videoRequested_ = false;
    bool ended_ = false;
};
