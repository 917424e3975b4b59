// The Java virtual machine as the library sees it: the JavaVM handed to JNI_OnLoad, the
// JNIEnv of each thread (attached on first use, detached when the thread ends), the class
// loader through which host classes are resolved, exceptions, strings and local frames.
//
// Class lookup goes through a class loader held as a global reference (the application's
// loader: the start hook's receiver class's, else the loading thread's context loader), never
// through FindClass alone: FindClass on a thread that native code attached sees only the
// system loader, so a call from such a thread would miss every host class. Nothing else is
// cached; classes and method ids are looked up at each call, so a reloaded host is seen.
//
// Every function here may be called on any thread; each takes the env of the calling thread.
// Nothing here throws or lets a Java exception stay pending on return.
#pragma once

#include <jni.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/Log.h"

namespace stage::jni {

// Set once by JNI_OnLoad (or by a program that creates its own VM).
void setJavaVM(JavaVM* vm);
JavaVM* javaVM();

// The calling thread's env, attaching the thread as a daemon if it is not attached yet (it is
// detached again when the thread ends). Null when there is no VM or attaching fails (logged).
JNIEnv* currentEnv();

// Replaces the loader used by findClass (a global reference is kept; null clears it).
void setClassLoader(JNIEnv* env, jobject loader);
// The loader of `cls`, or the calling thread's context loader.
void useClassLoaderOf(JNIEnv* env, jclass cls);
void useContextClassLoader(JNIEnv* env);

// `path` with '/' separators ("org/pipfuse/utils/FireBaseLoggerUtils"). A local reference, or
// null when the class does not exist: the exception is cleared and a debug line logged.
jclass findClass(JNIEnv* env, const std::string& path);

// When an exception is pending: clears it, logs "<context>: <throwable>" at `level`, and
// returns true.
bool clearException(JNIEnv* env, const std::string& context, LogLevel level = LogLevel::Warn);

// Java strings from UTF-8 (NewString on our own UTF-16), and back (GetStringChars and our own
// encoder). A null jstring reads as empty text. newString returns null only when the VM is
// out of memory (the exception is then cleared and logged).
jstring newString(JNIEnv* env, std::string_view utf8);
std::string toUtf8(JNIEnv* env, jstring s);
// A String[]: elements in order, null elements as empty text; a null array is empty.
std::vector<std::string> toUtf8Array(JNIEnv* env, jobjectArray array);
// A new String[] of the texts, or null when out of memory (cleared and logged).
jobjectArray newStringArray(JNIEnv* env, const std::vector<std::string>& texts);

// Holds every local reference made in its scope in a JNI local frame, freed at scope end.
class LocalFrame {
public:
    LocalFrame(JNIEnv* env, jint capacity);
    ~LocalFrame();
    LocalFrame(const LocalFrame&) = delete;
    LocalFrame& operator=(const LocalFrame&) = delete;
    bool ok() const { return pushed_; }

private:
    JNIEnv* env_;
    bool pushed_;
};

}  // namespace stage::jni
