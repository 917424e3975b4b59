// The native methods of the host interface (qvinter/InitDataUtil, qvinter/localInfoUtil,
// irBidding/AdcbNative). Each converts its Java arguments on the calling thread, touching no
// game state, and hands them to NativeRegistry, which acts at once on the game thread and
// posts to it from any other.
#include <jni.h>

#include <exception>

#include "JniNames.h"
#include "NativeRegistry.h"
#include "host/jni/JniEnv.h"
#include "stage.h"

using namespace stage;

namespace {

// Copies a Java string array into one array Value, keeping the order of the elements. The loop
// moves each string out of the temporary vector, which lives until the loop ends.
Value strings(JNIEnv* env, jobjectArray array) {
    ValueVector out;
    for (auto& s : jni::toUtf8Array(env, array)) out.emplace_back(std::move(s));
    return Value(std::move(out));
}

// Hands one call to the registry under its name. The exports return void, so the Java caller
// learns nothing of a failure; an unknown name or bad arguments show up only in the log, and other
// results pass without a word.
void forward(const char* name, ValueVector args) {
    std::string error;
    const auto result = NativeRegistry::call(name, args, &error);
    if (result == NativeRegistry::Result::Unknown || result == NativeRegistry::Result::BadArguments)
        STAGE_LOGE("JNI %s: %s", name, error.c_str());
}

}  // namespace

extern "C" {

// The seven values go to the handler by position, in the order of this signature: four string
// arrays, then three integers.
JNIEXPORT void JNICALL PIPFUSE_JNI(qvinter_InitDataUtil_nativebackToc)(
    JNIEnv* env, jclass, jobjectArray urls, jobjectArray checks, jobjectArray names,
    jobjectArray ids, jint backGap, jint ignoredNum, jint protectNum){
    // Braces do not shield commas from the preprocessor, so this body reaches the guard as several
    // macro arguments; its __VA_ARGS__ joins them again. The conversions stand inside the guard,
    // so an exception from one of them is caught too.
    PIPFUSE_JNI_GUARD("nativebackToc",
                      {
                          forward("nativebackToc",
                                  {strings(env, urls), strings(env, checks), strings(env, names),
                                   strings(env, ids), Value(int(backGap)), Value(int(ignoredNum)),
                                   Value(int(protectNum))});
                      })}

JNIEXPORT void JNICALL
    PIPFUSE_JNI(qvinter_localInfoUtil_placeInfoCallBack)(JNIEnv* env, jclass, jstring lang,
                                                         jstring country, jstring userId,
                                                         jstring pkgName){
        PIPFUSE_JNI_GUARD("placeInfoCallBack",
                          {
                              forward("placeInfoCallBack",
                                      {jni::toUtf8(env, lang), jni::toUtf8(env, country),
                                       jni::toUtf8(env, userId), jni::toUtf8(env, pkgName)});
                          })}

JNIEXPORT void JNICALL PIPFUSE_JNI(qvinter_localInfoUtil_GgIdCallBack)(JNIEnv* env, jclass,
                                                                       jstring googleId){
    // The inner braces build an argument list with one string in it.
    PIPFUSE_JNI_GUARD("GgIdCallBack", { forward("GgIdCallBack", {jni::toUtf8(env, googleId)}); })}

JNIEXPORT void JNICALL
    PIPFUSE_JNI(qvinter_localInfoUtil_udidCallBack)(JNIEnv* env, jclass, jstring sign){
        PIPFUSE_JNI_GUARD("udidCallBack", { forward("udidCallBack", {jni::toUtf8(env, sign)}); })}

// The string given to forward is the registry's key and is independent of the exported symbol, so
// renaming one does not rename the other. The empty braces give an empty argument list.
JNIEXPORT void JNICALL PIPFUSE_JNI(irBidding_AdcbNative_nativeInterLoaded)(JNIEnv*, jclass){
    PIPFUSE_JNI_GUARD("nativeInterLoaded", { forward("nativeInterLoaded", {}); })}

JNIEXPORT void JNICALL PIPFUSE_JNI(irBidding_AdcbNative_nativeVideoLoaded)(JNIEnv*, jclass){
    PIPFUSE_JNI_GUARD("nativeVideoLoaded", { forward("nativeVideoLoaded", {}); })}

JNIEXPORT void JNICALL PIPFUSE_JNI(irBidding_AdcbNative_nativeGiveReward)(JNIEnv*, jclass){
    PIPFUSE_JNI_GUARD("nativeGiveReward", { forward("nativeGiveReward", {}); })}

JNIEXPORT void JNICALL PIPFUSE_JNI(irBidding_AdcbNative_nativeshowInterSuccess)(JNIEnv*, jclass) {
    PIPFUSE_JNI_GUARD("nativeshowInterSuccess", { forward("nativeshowInterSuccess", {}); })
}

}  // extern "C"
