// The first screen of every launch: warms the texture cache with the pictures the play screen
// shows and the audio engine with the sounds, shows a spinning die and a row of dots meanwhile,
// reports the stages of loading to analytics, starts the mediated ads and the house-ad preload,
// and then replaces itself with the play scene.
//
// Loading ends when every picture and sound has reported back (checked each frame) or when
// the one-shot "jump" fires 5 s after creation, whichever comes first; the first call of
// updateProgress(100) wins. The effect sheets (imageNames) are not waited for: nothing on the
// play screen's first frames draws them, so they decode on the texture cache's workers once
// loading has ended, while the screen waits for the house ads and the first moves are made.
// Completions arrive on the game thread through the task queue; all of this runs on the game
// thread.
#pragma once

#include <string>
#include <vector>

#include "stage.h"

class LoadingScene : public stage::Layer {
public:
    // A scene holding one LoadingScene layer at z-order 1, named "bg".
    static stage::Scene* createScene();
    static LoadingScene* create();
    bool init() override;
    const char* kindName() const override { return "LoadingScene"; }

    void update(float dt) override;
    // Counts one picture of pictureNames reported back.
    void textureImageLoaded();
    // At exactly 100, the first time only: ends loading and starts the switch to the play scene.
    void updateProgress(float percent);

    // Completions requested by this layer that have not come back yet (textures and sounds).
    int outstandingLoads() const;
    // The loading layer of the running scene, or null.
    static LoadingScene* running();
    // Before a frame of the loading screen: waits (at most `limitSeconds` of wall time) until
    // every load the running loading scene asked for has posted its completion, so that
    // loading ends in the same frame on every run. Returns how many were still missing (0:
    // settled, or no loading screen).
    static size_t waitForOutstandingLoads(double limitSeconds);

    // The pictures (file names) the play screen shows in its first frames and its first drag,
    // for a launch in the game's present state (the tutorial's veil on a first launch).
    static std::vector<std::string> playScreenPictures();

    // Fields, in declaration order.
    std::vector<std::string> imageNames;  // the effect sheets, asked for when loading ends
    std::vector<std::string> soundNames;
    int32_t imagesLoaded = 0;  // pictures of pictureNames reported back
    int32_t soundsLoaded = 0;
    bool loadingDone = false;
    std::vector<std::string> pictureNames;  // what loading waits for: playScreenPictures()

private:
    void buildScreen();
    void lightDots(int count);
    void goToPlayScene();
};
