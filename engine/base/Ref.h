// Reference counting with deferred release, strong (RefPtr) and weak (WeakPtr) handles.
//
// Owns: the count of every engine object and the release pool that holds objects handed to
// autorelease() until the end of the frame. Game thread only; nothing here is locked.
// A weak handle never keeps its object alive and reads as null once the object is destroyed,
// so lists of nodes kept by the game can outlive their nodes safely.
#pragma once

#include <cassert>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace stage {

class Ref;

namespace detail {
// Shared between an object and its weak handles; the destructor sets `object` to null, so a
// weak handle that outlives the object reads null.
struct WeakBlock {
    Ref* object = nullptr;
};
}  // namespace detail

class Ref {
public:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref();

    void retain() { ++refCount_; }
    // Destroys the object when the count reaches zero.
    void release();
    // Hands one reference to the current release pool; it is dropped when the pool drains.
    Ref* autorelease();
    int referenceCount() const { return refCount_; }

    std::shared_ptr<detail::WeakBlock> weakBlock();

private:
    int refCount_ = 1;
    std::shared_ptr<detail::WeakBlock> weak_;
};

// The pool drained after every frame (and by tests with drain()).
class ReleasePool {
public:
    static ReleasePool& current();
    void add(Ref* object) { objects_.push_back(object); }
    // Releases every pooled reference; objects added while draining are kept for the next drain.
    void drain();
    size_t size() const { return objects_.size(); }

private:
    std::vector<Ref*> objects_;
};

// Intrusive strong handle.
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) {}
    RefPtr(T* p) : p_(p) {
        if (p_) p_->retain();
    }
    RefPtr(const RefPtr& o) : p_(o.p_) {
        if (p_) p_->retain();
    }
    RefPtr(RefPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U>
    RefPtr(const RefPtr<U>& o) : p_(o.get()) {
        if (p_) p_->retain();
    }
    ~RefPtr() {
        if (p_) p_->release();
    }
    RefPtr& operator=(RefPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    // Adopts an object whose creation reference the caller owns (no extra retain).
    static RefPtr adopt(T* p) {
        RefPtr r;
        r.p_ = p;
        return r;
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    bool operator==(const RefPtr& o) const { return p_ == o.p_; }
    bool operator==(const T* o) const { return p_ == o; }
    void reset() { RefPtr().swapWith(*this); }

private:
    void swapWith(RefPtr& o) { std::swap(p_, o.p_); }
    T* p_ = nullptr;
};

// Weak handle: null once the object is destroyed. Never keeps it alive.
template <class T>
class WeakPtr {
public:
    WeakPtr() = default;
    WeakPtr(std::nullptr_t) {}
    WeakPtr(T* p) {
        if (p) block_ = p->weakBlock();
    }
    T* get() const { return block_ && block_->object ? static_cast<T*>(block_->object) : nullptr; }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool expired() const { return get() == nullptr; }
    bool operator==(const WeakPtr& o) const { return get() == o.get(); }
    bool operator==(const T* o) const { return get() == o; }

private:
    std::shared_ptr<detail::WeakBlock> block_;
};

// Builds an object with the usual two-step pattern: construct, init(args...), autorelease.
// Returns null (and destroys the object) when init fails.
template <class T, class... Args>
T* makeAutoreleased(Args&&... args) {
    T* object = new T();
    if (!object->init(std::forward<Args>(args)...)) {
        delete object;
        return nullptr;
    }
    object->autorelease();
    return object;
}

}  // namespace stage
