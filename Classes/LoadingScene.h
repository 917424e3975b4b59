// The first screen of every launch: warms the texture cache with the pictures the play screen
// shows and the audio engine with the sounds, shows a spinning die and a row of dots meanwhile,
// reports the stages of loading to analytics, starts the mediated ads and the house-ad preload,
// and then replaces itself with the play scene.
//
// Loading ends when every picture and sound has reported back (checked each frame) or when
// the one-shot "jump" fires 5 s after creation, whichever comes first; the first call of
// updateProgress(100) wins. The effect sheets (imageNames, 17 MiB decoded) are not decoded
// here: nothing on the play screen draws them before a move, so each decodes on the texture
// cache's workers when a move begins in a state where it can show within the move
// (requestEffectSheets); the first effect of a move, the merge glow, is made 0.3 s after the
// drop.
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
    // The state a move begins in.
    struct MoveOutlook {
        int trayKind = 1;       // the tray piece's kind (100..105: an item)
        int highestValue = 0;   // the highest die value on the board and the tray piece
        int freeStations = 25;  // after the move, one or two fewer
        float duckPercent = 0;  // the duck meter
    };
    // The effect sheets such a move can show: the merge glow, the score figure and the paper
    // plane always; the shatter and the rays with an item or a six or seven about (sevens
    // blast); the UFO's with the UFO; the duck's once its meter has points; the burst of the
    // end of a game when five stations or fewer are free.
    static std::vector<std::string> effectSheetsFor(const MoveOutlook& move);
    // Asks the texture cache's workers for those not decoded yet; the completions only fill the
    // cache. Called when a move begins, well before its first effect is drawn. A sheet not
    // asked for still loads when an effect needs it, on the game thread.
    static void requestEffectSheets(const MoveOutlook& move);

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
