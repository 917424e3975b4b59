/*
 * Draws the stencil into a clip, then the node's own content through it, and keeps the stencil's
 * running state in step with its own, as the stencil is not a child.
 */
#include "scene/ClippingNode.h"

#include "render/DrawList.h"

namespace stage {

ClippingNode* ClippingNode::create(Node* stencil) {
    auto* c = makeAutoreleased<ClippingNode>();
    if (c) c->setStencil(stencil);
    return c;
}

void ClippingNode::setStencil(Node* s) {
    // The old stencil must leave the tree before the assignment below, which may release it.
    if (stencil_ && isRunning()) stencil_->onExitTree();
    stencil_ = s;
    if (stencil_ && isRunning()) stencil_->onEnterTree();
}

void ClippingNode::onEnter() {
    Node::onEnter();
    if (stencil_ && !stencil_->isRunning()) stencil_->onEnterTree();
}

void ClippingNode::onExit() {
    if (stencil_ && stencil_->isRunning()) stencil_->onExitTree();
    Node::onExit();
}

void ClippingNode::visit(DrawList& list, const AffineTransform& parentWorld) {
    if (!isVisible()) return;
    if (!stencil_) {
        Node::visit(list, parentWorld);
        return;
    }
    AffineTransform world = parentWorld * getNodeToParentTransform();
    list.beginClip(threshold_, inverted_);
    stencil_->visit(list, world);
    list.applyClip();
    // Takes parentWorld, not world, or this node's transform would apply twice.
    Node::visit(list, parentWorld);
    list.endClip();
}

}  // namespace stage
