/*
 * Builds the game's visual effects from one process-wide object without fields. Frame animations
 * share one route: a list of names goes with its sheet to animate(), which looks the frames up in
 * the shared cache and returns a one-shot action. The link and the hand gestures instead reach the
 * play layer through GameState and start their actions themselves. Callbacks in those actions hold
 * their node by weak pointer, so an action does not keep its own target alive.
 */
#include "SpecialEfficiency.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "GameState.h"

using namespace stage;

namespace {

// Applied to the value part of a frame name only: diuFunc(9) asks for "diu1_1.png" to
// "diu1_8.png".
int clampValue(int v) { return v >= 1 && v <= 7 ? v : 1; }

std::string format(const char* pattern, int a) {
    // Holds 63 characters and the terminator. A longer result is cut, and the lookup would then
    // search for the shortened name.
    char buf[64];
    snprintf(buf, sizeof buf, pattern, a);
    return buf;
}

std::string format(const char* pattern, int a, int b) {
    char buf[64];
    snprintf(buf, sizeof buf, pattern, a, b);
    return buf;
}

// An animation played once, each frame shown for units x unitLength seconds. Frames the sheet
// lacks are left out (one log line per call), so a damaged sheet shortens the animation
// instead of breaking the caller's sequence.
Animate* animate(const char* sheet, const std::vector<std::string>& names, float units,
                 float unitLength) {
    auto& cache = SpriteFrameCache::instance();
    // The sheet has to be in the cache before the lookups below, which go by frame name alone.
    cache.addSpriteFramesWithFile(sheet);
    std::vector<RefPtr<SpriteFrame>> frames;
    frames.reserve(names.size());
    size_t missing = 0;
    // Points into `names`, which outlives the log line, so no copy is needed.
    const std::string* firstMissing = nullptr;
    for (const auto& n : names) {
        if (SpriteFrame* f = cache.getSpriteFrameByName(n)) {
            frames.emplace_back(f);
        } else if (missing++ == 0) {
            firstMissing = &n;
        }
    }
    if (missing)
        STAGE_LOGW("animation of \"%s\": %zu of %zu frames missing (first \"%s\")", sheet, missing,
                   names.size(), firstMissing->c_str());
    Animation* a = Animation::create(std::move(frames), unitLength);
    // Total time is frames x units x unitLength. For diuFunc that is 8 x 0.15 x 0.3 = 0.36 s; with
    // two frames missing it drops to 6 x 0.045 = 0.27 s, so anything timed to the animation should
    // not assume the full length.
    for (auto& f : a->frames()) f.units = units;
    return Animate::create(a);
}

// Frame names "pattern" of (value, i) for i in first..last.
std::vector<std::string> valueFrames(const char* pattern, int v, int first, int last) {
    std::vector<std::string> names;
    for (int i = first; i <= last; ++i) names.push_back(format(pattern, clampValue(v), i));
    return names;
}

// Both ends are included: 21 to 30 gives ten names.
std::vector<std::string> frames(const char* pattern, int first, int last) {
    std::vector<std::string> names;
    for (int i = first; i <= last; ++i) names.push_back(format(pattern, i));
    return names;
}

Vec2 trayPosition(Node* layer) {
    Node* tray = layer->getChildByName("nodeShape");
    if (!tray) {
        STAGE_LOGW(
            "hand gesture: the play layer has no \"nodeShape\"; the gesture starts at the origin");
        return Vec2();
    }
    return tray->getPosition();
}

}  // namespace

SpecialEfficiency* SpecialEfficiency::instance() {
    // Created on the first call and not deleted, so the pointer stays valid until the process
    // ends.
    static SpecialEfficiency* instance = new SpecialEfficiency();
    return instance;
}

int64_t SpecialEfficiency::getNowTime() { return Clock::nowSeconds(); }

// --- frame animations ------------------------------------------------------------------------

Animate* SpecialEfficiency::diuFunc(int v) {
    return animate("diu.plist", valueFrames("diu%d_%d.png", v, 1, 8), 0.15f, 0.3f);
}

Animate* SpecialEfficiency::baozhaFunc(int v) {
    return animate("baozha.plist", valueFrames("bao%d_%d.png", v, 1, 8), 0.18f, 0.3f);
}

Animate* SpecialEfficiency::suikuaiFunc(int v) {
    return animate("suikuai.plist", valueFrames("suikuai%d_%d.png", v, 1, 28), 0.18f, 0.3f);
}

Animate* SpecialEfficiency::shaiziFunc() {
    return animate("shaizi.plist", frames("zhuand1_%d.png", 1, 66), 0.3f, 0.3f);
}

Animate* SpecialEfficiency::guangHuangFunc(int v) {
    return animate("guanghuang.plist", valueFrames("huang%d_%d.png", v, 1, 12), 0.1f, 0.2f);
}

Animate* SpecialEfficiency::dropFunc(int v) {
    return animate("drop.plist", valueFrames("jin%d_%d.png", v, 1, 8), 0.3f, 0.5f);
}

Animate* SpecialEfficiency::huangFunc(int v) {
    return animate("huang.plist", valueFrames("h%d_%d.png", v, 1, 8), 0.1f, 0.3f);
}

Animate* SpecialEfficiency::manFunc() {
    std::vector<std::string> names;
    // Counts down because the frames play in list order: "man5.png" comes first and "man1.png"
    // last, 5 x 0.4 x 0.4 = 0.8 s in all.
    for (int i = 5; i >= 1; --i) names.push_back(format("man%d.png", i));
    return animate("man.plist", names, 0.4f, 0.4f);
}

Animate* SpecialEfficiency::duckFunc1() {
    return animate("duckPlay.plist", frames("d_duck_play%d.png", 21, 30), 0.2f, 0.3f);
}

Animate* SpecialEfficiency::loadingFunc() {
    return animate("loading.plist", frames("dice%d.png", 1, 6), 0.8f, 0.3f);
}

Animate* SpecialEfficiency::ufoAniFunc() {
    return animate("ufo.plist", frames("d_ufo_%d.png", 1, 38), 0.2f, 0.2f);
}

Animate* SpecialEfficiency::AirCraftFunc() {
    return animate("AirCraft.plist", frames("aircraft%d.png", 1, 30), 0.5f, 0.2f);
}

// --- board pieces and paths ------------------------------------------------------------------

Sprite* SpecialEfficiency::createDiceWithShadow(int v) {
    // Unlike in the animations, v is not clamped here, so it names the picture directly. A null
    // result is passed on before anything is attached to it.
    Sprite* die = Sprite::create(format("ui1/dice%d_1.png", v));
    if (!die || v >= 7) return die;  // sevens (and items) stand without a shadow
    Sprite* shadow = Sprite::create("ui1/dice_projection.png");
    shadow->setName("shadow");
    die->addChild(shadow, -1);
    // A child's position is measured in its parent's own space, so half the content size puts the
    // shadow in the middle wherever the die stands.
    shadow->setPosition(die->getContentSize().center());
    return die;
}

BezierConfig SpecialEfficiency::tileBz(const Vec2&) {
    auto& rnd = GameRandom::instance();
    // Named variables fix the order of the draws; as arguments of one call they could be evaluated
    // in any order. Each path uses up four draws, whichever case is chosen, so the random sequence
    // advances evenly.
    const int r1 = rnd.draw(), r2 = rnd.draw(), r3 = rnd.draw(), r4 = rnd.draw();
    BezierConfig c;
    c.controlPoint1 = Vec2(0, 0);
    // Picks one of three shapes: up and to the left, straight down to the left, or up and to the
    // right. Draws 4, 130, 250, 300 select case 1 (4 % 3), with second control point (-30, -50)
    // and end (-50, -1500).
    switch (r1 % 3) {
        case 0:
            c.controlPoint2 = Vec2(-float(r2 % 150), float(r3 % 100 + 500));
            c.endPosition = Vec2(-float(r4 % 150), -1500);
            break;
        case 1:
            c.controlPoint2 = Vec2(-float(r2 % 100), -float(r3 % 100));
            c.endPosition = Vec2(-float(r4 % 250), -1500);
            break;
        default:
            c.controlPoint2 = Vec2(float(r2 % 150), float(r3 % 100 + 500));
            c.endPosition = Vec2(float(r4 % 150), -1500);
            break;
    }
    return c;
}

ParticleEmitter* SpecialEfficiency::linkTwoBoxParticle(const Vec2& from, const Vec2& to) {
    Node* layer = GameState::getInstance()->playLayer.get();
    if (!layer) return nullptr;
    if (MotionStreak* streak =
            MotionStreak::create(0.8f, 0.1f, 50, Color3B(255, 255, 255), "steak.png")) {
        streak->setPosition(from);
        streak->runAction(MoveTo::create(0.7f, to));
        // Once its last points have faded (0.8 s after the move) it draws nothing: it leaves,
        // so spent links do not pile up in the layer and cost every frame.
        streak->runAction(
            Sequence::create(DelayTime::create(0.7f + 0.8f + 0.1f), RemoveSelf::create()));
        layer->addChild(streak, 60);
    }
    // Either emitter may be null, hence the separate tests below. Both are stopped at once and
    // start emitting only when their trail action resets them.
    ParticleEmitter* a = ParticleEmitter::create("particle4.plist");
    ParticleEmitter* b = ParticleEmitter::create("particle_texture.plist");
    if (a) {
        a->setLife(1.5f);
        a->stopSystem();
    }
    if (b) b->stopSystem();
    const Vec2 d = to - from;
    if (a) {
        // With x as the first argument, atan2 measures the angle clockwise from straight up; the
        // added 180 turns the emitter back towards `from`. A link to the right, d = (95, 0), gives
        // 90 + 180 = 270 degrees, and one straight up gives 180.
        a->setRotation(radiansToDegrees(std::atan2(d.x, d.y)) + 180);
        a->setPosition(from);
    }
    if (b) b->setPosition(from);
    if (from != to) {
        if (a) layer->addChild(a, 61);
        if (b) layer->addChild(b, 62);
    }
    // Each emitter restarts, travels for 0.5 s, waits 0.3 s and stops at 0.8 s. The emitter owns
    // this action, so a strong pointer in the callbacks would form a cycle that keeps both alive.
    auto trail = [d](ParticleEmitter* e) {
        WeakPtr<ParticleEmitter> w(e);
        e->runAction(Sequence::create(
            CallFunc::create([w] {
                if (auto* p = w.get()) p->resetSystem();
            }),
            MoveBy::create(0.5f, d), DelayTime::create(0.3f), CallFunc::create([w] {
                if (auto* p = w.get()) {
                    p->stopSystem();
                    p->setAutoRemoveOnFinish(true);  // with its last particle
                }
            })));
    };
    if (b) trail(b);
    if (a) trail(a);
    return a;
}

// --- tutorial hand gestures ------------------------------------------------------------------

void SpecialEfficiency::leadMoveFunc(Sprite* hand, const Vec2& target) {
    Node* layer = GameState::getInstance()->playLayer.get();
    if (!layer || !hand) return;
    // With the tray at (300, 200) the press point is (250, 250) and the resting point (450, 250).
    // A target of (400, 600) is reached at (320, 680); the offsets shift the hand picture, not the
    // target.
    const Vec2 s = trayPosition(layer) + Vec2(-50, 50);
    const Vec2 rest = s + Vec2(200, 0);
    hand->setPosition(rest);
    WeakPtr<Sprite> w(hand);
    // One round takes 3.1 s: approach, press with a smaller hand and the second picture, drag,
    // release, fade and pause. Actions already running on the hand are not stopped here.
    hand->runAction(RepeatForever::create(Sequence::create(
        {MoveTo::create(0.6f, s), DelayTime::create(0.2f),
         Spawn::create(ScaleTo::create(0.4f, 0.7f), CallFunc::create([w] {
                           if (Sprite* h = w.get()) h->setTexture("zhi1.png");
                       })),
         MoveTo::create(0.8f, target + Vec2(-80, 80)), ScaleTo::create(0.4f, 1.0f),
         FadeOut::create(0.2f), DelayTime::create(0.5f), CallFunc::create([w, rest] {
             // Undoes what the round left behind, or the next one would start at the target,
             // invisible and with the pressed picture. The scale needs no reset, because ScaleTo
             // has already brought it back to 1.
             if (Sprite* h = w.get()) {
                 h->setPosition(rest);
                 h->setTexture("zhi.png");
                 h->setOpacity(255);
             }
         })})));
}

void SpecialEfficiency::loadHandClick(Sprite* hand) {
    Node* layer = GameState::getInstance()->playLayer.get();
    if (!layer || !hand) return;
    const Vec2 tray = trayPosition(layer);
    hand->setPosition(tray + Vec2(-50, 50));
    // A round lasts 3.9 s and ends at scale 0.7, so the next one begins by growing to 1 without a
    // jump.
    hand->runAction(RepeatForever::create(Sequence::create(
        {ScaleTo::create(0.5f, 1.0f), ScaleTo::create(0.5f, 0.7f), ScaleTo::create(0.5f, 1.0f),
         ScaleTo::create(0.5f, 0.7f), ScaleTo::create(0.5f, 1.0f), FadeOut::create(0.3f),
         DelayTime::create(0.3f), FadeIn::create(0.3f), ScaleTo::create(0.5f, 0.7f)})));

    // One hint at a time: a second tap lesson replaces the first one's node.
    layer->removeChildByName("tap");
    Sprite* tap = Sprite::create("tap.png");
    tap->setName("tap");
    tap->setPosition(tray);
    // A pulse of 0.8 s that ends at scale 1 and opacity 255, the values it repeats from.
    tap->runAction(RepeatForever::create(
        Sequence::create(DelayTime::create(0.2f),
                         Spawn::create(FadeTo::create(0.3f, 150), ScaleTo::create(0.3f, 1.2f)),
                         Spawn::create(ScaleTo::create(0.3f, 1.0f), FadeTo::create(0.3f, 255)))));
    layer->addChild(tap, 105);

    // The cast gives null both for a missing child and for one that is no button, so the overlay
    // is optional.
    if (auto* overlay = dynamic_cast<Button*>(layer->getChildByName("newone"))) {
        overlay->setBackgroundPictureForState("board_blackBox0.png", ControlState::Normal);
        overlay->setBackgroundPictureForState("board_blackBox0.png", ControlState::Pressed);
        overlay->setBackgroundPictureForState("", ControlState::Disabled);
    }
}
