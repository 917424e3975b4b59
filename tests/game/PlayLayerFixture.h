// A play layer on a running scene without its layout file: the layout members are plain
// nodes at the play layout's positions, so the board rules can be driven through real touches
// and exact frames. Resources come from the build's generated folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DiceShape.h"
#include "GameHallLayer.h"
#include "GameState.h"
#include "LaunchEnvironment.h"
#include "SpecialEfficiency.h"
#include "Station.h"
#include "platform/HeadlessDriver.h"
#include "stage.h"

class PlayLayerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Frames of 1/60 s.
    void frames(int n) { driver_->step(n); }
    // Puts a resting die of value v on station `key` directly, as a restored game does.
    stage::Sprite* put(int key, int value);
    // The value on key k (0 when the station is empty), and whether the station is occupied.
    int valueAt(int key) const;
    bool occupied(int key) const;
    // Replaces the tray piece: a single die of value v, or a two-dice piece (a, b) facing
    // "Left" (first die left of the second), or an item kind.
    DiceShape* traySingle(int v);
    DiceShape* trayPair(int a, int b);
    DiceShape* trayItem(int kind);
    DiceShape* tray() const;
    // Drags the tray piece with real touches so that its first die ends over station `key`
    // (at the station's position + (0, -15)); returns whether the piece left the tray.
    bool dropAt(int key);
    void tap(const stage::Vec2& p);

    GameHallLayer* layer = nullptr;
    GameState* gs = nullptr;

private:
    std::unique_ptr<gametest::LaunchEnvironment> env_;
    stage::HeadlessDriver* driver_ = nullptr;
};
