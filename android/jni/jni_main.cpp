// The library's entry points for the Java host: JNI_OnLoad and the activity's natives (the
// start hook, the surface, frames, lifecycle and touches), which feed the JNI frame driver.
// Sound goes to the host's audio class through the host bridge.
#include <jni.h>

#include <exception>
#include <memory>
#include <thread>

#include "GameApplication.h"
#include "JniNames.h"
#include "audio/HostAudio.h"
#include "host/jni/JniDriver.h"
#include "host/jni/JniEnv.h"
#include "host/jni/JniHost.h"
#include "stage.h"

using namespace stage;

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    jni::setJavaVM(vm);
    JNIEnv* env = jni::currentEnv();
    if (!env) return JNI_ERR;
    // The loading thread's loader is the application's; the start hook refines it.
    jni::useContextClassLoader(env);
    HostBridge::install(
        std::make_shared<RecordingHost>(std::make_shared<jni::JniHost>(PIPFUSE_JAVA_ROOT_TEXT)));
    AudioEngine::setBackend(std::make_shared<HostAudioBackend>());
    // No thread is the game thread until the start hook names one, so a native method that
    // the host calls early waits in the queue instead of acting on the host's thread.
    TaskQueue::instance().setGameThread(std::thread::id());
    STAGE_LOGD("JNI: library loaded, host package root %s", PIPFUSE_JAVA_ROOT_TEXT);
    return JNI_VERSION_1_6;
}

JNIEXPORT void JNICALL PIPFUSE_JNI(AppActivity_nativeInit)(JNIEnv* env, jclass cls,
                                                           jstring resourceDir,
                                                           jstring writableDir){
    PIPFUSE_JNI_GUARD("nativeInit",
                      {
                          jni::useClassLoaderOf(env, cls);
                          jni::JniDriver::instance().start(jni::toUtf8(env, resourceDir),
                                                           jni::toUtf8(env, writableDir),
                                                           [] { pipfuse_start_hook(); });
                      })}

JNIEXPORT void JNICALL PIPFUSE_JNI(AppActivity_nativeSurfaceCreated)(JNIEnv*, jclass){
    PIPFUSE_JNI_GUARD("nativeSurfaceCreated", { jni::JniDriver::instance().surfaceCreated(); })}

JNIEXPORT void JNICALL
    PIPFUSE_JNI(AppActivity_nativeSurfaceChanged)(JNIEnv*, jclass, jint width, jint height){
        PIPFUSE_JNI_GUARD("nativeSurfaceChanged",
                          { jni::JniDriver::instance().surfaceChanged(width, height); })}

JNIEXPORT void JNICALL PIPFUSE_JNI(AppActivity_nativeRender)(JNIEnv*, jclass){
    PIPFUSE_JNI_GUARD("nativeRender", { jni::JniDriver::instance().frame(); })}

JNIEXPORT void JNICALL PIPFUSE_JNI(AppActivity_nativeOnPause)(JNIEnv*, jclass){
    PIPFUSE_JNI_GUARD("nativeOnPause", { jni::JniDriver::instance().pause(); })}

JNIEXPORT void JNICALL PIPFUSE_JNI(AppActivity_nativeOnResume)(JNIEnv*, jclass){
    PIPFUSE_JNI_GUARD("nativeOnResume", { jni::JniDriver::instance().resume(); })}

// Touches of one pointer, in surface pixels; any thread (the driver hands them over).
JNIEXPORT void JNICALL
    PIPFUSE_JNI(AppActivity_nativeTouchDown)(JNIEnv*, jclass, jint id, jfloat x, jfloat y){
        PIPFUSE_JNI_GUARD("nativeTouchDown", { jni::JniDriver::instance().touch(id, 0, x, y); })}

JNIEXPORT void JNICALL
    PIPFUSE_JNI(AppActivity_nativeTouchMove)(JNIEnv*, jclass, jint id, jfloat x, jfloat y){
        PIPFUSE_JNI_GUARD("nativeTouchMove", { jni::JniDriver::instance().touch(id, 1, x, y); })}

JNIEXPORT void JNICALL
    PIPFUSE_JNI(AppActivity_nativeTouchUp)(JNIEnv*, jclass, jint id, jfloat x, jfloat y){
        PIPFUSE_JNI_GUARD("nativeTouchUp", { jni::JniDriver::instance().touch(id, 2, x, y); })}

JNIEXPORT void JNICALL
    PIPFUSE_JNI(AppActivity_nativeTouchCancel)(JNIEnv*, jclass, jint id, jfloat x, jfloat y) {
    PIPFUSE_JNI_GUARD("nativeTouchCancel", { jni::JniDriver::instance().touch(id, 3, x, y); })
}

}  // extern "C"
