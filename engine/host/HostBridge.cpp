/*
 * Holds the installed bridge and the rules that turn a JNI signature into a result. returnKind()
 * picks out the return letter; defaultFor() maps it to a default, and asReturnKind() converts a
 * prepared answer to it. RecordingHost ties these together: it records the call, then tries its
 * answers, the inner host and the default in that order.
 */
#include "host/HostBridge.h"

#include "base/Trace.h"

namespace stage {

namespace {
std::shared_ptr<HostBridge>& installed() {
    // Starts with a NullHost, and install() replaces null with another, so current() has an object
    // to dereference.
    static std::shared_ptr<HostBridge> host = std::make_shared<NullHost>();
    return host;
}

// The return-type letter of a JNI signature, or 0 when it has none.
char returnKind(const std::string& signature) {
    const auto close = signature.find(')');
    // "(I)V" gives 'V'; "()" ends at the parenthesis and counts as having no return type.
    if (close == std::string::npos || close + 1 >= signature.size()) return 0;
    return signature[close + 1];
}

// `v` as the return kind of `signature`, so an answer behaves like a Java method's result.
Value asReturnKind(const Value& v, const std::string& signature) {
    switch (returnKind(signature)) {
        case 'V':
            return Value();
        case 'Z':
            return Value(v.asBool());
        case 'B':
        case 'C':
        case 'S':
        case 'I':
            // An answer given as the string "5" comes back from an int method as Int 5; large
            // numbers are clamped to the int range.
            return Value(v.asInt());
        case 'J':
            return Value(v.asInt64());
        case 'F':
        case 'D':
            return Value(v.asDouble());
        default:
            return v;
    }
}
}  // namespace

HostBridge& HostBridge::current() { return *installed(); }

void HostBridge::install(std::shared_ptr<HostBridge> host) {
    // Drops the previous bridge's shared pointer, so a reference obtained earlier from current()
    // must not be kept across this call.
    installed() = host ? std::move(host) : std::make_shared<NullHost>();
}

Value HostBridge::defaultFor(const std::string& signature) {
    switch (returnKind(signature)) {
        case 'Z':
            return Value(false);
        case 'B':
        case 'C':
        case 'S':
        case 'I':
        case 'J':
            return Value(0);
        case 'F':
        case 'D':
            return Value(0.0);
        default:
            return Value();  // V, objects, arrays, malformed
    }
}

Value RecordingHost::callStatic(const std::string& classPath, const std::string& method,
                                const std::string& signature, const ValueVector& args) {
    // Recorded before the answer is chosen, so calls that get a prepared answer appear in the
    // trace too.
    Trace::record("host", {{"class", classPath}, {"method", method}, {"args", args}});
    auto it = answers_.find({classPath, method});
    if (it != answers_.end()) return asReturnKind(it->second, signature);
    return inner_ ? inner_->callStatic(classPath, method, signature, args) : defaultFor(signature);
}

void RecordingHost::answer(const std::string& classPath, const std::string& method, Value returns) {
    answers_[{classPath, method}] = std::move(returns);
}

}  // namespace stage
