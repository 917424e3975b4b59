// The play-layer fixture with what the overlays need on top: the trace (sounds, events,
// timelines, host calls), a recording host, fresh ad and house-ad records, and helpers that
// press layout buttons with real touches, fill the board without merges and drive the game to a
// dead end. Header-only; the play layer itself is PlayLayerFixture's.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "AdUtil.h"
#include "AudioCtrl.h"
#include "InterInstance.h"
#include "PlayLayerFixture.h"

class OverlayFixture : public PlayLayerFixture {
protected:
    void SetUp() override {
        stage::Trace::setEnabled(true);
        stage::HostBridge::install(std::make_shared<stage::RecordingHost>(nullptr));
        AdUtil::clearGlobalData();
        InterInstance::getInstance()->ready = false;
        AudioCtrl::isEffectOn = true;
        PlayLayerFixture::SetUp();
        stage::Trace::take();
    }
    void TearDown() override {
        PlayLayerFixture::TearDown();
        stage::Trace::take();
        stage::Trace::setEnabled(false);
        stage::HostBridge::install(nullptr);
        AdUtil::clearGlobalData();
        AudioCtrl::isEffectOn = true;
        AudioCtrl::isMusicOn = false;
        AudioCtrl::musicId = -1;
    }

    // Trace entries since the last call, kept in `log` (appended) for the queries below.
    void collect() {
        for (auto& e : stage::Trace::take()) log.push_back(std::move(e));
    }
    std::vector<std::string> all(const std::string& kind, const std::string& field) {
        collect();
        std::vector<std::string> out;
        for (const auto& e : log)
            if (e["kind"].asString() == kind) out.push_back(e[field].asString());
        return out;
    }
    int count(const std::string& kind, const std::string& field, const std::string& value) {
        auto v = all(kind, field);
        return int(std::count(v.begin(), v.end(), value));
    }
    int sounds(const std::string& file) { return count("sound", "file", file); }
    int events(const std::string& name) { return count("event", "name", name); }
    int timelines(const std::string& name) { return count("timeline", "name", name); }
    int hostCalls(const std::string& cls, const std::string& method) {
        collect();
        int n = 0;
        for (const auto& e : log)
            if (e["kind"].asString() == "host" && e["class"].asString() == cls &&
                e["method"].asString() == method)
                ++n;
        return n;
    }
    // The "args" of every host call of this method, as text of the first string argument.
    std::vector<std::string> hostArgs(const std::string& method, size_t index) {
        collect();
        std::vector<std::string> out;
        for (const auto& e : log)
            if (e["kind"].asString() == "host" && e["method"].asString() == method) {
                const auto& args = e["args"].asArray();
                out.push_back(index < args.size() ? args[index].asString() : "");
            }
        return out;
    }
    void forget() {
        collect();
        log.clear();
    }

    // The button of a loaded layout that carries this handler name.
    static stage::Button* button(stage::Node* root, const std::string& handler) {
        if (!root) return nullptr;
        if (auto* b = dynamic_cast<stage::Button*>(root); b && b->getHandlerName() == handler)
            return b;
        for (const auto& c : root->getChildren())
            if (stage::Button* b = button(c.get(), handler)) return b;
        return nullptr;
    }
    // A real tap (down, then up a frame later) on the button's centre; false without a button.
    bool press(stage::Button* b) {
        if (!b) return false;
        tap(b->convertToWorldSpace(b->getContentSize().center()));
        return true;
    }
    bool press(stage::Node* root, const std::string& handler) {
        return press(button(root, handler));
    }

    // Dice on every station but `freeKeys`, no two equal neighbours (values 1..5), so nothing
    // merges.
    void fillBoard(std::vector<int> freeKeys = {}) {
        for (auto& w : layer->stations) {
            const int k = w->getTag();
            if (std::find(freeKeys.begin(), freeKeys.end(), k) != freeKeys.end()) continue;
            if (!occupied(k)) put(k, 1 + ((k / 10) * 2 + k % 10) % 5);
        }
    }
    // Fills the board and drops a 6 on the last free station; the next piece is due 24 frames
    // after the release and finds no free station: the end of the game begins. Returns with
    // the frame of that dead end just run.
    void reachDeadEnd(int last = 44) {
        fillBoard({last});
        traySingle(6);
        ASSERT_TRUE(dropAt(last));
        frames(24);
    }
    // The first free station in list order (-1 when none).
    int firstFree() const {
        for (auto& w : layer->stations)
            if (!w->getStationType()) return w->getTag();
        return -1;
    }
    // The countdown of the first dead end, 0.8 s after it.
    stage::Node* countdown() const { return layer->getChildByName("countDownLayer"); }
    stage::Node* overScreen() const { return layer->getChildByName("overLayer"); }
    int childrenNamed(stage::Node* parent, const std::string& name) const {
        int n = 0;
        for (const auto& c : parent->getChildren()) n += c->getName() == name;
        return n;
    }

    std::vector<stage::Value> log;
};
