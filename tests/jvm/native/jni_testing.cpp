// TEST ONLY: the natives of <root>/testing/HeadlessLoop (tests/jvm), which let a JVM test drive
// the real library without a window: start it headless with a fixed clock, step frames, send
// the lifecycle, make host calls through the installed bridge, seed the settings store, read
// back a few game values. They live only in the test build of the library (tests/jvm), never
// in the one an app ships.
#include <jni.h>

#include <exception>
#include <memory>
#include <thread>

#include "AdUtil.h"
#include "GameApplication.h"
#include "GameState.h"
#include "InterInstance.h"
#include "JniNames.h"
#include "host/jni/JniEnv.h"
#include "host/jni/JniHost.h"
#include "platform/HeadlessDriver.h"
#include "stage.h"

using namespace stage;

namespace {

std::unique_ptr<HeadlessDriver>& driver() {
    static std::unique_ptr<HeadlessDriver> d;
    return d;
}

int gRewards = 0;
int gNoRewards = 0;

std::string join(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
    return out;
}

std::string probe(const std::string& key) {
    AdUtil* ads = AdUtil::getInstance();
    InterInstance* inter = InterInstance::getInstance();
    if (key == "interReady") return std::to_string(ads->interReady);
    if (key == "videoReady") return std::to_string(ads->videoReady);
    if (key == "lang") return inter->lang;
    if (key == "country") return inter->country;
    if (key == "userId") return inter->userId;
    if (key == "pkgName") return inter->pkgName;
    if (key == "googleId") return inter->googleId;
    if (key == "sign") return inter->sign;
    if (key == "backGap") return std::to_string(inter->backGap);
    if (key == "names") return join(inter->names);
    if (key == "urls") return join(inter->urls);
    if (key == "ids") return join(inter->ids);
    if (key == "onReward") return std::to_string(gRewards);
    if (key == "onNoReward") return std::to_string(gNoRewards);
    if (key == "pendingTasks") return std::to_string(TaskQueue::instance().pending());
    if (key == "animating") return Director::instance().isAnimating() ? "1" : "0";
    if (key == "gameThread") return TaskQueue::instance().isGameThread() ? "1" : "0";
    if (key == "scene") {
        Scene* s = Director::instance().getRunningScene();
        return s ? s->kindName() : "";
    }
    if (key.rfind("store:", 0) == 0) return Settings::instance().getString(key.substr(6));
    if (key.rfind("die:", 0) == 0) {
        // The value of the die resting on a station ("die:20"), 0 for none.
        Node* layer = GameState::getInstance()->playLayer.get();
        Node* die = layer ? layer->getChildByName(key.substr(4)) : nullptr;
        return std::to_string(die ? die->getTag() : 0);
    }
    return "?";
}

}  // namespace

extern "C" {

JNIEXPORT jboolean JNICALL PIPFUSE_JNI(testing_HeadlessLoop_start)(JNIEnv* env, jclass cls,
                                                                   jstring resourceDir,
                                                                   jstring dataDir,
                                                                   jlong clockEpoch, jint width,
                                                                   jint height) {
    PIPFUSE_JNI_GUARD("HeadlessLoop.start", {
        jni::useClassLoaderOf(env, cls);
        TaskQueue::instance().setGameThread(std::this_thread::get_id());
        const std::string data = jni::toUtf8(env, dataDir);
        FileUtils::instance().setResourceRoot(jni::toUtf8(env, resourceDir));
        FileUtils::instance().setWritablePath(data);
        Settings::instance().open(data);
        HeadlessDriver::Options options;
        options.frameSize = Size(float(width), float(height));
        if (clockEpoch > 0) options.clockEpoch = int64_t(clockEpoch);
        driver() = std::make_unique<HeadlessDriver>(options);
        GameApplication* app = pipfuse_start_hook();
        return app && driver()->launch(*app) ? JNI_TRUE : JNI_FALSE;
    })
    return JNI_FALSE;
}

// A wall clock fixed at `epoch` and a seeded random device, for a run that draws the same
// pieces every time; installed before the start hook.
JNIEXPORT void JNICALL PIPFUSE_JNI(testing_HeadlessLoop_fixClock)(JNIEnv*, jclass, jlong epoch,
                                                                  jlong entropy){
    PIPFUSE_JNI_GUARD("HeadlessLoop.fixClock",
                      {
                          Clock::install(std::make_shared<GameTimeClock>(int64_t(epoch)));
                          RandomDevice::install(
                              std::make_shared<SeededRandomDevice>(uint64_t(entropy)));
                      })}

// Writes one key into the settings store of `dataDir` before the game opens it.
JNIEXPORT void JNICALL
    PIPFUSE_JNI(testing_HeadlessLoop_storeString)(JNIEnv* env, jclass, jstring dataDir, jstring key,
                                                  jstring value){
        PIPFUSE_JNI_GUARD("HeadlessLoop.storeString",
                          {
                              Settings& store = Settings::instance();
                              store.open(jni::toUtf8(env, dataDir));
                              store.setString(jni::toUtf8(env, key), jni::toUtf8(env, value));
                              store.close();
                          })}

JNIEXPORT void JNICALL
    PIPFUSE_JNI(testing_HeadlessLoop_storeBool)(JNIEnv* env, jclass, jstring dataDir, jstring key,
                                                jboolean value){
        PIPFUSE_JNI_GUARD("HeadlessLoop.storeBool",
                          {
                              Settings& store = Settings::instance();
                              store.open(jni::toUtf8(env, dataDir));
                              store.setBool(jni::toUtf8(env, key), value == JNI_TRUE);
                              store.close();
                          })}

JNIEXPORT void JNICALL PIPFUSE_JNI(testing_HeadlessLoop_step)(JNIEnv*, jclass, jint frames){
    PIPFUSE_JNI_GUARD("HeadlessLoop.step",
                      {
                          if (driver()) driver()->step(frames);
                      })}

JNIEXPORT void JNICALL PIPFUSE_JNI(testing_HeadlessLoop_background)(JNIEnv*, jclass){
    PIPFUSE_JNI_GUARD("HeadlessLoop.background",
                      {
                          if (driver()) driver()->background();
                      })}

JNIEXPORT void JNICALL PIPFUSE_JNI(testing_HeadlessLoop_foreground)(JNIEnv*, jclass){
    PIPFUSE_JNI_GUARD("HeadlessLoop.foreground",
                      {
                          if (driver()) driver()->foreground();
                      })}

// One call through the installed host bridge; arguments travel as text and are converted by
// the signature (numbers from their decimal text). The result as text ("" for void and null).
JNIEXPORT jstring JNICALL
    PIPFUSE_JNI(testing_HeadlessLoop_callHost)(JNIEnv* env, jclass, jstring cls, jstring method,
                                               jstring signature, jobjectArray args) {
    PIPFUSE_JNI_GUARD("HeadlessLoop.callHost", {
        ValueVector values;
        const jni::MethodSignature sig = jni::parseSignature(jni::toUtf8(env, signature));
        const std::vector<std::string> texts = jni::toUtf8Array(env, args);
        for (size_t i = 0; i < texts.size(); ++i) {
            const std::string& d = i < sig.params.size() ? sig.params[i] : std::string();
            if (d == "[Ljava/lang/String;") {
                ValueVector one{Value(texts[i])};
                values.emplace_back(std::move(one));
            } else {
                values.emplace_back(texts[i]);
            }
        }
        const Value r = HostBridge::current().callStatic(
            jni::toUtf8(env, cls), jni::toUtf8(env, method), jni::toUtf8(env, signature), values);
        return jni::newString(env, r.asString());
    })
    return nullptr;
}

// `n` identical host calls from inside one native frame: a local reference leaked per call
// would pile up here (and -Xcheck:jni reports it).
JNIEXPORT jint JNICALL PIPFUSE_JNI(testing_HeadlessLoop_repeatHost)(JNIEnv* env, jclass, jint n,
                                                                    jstring cls, jstring method,
                                                                    jstring signature,
                                                                    jstring arg) {
    PIPFUSE_JNI_GUARD("HeadlessLoop.repeatHost", {
        const std::string c = jni::toUtf8(env, cls), m = jni::toUtf8(env, method),
                          s = jni::toUtf8(env, signature);
        const ValueVector values{Value(jni::toUtf8(env, arg))};
        HostBridge& host = HostBridge::current();
        jint done = 0;
        for (; done < n; ++done) host.callStatic(c, m, s, values);
        return done;
    })
    return 0;
}

// The call from a thread that the JVM has never seen: the bridge attaches it (and resolves the
// class through the application's loader, which such a thread would not find by itself).
JNIEXPORT jstring JNICALL PIPFUSE_JNI(testing_HeadlessLoop_callHostFromNativeThread)(
    JNIEnv* env, jclass, jstring cls, jstring method, jstring signature, jstring arg) {
    PIPFUSE_JNI_GUARD("HeadlessLoop.callHostFromNativeThread", {
        const std::string c = jni::toUtf8(env, cls), m = jni::toUtf8(env, method),
                          s = jni::toUtf8(env, signature);
        const ValueVector values{Value(jni::toUtf8(env, arg))};
        std::string result;
        std::thread worker(
            [&] { result = HostBridge::current().callStatic(c, m, s, values).asString(); });
        worker.join();
        return jni::newString(env, result);
    })
    return nullptr;
}

// The rescue's call: showIrVideo with callbacks that count how often each path ran.
JNIEXPORT void JNICALL PIPFUSE_JNI(testing_HeadlessLoop_showVideo)(JNIEnv*, jclass){
    PIPFUSE_JNI_GUARD("HeadlessLoop.showVideo",
                      { showIrVideo([] { ++gRewards; }, [] { ++gNoRewards; }); })}

JNIEXPORT jstring JNICALL
    PIPFUSE_JNI(testing_HeadlessLoop_probe)(JNIEnv* env, jclass, jstring key) {
    PIPFUSE_JNI_GUARD("HeadlessLoop.probe",
                      { return jni::newString(env, probe(jni::toUtf8(env, key))); })
    return nullptr;
}

}  // extern "C"
