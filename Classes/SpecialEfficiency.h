// The effects service: frame animations from sprite sheets, the board die with its shadow,
// the random fall-off path of a removed die, the streak-and-particles link between two board
// positions, the two tutorial hand gestures, and the wall clock the game reads.
//
// Operations return new autoreleased actions or nodes for the caller to run or add; nothing
// here changes the game model. Animations load their sheet into the sprite-frame cache on the
// first call (a missing sheet or frame is logged and the animation plays the frames found).
// The node-placing operations act on GameState::playLayer and do nothing without it.
// Game thread only.
#pragma once

#include <cstdint>

#include "stage.h"

class SpecialEfficiency {
public:
    static SpecialEfficiency* instance();
    // Whole seconds since the epoch, from the engine's (injectable) wall clock.
    static int64_t getNowTime();

    // Frame animations, each played once; v outside 1..7 is taken as 1.
    stage::Animate* diuFunc(int v);         // a tray die dropping in
    stage::Animate* baozhaFunc(int v);      // a die bursting
    stage::Animate* suikuaiFunc(int v);     // a die shattering
    stage::Animate* shaiziFunc();           // the spinning 7 (callers repeat it forever)
    stage::Animate* guangHuangFunc(int v);  // a light flash
    stage::Animate* dropFunc(int v);        // the flying score chip
    stage::Animate* huangFunc(int v);       // a merge glow
    stage::Animate* manFunc();              // the score figure, frames 5..1
    stage::Animate* duckFunc1();            // the waiting duck playing
    stage::Animate* loadingFunc();          // the loading scene's die
    stage::Animate* ufoAniFunc();           // the UFO item
    stage::Animate* AirCraftFunc();         // the paper plane

    // "ui1/dice%d_1.png" of v, with the centred "shadow" child (z -1) unless v >= 7.
    stage::Sprite* createDiceWithShadow(int v);
    // Random path relative to a die's position that ends 1500 below it (four game draws).
    stage::BezierConfig tileBz(const stage::Vec2& ignored);
    // Streak and two particle trails from `from` to `to` on the play layer; returns the first
    // emitter (not added when from == to). Null without a play layer.
    stage::ParticleEmitter* linkTwoBoxParticle(const stage::Vec2& from, const stage::Vec2& to);
    // Endless drag gesture of the tutorial hand from the tray to `target`.
    void leadMoveFunc(stage::Sprite* hand, const stage::Vec2& target);
    // Endless tap gesture on the tray, the "tap" hint node, and the "newone" overlay picture.
    void loadHandClick(stage::Sprite* hand);

private:
    SpecialEfficiency() = default;
};
