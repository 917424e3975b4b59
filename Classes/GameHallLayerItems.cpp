// The play layer's members for the duck meter and the score figure, the items (rockets, UFO),
// the seven-merge blast with its touch blocker, and the end of the game with the rescue. Part
// of GameHallLayer; kept apart from the board rules in GameHallLayer.cpp. Game thread only.
#include <cstdio>

#include "AudioCtrl.h"
#include "CountDownLayer.h"
#include "GameHallLayer.h"
#include "GameState.h"
#include "LoadccbInstance.h"
#include "NewPlayerLead.h"
#include "SpecialEfficiency.h"
#include "Station.h"

using namespace stage;

namespace {
// The child named `name` that arrived last (a second blocker may stand above an older one).
Node* newestChildNamed(Node* parent, const std::string& name) {
    Node* found = nullptr;
    for (const auto& c : parent->getChildren())
        if (c->getName() == name && (!found || c->getOrderOfArrival() > found->getOrderOfArrival()))
            found = c.get();
    return found;
}

// The duck leaves without being used (the rescue offer): its lesson and hints go with it, so
// the tray does not stay locked by a lesson whose duck is gone. The meter keeps its value.
void dismissDuck(GameHallLayer* layer) {
    layer->removeChildByName("DuckAlive");
    layer->unschedule("duckMove");
    layer->removeChildByName("hand");
    layer->removeChildByName("newone1");
    layer->removeChildByName("holesClipper");
    GameState::getInstance()->duckLeadActive = false;
}
}  // namespace

// --- duck meter ------------------------------------------------------------------------------

void GameHallLayer::taskScoreChange(int points) {
    GameState* gs = GameState::getInstance();
    float m = gs->duckPercent;
    int increment = m < 40 ? points : points / 2;
    m = float(int(m + float(increment)));
    gs->duckPercent = m;
    if (duckBar) duckBar->setPercentage(m);
    // While the game is ending no duck comes; the first score change after a rescue brings it.
    if (m >= 100 && !ending && !getChildByName("DuckAlive")) {
        duckFullCall();
        if (!Settings::instance().getBool("newOneDuck")) {
            NewPlayerLead::create()->newOneLeadDuck(bigDuck.get());
            Settings::instance().setBool("newOneDuck", true);
        }
    }
}

void GameHallLayer::duckFullCall() {
    if (!yuan || !bigDuck) {
        STAGE_LOGE("play layout: \"yuan\" or \"bigDuck\" is missing; no duck");
        return;
    }
    Sprite* duck = Sprite::create("0.png");
    duck->setName("DuckAlive");
    duck->setPosition(yuan->getPosition());
    addChild(duck, 101);
    AudioCtrl::playEffect("music/xiaoyazichuxian1.mp3");
    Vec2 bend = (blackBz ? blackBz->getPosition() : bigDuck->getPosition()) + Vec2(100, 0);
    WeakPtr<Sprite> wDuck(duck);
    duck->runAction(BezierTo::create(0.8f, {bigDuck->getPosition(), yuan->getPosition(), bend}));
    duck->runAction(Sequence::create(DelayTime::create(0.25f), CallFunc::create([wDuck] {
                                         Sprite* d = wDuck.get();
                                         if (!d || d->getChildByName("full")) return;
                                         Sprite* full = Sprite::create("d_duck_play0.png");
                                         full->setPosition(100, 250);
                                         d->addChild(full, 2, std::string("full"));
                                     })));
    scheduleOnce(
        [this](float) {
            Node* d = getChildByName("DuckAlive");
            if (!d) return;
            WeakPtr<Node> wd(d);
            auto hint = CallFunc::create([this, wd] {
                if (!wd.get()) {
                    removeChildByName("hand");
                    return;
                }
                if (bigDuck)
                    NewPlayerLead::create()->clickAction(bigDuck->getPosition() + Vec2(-30, 30),
                                                         true);
                if (Node* full = wd->getChildByName("full"))
                    full->runAction(
                        Sequence::create(DelayTime::create(0.3f), ScaleTo::create(0.3f, 1.1f),
                                         ScaleTo::create(0.3f, 0.9f), ScaleTo::create(0.3f, 1.1f),
                                         ScaleTo::create(0.3f, 1.0f)));
            });
            // The water rings play on the duck node itself; "full" (the duck picture) sits on top.
            d->runAction(RepeatForever::create(
                Sequence::create(hint, DelayTime::create(0.3f),
                                 Repeat::create(SpecialEfficiency::instance()->duckFunc1(), 2),
                                 DelayTime::create(30))));
        },
        3.0f, "duckMove");

    auto* listener = EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [this, wDuck](Touch* t) {
        Sprite* d = wDuck.get();
        if (!d) return false;
        Vec2 p = d->convertToNodeSpace(t->getLocation());
        const Size& s = d->getContentSize();
        if (!Rect(0, 0, s.width, s.height).contains(p)) return false;
        GameState::getInstance()->duckLeadActive = false;
        clickDuckCallBack();
        return true;
    };
    Director::instance().getEventDispatcher().addEventListenerWithSceneGraphPriority(listener,
                                                                                     duck);
}

void GameHallLayer::clickDuckCallBack() {
    removeChildByName("newone1");
    removeChildByName("holesClipper");
    unschedule("duckMove");
    removeChildByName("hand");
    runAction(Sequence::create(DelayTime::create(0.1f), CallFunc::create([this] {
                                   // One choice at a time, and none for a duck that left meanwhile
                                   // (the rescue offer).
                                   if (getChildByName("itemsLayer") || !getChildByName("DuckAlive"))
                                       return;
                                   Node* items = LoadccbInstance::getInstance()->loadFromCCB(
                                       "daojubanzi1.ccbi", nullptr);
                                   if (!items) return;
                                   items->setPosition(getContentSize().center());
                                   addChild(items, 200, "itemsLayer");
                                   runLayoutSequence(items, "in");
                               })));
}

void GameHallLayer::removeDuck() {
    removeChildByName("DuckAlive");
    GameState::getInstance()->duckPercent = 0;
    if (duckBar) duckBar->setPercentage(0);
    std::string empty;
    Director::instance().getEventDispatcher().dispatchCustomEvent("DuckComplete", &empty);
}

void GameHallLayer::manFunc() {
    const int s = GameState::getInstance()->score;
    if (s <= 100 || !yuan) return;
    const int f = ((s - 100) / 100 + 1) % 5;
    if (f == 0) {
        Node* man = yuan->getChildByName("man");
        if (s > 200 && man) {
            AudioCtrl::playEffect("huang.mp3");
            // Renamed while it leaves, so that the next score change does not start it again.
            man->setName("manLeaving");
            man->runAction(
                Sequence::create(SpecialEfficiency::instance()->manFunc(), RemoveSelf::create()));
        }
        return;
    }
    yuan->removeChildByName("man");
    char picture[32];
    snprintf(picture, sizeof picture, "man%d.png", f);
    Sprite* man = Sprite::create(picture);
    man->setTag(f);
    const Size half = yuan->getContentSize() / 2;
    man->setPosition(Vec2(half.width, half.height + 10));
    yuan->addChild(man, 0, std::string("man"));
}

// --- items -----------------------------------------------------------------------------------

void GameHallLayer::checkItemEffect(int kind, Station* s) {
    if (!s) return;
    const int d = s->getTag();
    if (kind == 100 || kind == 102) {
        clearOneDiceEffect(d);
        for (const BoardModel::Sweep& sweep : BoardModel::rocketSweep(kind, d)) {
            const int k = sweep.key;
            scheduleOnce([this, k](float) { clearOneDiceEffect(k); }, sweep.delay,
                         timerKey("sweep"));
        }
    } else if (kind == 101) {
        clearOneDiceEffect(d);
        ufoFindTarget(s, s->getPosition(), 4);
    }
}

void GameHallLayer::initSuikuai(Sprite* fragment, Node* source) {
    auto& rnd = GameRandom::instance();
    float scale = float((rnd.draw() % 3) + 2) / 3.0f;
    int corner = rnd.draw() % 4;
    float rotation = float(rnd.draw() % 360);
    static const Vec2 offsets[4] = {{20, 20}, {80, 20}, {80, 80}, {50, 80}};
    fragment->setScale(scale);
    fragment->setRotation(rotation);
    Size half = source->getContentSize() / 2;
    fragment->setPosition(source->getPosition() - Vec2(half.width, half.height) + offsets[corner]);
}

void GameHallLayer::clearOneDiceEffect(int k) {
    Sprite* die = diceOnKey(k);
    if (!die) return;
    RefPtr<Sprite> keep(die);
    const int tag = die->getTag();
    if (tag <= 99 && breakSoundReady) {
        AudioCtrl::playEffect("shaizipolie.mp3");
        breakSoundReady = false;
        scheduleOnce([this](float) { breakSoundReady = true; }, 0.5f, timerKey("breakSound"));
    }
    if (Station* s = stationForKey(k)) s->setStationType(false);
    auto* fx = SpecialEfficiency::instance();
    if (tag <= 99) {
        for (int i = 0; i < 9; ++i) {
            Sprite* f = Sprite::create("0.png");
            initSuikuai(f, die);
            addChild(f, 60);
            f->runAction(
                Sequence::create(DelayTime::create(float(i) * 0.02f),
                                 Spawn::create(BezierBy::create(0.7f, fx->tileBz(f->getPosition())),
                                               fx->suikuaiFunc(tag)),
                                 DelayTime::create(1), RemoveSelf::create()));
        }
        die->removeFromParent();
    } else if (tag == 100 || tag == 102) {
        AudioCtrl::playEffect("music/daodan.mp3");
        auto* registry = LoadccbInstance::getInstance();
        Node* a = registry->loadFromCCB("efxCrush_S_H.ccbi", nullptr);
        Node* b = registry->loadFromCCB("efxCrush_S_H_OO.ccbi", nullptr);
        Vec2 at = die->getPosition();
        if (Station* s = stationForKey(k)) at = s->getPosition();
        for (Node* n : {a, b}) {
            if (!n) continue;
            n->setPosition(at);
            addChild(n, 105);
            n->runAction(Sequence::create(DelayTime::create(1.2f), RemoveSelf::create()));
        }
        if (b && tag == 100) b->setRotation(90);
        if (a) runLayoutSequence(a, tag == 100 ? "S_S" : "S_H");
        if (b) runLayoutSequence(b, "S_H");
        die->removeFromParent();
    } else if (tag == 101) {
        AudioCtrl::playEffect("music/ufo.mp3");
        // Leaving from now on: no key lookup finds it (a die dropped on its freed station is the
        // one on that key), it is never saved, and clearing the key again does nothing.
        die->setName("Garbage");
        die->setTag(BoardModel::kLeavingTag);
        WeakPtr<Sprite> w(die);
        die->runAction(Sequence::create(DelayTime::create(0.16f), CallFunc::create([w] {
                                            if (Sprite* u = w.get()) u->setLocalZOrder(105);
                                        })));
        die->runAction(fx->ufoAniFunc());
        die->runAction(Sequence::create(DelayTime::create(2), CallFunc::create([] {
                                            AudioCtrl::playEffect("music/uforemove.mp3");
                                        }),
                                        MoveTo::create(0.5f, Vec2(500, 0)), RemoveSelf::create()));
    } else {
        // Item pieces without effect (103..105) have nothing to play; they just go.
        die->removeFromParent();
    }
}

void GameHallLayer::ufoFindTarget(Station* s, const Vec2& origin, int count) {
    std::vector<RefPtr<Sprite>> dice;
    for (int k : board().ufoCandidates()) dice.emplace_back(diceOnKey(k));
    const int n = int(dice.size());
    AudioCtrl::playEffect("jiguang.mp3");
    runAction(Sequence::create(DelayTime::create(0.3f),
                               CallFunc::create([] { AudioCtrl::playEffect("huang.mp3"); })));
    // One read of the system random device per UFO (replaceable, so a fixed entropy repeats the
    // picks).
    BoardModel::shuffleTargets(dice, RandomDevice::current().read());
    Node* timer = s ? static_cast<Node*>(s) : this;
    auto* fx = SpecialEfficiency::instance();
    const bool some = count < n;
    const int targets = some ? count : n;
    for (int i = 0; i < targets; ++i) {
        Sprite* d = dice[size_t(i)].get();
        d->removeChildByName("shadow");
        WeakPtr<Sprite> wd(d);
        const std::string name = d->getName();
        const int value = d->getTag();
        // A target taken by a merge or a blast meanwhile ("Garbage") is left to its own removal.
        auto clearIfStill = [this, wd, name] {
            Sprite* die = wd.get();
            if (!die || die->getParent() != this || die->getName() != name) return;
            die->stopAllActions();
            clearOneDiceEffect(BoardModel::keyOfText(name));
        };
        auto beamStep = [this, wd, origin, value, some, count, fx, clearIfStill] {
            Sprite* die = wd.get();
            if (!die) return;
            ParticleEmitter* beam = fx->linkTwoBoxParticle(origin, die->getPosition());
            WeakPtr<ParticleEmitter> wb(beam);
            die->runAction(Sequence::create(
                DelayTime::create(0.4f), CallFunc::create([wb] {
                    if (ParticleEmitter* b = wb.get()) b->stopSystem();
                }),
                Repeat::create(fx->guangHuangFunc(value), unsigned(some ? count : 10))));
            if (!some)
                runAction(
                    Sequence::create(DelayTime::create(1.9f), CallFunc::create(clearIfStill)));
        };
        // The first beam starts now, not an action step later.
        if (i == 0)
            beamStep();
        else
            timer->runAction(
                Sequence::create(DelayTime::create(float(i) * 0.2f), CallFunc::create(beamStep)));
        if (some)
            runAction(Sequence::create(DelayTime::create(float(count) * 0.35f),
                                       CallFunc::create(clearIfStill)));
    }
}

// --- seven-merge blast ------------------------------------------------------------------------

void GameHallLayer::addSwallow(int z, int) {
    Button* b = Button::create("hei.png");
    b->setBackgroundPictureForState("hei.png", ControlState::Pressed);
    b->setBackgroundPictureForState("hei.png", ControlState::Disabled);
    b->setZoomOnTouchDown(false);
    b->setScale(1.5f);
    b->setOpacity(0);
    b->setPosition(getContentSize().center());
    addChild(b, z, "swallow");
}

void GameHallLayer::sevenMergeBlast(const Vec2& p, Node* m) {
    // Only a 7 still resting on its station blasts; one cleared meanwhile (a rocket, the UFO,
    // the rescue) leaves nothing to blast.
    const int k = m ? BoardModel::keyOfText(m->getName()) : BoardModel::kNoKey;
    if (!m || m->getParent() != this || k < 0 || m->getTag() != 7 || diceOnKey(k) != m) return;
    deleteVec.clear();
    searchedVec.clear();
    // The blast's own sound takes over from the merge's; the music plays on.
    AudioEngine::stopEffects();
    AudioCtrl::playEffect("music/mofangbaozha.mp3");
    Node* layout = LoadccbInstance::getInstance()->loadFromCCB("shaizizhuan.ccbi", nullptr);
    if (layout) {
        layout->setPosition(p.x, p.y - 7);
        addChild(layout, 100);
    }
    addSwallow(300, 0);
    // This blast's blocker, not another one that happens to stand first in child order.
    WeakPtr<Node> blocker(newestChildNamed(this, "swallow"));
    auto removeBlocker = CallFunc::create([blocker] {
        if (Node* b = blocker.get()) b->removeFromParent();
    });
    if (layout) {
        layout->runAction(
            Sequence::create(DelayTime::create(3), removeBlocker, RemoveSelf::create()));
    } else {
        runAction(Sequence::create(DelayTime::create(3), removeBlocker));
    }
    boomSpritePushBack(m);
    clearBoomGarbage(p);
}

void GameHallLayer::boomSpritePushBack(Node* m) {
    deleteVec.clear();
    if (!m) return;
    deleteVec.emplace_back(m);
    const int k = BoardModel::keyOfText(m->getName());
    if (k < 0) return;
    const std::vector<int> area = board().blastArea(k);
    // The centre is the merging die itself, already first.
    for (size_t i = 1; i < area.size(); ++i) deleteVec.emplace_back(diceOnKey(area[i]));
}

void GameHallLayer::clearBoomGarbage(const Vec2& p) {
    AudioCtrl::playEffect("shaizipolie.mp3");
    auto* fx = SpecialEfficiency::instance();
    std::vector<RefPtr<Node>> list;
    for (auto& w : deleteVec)
        if (Node* d = w.get()) list.emplace_back(d);
    for (auto& dr : list) {
        Node* d = dr.get();
        const int key = BoardModel::keyOfText(d->getName());
        const int value = d->getTag();
        Station* s = stationForKey(key);
        fx->linkTwoBoxParticle(p, d->getPosition());
        if (s) {
            for (int i = 0; i < 9; ++i) {
                Sprite* f = Sprite::create("0.png");
                initSuikuai(f, s);
                addChild(f, 101);
                f->runAction(Sequence::create(
                    DelayTime::create(float(i) * 0.02f + 2),
                    Spawn::create(BezierBy::create(0.7f, fx->tileBz(f->getPosition())),
                                  fx->suikuaiFunc(value)),
                    DelayTime::create(1), RemoveSelf::create()));
            }
            s->setStationType(false);
        }
        d->setName("Garbage");
        d->setTag(BoardModel::kLeavingTag);
        // Its own fly-out replaces whatever it was doing (the 7's spin, a UFO's flash).
        d->stopAllActions();
        if (value >= 1 && value <= 7) {
            WeakPtr<Node> wd(d);
            Vec2 from = s ? s->getPosition() : d->getPosition();
            d->runAction(Sequence::create(
                {DelayTime::create(0.3f), CallFunc::create([wd] {
                     if (Node* n = wd.get()) n->removeChildByName("shadow");
                 }),
                 DelayTime::create(0.75f), Repeat::create(fx->guangHuangFunc(value), 5),
                 Spawn::create(BezierBy::create(0.7f, fx->tileBz(from)), fx->suikuaiFunc(value)),
                 DelayTime::create(1), RemoveSelf::create()}));
        } else {
            // An item piece without effect has no fly-out; it would stay behind as a ghost.
            d->removeFromParent();
        }
    }
    deleteVec.clear();
}

// --- end of the game -------------------------------------------------------------------------

void GameHallLayer::toGameOver() {
    // One end at a time: an item arriving during the decision or the countdown builds a tray
    // piece on a full board again, which must not start a second scatter or screen.
    if (ending) return;
    ending = true;
    auto& events = Director::instance().getEventDispatcher();
    events.removeCustomEventListeners("saveToFile");
    Settings::instance().setString("DiceInfo", "");
    GameState* gs = GameState::getInstance();
    gs->isNewBest = gs->score > Settings::instance().getInt("BestScore");
    scheduleOnce(
        [this](float) {
            Node* countdown = nullptr;
            if (!rescueOffered) {
                AudioCtrl::playEffect("daojishi.mp3");
                countdown = LoadccbInstance::getInstance()->loadFromCCB("countdown.ccbi", nullptr);
                // Without its countdown the rescue cannot be offered; the game ends as after one.
                if (!countdown) rescueOffered = true;
            }
            if (rescueOffered) {
                AudioEngine::stopAll();
                std::string empty;
                Director::instance().getEventDispatcher().dispatchCustomEvent("startRota", &empty);
                const bool best = GameState::getInstance()->isNewBest;
                scheduleOnce(
                    [this, best](float) {
                        Node* over =
                            LoadccbInstance::getInstance()->loadFromCCB("overLayer2.ccbi", nullptr);
                        if (!over) return;
                        addChild(over, 200, "overLayer");
                        runLayoutSequence(over, best ? "in1" : "in");
                    },
                    0.8f, best ? "Success" : "fail1");
                return;
            }
            addChild(countdown, 200, "countDownLayer");
            addSwallow(199, 0);
            dismissDuck(this);
            runLayoutSequence(countdown, "playin");
            unschedule("fail1");
            rescueOffered = true;
        },
        0.8f, "fail");
}

void GameHallLayer::clearAndRescue() {
    // A game that is ending without a rescue on offer (the countdown has ended it, or the
    // rescue was used) stays ended.
    auto* countdown = dynamic_cast<CountDownLayer*>(getChildByName("countDownLayer"));
    if (countdown ? countdown->hasEnded() : ending) return;
    int r = GameRandom::instance().draw() % 5;
    // The countdown's ticks end; the music goes on with the rescued game.
    AudioEngine::stopEffects();
    int second = r == 4 ? 3 : r + 1;
    for (int row : {r, second})
        for (int j = 0; j < 5; ++j) clearOneDiceEffect(10 * row + j);
    // Without a countdown (no rescue was offered) there is nothing else to undo.
    if (!countdown) return;
    removeChildByName("countDownLayer");
    removeChildByName("swallow");
    ending = false;
}

void GameHallLayer::shockNodes() {
    static const Vec2 points[] = {{0, 30}, {30, 0}, {0, 24}, {24, 0}, {0, 16}, {16, 0},
                                  {0, 8},  {8, 0},  {0, 2},  {2, 0},  {0, 0}};
    std::vector<Action*> moves;
    for (const Vec2& p : points) moves.push_back(MoveTo::create(0.07f, p));
    runAction(Sequence::create({moves[0], moves[1], moves[2], moves[3], moves[4], moves[5],
                                moves[6], moves[7], moves[8], moves[9], moves[10]}));
}
