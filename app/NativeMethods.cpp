/*
 * Dispatches a call by name through one static table whose entries pair the expected parameter
 * kinds with a callable. A call looks the name up, compares the argument count, then checks each
 * argument against its kind. The callable runs only when all of them fit, so it can index and
 * unwrap its arguments without checks of its own.
 */
#include "NativeMethods.h"

#include <functional>
#include <map>
#include <vector>

using stage::Value;
using stage::ValueVector;

namespace pipfuse {

namespace {

// Java parameter kinds.
enum class Param { String, StringArray, Int };

struct Entry {
    std::vector<Param> params;
    std::function<void(const ValueVector&)> call;
};

const char* paramName(Param p) {
    switch (p) {
        case Param::String: return "a string";
        case Param::StringArray: return "an array of strings";
        case Param::Int: return "an integer";
    }
    return "";
}

bool fits(const Value& v, Param p) {
    switch (p) {
        case Param::String: return v.isString();
        // A Java int has 32 bits and the value is read here as 64, so 2147483648 is refused
        // instead of being cut down on its way into the callable.
        case Param::Int: return v.type() == Value::Type::Int && v.asInt64() >= INT32_MIN && v.asInt64() <= INT32_MAX;
        case Param::StringArray:
            if (!v.isArray()) return false;
            for (const auto& e : v.asArray())
                if (!e.isString()) return false;
            return true;
    }
    return false;
}

// One line per native method of the host interface, added as its Part lands in the game:
//   {"name", {{Param::..., ...}, [](const ValueVector& a) { nativeFunction(a[0].asString()); }}},
const std::map<std::string, Entry>& table() {
    static const std::map<std::string, Entry> entries = {};
    return entries;
}

}  // namespace

bool hasNative(const std::string& name) { return table().count(name) != 0; }

NativeCall callNative(const std::string& name, const ValueVector& args, std::string& error) {
    auto it = table().find(name);
    // The error text is left untouched on this path.
    if (it == table().end()) return NativeCall::Unknown;
    const Entry& e = it->second;
    if (args.size() != e.params.size()) {
        error = "native method " + name + " takes " + std::to_string(e.params.size()) + " arguments, not " +
                std::to_string(args.size());
        return NativeCall::BadArguments;
    }
    // The first misfit ends the check. The text counts arguments from one, so a bad args[0] is
    // reported as argument 1.
    for (size_t i = 0; i < args.size(); ++i) {
        if (!fits(args[i], e.params[i])) {
            error = "argument " + std::to_string(i + 1) + " of native method " + name + " must be " +
                    paramName(e.params[i]);
            return NativeCall::BadArguments;
        }
    }
    e.call(args);
    return NativeCall::Done;
}

}  // namespace pipfuse
