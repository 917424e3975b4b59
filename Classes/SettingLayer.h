// The settings panel of the play screen ("setup", inside the play layout; always shown): a
// sound button that switches the stored "effect" flag (true = sound off) with its picture, and
// a restart button that ends the running game and builds a new play scene 0.5 s later.
// Game thread only.
#pragma once

#include "LayoutSupport.h"
#include "stage.h"

class SettingLayer : public stage::Layer, public LayoutOwner {
public:
    static SettingLayer* create();
    bool init() override;
    const char* kindName() const override { return "SettingLayer"; }

    // "on": the sound button's picture node (must be a picture).
    bool bindMember(const std::string& name, stage::Node* node) override;
    // "1": btnRestart, "2": btnVo.
    stage::Button::Handler resolveButtonHandler(const std::string& name) override;
    // Shows the picture of the stored sound switch.
    void layoutLoaded(stage::Node* root) override;

    void btnRestart(stage::Ref* sender, stage::ControlEvent event);
    void btnVo(stage::Ref* sender, stage::ControlEvent event);

    static constexpr const char* kSoundOnPicture = "volume_on.png";
    static constexpr const char* kSoundOffPicture = "volume_oof.png";

    stage::RefPtr<stage::Sprite> on;

private:
    bool restarting_ = false;
};
