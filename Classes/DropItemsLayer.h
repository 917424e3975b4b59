// The item choice ("daojubanzi1.ccbi", layout class "DropItemsLayer"), opened by a tap on the
// waiting duck: three boards (column rocket, UFO, row rocket) of which one is selected, a
// confirm and a close button. Confirming sends "randomChoice1..3" for the selected board; the
// first confirm on a device is free, every later one shows an interstitial. The overlay closes
// once ("out", removed 0.5 s later). Game thread only.
#pragma once

#include "LayoutSupport.h"
#include "stage.h"

class DropItemsLayer : public stage::Layer, public LayoutOwner {
public:
    static DropItemsLayer* create();
    bool init() override;
    const char* kindName() const override { return "DropItemsLayer"; }

    // "1icon".."3icon" and "diban1".."diban3", pictures.
    bool bindMember(const std::string& name, stage::Node* node) override;
    // "xuan1".."xuan3", "itemchoose", "closeitemchoose".
    stage::Button::Handler resolveButtonHandler(const std::string& name) override;
    // Board 2 selected; the timeline "play" every 2 s.
    void layoutLoaded(stage::Node* root) override;

    void chooseItem1(stage::Ref* sender, stage::ControlEvent event);
    void chooseItem2(stage::Ref* sender, stage::ControlEvent event);
    void chooseItem3(stage::Ref* sender, stage::ControlEvent event);
    void confirmChoose(stage::Ref* sender, stage::ControlEvent event);
    void closeChoose(stage::Ref* sender, stage::ControlEvent event);
    void removeItemsBar();

    stage::RefPtr<stage::Sprite> icons[3];
    stage::RefPtr<stage::Sprite> boards[3];
    int choice = 2;
    bool closing = false;

private:
    void select(int n);
    bool confirmed_ = false;
};
