// The tray piece: one die, two dice side by side (rotatable by tap), or an item. It decides
// its values from the score (or the tutorial script, the dead-end hint, the restored saved
// game), enters with a throw animation and turns a quarter clockwise per tap.
//
// Children: "nodeTop" (first die, z 1) and, for two dice, "nodeDown" (z 2); each is tagged
// with its value (an item piece's "nodeTop" with its kind). The piece itself shows the
// transparent "Rotice.png", whose size is the touch area. Game thread only.
#pragma once

#include <string>

#include "stage.h"

class DiceShape : public stage::Sprite {
public:
    // Kinds: 1 one die, 2 two dice, 100..105 items.
    static DiceShape* create(int kind);
    explicit DiceShape(int kind);
    const char* kindName() const override { return "DiceShape"; }

    // Builds the piece (dice, entry animation, own picture). Call once, right after create.
    void initChoiceWithType();
    void initChoiceSprite();
    void createDiceWithItems(int kind);
    // Value draws from the game random source, by GameState::score: 1..n below 301 points,
    // the weighted table above.
    int lowScoreFunc();
    int highScoreFunc();
    // A quarter turn clockwise of a landed two-dice piece; nothing while rotation is off, for
    // other pieces, or while the first die is between slots (a turn is running).
    void roTaMove();
    void stopNowAction();

    int getTopColorType() const { return topColorType; }
    int getDownColrType() const { return downColrType; }
    bool getCanRoti() const { return canRoti; }
    std::string getNowRotiType() const { return nowRotiType; }
    int getShapeKind() const { return shapeKind; }
    bool isLanded() const { return landed; }
    const stage::Vec2& getTopPosition() const { return topPosition; }

    // Slot positions in the piece's own coordinates; the centre is (100, 131).
    static constexpr stage::Vec2 kTopSlot{100, 180}, kRightSlot{149, 131}, kDownSlot{100, 82},
        kLeftSlot{51, 131}, kCentre{100, 131};

private:
    int drawValue();
    stage::Sprite* makeDiePicture(int value, const char* name, int z);
    // Runs the entry move from slot + (100, -300) after `delay`; the last die to land sets
    // `landed` when `setsLanded`.
    void enter(stage::Sprite* die, int value, float delay, bool setsLanded);
    void land(stage::Sprite* die, int value, bool setsLanded);
    void turn(stage::Node* top, stage::Node* down, const stage::Vec2& topTo,
              const stage::Vec2& downTo);
    void rotationLessonDone();

    int topColorType = 1;
    int downColrType = 2;
    bool landed = false;
    bool canRoti = false;
    stage::Vec2 topPosition;
    int shapeKind;
    std::string nowRotiType = "Left";
};
