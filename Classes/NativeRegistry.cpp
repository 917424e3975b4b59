/*
 * Finds a host callback by name in a constant table, converts the arguments to the exact types its
 * lambda reads, and then runs or queues it. The lambdas index and unpack their arguments without
 * checking, so they depend on call() having matched the count and put each value through
 * normalise(). A new table row must therefore list as many parameters, of the same kinds and in
 * the same order, as its lambda reads.
 */
#include "NativeRegistry.h"

#include <cmath>
#include <cstdint>

#include "AdUtil.h"
#include "InterInstance.h"
#include "runtime/TaskQueue.h"

using stage::Value;
using stage::ValueVector;
using Param = NativeRegistry::Param;

namespace {

// The phrase ends the "must be ..." message that call() builds for a refused argument.
const char* describe(Param p) {
    switch (p) {
        case Param::String:
            return "a string";
        case Param::StringArray:
            return "an array of strings";
        case Param::Int:
            return "an integer";
    }
    return "";
}

// Writes `out` only on success; on false it is left as it was. Null passes for the two text kinds
// but not for Int.
bool normalise(const Value& v, Param p, Value& out) {
    switch (p) {
        case Param::String:
            if (!v.isString() && !v.isNull()) return false;
            out = Value(v.asString());
            return true;
        case Param::Int: {
            if (v.type() != Value::Type::Int && v.type() != Value::Type::Double) return false;
            const double d = v.asDouble();
            // A Double must be whole: 3.0 passes and becomes 3, 3.5 is refused. NaN fails here
            // too, since it never equals itself; infinity gets through and is stopped by the range
            // test below.
            if (v.type() == Value::Type::Double && d != std::floor(d)) return false;
            // Must come before the narrowing, because converting a double outside int's range is
            // undefined.
            if (d < double(INT32_MIN) || d > double(INT32_MAX)) return false;
            out = Value(v.type() == Value::Type::Int ? int(v.asInt64()) : int(d));
            return true;
        }
        case Param::StringArray: {
            if (v.isNull()) {  // a null Java array counts as empty
                out = Value(ValueVector{});
                return true;
            }
            if (!v.isArray()) return false;
            ValueVector texts;
            for (const Value& e : v.asArray()) {
                // One element of another type refuses the whole array, while a null element
                // becomes empty text.
                if (!e.isString() && !e.isNull()) return false;
                texts.emplace_back(e.asString());
            }
            out = Value(std::move(texts));
            return true;
        }
    }
    return false;
}

// Needs an array value, which normalise() guarantees for StringArray parameters, null included.
std::vector<std::string> texts(const Value& v) {
    std::vector<std::string> out;
    for (const Value& e : v.asArray()) out.push_back(e.asString());
    return out;
}

}  // namespace

const std::vector<NativeRegistry::Method>& NativeRegistry::methods() {
    // Built once, on the first call, and not changed afterwards, so the pointers that find()
    // returns stay valid for as long as the program runs.
    static const std::vector<Method> table = {
        {"nativebackToc",
         "qvinter/InitDataUtil",
         {Param::StringArray, Param::StringArray, Param::StringArray, Param::StringArray,
          Param::Int, Param::Int, Param::Int},
         [](const ValueVector& a) {
             nativebackToc(texts(a[0]), texts(a[1]), texts(a[2]), texts(a[3]), a[4].asInt(),
                           a[5].asInt(), a[6].asInt());
         }},
        {"placeInfoCallBack",
         "qvinter/localInfoUtil",
         {Param::String, Param::String, Param::String, Param::String},
         [](const ValueVector& a) {
             placeInfoCallBack(a[0].asString(), a[1].asString(), a[2].asString(), a[3].asString());
         }},
        {"GgIdCallBack",
         "qvinter/localInfoUtil",
         {Param::String},
         [](const ValueVector& a) { GgIdCallBack(a[0].asString()); }},
        {"udidCallBack",
         "qvinter/localInfoUtil",
         {Param::String},
         [](const ValueVector& a) { udidCallBack(a[0].asString()); }},
        {"nativeInterLoaded",
         "irBidding/AdcbNative",
         {},
         [](const ValueVector&) { nativeInterLoaded(); }},
        {"nativeVideoLoaded",
         "irBidding/AdcbNative",
         {},
         [](const ValueVector&) { nativeVideoLoaded(); }},
        {"nativeGiveReward",
         "irBidding/AdcbNative",
         {},
         [](const ValueVector&) { nativeGiveReward(); }},
        {"nativeshowInterSuccess",
         "irBidding/AdcbNative",
         {},
         [](const ValueVector&) { nativeshowInterSuccess(); }},
    };
    return table;
}

const NativeRegistry::Method* NativeRegistry::find(const std::string& name) {
    for (const Method& m : methods())
        if (m.name == name) return &m;
    return nullptr;
}

NativeRegistry::Result NativeRegistry::call(const std::string& name, const ValueVector& args,
                                            std::string* error) {
    const Method* m = find(name);
    if (!m) {
        if (error) *error = "unknown native method \"" + name + "\"";
        return Result::Unknown;
    }
    if (args.size() != m->params.size()) {
        if (error)
            *error = "native method " + name + " takes " + std::to_string(m->params.size()) +
                     " arguments, not " + std::to_string(args.size());
        return Result::BadArguments;
    }
    // The converted values go into their own vector, leaving the caller's arguments untouched.
    ValueVector checked(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        if (!normalise(args[i], m->params[i], checked[i])) {
            // Positions are reported from 1, so a fault at i = 0 reads "argument 1".
            if (error)
                *error = "argument " + std::to_string(i + 1) + " of native method " + name +
                         " must be " + describe(m->params[i]);
            return Result::BadArguments;
        }
    }
    auto& queue = stage::TaskQueue::instance();
    if (queue.isGameThread()) {
        m->run(checked);
        return Result::Done;
    }
    // The task owns the converted arguments, since the caller's may be gone when it runs; `m` can
    // be kept as a bare pointer because the table is static.
    queue.post([m, checked = std::move(checked)] { m->run(checked); });
    return Result::Posted;
}
