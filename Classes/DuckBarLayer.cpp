/*
 * Binds the duck bar's nodes by name and answers the "DuckComplete" event by running a timeline on
 * itself. Binding comes first; layoutLoaded then orders the duck picture and registers the
 * listener.
 */
#include "DuckBarLayer.h"

using namespace stage;

DuckBarLayer* DuckBarLayer::create() { return makeAutoreleased<DuckBarLayer>(); }

bool DuckBarLayer::init() { return Layer::init(); }

bool DuckBarLayer::bindMember(const std::string& name, Node* node) {
    if (name == "pigjindutiaosp") {
        pigjindutiaosp = node;
        return true;
    }
    if (name == "duck" || name == "loadingbg") {
        auto* s = dynamic_cast<Sprite*>(node);
        if (!s)
            STAGE_LOGE("duck bar layout: member \"%s\" is a %s, not a picture", name.c_str(),
                       node->kindName());
        (name == "duck" ? duck : loadingbg) = s;
        return true;
    }
    return false;
}

void DuckBarLayer::layoutLoaded(Node*) {
    if (duck) duck->setLocalZOrder(5);
    // A repeated load must not add a second listener, which would start the timeline twice for one
    // event.
    if (listening_) return;
    listening_ = true;
    // Owned by this layer: once it is destroyed the listener does nothing.
    Director::instance().getEventDispatcher().addCustomEventListener(
        "DuckComplete", [this](EventCustom*) { DuckComplete(); }, this);
}

bool DuckBarLayer::DuckComplete() { return runLayoutSequence(this, "xiaoshi"); }
