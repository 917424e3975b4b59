/*
 * Turns taps on two buttons into a stored sound switch and a delayed restart. The sound button
 * changes the store, the live audio and the picture together. A restart first shuts off the old
 * game's presses and saving, then resets score and schedule, and leaves the scene change to a
 * timer on the running scene.
 */
#include "SettingLayer.h"

#include "AdUtil.h"
#include "AudioCtrl.h"
#include "GameHallLayer.h"
#include "GameState.h"
#include "NewPlayerLead.h"
#include "UserBehaviorNative.h"

using namespace stage;

SettingLayer* SettingLayer::create() { return makeAutoreleased<SettingLayer>(); }

bool SettingLayer::init() { return Layer::init(); }

bool SettingLayer::bindMember(const std::string& name, Node* node) {
    if (name != "on") return false;
    auto* s = dynamic_cast<Sprite*>(node);
    // A node of another kind still claims the name: the result is true and `on` stays null, which
    // its users test for. The node itself must not be null, since the message reads its kind.
    if (!s) STAGE_LOGE("settings layout: member \"on\" is a %s, not a picture", node->kindName());
    on = s;
    return true;
}

Button::Handler SettingLayer::resolveButtonHandler(const std::string& name) {
    if (name == "1") return [this](Ref* sender, ControlEvent e) { btnRestart(sender, e); };
    if (name == "2") return [this](Ref* sender, ControlEvent e) { btnVo(sender, e); };
    return nullptr;
}

void SettingLayer::layoutLoaded(Node*) {
    if (on)
        on->setTexture(Settings::instance().getBool("effect") ? kSoundOffPicture : kSoundOnPicture);
}

void SettingLayer::btnVo(Ref*, ControlEvent event) {
    if (event != ControlEvent::TouchDown) return;
    // Heard only while effects are on, so on the tap that switches sound off.
    AudioCtrl::playEffect("dianji.mp3");
    auto& store = Settings::instance();
    // The stored flag means "off", so it is inverted for AudioCtrl: stored false gives nowOff
    // true, the off picture, and effects and music both switched off.
    const bool nowOff = !store.getBool("effect");
    AudioCtrl::isEffectOn = !nowOff;
    if (on) on->setTexture(nowOff ? kSoundOffPicture : kSoundOnPicture);
    store.setBool("effect", nowOff);
    AudioCtrl::setMusicOn(!nowOff);
}

void SettingLayer::btnRestart(Ref*, ControlEvent event) {
    // The flag is not cleared again, so further taps during the half-second wait cannot schedule a
    // second restart.
    if (event != ControlEvent::TouchDown || restarting_) return;
    restarting_ = true;
    GameState* gs = GameState::getInstance();
    // Until the new scene nothing more is played, saved or pressed: the old game is over.
    if (auto* play = dynamic_cast<GameHallLayer*>(gs->playLayer.get())) play->addSwallow(300, 0);
    Director::instance().getEventDispatcher().removeCustomEventListeners("saveToFile");
    NewPlayerLead::create()->endTutorial();

    gs->duckLeadActive = false;
    AudioCtrl::playEffect("dianji.mp3");
    if (AdUtil::getInstance()->mediationOn) showIrInter();
    gs->score = 0;
    UserBehaviorNative::FirebaseLogS("game_restart", "stay_time", std::to_string(gs->playSeconds));
    gs->restartSchedule();
    // The timer belongs to the scene and its callback captures nothing, so it does not depend on
    // this panel.
    if (Scene* scene = Director::instance().getRunningScene())
        scene->scheduleOnce(
            [](float) {
                loadIrInter();
                AudioEngine::stopAll();
                GameState::getInstance()->score = 0;
                GameState::getInstance()->restartScene();
            },
            0.5f, "restartScene");
}
