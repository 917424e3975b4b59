// Node building (first phase) and member and handler binding (second phase).
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "assets/FileUtils.h"
#include "assets/ParticleDefinition.h"
#include "assets/SpriteFrameCache.h"
#include "base/Log.h"
#include "base/Trace.h"
#include "layout/LayoutBuilder.h"
#include "runtime/Director.h"
#include "scene/Button.h"
#include "scene/ClippingNode.h"
#include "scene/Label.h"
#include "scene/Node.h"
#include "scene/ParticleEmitter.h"
#include "scene/ProgressBar.h"
#include "scene/Scene.h"
#include "scene/ScrollView.h"
#include "scene/Sprite.h"

namespace stage::layout_detail {

// --- the tree --------------------------------------------------------------------------------

void Builder::setPicture(Sprite* s, const std::string& picture, const std::string& ptr) {
    // A missing picture only warns and the load goes on, so one absent asset does not cost the
    // whole layout. A badly typed or empty name never gets here: the callers check it first and
    // fail the load.
    if (!s->setTexture(picture))
        warn(ptr, "picture \"%s\" not found; the node stays empty", picture.c_str());
}

// Creates the node and reads just the keys that its create call needs, such as a label's font or a
// scroll view's view size. What applyKind and applyCommon set comes later. A false return means
// the layout is at fault and ends the build, while an asset that cannot be found is only logged.
bool Builder::makeEngineNode(Kind kind, const JValue& v, const std::string& ptr, Node** out) {
    switch (kind) {
        case Kind::Node:
            *out = Node::create();
            break;
        case Kind::Layer:
            *out = Layer::create();
            break;
        case Kind::LayerColor:
            *out = LayerColor::create({0, 0, 0, 255});
            break;
        case Kind::Sprite:
            *out = Sprite::create();
            break;
        case Kind::Button:
            *out = Button::create();
            break;
        case Kind::ProgressBar:
            *out = makeAutoreleased<ProgressBar>();
            break;
        case Kind::ClippingNode:
            *out = ClippingNode::create();
            break;
        case Kind::Label: {
            std::string font, content;
            size_t align = 0;
            float maxWidth = 0;
            const JValue* f = member(v, "font");
            // The font key is required, but the font file is not: a missing key fails the load
            // here, whereas a name that matches no file only warns further down and the label is
            // still created.
            if (!f) return fail(ptr, "a Label needs \"font\"");
            if (!nonEmptyText(*f, at(ptr, "font"), font)) return false;
            if (const JValue* t = member(v, "text"); t && !text(*t, at(ptr, "text"), content))
                return false;
            // The index of the matched name is cast straight to TextAlignment below, so this list
            // must stay in the order of that enum. Without "align" the index stays 0, the same as
            // "left".
            if (const JValue* a = member(v, "align");
                a && !choice(*a, at(ptr, "align"), {"left", "center", "right"}, align))
                return false;
            if (const JValue* w = member(v, "maxWidth");
                w && !number(*w, at(ptr, "maxWidth"), maxWidth))
                return false;
            if (!FileUtils::instance().isFileExist(font))
                warn(at(ptr, "font"), "font \"%s\" not found; the label draws nothing",
                     font.c_str());
            *out = Label::createWithBMFont(font, content, TextAlignment(align), maxWidth);
            break;
        }
        case Kind::ScrollView: {
            Size view;
            const JValue* s = member(v, "viewSize");
            if (!s) return fail(ptr, "a ScrollView needs \"viewSize\"");
            if (!pair(*s, at(ptr, "viewSize"), view.width, view.height)) return false;
            *out = ScrollView::create(view);
            break;
        }
        case Kind::ParticleEmitter: {
            std::string def;
            const JValue* d = member(v, "definition");
            if (!d) return fail(ptr, "a ParticleEmitter needs \"definition\"");
            if (!nonEmptyText(*d, at(ptr, "definition"), def)) return false;
            *out = ParticleEmitter::create(def);
            if (!*out) {
                warn(at(ptr, "definition"),
                     "particle definition \"%s\" not read; the emitter stays empty", def.c_str());
                // An unreadable definition is replaced by one with no particles and a zero rate.
                // The node still exists, so its id, children, member and any track addressing it
                // keep working, and only the effect is absent.
                ParticleDefinition empty;
                empty.maxParticles = 0;
                empty.rate = 0;
                *out = ParticleEmitter::createWithDefinition(empty);
            }
            break;
        }
    }
    // Catches a create call that gave nothing for any kind, so callers may use *out without a null
    // check whenever this method returns true.
    if (!*out) return fail(ptr, "the engine could not create a %s", kindText(kind));
    return true;
}

// Applies the keys that belong to one kind. `engine` tells whether makeEngineNode already consumed
// the creation-time keys; for a custom class's node they are applied here through setters instead.
// Only a Button writes to `built`, and bind() later uses what it wrote. The static_casts rely on
// `kind` matching the node, which buildNode ensures by creating it, checking it with isKind or
// inferring it with inferKind.
bool Builder::applyKind(Kind kind, bool engine, const JValue& v, const std::string& ptr, Node* node,
                        Built& built, Node* enclosingCustom) {
    switch (kind) {
        case Kind::Sprite: {
            auto* s = static_cast<Sprite*>(node);
            const JValue* picture = member(v, "picture");
            const JValue* frame = member(v, "frame");
            std::string name;
            // Both keys choose what the sprite shows, so giving both is a fault and not a question
            // of which wins. This is tested before either is applied.
            if (picture && frame)
                return fail(at(ptr, "frame"), "give \"picture\" or \"frame\", not both");
            if (picture) {
                if (!nonEmptyText(*picture, at(ptr, "picture"), name)) return false;
                setPicture(s, name, at(ptr, "picture"));
            }
            if (frame) {
                if (!nonEmptyText(*frame, at(ptr, "frame"), name)) return false;
                if (!s->setSpriteFrame(name))
                    warn(at(ptr, "frame"), "sprite frame \"%s\" not loaded; the node stays empty",
                         name.c_str());
            }
            bool flag = false;
            if (const JValue* f = member(v, "flipX")) {
                if (!boolean(*f, at(ptr, "flipX"), flag)) return false;
                s->setFlippedX(flag);
            }
            if (const JValue* f = member(v, "flipY")) {
                if (!boolean(*f, at(ptr, "flipY"), flag)) return false;
                s->setFlippedY(flag);
            }
            if (const JValue* b = member(v, "blend")) {
                size_t i = 0;
                if (!choice(*b, at(ptr, "blend"), {"normal", "additive"}, i)) return false;
                s->setBlendMode(i == 0 ? BlendMode::Normal : BlendMode::Additive);
            }
            return true;
        }
        case Kind::ProgressBar: {
            auto* p = static_cast<ProgressBar*>(node);
            std::string name;
            if (const JValue* b = member(v, "bar")) {
                if (!nonEmptyText(*b, at(ptr, "bar"), name)) return false;
                setPicture(p, name, at(ptr, "bar"));
            }
            if (const JValue* pc = member(v, "percent")) {
                float percent = 0;
                if (!number(*pc, at(ptr, "percent"), percent)) return false;
                // Values outside the range are refused, not clamped: 100 is accepted and 100.5
                // fails the load.
                if (percent < 0 || percent > 100)
                    return fail(at(ptr, "percent"), "expected a number from 0 to 100");
                p->setPercentage(percent);
            }
            if (const JValue* vert = member(v, "vertical")) {
                bool flag = false;
                if (!boolean(*vert, at(ptr, "vertical"), flag)) return false;
                p->setVertical(flag);
            }
            return true;
        }
        case Kind::Label: {
            // "text", "align" and "maxWidth" were passed to the create call in makeEngineNode. A
            // label from a custom loader was created without seeing the layout, so it takes them
            // from the setters below.
            if (engine) return true;  // made with its text, alignment and width
            auto* l = static_cast<Label*>(node);
            std::string content;
            if (const JValue* t = member(v, "text")) {
                if (!text(*t, at(ptr, "text"), content)) return false;
                l->setString(content);
            }
            if (const JValue* a = member(v, "align")) {
                size_t i = 0;
                if (!choice(*a, at(ptr, "align"), {"left", "center", "right"}, i)) return false;
                // As in makeEngineNode, the index becomes the enum value, so the two name lists
                // and TextAlignment have to change together.
                l->setAlignment(TextAlignment(i));
            }
            if (const JValue* w = member(v, "maxWidth")) {
                float width = 0;
                if (!number(*w, at(ptr, "maxWidth"), width)) return false;
                l->setMaxWidth(width);
            }
            return true;
        }
        case Kind::Button: {
            auto* b = static_cast<Button*>(node);
            static const std::pair<const char*, ControlState> states[] = {
                {"normal", ControlState::Normal},
                {"pressed", ControlState::Pressed},
                {"disabled", ControlState::Disabled}};
            // Each state is optional, and one that the layout leaves out is not touched, so a
            // custom class's button keeps whatever its loader set for it.
            for (const auto& [key, state] : states) {
                const JValue* pic = member(v, key);
                if (!pic) continue;
                std::string name;
                if (!nonEmptyText(*pic, at(ptr, key), name)) return false;
                // This lookup serves only the warning. The name is set on the button for that
                // state whether or not the picture was found.
                if (!SpriteFrameCache::instance().frameForPicture(name))
                    warn(at(ptr, key), "picture \"%s\" not found; that state shows nothing",
                         name.c_str());
                b->setBackgroundPictureForState(name, state);
            }
            if (const JValue* s = member(v, "preferredSize")) {
                Size size;
                if (!pair(*s, at(ptr, "preferredSize"), size.width, size.height)) return false;
                b->setPreferredSize(size);
            }
            bool flag = false;
            if (const JValue* e = member(v, "enabled")) {
                if (!boolean(*e, at(ptr, "enabled"), flag)) return false;
                b->setEnabled(flag);
            }
            if (const JValue* z = member(v, "zoomOnTouchDown")) {
                if (!boolean(*z, at(ptr, "zoomOnTouchDown"), flag)) return false;
                b->setZoomOnTouchDown(flag);
            }
            const JValue* h = member(v, "handler");
            const JValue* ev = member(v, "events");
            // Events without a handler could never have an effect, so they count as a mistake in
            // the layout and fail the load.
            if (ev && !h) return fail(at(ptr, "events"), "\"events\" needs a \"handler\"");
            if (!h) return true;
            if (!nonEmptyText(*h, at(ptr, "handler"), built.handler)) return false;
            unsigned mask =
                unsigned(ControlEvent::TouchDown);  // the game's buttons act on touch down
            if (ev) {
                // `names` and `events` are parallel: the index that choice() finds in the first
                // selects the bit in the second. An entry added to one needs its partner at the
                // same place in the other.
                static const Keys names = {"down", "upInside", "upOutside", "cancel"};
                static const ControlEvent events[] = {
                    ControlEvent::TouchDown, ControlEvent::TouchUpInside,
                    ControlEvent::TouchUpOutside, ControlEvent::TouchCancel};
                const std::string eptr = at(ptr, "events");
                // A given list replaces the default and does not add to it. ["upInside"] yields
                // TouchUpInside alone, without TouchDown, and ["down", "cancel"] yields those two
                // bits combined. Naming an event twice changes nothing, since the bits are OR-ed.
                mask = 0;
                size_t i = 0;
                if (ev->IsString()) {
                    if (!choice(*ev, eptr, names, i)) return false;
                    mask = unsigned(events[i]);
                } else if (ev->IsArray() && !ev->Empty()) {
                    for (rapidjson::SizeType k = 0; k < ev->Size(); ++k) {
                        if (!choice((*ev)[k], at(eptr, k), names, i)) return false;
                        mask |= unsigned(events[i]);
                    }
                } else {
                    return fail(eptr, "expected an event name or a non-empty array of them");
                }
            }
            // A non-null `button` is the mark by which bind() knows there is a handler to resolve.
            // Here the button itself receives just the handler's name and event mask; the function
            // is attached in the second phase, once the whole tree has passed its checks.
            built.button = b;
            built.events = mask;
            b->setHandlerName(built.handler);
            b->setHandlerEvents(mask);
            return true;
        }
        case Kind::ScrollView: {
            auto* s = static_cast<ScrollView*>(node);
            // An engine ScrollView got its view size when it was created, so only a custom class's
            // node needs it set here.
            if (const JValue* vs = member(v, "viewSize"); vs && !engine) {
                Size view;
                if (!pair(*vs, at(ptr, "viewSize"), view.width, view.height)) return false;
                s->setViewSize(view);
            }
            if (const JValue* d = member(v, "direction")) {
                size_t i = 0;
                if (!choice(*d, at(ptr, "direction"), {"horizontal", "vertical", "both"}, i))
                    return false;
                // The index is cast to ScrollView::Direction, so the order of the three names must
                // follow that enum.
                s->setDirection(ScrollView::Direction(i));
            }
            if (const JValue* cs = member(v, "containerSize")) {
                Size size;
                if (!pair(*cs, at(ptr, "containerSize"), size.width, size.height)) return false;
                // This has to happen before the children are built, because buildNode hands them
                // the container as the parent that their percentages refer to. With a container of
                // 800 by 600, a child with "sizeType" percent and size [50, 10] becomes 400 by 60.
                if (s->getContainer()) s->getContainer()->setContentSize(size);
            }
            return true;
        }
        case Kind::ClippingNode: {
            auto* c = static_cast<ClippingNode*>(node);
            if (const JValue* st = member(v, "stencil")) {
                const std::string sptr = at(ptr, "stencil");
                // A stencil is either a picture name, which becomes a plain sprite with no entry
                // in built_, or a full node object, which goes through buildNode like any other
                // node and so may have an id, children and bindings.
                if (st->IsString()) {
                    std::string picture(st->GetString(), st->GetStringLength());
                    if (picture.empty()) return fail(sptr, "expected a non-empty string");
                    Sprite* s = Sprite::create();
                    setPicture(s, picture, sptr);
                    c->setStencil(s);
                } else if (st->IsObject()) {
                    Node* stencil = nullptr;
                    // `attach` is false because the stencil is handed over through setStencil and
                    // must not also become a child. The recursion counts towards the depth limit,
                    // and it appends to built_ while the clipping node's own entry is still being
                    // filled in.
                    if (!buildNode(*st, sptr, c, false, enclosingCustom, &stencil)) return false;
                    c->setStencil(stencil);
                } else {
                    return fail(sptr, "expected a picture name or a node object");
                }
            }
            if (const JValue* t = member(v, "threshold")) {
                float threshold = 0;
                if (!number(*t, at(ptr, "threshold"), threshold)) return false;
                if (threshold < 0 || threshold > 1)
                    return fail(at(ptr, "threshold"), "expected a number from 0 to 1");
                c->setAlphaThreshold(threshold);
            }
            if (const JValue* i = member(v, "inverted")) {
                bool flag = false;
                if (!boolean(*i, at(ptr, "inverted"), flag)) return false;
                c->setInverted(flag);
            }
            return true;
        }
        default:
            return true;
    }
}

// Applies the keys that every kind shares. The locals `s`, `i`, `flag`, `x` and `y` are reused
// from key to key, so each value must be read and applied inside its own block. A fault returns at
// once and leaves the earlier keys applied, as the load is given up anyway.
bool Builder::applyCommon(const JValue& v, const std::string& ptr, Node* node, Node* parent) {
    // Percentages refer to the parent's content size, which is why buildNode sets a node's size
    // before building its children. The root has no parent and uses the window size.
    const Size parentSize = parent ? parent->getContentSize() : Director::instance().getWinSize();
    std::string s;
    if (const JValue* id = member(v, "id")) {
        if (!nonEmptyText(*id, at(ptr, "id"), s)) return false;
        // One map covers the whole layout, stencils included, so an id must be unique across all
        // nodes and not just among siblings. emplace leaves the first node in place and reports
        // the clash.
        if (!ids_.emplace(s, node).second)
            return fail(at(ptr, "id"), "a second node with id \"%s\"", s.c_str());
    }
    if (const JValue* name = member(v, "name")) {
        if (!text(*name, at(ptr, "name"), s)) return false;
        node->setName(s);
    }
    int i = 0;
    if (const JValue* tag = member(v, "tag")) {
        if (!integer(*tag, at(ptr, "tag"), i)) return false;
        node->setTag(i);
    }
    if (const JValue* z = member(v, "z")) {
        if (!integer(*z, at(ptr, "z"), i)) return false;
        node->setLocalZOrder(i);
    }
    bool flag = false;
    if (const JValue* ia = member(v, "ignoreAnchor")) {
        if (!boolean(*ia, at(ptr, "ignoreAnchor"), flag)) return false;
        node->setIgnoreAnchorPointForPosition(flag);
    }
    size_t sizePercent = 0;
    // The index doubles as a flag: 0 is absolute, which is also the default, and 1 is percent.
    // Swapping the two names would invert the meaning. "positionType" below works the same way.
    if (const JValue* st = member(v, "sizeType");
        st && !choice(*st, at(ptr, "sizeType"), {"absolute", "percent"}, sizePercent))
        return false;
    if (const JValue* sz = member(v, "size")) {
        Size size;
        if (!pair(*sz, at(ptr, "size"), size.width, size.height)) return false;
        if (size.width < 0 || size.height < 0)
            return fail(at(ptr, "size"), "a size cannot be negative");
        // In a parent of 640 by 960, a percent size of [50, 25] becomes 320 by 240. The result is
        // computed once and stored as an absolute size; nothing here recomputes it if the parent
        // changes size later.
        if (sizePercent)
            size = Size(parentSize.width * size.width / 100, parentSize.height * size.height / 100);
        node->setContentSize(size);
    }
    float x = 0, y = 0;
    if (const JValue* a = member(v, "anchor")) {
        if (!pair(*a, at(ptr, "anchor"), x, y)) return false;
        node->setAnchorPoint({x, y});
    }
    size_t posPercent = 0;
    if (const JValue* pt = member(v, "positionType");
        pt && !choice(*pt, at(ptr, "positionType"), {"absolute", "percent"}, posPercent))
        return false;
    // The node is recorded even when it has no "position" key, so the set reflects the declared
    // position type and not whether a starting position was given.
    if (posPercent) percentPositioned_.insert(node);
    if (const JValue* p = member(v, "position")) {
        if (!pair(*p, at(ptr, "position"), x, y)) return false;
        // With a parent of 800 by 600, [50, 25] gives the point 400, 150. Unlike sizes, positions
        // may be negative.
        if (posPercent) {
            x = parentSize.width * x / 100;
            y = parentSize.height * y / 100;
        }
        node->setPosition(x, y);
    }
    if (const JValue* sc = member(v, "scale")) {
        if (!scale(*sc, at(ptr, "scale"), x, y)) return false;
        node->setScaleX(x);
        node->setScaleY(y);
    }
    if (const JValue* r = member(v, "rotation")) {
        if (!number(*r, at(ptr, "rotation"), x)) return false;
        node->setRotation(x);
    }
    if (const JValue* o = member(v, "opacity")) {
        // The value must pass byte() before the cast, since converting a float that does not fit
        // in uint8_t is undefined. The cast drops any fraction.
        if (!byte(*o, at(ptr, "opacity"), x)) return false;
        node->setOpacity(uint8_t(x));
    }
    if (const JValue* c = member(v, "color")) {
        float rgb[3];
        if (!color(*c, at(ptr, "color"), rgb)) return false;
        node->setColor({uint8_t(rgb[0]), uint8_t(rgb[1]), uint8_t(rgb[2])});
    }
    if (const JValue* vis = member(v, "visible")) {
        if (!boolean(*vis, at(ptr, "visible"), flag)) return false;
        node->setVisible(flag);
    }
    if (const JValue* co = member(v, "cascadeOpacity")) {
        if (!boolean(*co, at(ptr, "cascadeOpacity"), flag)) return false;
        node->setCascadeOpacityEnabled(flag);
    }
    if (const JValue* cc = member(v, "cascadeColor")) {
        if (!boolean(*cc, at(ptr, "cascadeColor"), flag)) return false;
        node->setCascadeColorEnabled(flag);
    }
    return true;
}

// The tests run in order and fall through: "owner" without an owner is handled as if no target had
// been named. `enclosingCustom` is the nearest custom-class node above `node`, so a custom node's
// own member goes to the one enclosing it, not to itself. buildNode sets root_ before calling
// this, so the final fallback to `node` is not reached from there.
Ref* Builder::bindingTarget(const std::string& memberTarget, Node* node,
                            Node* enclosingCustom) const {
    if (memberTarget == "root") return root_.get();
    // Without an owner, "owner" bindings go where the layout's own classes take them.
    if (memberTarget == "owner" && owner_) return owner_;
    if (enclosingCustom) return enclosingCustom;
    return root_ ? root_.get() : node;
}

// Builds one node and, by recursion, everything below it: create, record in built_, apply its
// keys, attach to the parent, then the children. The first fault returns false through every
// level. Members and handlers are only noted here, and no game object is asked for them until
// bind().
bool Builder::buildNode(const JValue& v, const std::string& ptr, Node* parent, bool attach,
                        Node* enclosingCustom, Node** out) {
    // Counts the nesting level and undoes the count on every way out, including the many early
    // failure returns. depth_ starts at -1, so the root is level 0, level 100 is still accepted
    // and level 101 fails.
    struct Level {
        int& depth;
        explicit Level(int& d) : depth(++d) {}
        ~Level() { --depth; }
    } level(depth_);
    if (depth_ > kMaxNodeDepth)
        return fail(ptr, "nodes nested deeper than %d levels", kMaxNodeDepth);
    if (!v.IsObject()) return fail(ptr, "a node must be an object");
    const JValue* cls = member(v, "class");
    if (!cls) return fail(ptr, "a node needs \"class\"");
    std::string className;
    if (!nonEmptyText(*cls, at(ptr, "class"), className)) return false;
    const NodeLoader* loader = library_.find(className);
    if (!loader)
        return fail(at(ptr, "class"),
                    "unknown class \"%s\" (neither an engine kind nor a registered class)",
                    className.c_str());

    Node* node = nullptr;
    Kind kind = Kind::Node;
    const bool engine = loader->isEngineKind();
    if (engine) {
        // The optional is dereferenced unchecked, so a loader that reports an engine kind must be
        // registered under a name that kindNamed knows. The same holds for `baseKind` below.
        kind = *kindNamed(className);
        // Creation-time properties are checked before the keys so their faults read naturally.
        if (!checkKeys(v, ptr, kCommonKeys, kindKeys(kind, true),
                       ("a " + className + " node").c_str()))
            return false;
        if (!makeEngineNode(kind, v, ptr, &node)) return false;
    } else {
        node = loader->create();
        if (!node)
            return fail(at(ptr, "class"), "the loader of \"%s\" made no node", className.c_str());
        if (!loader->baseKind.empty()) {
            kind = *kindNamed(loader->baseKind);
            // A loader can return any node, so its declared base kind is verified here; applyKind
            // would otherwise static_cast to a class the node does not have.
            if (!isKind(node, kind))
                return fail(at(ptr, "class"), "the loader of \"%s\" made a %s, not a %s",
                            className.c_str(), node->kindName(), loader->baseKind.c_str());
        } else {
            kind = inferKind(node);
        }
        const std::string what = "class \"" + className + "\" (built on " + kindText(kind) + ")";
        if (!checkKeys(v, ptr, kCommonKeys, kindKeys(kind, false), what.c_str())) return false;
    }
    // Holds a reference from the moment of creation, since the node has no parent until it is
    // attached further down and a stencil or the root is not attached here at all.
    RefPtr<Node> keep(node);
    // The outermost call arrives here first, before any stencil or child is built, so root_ is the
    // layout's root and is already set when the nodes below look for their binding target.
    if (!root_) root_ = node;

    // The entry is added before any recursion, which gives built_ its parent-first order. Nested
    // nodes can make the vector reallocate, so the entry is reached by index from here on; a
    // reference kept across applyKind could dangle.
    const size_t index = built_.size();
    built_.emplace_back();
    built_.back().node = keep;
    built_.back().ptr = ptr;
    // A local stands in for the entry while applyKind runs, because a stencil built inside it may
    // move the elements of built_. The results are copied across once that is over.
    Built self;
    if (!applyKind(kind, engine, v, ptr, node, self, enclosingCustom)) return false;
    // Common keys follow the kind's own, so an explicit "size" is set after the picture and has
    // the last word over a size the picture may have brought.
    if (!applyCommon(v, ptr, node, parent)) return false;

    std::string memberTarget;
    if (const JValue* m = member(v, "member")) {
        if (!nonEmptyText(*m, at(ptr, "member"), built_[index].member)) return false;
    }
    if (const JValue* mt = member(v, "memberTarget")) {
        size_t i = 0;
        if (!choice(*mt, at(ptr, "memberTarget"), {"root", "owner"}, i)) return false;
        memberTarget = i == 0 ? "root" : "owner";
    }
    // Stored for every node, even one without a member or handler, because both share this one
    // target.
    built_[index].target = bindingTarget(memberTarget, node, enclosingCustom);
    built_[index].button = self.button;
    built_[index].handler = self.handler;
    built_[index].events = self.events;

    if (attach && parent) {
        Node* into = parent;
        if (auto* sv = dynamic_cast<ScrollView*>(parent); sv && sv->getContainer())
            into = sv->getContainer();
        into->addChild(node);
    }

    if (const JValue* children = member(v, "children")) {
        const std::string cptr = at(ptr, "children");
        if (!array(*children, cptr)) return false;
        // A custom-class node becomes the enclosing one for its children, while an engine node
        // passes on the one it was given. A button inside a plain Node inside a custom layer
        // therefore binds to that layer.
        Node* inner = engine ? enclosingCustom : node;
        // Children of a scroll view live in its container, so the container is their parent both
        // for attaching and for percentages.
        Node* sizeParent = node;
        if (auto* sv = dynamic_cast<ScrollView*>(node); sv && sv->getContainer())
            sizeParent = sv->getContainer();
        for (rapidjson::SizeType i = 0; i < children->Size(); ++i) {
            Node* child = nullptr;
            if (!buildNode((*children)[i], at(cptr, i), sizeParent, true, inner, &child))
                return false;
        }
    }
    // Added only after the stencil and all children have returned, which puts inner custom nodes
    // before the ones that enclose them.
    if (!engine) customPostOrder_.push_back(node);
    *out = node;
    return true;
}

// --- second phase ----------------------------------------------------------------------------

std::string targetText(Ref* target, Ref* owner) {
    // The owner is compared first, so an owner that is itself a node is still reported as the
    // owner and not by its kind.
    if (target == owner) return "the owner";
    if (auto* n = dynamic_cast<Node*>(target)) return std::string("the ") + n->kindName() + " node";
    return "the target";
}

// Asks the binding targets for members and handlers, parents before children. Nothing here can
// fail the load: whatever is not taken or resolved is logged with its place in the layout, and the
// loop goes on. These calls run game code, and built_ keeps each node referenced meanwhile.
void Builder::bind() {
    for (Built& b : built_) {
        if (!b.member.empty()) {
            // The target is a Ref that need not implement the interface; the cast then gives null,
            // which is treated like a binder that declined the name.
            auto* binder = dynamic_cast<LayoutMemberBinder*>(b.target);
            if (!binder || !binder->bindMember(b.target, b.member, b.node.get()))
                warn(at(b.ptr, "member"), "member \"%s\" was not bound by %s", b.member.c_str(),
                     targetText(b.target, owner_).c_str());
        }
        if (b.button) {
            auto* resolver = dynamic_cast<LayoutHandlerResolver*>(b.target);
            Button::Handler handler;
            if (resolver) {
                handler = resolver->resolveButtonHandler(b.target, b.handler);
                if (!handler) {
                    // The menu-item handler takes only the sender, so a small adapter drops the
                    // event. It captures the function by value because `menu` ends with this
                    // block.
                    if (auto menu = resolver->resolveMenuItemHandler(b.target, b.handler))
                        handler = [menu](Ref* sender, ControlEvent) { menu(sender); };
                }
            }
            if (handler)
                b.button->addHandler(std::move(handler), b.events);
            else
                warn(at(b.ptr, "handler"), "handler \"%s\" was not resolved by %s",
                     b.handler.c_str(), targetText(b.target, owner_).c_str());
        }
    }
    // Call-backs were noted as index pairs, so sequences_ and the event lists must keep their
    // order until this loop has run. The function is written into sequences_ itself, and
    // addSequence takes its sequence by value: one handed to the manager before this step would
    // keep an empty call-back.
    for (const PendingCallback& c : callbacks_) {
        Ref* target = c.toRoot ? static_cast<Ref*>(root_.get()) : owner_;
        SequenceEvent& e = sequences_[c.sequence].events[c.event];
        if (auto* resolver = dynamic_cast<LayoutHandlerResolver*>(target))
            e.callback = resolver->resolveCallbackHandler(target, e.name);
        if (!e.callback)
            warn(c.ptr, "call-back \"%s\" was not resolved by %s; it does nothing", e.name.c_str(),
                 targetText(target, owner_).c_str());
    }
}

}  // namespace stage::layout_detail
