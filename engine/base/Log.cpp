#include "base/Log.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace stage {

namespace {
std::mutex& logMutex() {
    static std::mutex m;
    return m;
}
std::atomic<LogLevel> g_level{LogLevel::Info};
// A capturing sink sees every level, so lines below the level are formatted only for one.
std::atomic<bool> g_capturing{false};
Log::Sink& sink() {
    static Log::Sink s;
    return s;
}
const char* levelName(LogLevel l) {
    switch (l) {
        case LogLevel::Debug:
            return "debug";
        case LogLevel::Info:
            return "info";
        case LogLevel::Warn:
            return "warn";
        case LogLevel::Error:
            return "error";
        default:
            return "";
    }
}
}  // namespace

void Log::setLevel(LogLevel level) { g_level.store(level, std::memory_order_relaxed); }

LogLevel Log::level() { return g_level.load(std::memory_order_relaxed); }

void Log::setSink(Sink s) {
    std::lock_guard<std::mutex> lock(logMutex());
    g_capturing.store(bool(s), std::memory_order_relaxed);
    sink() = std::move(s);
}

void Log::write(LogLevel level, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    writev(level, fmt, args);
    va_end(args);
}

void Log::writev(LogLevel level, const char* fmt, va_list args) {
    // A dropped line costs neither the formatting nor the lock (the bot's games log thousands).
    if (level < g_level.load(std::memory_order_relaxed) &&
        !g_capturing.load(std::memory_order_relaxed))
        return;
    char buf[2048];
    vsnprintf(buf, sizeof buf, fmt, args);
    std::lock_guard<std::mutex> lock(logMutex());
    if (sink()) {
        sink()(level, buf);  // a capturing sink sees every level
        return;
    }
    if (level < g_level.load(std::memory_order_relaxed)) return;
    fprintf(stderr, "[%s] %s\n", levelName(level), buf);
}

}  // namespace stage
