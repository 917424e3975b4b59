// The play layer's members for the duck meter, the items (rockets, UFO), the seven-merge
// blast with its touch blocker, and the end of the game with the rescue. Part of GameHallLayer;
// kept apart from the board rules in GameHallLayer.cpp.
#include <cstdio>
#include <random>

#include "AudioCtrl.h"
#include "GameHallLayer.h"
#include "GameState.h"
#include "LoadccbInstance.h"
#include "NewPlayerLead.h"
#include "SpecialEfficiency.h"
#include "Station.h"

using namespace stage;

namespace {
int keyOfName(const std::string& name) {
    if (name.size() != 2 || name[0] < '0' || name[0] > '4' || name[1] < '0' || name[1] > '4') return -1;
    return (name[0] - '0') * 10 + (name[1] - '0');
}
uint64_t g_seq = 0;
std::string uniqueKey(const char* what) { return std::string(what) + "#" + std::to_string(g_seq++); }
}  // namespace

// --- duck meter ------------------------------------------------------------------------------

void GameHallLayer::taskScoreChange(int points) {
    GameState* gs = GameState::getInstance();
    float m = gs->duckPercent;
    int increment = m < 40 ? points : points / 2;
    m = float(int(m + float(increment)));
    gs->duckPercent = m;
    if (duckBar) duckBar->setPercentage(m);
    if (m >= 100 && !getChildByName("DuckAlive")) {
        duckFullCall();
        if (!Settings::instance().getBool("newOneDuck")) {
            NewPlayerLead::create()->newOneLeadDuck(bigDuck.get());
            Settings::instance().setBool("newOneDuck", true);
        }
    }
}

void GameHallLayer::duckFullCall() {
    if (!yuan || !bigDuck) return;
    Sprite* duck = Sprite::create("0.png");
    duck->setName("DuckAlive");
    duck->setPosition(yuan->getPosition());
    addChild(duck, 101);
    AudioCtrl::playEffect("music/xiaoyazichuxian1.mp3");
    Vec2 bend = blackBz ? blackBz->getPosition() + Vec2(100, 0) : bigDuck->getPosition();
    WeakPtr<Sprite> wDuck(duck);
    duck->runAction(BezierTo::create(0.8f, {bigDuck->getPosition(), yuan->getPosition(), bend}));
    duck->runAction(Sequence::create(DelayTime::create(0.25f), CallFunc::create([wDuck] {
        Sprite* d = wDuck.get();
        if (!d || d->getChildByName("full")) return;
        Sprite* full = Sprite::create("d_duck_play0.png");
        full->setPosition(100, 250);
        d->addChild(full, 2, std::string("full"));
    })));
    scheduleOnce([this](float) {
        Node* d = getChildByName("DuckAlive");
        if (!d) return;
        WeakPtr<Node> wd(d);
        auto hint = CallFunc::create([this, wd] {
            if (!wd.get()) {
                removeChildByName("hand");
                return;
            }
            if (bigDuck) NewPlayerLead::create()->clickAction(bigDuck->getPosition() + Vec2(-30, 30), true);
            if (Node* full = wd->getChildByName("full"))
                full->runAction(Sequence::create(DelayTime::create(0.3f), ScaleTo::create(0.3f, 1.1f),
                                                 ScaleTo::create(0.3f, 0.9f), ScaleTo::create(0.3f, 1.1f),
                                                 ScaleTo::create(0.3f, 1.0f)));
        });
        d->runAction(RepeatForever::create(Sequence::create(
            hint, DelayTime::create(0.3f),
            TargetedAction::create(d->getChildByName("full") ? d->getChildByName("full") : d,
                                   Repeat::create(SpecialEfficiency::instance()->duckFunc1(), 2)),
            DelayTime::create(30))));
    }, 3.0f, "duckMove");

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
    Director::instance().getEventDispatcher().addEventListenerWithSceneGraphPriority(listener, duck);
}

void GameHallLayer::clickDuckCallBack() {
    removeChildByName("newone1");
    removeChildByName("holesClipper");
    unschedule("duckMove");
    removeChildByName("hand");
    runAction(Sequence::create(DelayTime::create(0.1f), CallFunc::create([this] {
        if (getChildByName("itemsLayer")) return;
        Node* items = LoadccbInstance::getInstance()->loadFromCCB("daojubanzi1.ccbi", nullptr);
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

void GameHallLayer::manFunc() {}

// --- items -----------------------------------------------------------------------------------

void GameHallLayer::checkItemEffect(int kind, Station* s) {
    if (!s) return;
    const int d = s->getTag();
    if (kind == 100 || kind == 102) {
        clearOneDiceEffect(d);
        for (int i = 0; i < 5; ++i) {
            int k = kind == 100 ? (d % 10) + 10 * i : 10 * (d / 10) + i;
            float delay = std::abs(k - d) * (kind == 100 ? 0.015f : 0.2f);
            scheduleOnce([this, k](float) { clearOneDiceEffect(k); }, delay, uniqueKey("sweep"));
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
        scheduleOnce([this](float) { breakSoundReady = true; }, 0.5f, uniqueKey("breakSound"));
    }
    if (Station* s = stationForKey(k)) s->setStationType(false);
    auto* fx = SpecialEfficiency::instance();
    if (tag <= 99) {
        for (int i = 0; i < 9; ++i) {
            Sprite* f = Sprite::create("0.png");
            initSuikuai(f, die);
            addChild(f, 60);
            f->runAction(Sequence::create(
                DelayTime::create(i * 0.02f),
                Spawn::create(BezierBy::create(0.7f, fx->tileBz(f->getPosition())), fx->suikuaiFunc(tag)),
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
        WeakPtr<Sprite> w(die);
        die->runAction(Sequence::create(DelayTime::create(0.16f), CallFunc::create([w] {
            if (Sprite* u = w.get()) u->setLocalZOrder(105);
        })));
        die->runAction(fx->ufoAniFunc());
        die->runAction(Sequence::create(DelayTime::create(2), CallFunc::create([] {
            AudioCtrl::playEffect("music/uforemove.mp3");
        }), MoveTo::create(0.5f, Vec2(500, 0)), RemoveSelf::create()));
    } else {
        die->removeFromParent();
    }
}

void GameHallLayer::ufoFindTarget(Station* s, const Vec2& origin, int count) {
    std::vector<RefPtr<Sprite>> dice;
    for (auto& w : stations) {
        Station* st = w.get();
        if (!st || !st->getStationType()) continue;
        if (Sprite* d = diceOnKey(st->getTag())) dice.emplace_back(d);
    }
    const int n = int(dice.size());
    AudioCtrl::playEffect("jiguang.mp3");
    runAction(Sequence::create(DelayTime::create(0.3f), CallFunc::create([] { AudioCtrl::playEffect("huang.mp3"); })));
    std::mt19937 mt(RandomDevice::current().read());
    for (int i = 0; i + 1 < n; ++i) {
        uint32_t span = uint32_t(n - i);
        uint32_t limit = 0xffffffffu - 0xffffffffu % span;
        uint32_t r;
        do r = uint32_t(mt()); while (r >= limit);
        int j = int(r % span);
        if (j != 0) std::swap(dice[size_t(i)], dice[size_t(i + j)]);
    }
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
        auto clearIfStill = [this, wd, name] {
            Sprite* die = wd.get();
            if (!die || die->getParent() != this || die->getName() != name) return;
            die->stopAllActions();
            clearOneDiceEffect(keyOfName(name));
        };
        timer->runAction(Sequence::create(
            DelayTime::create(i * 0.2f), CallFunc::create([this, wd, origin, value, some, count, fx, clearIfStill] {
                Sprite* die = wd.get();
                if (!die) return;
                ParticleEmitter* beam = fx->linkTwoBoxParticle(origin, die->getPosition());
                WeakPtr<ParticleEmitter> wb(beam);
                die->runAction(Sequence::create(
                    DelayTime::create(0.4f), CallFunc::create([wb] {
                        if (ParticleEmitter* b = wb.get()) b->stopSystem();
                    }),
                    Repeat::create(fx->guangHuangFunc(value), unsigned(some ? count : 10))));
                if (!some) runAction(Sequence::create(DelayTime::create(1.9f), CallFunc::create(clearIfStill)));
            })));
        if (some) runAction(Sequence::create(DelayTime::create(count * 0.35f), CallFunc::create(clearIfStill)));
    }
}

// --- seven-merge blast ------------------------------------------------------------------------

void GameHallLayer::addSwallow(int z, int) {
    Button* b = Button::create("hei.png");
    b->setBackgroundPictureForState("hei.png", ControlState::Pressed);
    b->setBackgroundPictureForState("hei.png", ControlState::Disabled);
    b->setScale(1.5f);
    b->setOpacity(0);
    b->setPosition(getContentSize().center());
    addChild(b, z, "swallow");
}

void GameHallLayer::sevenMergeBlast(const Vec2& p, Node* m) {
    deleteVec.clear();
    searchedVec.clear();
    AudioEngine::stopAll();
    AudioCtrl::playEffect("music/mofangbaozha.mp3");
    if (Node* layout = LoadccbInstance::getInstance()->loadFromCCB("shaizizhuan.ccbi", nullptr)) {
        layout->setPosition(p.x, p.y - 7);
        addChild(layout, 100);
        layout->runAction(Sequence::create(DelayTime::create(3), CallFunc::create([this] {
            removeChildByName("swallow");
        }), RemoveSelf::create()));
    }
    addSwallow(300, 0);
    if (m) boomSpritePushBack(m);
    clearBoomGarbage(p);
    unschedule("itselfCopy");
}

void GameHallLayer::boomSpritePushBack(Node* m) {
    deleteVec.clear();
    deleteVec.emplace_back(m);
    int k = keyOfName(m->getName());
    if (k < 0) return;
    for (int off : {11, -9, -11, 9, -1, 1, 10, -10}) {
        int nk = k + off;
        if (nk < 0 || nk > 44 || nk % 10 > 4) continue;
        if (Sprite* d = diceOnKey(nk)) deleteVec.emplace_back(d);
    }
}

void GameHallLayer::clearBoomGarbage(const Vec2& p) {
    AudioCtrl::playEffect("shaizipolie.mp3");
    auto* fx = SpecialEfficiency::instance();
    std::vector<RefPtr<Node>> list;
    for (auto& w : deleteVec)
        if (Node* d = w.get()) list.emplace_back(d);
    for (auto& dr : list) {
        Node* d = dr.get();
        const int key = keyOfName(d->getName());
        Station* s = stationForKey(key);
        fx->linkTwoBoxParticle(p, d->getPosition());
        if (s) {
            for (int i = 0; i < 9; ++i) {
                Sprite* f = Sprite::create("0.png");
                initSuikuai(f, s);
                addChild(f, 101);
                f->runAction(Sequence::create(
                    DelayTime::create(i * 0.02f + 2),
                    Spawn::create(BezierBy::create(0.7f, fx->tileBz(f->getPosition())), fx->suikuaiFunc(d->getTag())),
                    DelayTime::create(1), RemoveSelf::create()));
            }
            s->setStationType(false);
        }
        const int value = d->getTag();
        d->setName("Garbage");
        d->setTag(999);
        if (value >= 1 && value <= 7) {
            WeakPtr<Node> wd(d);
            Vec2 from = s ? s->getPosition() : d->getPosition();
            d->runAction(Sequence::create(
                {DelayTime::create(0.3f), CallFunc::create([wd] {
                     if (Node* n = wd.get()) n->removeChildByName("shadow");
                 }),
                 DelayTime::create(0.75f), Repeat::create(fx->guangHuangFunc(value), 5),
                 Spawn::create(BezierBy::create(0.7f, fx->tileBz(from)), fx->suikuaiFunc(value)), DelayTime::create(1),
                 RemoveSelf::create()}));
        }
    }
    deleteVec.clear();
}

// --- end of the game -------------------------------------------------------------------------

void GameHallLayer::toGameOver() {
    auto& events = Director::instance().getEventDispatcher();
    events.removeCustomEventListeners("saveToFile");
    Settings::instance().setString("DiceInfo", "");
    GameState* gs = GameState::getInstance();
    gs->isNewBest = gs->score > Settings::instance().getInt("BestScore");
    scheduleOnce([this](float) {
        GameState* g = GameState::getInstance();
        auto& ev = Director::instance().getEventDispatcher();
        if (rescueOffered) {
            AudioEngine::stopAll();
            std::string empty;
            ev.dispatchCustomEvent("startRota", &empty);
            bool best = g->isNewBest;
            scheduleOnce([this, best](float) {
                Node* over = LoadccbInstance::getInstance()->loadFromCCB("overLayer2.ccbi", nullptr);
                if (!over) return;
                addChild(over, 200);
                runLayoutSequence(over, best ? "in1" : "in");
            }, 0.8f, best ? "Success" : "fail1");
            return;
        }
        AudioCtrl::playEffect("daojishi.mp3");
        if (Node* countdown = LoadccbInstance::getInstance()->loadFromCCB("countdown.ccbi", nullptr)) {
            addChild(countdown, 200, "countDownLayer");
            addSwallow(199, 0);
            removeChildByName("DuckAlive");
            runLayoutSequence(countdown, "playin");
        } else {
            addSwallow(199, 0);
            removeChildByName("DuckAlive");
        }
        unschedule("fail1");
        rescueOffered = true;
    }, 0.8f, "fail");
}

void GameHallLayer::clearAndRescue() {
    int r = GameRandom::instance().draw() % 5;
    AudioEngine::stopAll();
    int second = r == 4 ? 3 : r + 1;
    for (int row : {r, second})
        for (int j = 0; j < 5; ++j) clearOneDiceEffect(10 * row + j);
    removeChildByName("countDownLayer");
    removeChildByName("swallow");
}

void GameHallLayer::shockNodes() {
    static const Vec2 points[] = {{0, 30}, {30, 0}, {0, 24}, {24, 0}, {0, 16}, {16, 0},
                                  {0, 8},  {8, 0},  {0, 2},  {2, 0},  {0, 0}};
    std::vector<Action*> moves;
    for (const Vec2& p : points) moves.push_back(MoveTo::create(0.07f, p));
    Sequence* seq = Sequence::create({moves[0], moves[1], moves[2], moves[3], moves[4], moves[5], moves[6],
                                      moves[7], moves[8], moves[9], moves[10]});
    runAction(seq);
}
