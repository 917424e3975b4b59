/*
 * Drives a choice of one item out of three: the layout binds pictures and buttons by name, taps
 * move the selection, and confirming reports the result as a custom event instead of calling the
 * play layer. layoutLoaded sets the pictures and the first selection, so members bound by then
 * take part and missing ones are skipped. Confirm and close both end in removeItemsBar, where the
 * closing flag lets the removal start one time.
 */
#include "DropItemsLayer.h"

#include <cstdio>

#include "AdUtil.h"
#include "GameState.h"

using namespace stage;

namespace {
const char* const kIcons[3] = {"d_shangxia_icon.png", "d_ufo_icon.png", "d_zuoyou_icon.png"};
}

DropItemsLayer* DropItemsLayer::create() { return makeAutoreleased<DropItemsLayer>(); }

bool DropItemsLayer::init() { return Layer::init(); }

bool DropItemsLayer::bindMember(const std::string& name, Node* node) {
    RefPtr<Sprite>* member = nullptr;
    for (int i = 0; i < 3; ++i) {
        // Names count from 1 and slots from 0, so "2icon" binds icons[1] and "diban3" binds
        // boards[2].
        if (name == std::to_string(i + 1) + "icon") member = &icons[i];
        if (name == "diban" + std::to_string(i + 1)) member = &boards[i];
    }
    if (!member) return false;
    auto* s = dynamic_cast<Sprite*>(node);
    // A node of the wrong kind is logged and leaves the member null, yet the name still counts as
    // handled. Later code therefore checks each picture before use.
    if (!s)
        STAGE_LOGE("item choice layout: member \"%s\" is a %s, not a picture", name.c_str(),
                   node->kindName());
    *member = s;
    return true;
}

Button::Handler DropItemsLayer::resolveButtonHandler(const std::string& name) {
    if (name == "xuan1") return [this](Ref* s, ControlEvent e) { chooseItem1(s, e); };
    if (name == "xuan2") return [this](Ref* s, ControlEvent e) { chooseItem2(s, e); };
    if (name == "xuan3") return [this](Ref* s, ControlEvent e) { chooseItem3(s, e); };
    if (name == "itemchoose") return [this](Ref* s, ControlEvent e) { confirmChoose(s, e); };
    if (name == "closeitemchoose") return [this](Ref* s, ControlEvent e) { closeChoose(s, e); };
    return nullptr;
}

void DropItemsLayer::layoutLoaded(Node*) {
    for (int i = 0; i < 3; ++i)
        if (icons[i]) icons[i]->setTexture(kIcons[i]);
    select(2);
    schedule([this](float) { runLayoutSequence(this, "play"); }, 2.0f, kRepeatForever, 2.0f,
             "play");
}

void DropItemsLayer::select(int n) {
    for (int i = 0; i < 3; ++i) {
        char picture[32];
        // Suffix 2 is the selected look and 1 the plain one: n = 2 gives d_ban1_1.png,
        // d_ban2_2.png and d_ban3_1.png.
        snprintf(picture, sizeof picture, "d_ban%d_%d.png", i + 1, i + 1 == n ? 2 : 1);
        if (boards[i]) boards[i]->setTexture(picture);
        if (icons[i]) icons[i]->setScale(i + 1 == n ? 1.1f : 1.0f);
    }
    choice = n;
}

void DropItemsLayer::chooseItem1(Ref*, ControlEvent e) {
    if (e == ControlEvent::TouchDown) select(1);
}
void DropItemsLayer::chooseItem2(Ref*, ControlEvent e) {
    if (e == ControlEvent::TouchDown) select(2);
}
void DropItemsLayer::chooseItem3(Ref*, ControlEvent e) {
    if (e == ControlEvent::TouchDown) select(3);
}

void DropItemsLayer::confirmChoose(Ref*, ControlEvent e) {
    // One item per overlay; a choice that is already closing (closed without choosing) gives none.
    if (e != ControlEvent::TouchDown || confirmed_ || closing) return;
    // Set before the timer starts, so a second tap within the 0.05 s cannot send a second event.
    confirmed_ = true;
    auto& store = Settings::instance();
    if (!store.getBool("freeDuck")) {
        store.setBool("freeDuck", true);
    } else if (AdUtil::getInstance()->mediationOn) {
        showIrInter();
    }
    scheduleOnce(
        [this](float) {
            const std::string event = "randomChoice" + std::to_string(choice);
            // A listener may release this overlay during the dispatch; the extra reference keeps
            // closing readable afterwards.
            RefPtr<DropItemsLayer> keep(this);
            Director::instance().getEventDispatcher().dispatchCustomEvent(event);
            if (!closing) removeItemsBar();
        },
        0.05f, "confirm");
}

void DropItemsLayer::closeChoose(Ref*, ControlEvent e) {
    if (e == ControlEvent::TouchDown && !closing) removeItemsBar();
}

void DropItemsLayer::removeItemsBar() {
    if (closing) return;
    closing = true;
    // The repeating "play" has to stop first, or it could start again over "out".
    unschedule("play");
    runLayoutSequence(this, "out");
    Node* play = getParent() ? getParent() : static_cast<Node*>(this);
    WeakPtr<DropItemsLayer> self(this);
    // The wait runs on the parent when there is one, and the weak pointer covers a layer that is
    // already gone after 0.5 s.
    play->runAction(Sequence::create(DelayTime::create(0.5f), CallFunc::create([self] {
                                         if (DropItemsLayer* d = self.get()) d->removeFromParent();
                                     })));
}
