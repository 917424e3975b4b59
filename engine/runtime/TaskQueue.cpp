#include "runtime/TaskQueue.h"

namespace stage {

TaskQueue& TaskQueue::instance() {
    static TaskQueue q;
    return q;
}

void TaskQueue::post(std::function<void()> task, TaskKind kind) {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back({std::move(task), kind});
}

size_t TaskQueue::drain() {
    std::vector<Task> batch;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        batch.swap(tasks_);
    }
    for (auto& t : batch) t.fn();
    return batch.size();
}

size_t TaskQueue::pending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tasks_.size();
}

size_t TaskQueue::pending(TaskKind kind) const {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (const Task& t : tasks_) n += t.kind == kind;
    return n;
}

void TaskQueue::runOnGameThread(std::function<void()> task) {
    if (isGameThread())
        task();
    else
        post(std::move(task));
}

}  // namespace stage
