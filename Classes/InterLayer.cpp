#include "InterLayer.h"

#include "AdSettings.h"
#include "AdUtil.h"
#include "AudioCtrl.h"
#include "InterInstance.h"

using namespace stage;

InterLayer* InterLayer::create() { return makeAutoreleased<InterLayer>(); }

bool InterLayer::init() {
    if (!Layer::init()) return false;
    setCascadeOpacityEnabled(true);  // an icon tap fades the whole interstitial out
    // Full screen and modal: its own buttons and icons (in front of it) are asked first, the
    // game behind it never sees a touch.
    auto* modal = EventListenerTouchOneByOne::create();
    modal->setSwallowTouches(true);
    modal->onTouchBegan = [](Touch*) { return true; };
    Director::instance().getEventDispatcher().addEventListenerWithSceneGraphPriority(modal, this);
    return true;
}

bool InterLayer::bindMember(const std::string& name, Node* node) {
    if (name != "urlget") return false;
    urlget = dynamic_cast<Label*>(node);
    if (!urlget)
        STAGE_LOGW("house ads: member \"urlget\" is a %s, not a Label; the store link is empty",
                   node->kindName());
    return urlget != nullptr;
}

Button::Handler InterLayer::resolveButtonHandler(const std::string& name) {
    if (name == "onCloseClick")
        return [this](Ref* sender, ControlEvent e) { onCloseClick(sender, e); };
    if (name == "onDownloadClick")
        return [this](Ref* sender, ControlEvent e) { onDownloadClick(sender, e); };
    return nullptr;
}

void InterLayer::layoutLoaded(Node*) {
    AudioEngine::stopAll();
    const Size size = getContentSize();
    InterInstance::getInstance()->addIconList(this, Vec2(size.width / 2, size.height / 2 - 500));
}

void InterLayer::onCloseClick(Ref*, ControlEvent event) {
    if (event != ControlEvent::TouchUpInside || closing_) return;
    closing_ = true;
    runLayoutSequence(this, "close");
    runAction(Sequence::create(DelayTime::create(0.5f), RemoveSelf::create()));
    AudioCtrl::playMusic("music/bgm.mp3", true);
}

std::string InterLayer::storeLink() const {
    const InterInstance* inter = InterInstance::getInstance();
    // The referrer goes as it is: the store reads it back in this exact form.
    return (urlget ? urlget->getString() : std::string()) + "&referrer=" + inter->country + ">>" +
           inter->lang + ">>" + inter->googleId + ">>" + inter->userId + ">>" +
           std::to_string(inter->adId) + ">>" + inter->pkgName + ">>" + inter->sign;
}

void InterLayer::onDownloadClick(Ref*, ControlEvent event) {
    if (event != ControlEvent::TouchUpInside) return;
    InterInstance::getInstance()->upToServer("click");
    const std::string target = urlget ? urlget->getString() : std::string();
    // The link comes from a download: only store and web links reach the host.
    if (!AdSettings::isStoreLink(target)) {
        STAGE_LOGW(
            "house ads: the store link \"%s\" is not a market: or http(s) link; it is not opened",
            target.c_str());
        return;
    }
    jumpGp(storeLink());
}
