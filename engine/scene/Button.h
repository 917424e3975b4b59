// The image button: a control with a picture per state (normal, pressed, disabled), an enabled
// flag and control events. Touch down fires when a touch begins inside the button; touch up
// inside when it ends inside after beginning there; touch up outside otherwise. The button
// claims and swallows a touch that begins inside it while it is visible and enabled.
// Handlers may remove the button or its parents. Game thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "scene/Sprite.h"

namespace stage {

class EventListenerTouchOneByOne;
class Touch;

enum class ControlEvent : unsigned {
    TouchDown = 1u << 0,
    TouchUpInside = 1u << 1,
    TouchUpOutside = 1u << 2,
    TouchCancel = 1u << 3,
};
inline unsigned operator|(ControlEvent a, ControlEvent b) { return unsigned(a) | unsigned(b); }
inline unsigned operator|(unsigned a, ControlEvent b) { return a | unsigned(b); }

enum class ControlState { Normal, Pressed, Disabled };

class Button : public Node {
public:
    using Handler = std::function<void(Ref* sender, ControlEvent event)>;

    static Button* create(const std::string& normalPicture = "");
    bool init() override;
    const char* kindName() const override { return "Button"; }

    // An empty name clears that state's picture (the normal picture shows instead).
    void setBackgroundPictureForState(const std::string& picture, ControlState state);
    void setBackgroundFrameForState(SpriteFrame* frame, ControlState state);
    const std::string& getBackgroundPictureForState(ControlState state) const;
    // Size the button takes when no picture gives one.
    void setPreferredSize(const Size& s);

    void addHandler(Handler handler, unsigned events);
    void addHandler(Handler handler, ControlEvent event) {
        addHandler(std::move(handler), unsigned(event));
    }
    void removeAllHandlers() { handlers_.clear(); }
    // The handler name a layout gave the button (the control protocol presses by it).
    const std::string& getHandlerName() const { return handlerName_; }
    void setHandlerName(const std::string& n) { handlerName_ = n; }
    unsigned getHandlerEvents() const { return handlerEvents_; }
    void setHandlerEvents(unsigned e) { handlerEvents_ = e; }

    void setEnabled(bool e);
    bool isEnabled() const { return enabled_; }
    bool isPressed() const { return pressed_; }
    ControlState getState() const;
    void setZoomOnTouchDown(bool z) { zoomOnTouchDown_ = z; }

    // Whether a world point lies inside the button's rectangle.
    bool isInside(const Vec2& world) const;
    void sendEvent(ControlEvent e);

    void onEnter() override;
    void cleanup() override;
    void draw(DrawList& list, const AffineTransform& world) override;
    void visit(DrawList& list, const AffineTransform& parentWorld) override;

private:
    void refreshPicture();
    bool touchBegan(Touch* t);
    void touchEnded(Touch* t);
    void touchCancelled(Touch* t);

    RefPtr<Sprite> pictures_[3];
    std::string pictureNames_[3];
    Sprite* shown_ = nullptr;
    std::vector<std::pair<Handler, unsigned>> handlers_;
    std::string handlerName_;
    unsigned handlerEvents_ = 0;
    Size preferred_;
    bool enabled_ = true;
    bool pressed_ = false;
    bool zoomOnTouchDown_ = true;
    bool listening_ = false;
};

}  // namespace stage
