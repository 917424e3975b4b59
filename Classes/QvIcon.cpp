/*
 * Turns a tap on a house-ad icon into showing the ad at that icon's position. The layout binds the
 * members first, then layoutLoaded() attaches the touch listener, and a touch that passes both
 * touchBegan() and touchEnded() reaches tapped(). The iconTapOpen flag lives in InterInstance and
 * is shared between icons; reopenPending_ marks the icon that closed it and still has to open it
 * again.
 */
#include "QvIcon.h"

#include <cmath>

#include "GameState.h"
#include "InterInstance.h"

using namespace stage;

QvIcon* QvIcon::create() { return makeAutoreleased<QvIcon>(); }

bool QvIcon::init() { return Layer::init(); }

bool QvIcon::bindMember(const std::string& name, Node* node) {
    if (name == "btnSp") {
        btnSp = dynamic_cast<Sprite*>(node);
        if (!btnSp)
            STAGE_LOGW(
                "house ads: icon member \"btnSp\" is a %s, not a Sprite; the icon cannot be tapped",
                node->kindName());
        return btnSp != nullptr;
    }
    if (name == "tag") {
        tag = node;
        return true;
    }
    return false;
}

void QvIcon::layoutLoaded(Node*) {
    // A second listener would handle each tap twice, so repeated calls stop here.
    if (!btnSp || listening_) return;
    listening_ = true;
    auto* l = EventListenerTouchOneByOne::create();
    l->setSwallowTouches(false);  // the list under it must still see a drag
    l->onTouchBegan = [this](Touch* t) { return touchBegan(t); };
    l->onTouchEnded = [this](Touch* t) { touchEnded(t); };
    Director::instance().getEventDispatcher().addEventListenerWithSceneGraphPriority(l, btnSp);
}

void QvIcon::cleanup() {
    // Reopen taps at once when the icon goes before its half second has passed (a refresh of
    // the list, a scene change), so they never stay closed for good.
    if (reopenPending_) {
        reopenPending_ = false;
        InterInstance::getInstance()->iconTapOpen = true;
    }
    Layer::cleanup();
}

bool QvIcon::touchBegan(Touch* t) {
    touchStartX = t->getLocation().x;
    // Testing in the sprite's own space takes its position and scale into account.
    const Vec2 p = btnSp->convertToNodeSpace(t->getLocation());
    const Size s = btnSp->getContentSize();
    if (p.x < 0 || p.y < 0 || p.x > s.width || p.y > s.height) return false;
    // An icon scrolled out of the list's window is hidden by its clipping and not tappable.
    for (Node* n = getParent(); n; n = n->getParent()) {
        auto* view = dynamic_cast<ScrollView*>(n);
        if (!view) continue;
        const Vec2 v = view->convertToNodeSpace(t->getLocation());
        const Size vs = view->getViewSize();
        if (v.x < 0 || v.y < 0 || v.x > vs.width || v.y > vs.height) return false;
        // The nearest enclosing ScrollView alone decides.
        break;
    }
    return true;
}

void QvIcon::touchEnded(Touch* t) {
    // Only sideways movement counts, and a distance of exactly kTapSlop is already a scroll.
    if (std::fabs(t->getLocation().x - touchStartX) >= kTapSlop) return;  // a scroll of the list
    tapped();
}

void QvIcon::tapped() {
    if (!tag || !tag->getParent()) return;
    // The ad's position is carried as text in the name of the tag's parent node.
    const int position = int(GameState::stolByme(tag->getParent()->getName()));
    InterInstance* inter = InterInstance::getInstance();
    Scene* scene = Director::instance().getRunningScene();
    if (!scene) return;
    if (Node* shown = scene->getChildByName("qvInter")) {
        if (!inter->iconTapOpen) return;
        shown->runAction(
            Sequence::create(FadeOut::create(0.5f), CallFunc::create([shown, position] {
                                 // Removing the node drops its parent's reference while its own
                                 // action is still running this callback; the extra reference
                                 // keeps it alive until the callback ends.
                                 RefPtr<Node> keep(shown);
                                 shown->removeFromParent();
                                 InterInstance::getInstance()->doshowInter(position);
                             })));
        return;
    }
    inter->adPlace = "QvOverBanner";
    inter->doshowInter(position);
    inter->iconTapOpen = false;
    reopenPending_ = true;
    // The action ends with the sprite, so if the icon goes within the half second, cleanup() does
    // the reopening instead.
    btnSp->runAction(Sequence::create(DelayTime::create(0.5f), CallFunc::create([this] {
                                          reopenPending_ = false;
                                          InterInstance::getInstance()->iconTapOpen = true;
                                      })));
}
