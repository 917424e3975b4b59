#include "base/Log.h"

#include <cstdio>
#include <mutex>

namespace stage {

namespace {
std::mutex& logMutex() {
    static std::mutex m;
    return m;
}
LogLevel g_level = LogLevel::Info;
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

void Log::setLevel(LogLevel level) {
    std::lock_guard<std::mutex> lock(logMutex());
    g_level = level;
}

LogLevel Log::level() {
    std::lock_guard<std::mutex> lock(logMutex());
    return g_level;
}

void Log::setSink(Sink s) {
    std::lock_guard<std::mutex> lock(logMutex());
    sink() = std::move(s);
}

void Log::write(LogLevel level, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    writev(level, fmt, args);
    va_end(args);
}

void Log::writev(LogLevel level, const char* fmt, va_list args) {
    char buf[2048];
    vsnprintf(buf, sizeof buf, fmt, args);
    std::lock_guard<std::mutex> lock(logMutex());
    if (sink()) {
        sink()(level, buf);  // a capturing sink sees every level
        return;
    }
    if (level < g_level) return;
    fprintf(stderr, "[%s] %s\n", levelName(level), buf);
}

}  // namespace stage
