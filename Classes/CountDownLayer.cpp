/*
 * Holds the player's choice open until a button, the timer or a video result settles it. Each path
 * checks waiting, which is cleared before the outcome is carried out, so the first to arrive shuts
 * out the rest; over also guards itself with ended_. Outcomes leave as custom events on the shared
 * dispatcher, while the game-over screen goes onto the parent node, so the layer must have a
 * parent when over runs.
 */
#include "CountDownLayer.h"

#include "AdUtil.h"
#include "AudioCtrl.h"
#include "GameState.h"
#include "LoadccbInstance.h"

using namespace stage;

CountDownLayer* CountDownLayer::create() { return makeAutoreleased<CountDownLayer>(); }

bool CountDownLayer::init() { return Layer::init(); }

bool CountDownLayer::bindMember(const std::string& name, Node* node) {
    if (name != "jili" && name != "xjili") return false;
    auto* button = dynamic_cast<Button*>(node);
    // A node of the wrong type is only logged: the name still counts as bound, and the failed cast
    // leaves the field null.
    if (!button)
        STAGE_LOGE("countdown layout: member \"%s\" is a %s, not a button", name.c_str(),
                   node->kindName());
    (name == "jili" ? jili : xjili) = button;
    return true;
}

Button::Handler CountDownLayer::resolveButtonHandler(const std::string& name) {
    if (name == "jili") return [this](Ref* sender, ControlEvent e) { jiliCallFunc(sender, e); };
    if (name == "xjili") return [this](Ref* sender, ControlEvent e) { xjiliCallback(sender, e); };
    return nullptr;
}

void CountDownLayer::layoutLoaded(Node*) {
    scheduleOnce(
        [this](float) {
            // An answered countdown leaves this timer pending, so waiting is checked when it
            // fires.
            if (waiting) over();
        },
        7.0f, "over");
}

void CountDownLayer::jiliCallFunc(Ref*, ControlEvent event) {
    if (event != ControlEvent::TouchDown) return;
    // One video per countdown, and none once the game has been decided.
    if (videoRequested_ || !waiting || !AdUtil::getInstance()->mediationOn) return;
    // Set before the request goes out and not reset when the video brings no reward.
    videoRequested_ = true;
    // The callbacks may come after this layer is gone (the scene was replaced) or after the
    // countdown has already ended the game; then they do nothing.
    WeakPtr<CountDownLayer> self(this);
    showIrVideo(
        [self] {
            CountDownLayer* c = self.get();
            if (!c || !c->waiting) return;
            // Cleared at once, although the rescue event follows 0.5 s later, so that the 7 s
            // timer cannot end the game in between.
            c->waiting = false;
            // Its own key: an interstitial's pending "irLoad" on the scene must not swallow it.
            if (Scene* scene = Director::instance().getRunningScene())
                scene->scheduleOnce(
                    [](float) {
                        Director::instance().getEventDispatcher().dispatchCustomEvent("resue");
                    },
                    0.5f, "rescueAfterReward");
        },
        [self] {
            CountDownLayer* c = self.get();
            if (!c || !c->waiting) return;
            c->waiting = false;
            c->over();
        });
}

void CountDownLayer::xjiliCallback(Ref*, ControlEvent event) {
    if (event != ControlEvent::TouchDown || !waiting) return;
    waiting = false;
    over();
}

void CountDownLayer::over() {
    if (ended_) return;
    ended_ = true;
    waiting = false;
    AudioEngine::stopAll();
    Director::instance().getEventDispatcher().dispatchCustomEvent("startRota");
    AudioCtrl::playEffect("hechengdiaoluo.mp3");
    setVisible(false);
    Node* playLayer = getParent();
    if (!playLayer) return;
    WeakPtr<CountDownLayer> self(this);
    WeakPtr<Node> wPlay(playLayer);
    // The delayed step belongs to the parent, so it does not depend on this layer still existing;
    // both nodes are held weakly because either may be gone after 1.2 s.
    playLayer->scheduleOnce(
        [self, wPlay](float) {
            Node* play = wPlay.get();
            if (!play) return;
            if (Node* screen =
                    LoadccbInstance::getInstance()->loadFromCCB("overLayer2.ccbi", nullptr)) {
                play->addChild(screen, 200, "overLayer");
                if (GameState::getInstance()->isNewBest) {
                    runLayoutSequence(screen, "in1");
                    play->runAction(Sequence::create(
                        DelayTime::create(3.5f), CallFunc::create([] {
                            Director::instance().getEventDispatcher().dispatchCustomEvent(
                                "shockNodes");
                        })));
                } else {
                    runLayoutSequence(screen, "in");
                }
            }
            // Reached even when the layout failed to load, so the hidden layer does not stay on
            // the parent.
            if (CountDownLayer* c = self.get()) c->removeFromParent();
        },
        1.2f, "Success");
}
