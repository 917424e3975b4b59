// Whole launches of the game application on one data directory: the native start hook, the
// headless driver's finished-launching notification, the loading scene and the first play
// scene, with the trace and a recording host. A second launch in the same test is a later
// launch on the same device (the settings store is kept). Helpers reach the play layer, its
// settings panel and its tray piece, and drag and tap with real touches. Header-only.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "AdUtil.h"
#include "GameApplication.h"
#include "GameHallLayer.h"
#include "SettingLayer.h"
#include "SimplePlayer.h"
#include "game/GameTestSupport.h"

class AppLaunchFixture : public ::testing::Test {
protected:
    void SetUp() override {
        env = std::make_unique<gametest::LaunchEnvironment>(
            gametest::LaunchEnvironment::Options{gametest::kEpoch, 3, false, data.path()});
        AdUtil::clearGlobalData();
        stage::HostBridge::install(std::make_shared<stage::RecordingHost>(nullptr));
        stage::Trace::setEnabled(true);
        stage::Trace::take();
    }
    void TearDown() override {
        stage::Director::instance().reset();
        pipfuse_end_hook();
        driver = nullptr;
        env.reset();
        stage::Trace::take();
        stage::Trace::setEnabled(false);
        stage::HostBridge::install(nullptr);
        AdUtil::clearGlobalData();
    }

    // A launch of the app (the first on this device unless one ran before in this test) up
    // to its first play scene. False when no play layer came within 20 s.
    bool launch() {
        stage::Director::instance().reset();
        pipfuse_end_hook();
        env->newDriver();
        driver = &env->driver();
        GameApplication* app = pipfuse_start_hook();
        if (!driver->launch(*app)) return false;
        for (int i = 0; i < 1200 && !play(); ++i) step(1);
        step(30);  // the first piece comes in
        return play() != nullptr;
    }

    void step(int frames) { driver->step(frames); }
    GameHallLayer* play() const { return simple_player::playLayer(); }
    DiceShape* tray() const {
        return play() ? dynamic_cast<DiceShape*>(play()->getChildByName("choiceNodeExit"))
                      : nullptr;
    }
    // Waits (up to 2 s) until the tray piece has come in.
    DiceShape* landedTray() {
        for (int i = 0; i < 120; ++i) {
            if (DiceShape* p = tray(); p && p->isLanded()) return p;
            step(1);
        }
        return tray();
    }
    // Drags the tray piece so that its first die lands on `key`; true when it left the tray.
    bool dropOn(int key) {
        DiceShape* piece = landedTray();
        Station* s = play() ? play()->stationForKey(key) : nullptr;
        if (!piece || !s) return false;
        stage::WeakPtr<DiceShape> before(piece);
        simple_player::drag(*driver, piece, s);
        return !before.get() || before->getParent() != play();
    }
    void tap(const stage::Vec2& p) { simple_player::tap(*driver, p); }
    bool occupied(int key) const {
        Station* s = play() ? play()->stationForKey(key) : nullptr;
        return s && s->getStationType();
    }
    int valueAt(int key) const {
        stage::Sprite* d = play() ? play()->diceOnKey(key) : nullptr;
        return d ? d->getTag() : 0;
    }

    SettingLayer* panel() const {
        std::function<SettingLayer*(stage::Node*)> find = [&](stage::Node* n) -> SettingLayer* {
            if (auto* s = dynamic_cast<SettingLayer*>(n)) return s;
            for (const auto& c : n->getChildren())
                if (SettingLayer* s = find(c.get())) return s;
            return nullptr;
        };
        return play() ? find(play()) : nullptr;
    }
    static stage::Button* button(stage::Node* root, const std::string& handler) {
        if (!root) return nullptr;
        if (auto* b = dynamic_cast<stage::Button*>(root); b && b->getHandlerName() == handler)
            return b;
        for (const auto& c : root->getChildren())
            if (stage::Button* b = button(c.get(), handler)) return b;
        return nullptr;
    }
    bool press(stage::Node* root, const std::string& handler) {
        stage::Button* b = button(root, handler);
        if (!b) return false;
        tap(b->convertToWorldSpace(b->getContentSize().center()));
        return true;
    }

    // Trace entries of one kind since the last call, by one field.
    std::vector<std::string> traced(const std::string& kind, const std::string& field) {
        std::vector<std::string> out;
        for (const auto& e : stage::Trace::take())
            if (e["kind"].asString() == kind) out.push_back(e[field].asString());
        return out;
    }

    testsupport::TempDir data;
    std::unique_ptr<gametest::LaunchEnvironment> env;
    stage::HeadlessDriver* driver = nullptr;
};
