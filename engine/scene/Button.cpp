/*
 * Turns touches into control events and draws the picture of the current state. The touch
 * callbacks change pressed_, refreshPicture() then picks the sprite and content size for the new
 * state, and sendEvent() runs the handlers last, since they may remove the button. The state
 * sprites are not children: draw() stretches the shown one over the content size. Listening starts
 * on entering the scene and must start again after cleanup().
 */
#include "scene/Button.h"

#include "runtime/Director.h"
#include "runtime/EventDispatcher.h"

namespace stage {

Button* Button::create(const std::string& normalPicture) {
    auto* b = makeAutoreleased<Button>();
    if (b && !normalPicture.empty())
        b->setBackgroundPictureForState(normalPicture, ControlState::Normal);
    return b;
}

bool Button::init() {
    setAnchorPoint({0.5f, 0.5f});
    return true;
}

void Button::onEnter() {
    Node::onEnter();
    if (listening_) return;
    // Listeners are dropped at cleanup; a button that enters again listens again.
    auto* l = EventListenerTouchOneByOne::create();
    l->setSwallowTouches(true);
    // The callbacks hold a bare this, which relies on the dispatcher dropping a node's listeners
    // at cleanup or destruction. With no moved callback, the button stays pressed while the finger
    // slides off.
    l->onTouchBegan = [this](Touch* t) { return touchBegan(t); };
    l->onTouchEnded = [this](Touch* t) { touchEnded(t); };
    l->onTouchCancelled = [this](Touch* t) { touchCancelled(t); };
    Director::instance().getEventDispatcher().addEventListenerWithSceneGraphPriority(l, this);
    listening_ = true;
}

void Button::cleanup() {
    Node::cleanup();
    listening_ = false;
    pressed_ = false;
}

void Button::setBackgroundPictureForState(const std::string& picture, ControlState state) {
    int i = int(state);
    pictureNames_[i] = picture;
    pictures_[i] = picture.empty() ? nullptr : Sprite::create(picture);
    refreshPicture();
}

void Button::setBackgroundFrameForState(SpriteFrame* frame, ControlState state) {
    int i = int(state);
    pictureNames_[i].clear();
    pictures_[i] = frame ? Sprite::createWithSpriteFrame(frame) : nullptr;
    refreshPicture();
}

const std::string& Button::getBackgroundPictureForState(ControlState state) const {
    return pictureNames_[int(state)];
}

void Button::setPreferredSize(const Size& s) {
    preferred_ = s;
    refreshPicture();
}

void Button::addHandler(Handler handler, unsigned events) {
    handlers_.emplace_back(std::move(handler), events);
}

void Button::setEnabled(bool e) {
    enabled_ = e;
    // Disabling during a touch also settles its end: touchEnded() then reports TouchUpOutside
    // wherever the finger lifts.
    if (!e) pressed_ = false;
    refreshPicture();
}

ControlState Button::getState() const {
    if (!enabled_) return ControlState::Disabled;
    return pressed_ ? ControlState::Pressed : ControlState::Normal;
}

void Button::refreshPicture() {
    int i = int(getState());
    // A state without a picture falls back to the normal one. shown_ does not own the sprite, so
    // any change to pictures_ must be followed by this method.
    Sprite* s = pictures_[i] ? pictures_[i].get() : pictures_[0].get();
    shown_ = s;
    Size size = preferred_;
    // A positive preferred width wins over the picture's size; otherwise the size can change with
    // the state.
    if (s && size.width <= 0) size = s->getContentSize();
    setContentSize(size);
}

bool Button::isInside(const Vec2& world) const {
    Vec2 p = convertToNodeSpace(world);
    const Size& s = getContentSize();
    return p.x >= 0 && p.y >= 0 && p.x <= s.width && p.y <= s.height;
}

void Button::sendEvent(ControlEvent e) {
    RefPtr<Button> keep(this);
    auto handlers = handlers_;  // a handler may change the list
    // A handler runs if its mask shares a bit with the event: TouchDown | TouchCancel is 9, which
    // skips TouchUpInside (2).
    for (auto& [fn, mask] : handlers)
        if ((mask & unsigned(e)) && fn) fn(this, e);
}

bool Button::touchBegan(Touch* t) {
    if (!enabled_ || !isVisibleInTree() || !isInside(t->getLocation())) return false;
    pressed_ = true;
    refreshPicture();
    sendEvent(ControlEvent::TouchDown);
    return true;
}

void Button::touchEnded(Touch* t) {
    RefPtr<Button> keep(this);
    // Tested before refreshPicture(), which may change the size isInside() measures against.
    bool inside = pressed_ && isInside(t->getLocation());
    pressed_ = false;
    refreshPicture();
    sendEvent(inside ? ControlEvent::TouchUpInside : ControlEvent::TouchUpOutside);
}

void Button::touchCancelled(Touch*) {
    pressed_ = false;
    refreshPicture();
    sendEvent(ControlEvent::TouchCancel);
}

void Button::visit(DrawList& list, const AffineTransform& parentWorld) {
    if (!isVisible()) return;
    // A pressed button grows slightly about its centre.
    if (pressed_ && zoomOnTouchDown_) {
        const Size& s = getContentSize();
        AffineTransform t = parentWorld * getNodeToParentTransform();
        // The offset keeps the centre fixed: at width 100, x = 0 goes to -4, 50 stays and 100 goes
        // to 104.
        AffineTransform zoom{1.08f, 0, 0, 1.08f, -0.04f * s.width, -0.04f * s.height};
        AffineTransform world = t * zoom;
        draw(list, world);
        // Children are visited here with the zoomed transform; Node::visit() would start again
        // from parentWorld and lose it.
        for (auto& c : getChildren()) c->visit(list, world);
        return;
    }
    Node::visit(list, parentWorld);
}

void Button::draw(DrawList& list, const AffineTransform& world) {
    if (!shown_) return;
    const Size& s = getContentSize();
    const Size& ps = shown_->getContentSize();
    if (ps.width <= 0 || ps.height <= 0) return;
    // The picture is stretched to the button's size, inheriting the button's opacity.
    shown_->setOpacity(getDisplayedOpacity());
    shown_->setColor(getDisplayedColor());
    // A 50x20 picture on a 100x40 button is scaled by 2 both ways; the check above prevents a
    // division by zero.
    AffineTransform fit{s.width / ps.width, 0, 0, s.height / ps.height, 0, 0};
    shown_->draw(list, world * fit);
}

}  // namespace stage
