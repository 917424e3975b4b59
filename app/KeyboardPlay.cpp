#include "KeyboardPlay.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "DiceShape.h"
#include "DropGesture.h"
#include "GameHallLayer.h"
#include "GameState.h"
#include "Gestures.h"
#include "LookAhead.h"
#include "Station.h"

using namespace stage;

namespace pipfuse {

namespace {

// Stations are 95 apart on the axis of a move and aligned on the other one; a neighbour may
// be off the line by less than half a cell.
constexpr float kAlignSlack = 40;
// The cursor frame's margin around a station's die and around a button.
constexpr Size kStationFrame{104, 112};
constexpr float kButtonMargin = 1.25f;
// Frames per pulse of the cursor's brightness: drawn from the frame count, not from an
// action, so the cursor adds nothing to the game's action list.
constexpr double kPulseFrames = 48;

GameHallLayer* playLayer() { return runningPlayLayer(); }

Station* stationForText(GameHallLayer* layer, const std::string& key) {
    const int k = BoardModel::keyOfText(key);
    return layer && k != BoardModel::kNoKey ? layer->stationForKey(k) : nullptr;
}

Vec2 centreOf(Button* b) {
    const Size& s = b->getContentSize();
    return b->convertToWorldSpace(Vec2(s.width / 2, s.height / 2));
}

}  // namespace

KeyboardPlay::KeyboardPlay(TouchSink sink) : sink_(std::move(sink)) {}

KeyboardPlay::~KeyboardPlay() {
    if (Node* c = cursor_.get()) c->removeFromParent();
}

bool KeyboardPlay::trayTakesTouch() {
    GameHallLayer* layer = playLayer();
    return trayPiece(layer) && !layer->getChildByName("swallow") &&
           !GameState::getInstance()->duckLeadActive;
}

KeyboardPlay::Mode KeyboardPlay::mode() const { return playLayer() ? wanted_ : Mode::Buttons; }

std::vector<Button*> KeyboardPlay::buttonsOnScreen() {
    std::vector<Button*> drawn, found;
    Scene* scene = Director::instance().getRunningScene();
    if (!scene) return found;
    visitInDrawOrder(scene, [&](Node* n) {
        auto* b = dynamic_cast<Button*>(n);
        if (b && b->isEnabled() && b->isRunning() && b->isVisibleInTree()) drawn.push_back(b);
    });
    for (size_t i = 0; i < drawn.size(); ++i) {
        // A button without a handler is a touch blocker under an overlay, not a choice; one
        // whose centre a button drawn in front covers cannot be pressed.
        if (drawn[i]->getHandlerName().empty()) continue;
        const Vec2 c = centreOf(drawn[i]);
        bool covered = false;
        for (size_t j = i + 1; j < drawn.size() && !covered; ++j) covered = drawn[j]->isInside(c);
        if (!covered) found.push_back(drawn[i]);
    }
    // Rows within half a button of each other read as one row.
    std::stable_sort(found.begin(), found.end(), [](Button* a, Button* b) {
        const Vec2 pa = centreOf(a), pb = centreOf(b);
        if (std::abs(pa.y - pb.y) > 30) return pa.y > pb.y;
        return pa.x < pb.x;
    });
    return found;
}

Button* KeyboardPlay::focusedButton() {
    std::vector<Button*> buttons = buttonsOnScreen();
    if (buttons.empty()) return nullptr;
    Button* b = button_.get();
    if (!b || std::find(buttons.begin(), buttons.end(), b) == buttons.end()) {
        b = buttons.front();
        button_ = WeakPtr<Button>(b);
    }
    return b;
}

void KeyboardPlay::command(Command c) {
    shown_ = true;
    const bool gesture = c == Command::Rotate || c == Command::Drop;
    if (gesture && (busy() || !waiting_.empty())) {
        waiting_.push_back(c);
    } else if (!run(c)) {
        waiting_.push_back(c);
    }
    placeCursor();
}

bool KeyboardPlay::busy() const {
    return tapOpen_ || !travel_.empty() ||
           (queued_ && Director::instance().getFrameCount() <= queuedAt_);
}

// False when the command must wait for the touches sent before it to be delivered.
bool KeyboardPlay::run(Command c) {
    const Mode m = mode();
    switch (c) {
        case Command::Escape:
            if (playLayer()) wanted_ = m == Mode::Board ? Mode::Buttons : Mode::Board;
            return true;
        case Command::Hint:
            showHint();
            return true;
        case Command::Left:
        case Command::Right:
        case Command::Up:
        case Command::Down: {
            if (m == Mode::Buttons) {
                moveOnButtons(c == Command::Left || c == Command::Up ? -1 : 1);
            } else {
                const Vec2 d = c == Command::Left    ? Vec2(-1, 0)
                               : c == Command::Right ? Vec2(1, 0)
                               : c == Command::Up    ? Vec2(0, 1)
                                                     : Vec2(0, -1);
                moveOnBoard(d);
            }
            return true;
        }
        case Command::Rotate:
        case Command::Drop:
            break;
    }
    if (busy()) return false;
    // The mouse holds the one touch there is; a keyboard gesture now would break into it.
    if (Director::instance().getEventDispatcher().isTouchActive()) {
        STAGE_LOGD("keyboard: a touch is held; the key is ignored");
        return true;
    }
    if (m == Mode::Buttons) {
        if (c == Command::Drop)
            if (Button* b = focusedButton()) tap(centreOf(b));
        return true;
    }
    GameHallLayer* layer = playLayer();
    DiceShape* piece = trayPiece(layer);
    if (!piece) return true;
    if (c == Command::Rotate) {
        tap(piece->getWorldPosition());
        return true;
    }
    const std::vector<DropGesture::Step> path =
        DropGesture::path(layer, piece, BoardModel::keyOfText(station_));
    if (path.empty()) return true;
    travel_.assign(path.begin() + 1, path.end());
    sink_(path.front().phase, path.front().point);
    sent();
    return true;
}

void KeyboardPlay::moveOnBoard(const Vec2& d) {
    GameHallLayer* layer = playLayer();
    Station* here = stationForText(layer, station_);
    if (!here) return;
    const Vec2 p = here->getWorldPosition();
    Station* best = nullptr;
    float bestAlong = 0;
    for (const auto& w : layer->stations) {
        Station* s = w.get();
        if (!s || s == here) continue;
        const Vec2 q = s->getWorldPosition() - p;
        const float along = q.x * d.x + q.y * d.y;
        const float across = std::abs(q.x * d.y - q.y * d.x);
        if (along <= 1 || across > kAlignSlack) continue;
        if (!best || along < bestAlong) {
            best = s;
            bestAlong = along;
        }
    }
    // At the edge the cursor stays.
    if (best) station_ = best->getmKey();
}

void KeyboardPlay::moveOnButtons(int by) {
    std::vector<Button*> buttons = buttonsOnScreen();
    if (buttons.empty()) return;
    Button* b = focusedButton();
    const auto it = std::find(buttons.begin(), buttons.end(), b);
    const int n = int(buttons.size());
    const int i = it == buttons.end() ? 0 : int(it - buttons.begin());
    button_ = WeakPtr<Button>(buttons[size_t(((i + by) % n + n) % n)]);
}

void KeyboardPlay::tap(const Vec2& world) {
    sink_(TouchPhase::Began, world);
    tapOpen_ = true;
    tapFrame_ = Director::instance().getFrameCount();
    tapPoint_ = world;
    sent();
}

void KeyboardPlay::sent() {
    queued_ = true;
    queuedAt_ = Director::instance().getFrameCount();
}

void KeyboardPlay::mouseUsed() {
    shown_ = false;
    if (Node* c = cursor_.get()) c->setVisible(false);
}

std::vector<Node*> KeyboardPlay::hintNodes() const {
    std::vector<Node*> nodes;
    for (const auto& w : hint_)
        if (Node* n = w.get()) nodes.push_back(n);
    return nodes;
}

void KeyboardPlay::clearHint() {
    for (auto& w : hint_)
        if (Node* n = w.get()) n->removeFromParent();
    hint_.clear();
}

void KeyboardPlay::showHint() {
    clearHint();
    GameHallLayer* layer = playLayer();
    DiceShape* piece = trayPiece(layer);
    Scene* scene = Director::instance().getRunningScene();
    if (!piece || !scene) return;
    const LookAhead::Placement plan =
        LookAhead::best(layer->board(), pieceInHand(piece), turnsOf(piece),
                        {GameState::getInstance()->score, layer->hintBudget});
    if (!plan.found()) return;
    std::vector<int> keys{plan.key};
    if (piece->getShapeKind() == 2) keys.push_back(plan.key + plan.offset);
    for (int k : keys) {
        Station* s = layer->stationForKey(k);
        if (!s) continue;
        // Where the drop prompt would stand, drawn in the scene just below the cursor.
        Sprite* mark = Sprite::create(kHintPicture);
        mark->setName(kHintName);
        scene->addChild(mark, kCursorZ - 1);
        mark->setPosition(scene->convertToNodeSpace(s->getWorldPosition() + Vec2(0, -3)));
        hint_.emplace_back(mark);
    }
    hintUntil_ = Director::instance().getFrameCount() + kHintFrames;
}

void KeyboardPlay::tick() {
    // The hint goes after its two seconds.
    if (!hint_.empty() && Director::instance().getFrameCount() >= hintUntil_) clearHint();
    // A drop's touches go out one a frame, each after the one before it was delivered.
    if (!travel_.empty() && Director::instance().getFrameCount() > queuedAt_) {
        const DropGesture::Step t = travel_.front();
        travel_.pop_front();
        sink_(t.phase, t.point);
        sent();
    }
    // The release goes out once the press has had its frame: began before frame F + 1,
    // ended before frame F + 2 at the earliest, as the protocol's tap.
    if (tapOpen_ && Director::instance().getFrameCount() > tapFrame_) {
        tapOpen_ = false;
        sink_(TouchPhase::Ended, tapPoint_);
        sent();
    }
    while (!busy() && !waiting_.empty()) {
        const Command c = waiting_.front();
        waiting_.pop_front();
        run(c);
    }
    placeCursor();
}

void KeyboardPlay::placeCursor() {
    Scene* scene = Director::instance().getRunningScene();
    Node* cursor = cursor_.get();
    if (!shown_ || !scene) return;
    if (!cursor || cursor->getScene() != scene) {
        if (cursor) cursor->removeFromParent();
        Sprite* frame = Sprite::create(kCursorPicture);
        frame->setName(kCursorName);
        scene->addChild(frame, kCursorZ);
        cursor_ = WeakPtr<Node>(frame);
        cursor = frame;
    }
    Vec2 at;
    Size size;
    bool visible = false;
    if (mode() == Mode::Board) {
        if (Station* s = stationForText(playLayer(), station_)) {
            at = s->getWorldPosition();
            size = kStationFrame;
            visible = true;
        }
    } else if (Button* b = focusedButton()) {
        at = centreOf(b);
        const Size& bs = b->getContentSize();
        const AffineTransform t = b->getNodeToWorldTransform();
        size = Size(bs.width * std::hypot(t.a, t.b) * kButtonMargin,
                    bs.height * std::hypot(t.c, t.d) * kButtonMargin);
        visible = true;
    }
    cursor->setVisible(visible);
    if (!visible) return;
    cursor->setPosition(scene->convertToNodeSpace(at));
    const Size& picture = cursor->getContentSize();
    if (picture.width > 0 && picture.height > 0) {
        cursor->setScaleX(size.width / picture.width);
        cursor->setScaleY(size.height / picture.height);
    }
    const double phase =
        double(Director::instance().getFrameCount() % uint64_t(kPulseFrames)) / kPulseFrames;
    cursor->setOpacity(uint8_t(215 + 40 * std::sin(phase * 2 * 3.14159265358979)));
}

}  // namespace pipfuse
