// The host bridge on a real Java VM: every callStatic resolves the class (package root +
// class path) through the application's class loader and the static method by name and
// signature at the moment of the call, converts the arguments, calls, and converts the result.
//
// Supported parameter and return types: Z B C S I J F D, java/lang/String and String[];
// any other object parameter is passed as null, any other object result reads as null.
// Strings cross as UTF-8 <-> UTF-16 through our own converters (JavaText.h), so embedded NULs
// and characters outside the BMP survive; a null string from Java reads as empty text.
//
// Failures never reach the caller: a class or method the host lacks is skipped with a debug
// line, a Java exception thrown by the host method is cleared and logged as a warning, a
// malformed signature or arguments that do not fit it are logged as errors; each yields the
// Java default of the return type (HostBridge::defaultFor). Every call runs inside its own
// JNI local frame, so no local reference outlives it however long the session.
//
// Thread: any thread (a thread that is not attached to the VM is attached on first use); the
// game calls it on the game thread. Results are synchronous.
#pragma once

#include <string>
#include <vector>

#include "host/HostBridge.h"

namespace stage::jni {

class JniHost : public HostBridge {
public:
    // `packageRoot`: the host's package root with '/' separators and a trailing '/'
    // ("org/pipfuse/"); class paths of calls are relative to it.
    explicit JniHost(std::string packageRoot);
    Value callStatic(const std::string& classPath, const std::string& method,
                     const std::string& signature, const ValueVector& args) override;
    const std::string& packageRoot() const { return root_; }

private:
    std::string root_;
};

// The parsed form of a method signature; `ok` is false when it is malformed.
struct MethodSignature {
    bool ok = false;
    std::vector<std::string> params;  // one descriptor each: "I", "Ljava/lang/String;", "[I", ...
    std::string result;               // "V" or a descriptor
};
MethodSignature parseSignature(const std::string& signature);

}  // namespace stage::jni
