// Calls into the host application: static methods by class path, method name and JNI-style
// signature ("(Ljava/lang/String;I)V"). Answers come back later through native methods,
// which always run on the game thread (see runtime/TaskQueue.h).
//
// Implementations: NullHost (every call returns the Java default of its return type),
// the desktop host (app/), the JNI host (a real JVM), and RecordingHost, a decorator that
// records every call in the trace and can be told what a method returns.
// callStatic is game thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/Value.h"

namespace stage {

class HostBridge {
public:
    virtual ~HostBridge() = default;
    // Arguments: Bool, Int, Double, String, or an Array of Strings (for String[]).
    // A class or method that the host lacks is skipped and yields the default.
    virtual Value callStatic(const std::string& classPath, const std::string& method,
                             const std::string& signature, const ValueVector& args) = 0;

    // The bridge in use (NullHost until one is installed).
    static HostBridge& current();
    static void install(std::shared_ptr<HostBridge> host);

    // The Java default for the return type of `signature` (the part after ')'): null for V,
    // false for Z, Int 0 for B C S I J, Double 0 for F D, and null for every object and array,
    // String included. Callers read a null string as empty (Value::asString gives "").
    // A malformed signature yields null.
    static Value defaultFor(const std::string& signature);
};

class NullHost : public HostBridge {
public:
    Value callStatic(const std::string& classPath, const std::string& method,
                     const std::string& signature, const ValueVector& args) override {
        return defaultFor(signature);
    }
};

// Records {"kind":"host","class","method","args"} for every call, then answers: a value set
// with answer() for (class, method) is returned without calling the inner host (converted to
// the signature's return kind, as a Java method could only return that); otherwise the inner
// host answers (the Java default when there is none).
class RecordingHost : public HostBridge {
public:
    explicit RecordingHost(std::shared_ptr<HostBridge> inner) : inner_(std::move(inner)) {}
    Value callStatic(const std::string& classPath, const std::string& method,
                     const std::string& signature, const ValueVector& args) override;
    void answer(const std::string& classPath, const std::string& method, Value returns);

private:
    std::shared_ptr<HostBridge> inner_;
    std::map<std::pair<std::string, std::string>, Value> answers_;
};

}  // namespace stage
