// The first screen of every launch: warms the texture cache with the pictures the play screen
// shows and the audio engine with the sounds, shows a spinning die and a row of dots meanwhile,
// reports the stages of loading to analytics, starts the mediated ads and the house-ad preload,
// and then replaces itself with the play scene.
//
// Loading ends when every picture and sound has reported back (checked each frame) or when
// the one-shot "jump" fires 5 s after creation, whichever comes first; the first call of
// updateProgress(100) wins. The effect sheets (imageNames) are not decoded here: nothing on the
// play screen draws them before the first move, so they decode on the texture cache's workers
// when the player first takes the tray piece (requestEffectSheets), and a screen that waits
// keeps ~20 MiB less. The first of them, the merge glow, is made 0.3 s after a drop.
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

    // The effect sheets (names without ".png"): frame animations of merges, items, the duck
    // and the end of a game.
    static std::vector<std::string> effectSheets();
    // Asks the texture cache's workers for every effect sheet not decoded yet; the completions
    // only fill the cache. Called when a move begins, well before its first effect is drawn.
    static void requestEffectSheets();

    // Fields, in declaration order.
    std::vector<std::string> imageNames;  // effectSheets()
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
