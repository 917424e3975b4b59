/*
 * Runs the end of one game and the hand-over to the next. While the layout loads, it collects the
 * placeholder nodes and the button handler by name, and layoutLoaded then needs those nodes to
 * place the two score texts. The score, the new-best flag and the play time come from GameState,
 * while the best score goes through Settings. A press on the restart button starts a timed chain:
 * closing animation, optional interstitial, then GameState::restartScene. The first delay runs on
 * the play layer and the second on the running scene.
 */
#include "GameOverLayer.h"

#include "AdUtil.h"
#include "AudioCtrl.h"
#include "GameHallLayer.h"
#include "GameState.h"
#include "InterInstance.h"
#include "NewPlayerLead.h"
#include "UserBehaviorNative.h"

using namespace stage;

GameOverLayer* GameOverLayer::create() { return makeAutoreleased<GameOverLayer>(); }

bool GameOverLayer::init() { return Layer::init(); }

// Returns true when the name belongs to this screen, even if the node has the wrong type; false
// leaves the name unclaimed.
bool GameOverLayer::bindMember(const std::string& name, Node* node) {
    if (name == "lbHighScoreO") {
        lbHighScoreO = node;
        return true;
    }
    if (name == "lbCurScoreO") {
        lbCurScoreO = node;
        return true;
    }
    if (name == "playButton") {
        auto* b = dynamic_cast<Button*>(node);
        if (!b)
            STAGE_LOGE("game-over layout: member \"playButton\" is a %s, not a button",
                       node->kindName());
        // A node of another type ends up here as null, because dynamic_cast gives null on a
        // mismatch.
        playButton = b;
        return true;
    }
    return false;
}

Button::Handler GameOverLayer::resolveButtonHandler(const std::string& name) {
    // The handler holds a bare this, so it may only be called while the layer exists.
    if (name == "Restart1") return [this](Ref* sender, ControlEvent e) { Btn1CallFunc(sender, e); };
    return nullptr;
}

namespace {
// A score text drawn where the layout's placeholder stands, beside it in its parent.
void addScoreText(Node* placeholder, const char* font, int value, const char* name) {
    // The parent is needed as well as the placeholder, since the text is added as a sibling and
    // not as a child.
    if (!placeholder || !placeholder->getParent()) {
        STAGE_LOGE("game-over layout: no placeholder for the %s", name);
        return;
    }
    Label* label = Label::createWithBMFont(font, std::to_string(value), TextAlignment::Center, 0);
    label->setScale(1.6f);
    // Both nodes share one parent, so the placeholder's position can be taken over without
    // converting coordinates.
    label->setPosition(placeholder->getPosition());
    label->setName(name);
    placeholder->getParent()->addChild(label, 3);
}
}  // namespace

void GameOverLayer::layoutLoaded(Node*) {
    GameState* gs = GameState::getInstance();
    // The play time must be reported before restartSchedule, which sets playSeconds back to 0.
    UserBehaviorNative::FirebaseLogS("game_over", "stay_time", std::to_string(gs->playSeconds));
    gs->restartSchedule();
    auto& store = Settings::instance();
    if (gs->isNewBest) {
        AudioCtrl::playEffect("pojilu.mp3");
        // Stored before the texts are built, because the best-score text below reads "BestScore"
        // back from the store. With an old best of 120 and a score of 150, both texts show 150.
        store.setInt("BestScore", gs->score);
        if (auto* play = dynamic_cast<GameHallLayer*>(gs->playLayer.get())) play->showStoredBest();
    } else {
        AudioCtrl::playEffect("meipijilu.mp3");
    }
    addScoreText(lbHighScoreO.get(), "fonts/Font1.fnt", store.getInt("BestScore"), "bestScoreText");
    addScoreText(lbCurScoreO.get(), "fonts/Font0.fnt", gs->score, "scoreText");

    // Timed on the play layer (the screen's parent once it has been added); the icons go on
    // this screen, so nothing happens once it is gone.
    WeakPtr<GameOverLayer> self(this);
    // The ad flags are read when the timer fires, not when it is set, so icons that become ready
    // within the 3.05 s still appear.
    auto icons = [self](float) {
        GameOverLayer* screen = self.get();
        if (!screen || !InterInstance::getInstance()->ready || !AdUtil::getInstance()->houseAdsOn)
            return;
        InterInstance::getInstance()->addIconList(
            screen, screen->getContentSize().center() + Vec2(0, -400));
    };
    if (Node* play = GameState::getInstance()->playLayer.get())
        play->scheduleOnce(icons, 3.05f, "overIcons");
}

void GameOverLayer::Btn1CallFunc(Ref*, ControlEvent event) {
    // Only the touch-down event counts, and restarting_ is not cleared again here, so a second
    // press cannot start a second chain.
    if (event != ControlEvent::TouchDown || restarting_) return;
    restarting_ = true;
    GameState* gs = GameState::getInstance();
    // The chain needs a node to run on; without a parent the screen itself takes that part.
    Node* play = getParent() ? getParent() : static_cast<Node*>(this);
    // Nothing else is touched until the new scene: not the board, not this button again.
    if (auto* hall = dynamic_cast<GameHallLayer*>(play)) hall->addSwallow(300, 0);
    // From here on a "saveToFile" event finds no listener, so it cannot write the finished board
    // during the restart delay.
    Director::instance().getEventDispatcher().removeCustomEventListeners("saveToFile");
    NewPlayerLead::create()->endTutorial();

    if (gs->isNewBest) {
        runLayoutSequence(this, "out1");
        // Takes the score as it stands at the press, in case it has changed since layoutLoaded
        // stored it.
        Settings::instance().setInt("BestScore", gs->score);
    } else {
        runLayoutSequence(this, "out");
    }
    // The callback captures nothing and reaches its data through the singletons, so it does not
    // depend on this screen still existing.
    play->runAction(Sequence::create(DelayTime::create(0.5f), CallFunc::create([] {
                                         GameState* g = GameState::getInstance();
                                         g->score = 0;
                                         if (g->ratingDue) {
                                             // The request is moved from one flag to the other, so
                                             // a single ratingDue leads to a single pending
                                             // prompt.
                                             g->ratingDue = false;
                                             g->ratingShowPending = true;
                                         }
                                         if (AdUtil::getInstance()->mediationOn) showIrInter();
                                         if (Scene* scene = Director::instance().getRunningScene())
                                             scene->scheduleOnce(
                                                 [](float) {
                                                     loadIrInter();
                                                     // Whatever scored in the last second does not
                                                     // reach the new game.
                                                     GameState::getInstance()->score = 0;
                                                     GameState::getInstance()->restartScene();
                                                 },
                                                 0.5f, "restartScene");
                                     })));
}
