/*
 * Turns a call given as text (class path, method name, JNI signature) and a list of Values into a
 * static Java call. parseSignature splits the signature into descriptors, toJava uses those to
 * build the arguments, and the first letter of the return descriptor picks the JNI call and the
 * conversion back. The checks that need no VM come first, so a malformed call is reported even
 * where no VM exists. No state is kept between calls apart from the package root.
 */
#include "host/jni/JniHost.h"

#include <string_view>

#include "base/Log.h"
#include "host/jni/JavaText.h"
#include "host/jni/JniEnv.h"

namespace stage::jni {

namespace {

constexpr const char* kString = "Ljava/lang/String;";
constexpr const char* kStringArray = "[Ljava/lang/String;";

// One field descriptor at s[i]; advances i. Empty on a malformed descriptor.
std::string readDescriptor(const std::string& s, size_t& i) {
    // start stays at the first '[', so the dimensions are part of the result: "[[I" moves i from 0
    // to 3 and returns "[[I".
    const size_t start = i;
    while (i < s.size() && s[i] == '[') ++i;
    if (i >= s.size()) return {};
    const char c = s[i];
    if (c == 'L') {
        const size_t end = s.find(';', i);
        // Rejects a class name with no closing ';' and the empty name in "L;".
        if (end == std::string::npos || end == i + 1) return {};
        i = end + 1;
    } else if (std::string_view("ZBCSIJFD").find(c) != std::string_view::npos) {
        ++i;
    } else {
        // 'V' ends here too: void is no parameter type, and parseSignature handles it as a result
        // by itself.
        return {};
    }
    return s.substr(start, i - start);
}

// The argument as the Java parameter type `d`; false when the VM could not build it.
bool toJava(JNIEnv* env, const std::string& d, const Value& v, jvalue& out) {
    // Object parameters that get no value below are passed as Java null.
    out.l = nullptr;
    switch (d[0]) {
        case 'Z':
            out.z = v.asBool() ? JNI_TRUE : JNI_FALSE;
            return true;
        case 'B':
            // The casts narrow without a range check: 200 becomes the byte -56.
            out.b = jbyte(v.asInt());
            return true;
        case 'C':
            out.c = jchar(v.asInt());
            return true;
        case 'S':
            out.s = jshort(v.asInt());
            return true;
        case 'I':
            out.i = jint(v.asInt());
            return true;
        case 'J':
            out.j = jlong(v.asInt64());
            return true;
        case 'F':
            out.f = jfloat(v.asFloat());
            return true;
        case 'D':
            out.d = jdouble(v.asDouble());
            return true;
        default:
            // What is left starts with 'L' or '[', so it is an object or an array.
            break;
    }
    // A null Value becomes Java null, for strings as well, not an empty string.
    if (v.isNull()) return true;
    if (d == kString) {
        out.l = newString(env, v.asString());
        return out.l != nullptr;
    }
    if (d == kStringArray) {
        std::vector<std::string> texts;
        for (const Value& e : v.asArray()) texts.push_back(e.asString());
        out.l = newStringArray(env, texts);
        // An empty list still gives a non-null array, so null here means that building it failed.
        return out.l != nullptr;
    }
    STAGE_LOGW("JNI: parameter type %s is not supported; passing null", d.c_str());
    return true;
}

}  // namespace

MethodSignature parseSignature(const std::string& s) {
    MethodSignature sig;
    // Each early return leaves ok false; params may then hold the descriptors read before the
    // error.
    if (s.empty() || s[0] != '(') return sig;
    size_t i = 1;
    while (i < s.size() && s[i] != ')') {
        // In "(ILjava/lang/String;)V" the int moves i from 1 to 2 and the string moves it to 20,
        // the ')'. The result 'V' is at 21, and i ends at 22, the length of the text.
        std::string d = readDescriptor(s, i);
        if (d.empty()) return sig;
        sig.params.push_back(std::move(d));
    }
    // The text ended before a ')' was found.
    if (i >= s.size()) return sig;
    ++i;
    if (i < s.size() && s[i] == 'V') {
        sig.result = s.substr(i, 1);
        ++i;
    } else {
        sig.result = readDescriptor(s, i);
        if (sig.result.empty()) return sig;
    }
    // Text left over after the result makes the signature malformed, as in "()VV".
    sig.ok = i == s.size();
    return sig;
}

JniHost::JniHost(std::string packageRoot) : root_(std::move(packageRoot)) {
    // "org/pipfuse" and "org/pipfuse/" give the same root. An empty root stays empty, so class
    // paths are then used whole.
    if (!root_.empty() && root_.back() != '/') root_ += '/';
}

Value JniHost::callStatic(const std::string& classPath, const std::string& method,
                          const std::string& signature, const ValueVector& args) {
    const Value fallback = defaultFor(signature);
    const MethodSignature sig = parseSignature(signature);
    if (!sig.ok) {
        STAGE_LOGE("JNI: malformed signature \"%s\" for %s.%s", signature.c_str(),
                   classPath.c_str(), method.c_str());
        return fallback;
    }
    // JNI takes no argument count: it reads as many jvalues as the signature has parameters, so a
    // shorter array would be read past its end.
    if (sig.params.size() != args.size()) {
        STAGE_LOGE("JNI: %s.%s%s takes %zu arguments, given %zu", classPath.c_str(), method.c_str(),
                   signature.c_str(), sig.params.size(), args.size());
        return fallback;
    }
    JNIEnv* env = currentEnv();
    if (!env) {
        STAGE_LOGD("JNI: no Java VM; %s.%s skipped", classPath.c_str(), method.c_str());
        return fallback;
    }
    // The class, the arguments, the result and the lookups' leftovers all die with the frame.
    LocalFrame frame(env, jint(8 + args.size()));
    // The frame asks for 8 slots plus one per argument, since an argument may become one object:
    // three arguments ask for 11.
    if (!frame.ok()) return fallback;
    jclass cls = findClass(env, root_ + classPath);
    if (!cls) return fallback;
    jmethodID id = env->GetStaticMethodID(cls, utf8ToModifiedUtf8(method).c_str(),
                                          utf8ToModifiedUtf8(signature).c_str());
    if (clearException(env,
                       "JNI: host method " + classPath + "." + method + signature + " not found",
                       LogLevel::Debug) ||
        !id)
        return fallback;

    std::vector<jvalue> jargs(args.size());
    // A failed conversion has already cleared its exception, so returning here leaves nothing
    // pending.
    for (size_t k = 0; k < args.size(); ++k)
        if (!toJava(env, sig.params[k], args[k], jargs[k])) return fallback;
    const jvalue* a = jargs.empty() ? nullptr : jargs.data();

    Value result;
    const std::string& r = sig.result;
    // The JNI function must match the method's return type. Exceptions are checked once, after the
    // switch, for every kind of result.
    switch (r[0]) {
        case 'V':
            env->CallStaticVoidMethodA(cls, id, a);
            break;
        case 'Z':
            result = Value(env->CallStaticBooleanMethodA(cls, id, a) == JNI_TRUE);
            break;
        case 'B':
            result = Value(int(env->CallStaticByteMethodA(cls, id, a)));
            break;
        case 'C':
            // A Java char comes back as its UTF-16 number, so 'A' reads as 65.
            result = Value(int(env->CallStaticCharMethodA(cls, id, a)));
            break;
        case 'S':
            result = Value(int(env->CallStaticShortMethodA(cls, id, a)));
            break;
        case 'I':
            result = Value(int(env->CallStaticIntMethodA(cls, id, a)));
            break;
        case 'J':
            result = Value(int64_t(env->CallStaticLongMethodA(cls, id, a)));
            break;
        case 'F':
            result = Value(double(env->CallStaticFloatMethodA(cls, id, a)));
            break;
        case 'D':
            result = Value(double(env->CallStaticDoubleMethodA(cls, id, a)));
            break;
        default: {
            jobject o = env->CallStaticObjectMethodA(cls, id, a);
            // No conversion may start with an exception pending. A null String, or an object of
            // another type, leaves result as a default-constructed Value.
            if (r == kString && o && !env->ExceptionCheck())
                result = Value(toUtf8(env, static_cast<jstring>(o)));
            break;
        }
    }
    // After a throw the value returned by the call means nothing, so result is dropped for the
    // fallback.
    if (clearException(env, "JNI: host method " + classPath + "." + method + " threw"))
        return fallback;
    return result;
}

}  // namespace stage::jni
