// The house-ad interstitial: the root of every downloaded "QvInterstitialAd_<name>.ccbi". It
// shows the promoted game with a close and a store button (both act when released inside, as
// house-ad buttons do), and the icon list of every ready ad below. The store link is the text
// of its label "urlget". Game thread only.
#pragma once

#include <string>

#include "LayoutSupport.h"
#include "stage.h"

class InterLayer : public stage::Layer, public LayoutOwner {
public:
    static InterLayer* create();
    bool init() override;
    const char* kindName() const override { return "InterLayer"; }

    bool bindMember(const std::string& name, stage::Node* node) override;
    stage::Button::Handler resolveButtonHandler(const std::string& name) override;
    // Stops all audio and builds the icon list at the centre + (0, -500).
    void layoutLoaded(stage::Node* root) override;

    // Runs "close", leaves after 0.5 s and starts the house-ad music track.
    void onCloseClick(stage::Ref* sender, stage::ControlEvent event);
    // Reports "click" and opens the store link with the referrer; the layer stays.
    void onDownloadClick(stage::Ref* sender, stage::ControlEvent event);

    // "urlget" text + "&referrer=" + country>>lang>>googleId>>userId>>adId>>pkgName>>sign.
    std::string storeLink() const;

    stage::Label* urlget = nullptr;

private:
    bool closing_ = false;
};
