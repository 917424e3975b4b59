// The log: levelled lines to a sink (standard error by default; the platform log on Android).
// Any thread may log; lines from different threads are not interleaved. Standard output is
// never written, because the control protocol owns it.
#pragma once

#include <cstdarg>
#include <functional>
#include <string>

namespace stage {

enum class LogLevel { Debug = 0, Info = 1, Warn = 2, Error = 3, Silent = 4 };

class Log {
public:
    using Sink = std::function<void(LogLevel, const std::string&)>;
    static void setLevel(LogLevel level);
    static LogLevel level();
    // Replaces the sink (tests capture lines with it); an empty sink restores standard error.
    static void setSink(Sink sink);
    static void write(LogLevel level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    static void writev(LogLevel level, const char* fmt, va_list args);
};

}  // namespace stage

#define STAGE_LOGD(...) ::stage::Log::write(::stage::LogLevel::Debug, __VA_ARGS__)
#define STAGE_LOGI(...) ::stage::Log::write(::stage::LogLevel::Info, __VA_ARGS__)
#define STAGE_LOGW(...) ::stage::Log::write(::stage::LogLevel::Warn, __VA_ARGS__)
#define STAGE_LOGE(...) ::stage::Log::write(::stage::LogLevel::Error, __VA_ARGS__)
