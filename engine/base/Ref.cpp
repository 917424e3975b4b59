/*
 * Objects start with the creator's reference and delete themselves when the count falls to zero.
 */
#include "base/Ref.h"

namespace stage {

Ref::~Ref() {
    if (weak_) weak_->object = nullptr;
}

void Ref::release() {
    assert(refCount_ > 0 && "release() of an object whose count is already zero");
    if (--refCount_ == 0) delete this;
}

Ref* Ref::autorelease() {
    ReleasePool::current().add(this);
    return this;
}

std::shared_ptr<detail::WeakBlock> Ref::weakBlock() {
    if (!weak_) {
        weak_ = std::make_shared<detail::WeakBlock>();
        weak_->object = this;
    }
    return weak_;
}

ReleasePool& ReleasePool::current() {
    static ReleasePool pool;
    return pool;
}

void ReleasePool::drain() {
    // Emptied before the loop: a release may run a destructor that calls autorelease(), and a
    // push_back on the vector being iterated would invalidate its iterators.
    std::vector<Ref*> batch;
    batch.swap(objects_);
    for (Ref* object : batch) object->release();
}

}  // namespace stage
