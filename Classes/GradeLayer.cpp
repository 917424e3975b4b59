#include "GradeLayer.h"

#include "AdSettings.h"
#include "AdUtil.h"

using namespace stage;

GradeLayer* GradeLayer::create() { return makeAutoreleased<GradeLayer>(); }

// Not modal: a player may leave the prompt open and play on (it is then decided again at a
// later start-up).
bool GradeLayer::init() { return Layer::init(); }

Button::Handler GradeLayer::resolveButtonHandler(const std::string& name) {
    if (name == "closeitemchoose")
        return [this](Ref* sender, ControlEvent e) { closeitemchoose(sender, e); };
    if (name == "jumpToGG") return [this](Ref* sender, ControlEvent e) { jumpToGG(sender, e); };
    return nullptr;
}

void GradeLayer::closeitemchoose(Ref*, ControlEvent event) {
    if (event != ControlEvent::TouchDown) return;
    RefPtr<Node> keep(this);  // the handler runs on a button inside this layer
    removeFromParent();
    Settings::instance().setBool(kAnsweredKey, true);
}

void GradeLayer::jumpToGG(Ref*, ControlEvent event) {
    if (event != ControlEvent::TouchDown) return;
    Settings::instance().setBool(kAnsweredKey, true);
    const std::string page = AdSettings::storePage();
    if (page.empty()) {
        STAGE_LOGW("rating: no store page is set; nothing is opened");
        return;
    }
    openUrl(page);
}
