/*
 * Gathers closures from any thread under one mutex and runs them in batches on the thread that
 * drains.
 */
#include "runtime/TaskQueue.h"

namespace stage {

TaskQueue& TaskQueue::instance() {
    static TaskQueue q;
    return q;
}

void TaskQueue::post(std::function<void()> task, TaskKind kind) {
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
        if (kind == TaskKind::Load) ++loads_;
        wake = wake_;
    }
    // Called on a copy after the lock is released, so the hook may use the queue without
    // deadlocking.
    if (wake) wake();
}

void TaskQueue::setWakeHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    wake_ = std::move(hook);
}

size_t TaskQueue::drain() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Taking the whole batch lets tasks run unlocked and post more; loads_ drops to zero with
        // it, so pending() leaves out tasks already taken.
        batch.swap(tasks_);
        loads_ = 0;
    }
    for (auto& t : batch) t();
    return batch.size();
}

size_t TaskQueue::pending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tasks_.size();
}

size_t TaskQueue::pending(TaskKind kind) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return kind == TaskKind::Load ? loads_ : tasks_.size() - loads_;
}

void TaskQueue::runOnGameThread(std::function<void()> task) {
    if (isGameThread())
        task();
    else
        post(std::move(task));
}

}  // namespace stage
