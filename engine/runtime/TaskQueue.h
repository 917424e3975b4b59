// The game-thread task queue: worker threads (texture decode, audio preload, HTTP, host calls
// from other threads) post their completions here; the director drains it at the start of
// every frame, on the game thread. post() is safe on any thread; drain() is game thread only.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace stage {

// What a task completes: a file load of the texture cache or the audio backend, or anything
// else (HTTP, host answers). Waits for loads count only the loads.
enum class TaskKind { Other, Load };

class TaskQueue {
public:
    static TaskQueue& instance();

    void post(std::function<void()> task, TaskKind kind = TaskKind::Other);
    // Runs the tasks posted before the call, in posting order; tasks they post wait for the
    // next drain. Returns how many ran.
    size_t drain();
    size_t pending() const;
    size_t pending(TaskKind kind) const;
    // Called (on the posting thread) after each post: a sleeping window loop wakes up.
    void setWakeHook(std::function<void()> hook);

    // The thread that drains the queue; the first thread that asks becomes it.
    void setGameThread(std::thread::id id) { gameThread_.store(id); }
    bool isGameThread() const { return std::this_thread::get_id() == gameThread_.load(); }
    // Runs at once on the game thread, otherwise posts.
    void runOnGameThread(std::function<void()> task);

private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> tasks_;
    size_t loads_ = 0;  // how many of tasks_ are loads
    std::function<void()> wake_;
    // Read by worker threads while the game thread may set it at start-up.
    std::atomic<std::thread::id> gameThread_{std::this_thread::get_id()};
};

}  // namespace stage
