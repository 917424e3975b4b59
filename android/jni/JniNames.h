// Exported names of the library's native methods: Java_<package root>_<class>_<method>, with
// the package root a build setting (PIPFUSE_JAVA_ROOT, "org/pipfuse" by default). CMake hands
// in PIPFUSE_JNI_PREFIX, the root already mangled for JNI ('_' as "_1", '/' as '_'), and
// PIPFUSE_JAVA_ROOT_TEXT, the root with '/' separators and a trailing '/'.
#pragma once

#ifndef PIPFUSE_JNI_PREFIX
#error "PIPFUSE_JNI_PREFIX must be defined by the build (see engine/host/jni/CMakeLists.txt)"
#endif

#define PIPFUSE_JNI_PASTE(a, b) a##b
#define PIPFUSE_JNI_XPASTE(a, b) PIPFUSE_JNI_PASTE(a, b)
// PIPFUSE_JNI(qvinter_InitDataUtil_nativebackToc) ->
// Java_org_pipfuse_qvinter_InitDataUtil_nativebackToc
#define PIPFUSE_JNI(classAndMethod)                                   \
    PIPFUSE_JNI_XPASTE(PIPFUSE_JNI_XPASTE(Java_, PIPFUSE_JNI_PREFIX), \
                       PIPFUSE_JNI_XPASTE(_, classAndMethod))

// Every export runs its body through this: no C++ exception may unwind into the Java VM.
#define PIPFUSE_JNI_GUARD(label, ...)                          \
    try {                                                      \
        __VA_ARGS__                                            \
    } catch (const std::exception& e) {                        \
        STAGE_LOGE("JNI %s: %s", label, e.what());             \
    } catch (...) {                                            \
        STAGE_LOGE("JNI %s: an unknown C++ exception", label); \
    }
