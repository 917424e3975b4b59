/*
 * Lets native code call Java from whichever thread it runs on. currentEnv yields the env that the
 * other functions take, and the loader functions store one shared global reference, which
 * findClass reads under the same mutex. Lookups and conversions hand a failed JNI step to
 * clearException, which must run before the next ordinary JNI call because most of those are
 * forbidden while an exception is pending. Results that are Java objects are local references, so
 * they belong to the caller or to the caller's LocalFrame.
 */
#include "host/jni/JniEnv.h"

#include <atomic>
#include <mutex>

#include "host/jni/JavaText.h"

namespace stage::jni {

namespace {

// Atomic because setJavaVM may store it on one thread while currentEnv loads it on another, with
// no lock.
std::atomic<JavaVM*> gVm{nullptr};

std::mutex gLoaderMutex;
jobject gLoader = nullptr;  // global reference, guarded by gLoaderMutex

// Detaches, at thread end, a thread that currentEnv attached.
struct AttachedThread {
    JavaVM* vm = nullptr;
    // Runs when the thread ends. vm stays null on a thread that was already attached when
    // currentEnv was called, so a thread owned by Java or by other native code is not detached
    // here.
    ~AttachedThread() {
        if (vm) vm->DetachCurrentThread();
    }
};
thread_local AttachedThread tAttached;

// ClassLoader.loadClass expects dots where JNI paths have slashes: "java/lang/String" becomes
// "java.lang.String". A '$' before a nested class name is the same in both forms.
std::string binaryName(const std::string& path) {
    std::string name = path;
    for (char& c : name)
        if (c == '/') c = '.';
    return name;
}

}  // namespace

void setJavaVM(JavaVM* vm) { gVm = vm; }
JavaVM* javaVM() { return gVm; }

JNIEnv* currentEnv() {
    JavaVM* vm = gVm;
    if (!vm) return nullptr;
    void* env = nullptr;
    // GetEnv only asks and does not attach, so an attached thread takes the quick way out on the
    // next line. JNI_EDETACHED is the one failure that attaching can cure.
    const jint got = vm->GetEnv(&env, JNI_VERSION_1_6);
    if (got == JNI_OK) return static_cast<JNIEnv*>(env);
    if (got != JNI_EDETACHED) {
        STAGE_LOGE("JNI: GetEnv failed (%d)", int(got));
        return nullptr;
    }
    JavaVMAttachArgs args{JNI_VERSION_1_6, const_cast<char*>("pipfuse-native"), nullptr};
    // A daemon thread does not hold up the VM's shutdown, as an ordinary attached thread would.
    if (vm->AttachCurrentThreadAsDaemon(&env, &args) != JNI_OK) {
        STAGE_LOGE("JNI: cannot attach the calling thread to the Java VM");
        return nullptr;
    }
    // Set only after attaching succeeded; this arms the detach at thread end.
    tAttached.vm = vm;
    return static_cast<JNIEnv*>(env);
}

void setClassLoader(JNIEnv* env, jobject loader) {
    // The new reference is made before the old one is deleted, so passing the current loader again
    // works. Both JNI calls stay outside the lock, which covers just the pointer swap.
    jobject global = loader ? env->NewGlobalRef(loader) : nullptr;
    jobject old;
    {
        std::lock_guard<std::mutex> lock(gLoaderMutex);
        old = gLoader;
        gLoader = global;
    }
    if (old) env->DeleteGlobalRef(old);
}

void useClassLoaderOf(JNIEnv* env, jclass cls) {
    if (!cls) return;
    // The frame frees the class and loader references on every return. The loader outlives it
    // because setClassLoader takes its own global reference.
    LocalFrame frame(env, 4);
    if (!frame.ok()) return;
    jobject loader = nullptr;
    jclass classClass = env->FindClass("java/lang/Class");
    // A failed FindClass leaves an exception pending, so the later steps are skipped through null
    // checks until clearException below. The stored loader then stays as it was.
    jmethodID getLoader =
        classClass ? env->GetMethodID(classClass, "getClassLoader", "()Ljava/lang/ClassLoader;")
                   : nullptr;
    if (getLoader) loader = env->CallObjectMethod(cls, getLoader);
    if (clearException(env, "JNI: Class.getClassLoader")) return;
    if (loader)
        setClassLoader(env, loader);
    else
        useContextClassLoader(env);  // the bootstrap loader: fall back to the thread's
}

void useContextClassLoader(JNIEnv* env) {
    LocalFrame frame(env, 4);
    if (!frame.ok()) return;
    // Every step checks for an exception before the next JNI call, as JNI requires.
    jclass threadClass = env->FindClass("java/lang/Thread");
    jmethodID current =
        threadClass ? env->GetStaticMethodID(threadClass, "currentThread", "()Ljava/lang/Thread;")
                    : nullptr;
    jmethodID getLoader = current ? env->GetMethodID(threadClass, "getContextClassLoader",
                                                     "()Ljava/lang/ClassLoader;")
                                  : nullptr;
    if (clearException(env, "JNI: java.lang.Thread") || !getLoader) return;
    jobject thread = env->CallStaticObjectMethod(threadClass, current);
    if (clearException(env, "JNI: Thread.currentThread") || !thread) return;
    jobject loader = env->CallObjectMethod(thread, getLoader);
    if (clearException(env, "JNI: Thread.getContextClassLoader")) return;
    // A null context loader leaves the stored loader in place; passing it on would clear that
    // loader.
    if (loader) setClassLoader(env, loader);
}

jclass findClass(JNIEnv* env, const std::string& path) {
    jobject loader = nullptr;
    {
        std::lock_guard<std::mutex> lock(gLoaderMutex);
        // A local reference is taken under the lock because setClassLoader on another thread may
        // delete the global one as soon as the lock is released. The local reference keeps the
        // loader alive through the call to loadClass.
        if (gLoader) loader = env->NewLocalRef(gLoader);
    }
    jclass cls = nullptr;
    if (loader) {
        jclass loaderClass = env->GetObjectClass(loader);
        jmethodID loadClass =
            env->GetMethodID(loaderClass, "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;");
        // Cleared here since newString below must not run with an exception pending. loadClass is
        // then null, cls stays null, and the function ends at its last log line.
        if (clearException(env, "JNI: ClassLoader.loadClass", LogLevel::Error)) loadClass = nullptr;
        jstring name = loadClass ? newString(env, binaryName(path)) : nullptr;
        // A missing class makes loadClass throw. That exception stays pending across the deletes
        // and is cleared by the shared check after both branches.
        if (name) cls = static_cast<jclass>(env->CallObjectMethod(loader, loadClass, name));
        if (name) env->DeleteLocalRef(name);  // allowed with an exception pending
        env->DeleteLocalRef(loaderClass);
        env->DeleteLocalRef(loader);
    } else {
        // With no loader stored, FindClass does the lookup; it wants the slash form, in JNI's
        // modified UTF-8.
        cls = env->FindClass(utf8ToModifiedUtf8(path).c_str());
    }
    if (clearException(env, "JNI: host class " + path + " not found", LogLevel::Debug)) {
        if (cls) env->DeleteLocalRef(cls);
        return nullptr;
    }
    if (!cls) STAGE_LOGD("JNI: host class %s not found", path.c_str());
    return cls;
}

bool clearException(JNIEnv* env, const std::string& context, LogLevel level) {
    if (!env->ExceptionCheck()) return false;
    // The throwable must be fetched before ExceptionClear, which forgets it. Clearing must in turn
    // precede the lookups below, which are not allowed while it is pending.
    jthrowable thrown = env->ExceptionOccurred();
    env->ExceptionClear();
    std::string what = "(unknown)";
    // The text costs several JNI calls, so it is built only when the log level lets `level`
    // through. The exception is cleared either way.
    if (thrown && Log::level() <= level) {
        jclass objectClass = env->FindClass("java/lang/Object");
        jmethodID toString = objectClass
                                 ? env->GetMethodID(objectClass, "toString", "()Ljava/lang/String;")
                                 : nullptr;
        jstring text =
            toString ? static_cast<jstring>(env->CallObjectMethod(thrown, toString)) : nullptr;
        // A failed lookup of Object or toString also ends here, with text null.
        if (env->ExceptionCheck())
            env->ExceptionClear();  // toString itself threw: keep "(unknown)"
        else if (text)
            what = toUtf8(env, text);
        if (text) env->DeleteLocalRef(text);
        if (objectClass) env->DeleteLocalRef(objectClass);
    }
    if (thrown) env->DeleteLocalRef(thrown);
    Log::write(level, "%s: %s", context.c_str(), what.c_str());
    return true;
}

jstring newString(JNIEnv* env, std::string_view utf8) {
    const std::u16string units = utf8ToUtf16(utf8);
    // The cast below reads char16_t units as jchar, which needs equal sizes.
    static_assert(sizeof(jchar) == sizeof(char16_t));
    jstring s = env->NewString(reinterpret_cast<const jchar*>(units.data()), jsize(units.size()));
    if (clearException(env, "JNI: NewString", LogLevel::Error)) return nullptr;
    return s;
}

std::string toUtf8(JNIEnv* env, jstring s) {
    if (!s) return {};
    // The length is in UTF-16 units and is passed on because GetStringChars does not promise a
    // terminator.
    const jsize length = env->GetStringLength(s);
    const jchar* chars = env->GetStringChars(s, nullptr);
    if (!chars) {
        clearException(env, "JNI: GetStringChars", LogLevel::Error);
        return {};
    }
    std::string out =
        utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(chars), size_t(length)));
    // The characters may be a VM copy or a pinned string, so they are released once out holds the
    // converted text.
    env->ReleaseStringChars(s, chars);
    return out;
}

std::vector<std::string> toUtf8Array(JNIEnv* env, jobjectArray array) {
    std::vector<std::string> out;
    if (!array) return out;
    const jsize n = env->GetArrayLength(array);
    out.reserve(size_t(n));
    for (jsize i = 0; i < n; ++i) {
        auto element = static_cast<jstring>(env->GetObjectArrayElement(array, i));
        // An exception ends the loop, and the elements read so far are returned.
        if (clearException(env, "JNI: reading a String[]", LogLevel::Error)) break;
        out.push_back(toUtf8(env, element));
        if (element) env->DeleteLocalRef(element);
    }
    return out;
}

jobjectArray newStringArray(JNIEnv* env, const std::vector<std::string>& texts) {
    jclass stringClass = env->FindClass("java/lang/String");
    if (!stringClass) {
        clearException(env, "JNI: java/lang/String", LogLevel::Error);
        return nullptr;
    }
    // No texts give an array of length 0, not null. Elements start as null and are filled in order
    // below.
    jobjectArray array = env->NewObjectArray(jsize(texts.size()), stringClass, nullptr);
    env->DeleteLocalRef(stringClass);
    if (clearException(env, "JNI: NewObjectArray", LogLevel::Error)) return nullptr;
    for (size_t i = 0; i < texts.size(); ++i) {
        jstring s = newString(env, texts[i]);
        // newString has already cleared and logged the failure, so only the partly filled array is
        // left to drop.
        if (!s) {
            env->DeleteLocalRef(array);
            return nullptr;
        }
        env->SetObjectArrayElement(array, jsize(i), s);
        env->DeleteLocalRef(s);  // one reference per element would outgrow any frame
        if (clearException(env, "JNI: SetObjectArrayElement", LogLevel::Error)) {
            env->DeleteLocalRef(array);
            return nullptr;
        }
    }
    return array;
}

LocalFrame::LocalFrame(JNIEnv* env, jint capacity)
    : env_(env), pushed_(env->PushLocalFrame(capacity) == 0) {
    if (!pushed_) clearException(env, "JNI: PushLocalFrame", LogLevel::Error);
}

LocalFrame::~LocalFrame() {
    // Popping without a successful push would free the caller's frame instead. The null argument
    // carries no reference out, so an object needed later must be converted or made global first.
    if (pushed_) env_->PopLocalFrame(nullptr);
}

}  // namespace stage::jni
