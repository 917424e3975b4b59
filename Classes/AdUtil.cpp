/*
 * Carries ad traffic between the game and the host platform. Outgoing calls go by class name,
 * method name and JVM signature through one helper; answers come back as separate callbacks that
 * update the AdUtil counters, the InterInstance fields or stored totals. Load requests are skipped
 * while a counter is non-zero, and showing an ad resets it. A rewarded video joins an event
 * listener and a delayed check through one shared flag. The pacing functions keep their counts in
 * the settings store, so these outlast the process.
 */
#include "AdUtil.h"

#include <cinttypes>
#include <cstdio>
#include <memory>

#include "GameState.h"
#include "InterInstance.h"
#include "UserBehaviorCollect.h"
#include "UserBehaviorNative.h"

using namespace stage;

namespace {

constexpr const char* kStr = "Ljava/lang/String;";

Value host(const char* cls, const char* method, const std::string& signature,
           ValueVector args = {}) {
    return HostBridge::current().callStatic(cls, method, signature, args);
}

// Builds a JVM method signature taking n strings: strings(2, "Z") gives
// "(Ljava/lang/String;Ljava/lang/String;)Z". The count must match the arguments passed alongside
// it.
std::string strings(int n, const char* result = "V") {
    std::string s = "(";
    for (int i = 0; i < n; ++i) s += kStr;
    return s + ")" + result;
}

void addToCounter(const char* key) {
    auto& store = Settings::instance();
    // Adding as unsigned makes a counter at 2147483647 wrap to -2147483648 instead of overflowing
    // a signed int, which is undefined.
    store.setInt(key, int32_t(uint32_t(store.getInt(key)) + 1u));
}

// One rewarded video: whichever of reward and check comes first settles it.
struct VideoShow {
    bool settled = false;
};

}  // namespace

AdUtil* AdUtil::mData = nullptr;

AdUtil* AdUtil::getInstance() {
    if (!mData) mData = new AdUtil();
    return mData;
}

void AdUtil::clearGlobalData() {
    if (mData) mData->release();
    // Nulling the pointer keeps getInstance from returning the released record. The delayed
    // callbacks below call getInstance afresh rather than capture the pointer, so they work on
    // whichever record exists by then.
    mData = nullptr;
}

// --- single host calls ---------------------------------------------------------------------

void jumpGp(const std::string& link) { host("AppActivity", "jumpGp", strings(1), {link}); }

void openUrl(const std::string& url) { host("AppActivity", "openUrl", strings(1), {url}); }

void vibrate() { host("AppActivity", "vibrate", "()V"); }

void getLocalInfo() {
    host("qvinter/localInfoUtil", "getGgId", "()V");
    host("qvinter/localInfoUtil", "getlocalInfo", "()V");
}

void getGgIdInfo() { host("qvinter/localInfoUtil", "getGgId", "()V"); }

void getUdid() { host("qvinter/localInfoUtil", "getRandomUdidAndPackName", "()V"); }

bool getZipIsComplete(const std::string& zipPath, const std::string& check) {
    return host("qvinter/InitDataUtil", "getZipIsComplete", strings(2, "Z"), {zipPath, check})
        .asBool();
}

void getPackNameFromHttp(const std::string& s1, const std::string& s2, const std::string& s3,
                         const std::string& s4, const std::string& s5, const std::string& s6,
                         const std::string& s7, const std::string& s8) {
    host("qvinter/InitDataUtil", "getFromhttp", strings(8), {s1, s2, s3, s4, s5, s6, s7, s8});
}

// --- device identity -----------------------------------------------------------------------------

void placeInfoCallBack(const std::string& lang, const std::string& country,
                       const std::string& userId, const std::string& pkgName) {
    InterInstance* inter = InterInstance::getInstance();
    inter->lang = lang;
    inter->country = country;
    inter->userId = userId;
    inter->pkgName = pkgName;
}

void GgIdCallBack(const std::string& googleId) {
    InterInstance::getInstance()->googleId = googleId;
}

void udidCallBack(const std::string& sign) { InterInstance::getInstance()->sign = sign; }

// --- mediated ads ------------------------------------------------------------------------------

void showBanner() {
    UserBehaviorNative::FirebaseLogS("ade_ready_to_show", "ad_type", "ad_banner");
    host("irBidding/IrBannerAd", "createAndloadBanner", "()V");
}

void removeBanner() { host("irBidding/IrBannerAd", "removeBanner", "()V"); }

void loadIrInter() {
    if (AdUtil::getInstance()->interReady != 0) return;
    host("irBidding/IrInterstitialAd", "loadAd", "()V");
}

void showIrInter() {
    UserBehaviorNative::FirebaseLogS("ade_ready_to_show", "ad_type", "ad_interstitial");
    host("irBidding/IrInterstitialAd", "showAd", "()V");
    AdUtil::getInstance()->interReady = 0;
    // Without a running scene no reload is scheduled, and the next load has to come from a
    // loadIrInter call.
    if (Scene* scene = Director::instance().getRunningScene()) {
        scene->scheduleOnce(
            [](float) {
                // A load reported during the second has raised the counter, and then a second
                // request is not sent.
                if (AdUtil::getInstance()->interReady == 0)
                    host("irBidding/IrInterstitialAd", "loadAd", "()V");
            },
            1.0f, "irLoad");
    }
}

void loadIrVideo() {
    if (AdUtil::getInstance()->videoReady != 0) return;
    host("irBidding/IrVideoAd", "loadAd", "()V");
}

void showIrVideo(std::function<void()> onReward, std::function<void()> onNoReward) {
    UserBehaviorNative::FirebaseLogS("ade_ready_to_show", "ad_type", "ad_reward");
    // Both callbacks own this flag jointly, so it lives as long as either of them and belongs to
    // this video alone.
    auto show = std::make_shared<VideoShow>();
    AdUtil::getInstance()->rewardGranted = false;  // no reward yet for this video
    EventDispatcher& events = Director::instance().getEventDispatcher();
    // The event name is shared by all videos, so an older listener left in place would run its
    // onReward for this video's reward.
    events.removeCustomEventListeners("getReward");
    events.addCustomEventListener(
        "getReward", [show, onReward = std::move(onReward)](EventCustom*) {
            if (show->settled) return;  // a second reward for the same video: counted, not run
            show->settled = true;
            if (onReward) onReward();
            // Set after the callback, so onReward itself still reads false here.
            AdUtil::getInstance()->rewardGranted = true;
        });
    host("irBidding/IrVideoAd", "showAd", "()V");
    AdUtil::getInstance()->videoReady = 0;
    if (Scene* scene = Director::instance().getRunningScene()) {
        // A check still pending belongs to the video this one replaces; its listener is gone.
        scene->unschedule("nrwd");
        scene->scheduleOnce(
            [show, onNoReward = std::move(onNoReward)](float) {
                // With a reward at 0.4 s, onReward runs and the check at 1 s only clears the flag.
                // With none by 1 s, onNoReward runs, and a reward at 3 s finds the video settled.
                if (show->settled) {  // rewarded already
                    AdUtil::getInstance()->rewardGranted = false;
                    return;
                }
                show->settled = true;
                if (onNoReward) onNoReward();
            },
            1.0f, "nrwd");
    }
}

// --- native methods of irBidding/AdcbNative -------------------------------------------------

void nativeInterLoaded() { AdUtil::getInstance()->interReady += 1; }

void nativeVideoLoaded() { AdUtil::getInstance()->videoReady += 1; }

void nativeGiveReward() {
    // The listener runs inside this dispatch, so onReward finishes before the total is raised and
    // the milestones are checked.
    Director::instance().getEventDispatcher().dispatchCustomEvent("getReward");
    addToCounter("Qv_RWDNum");
    UserBehaviorCollect::checkRWDNum();
}

void nativeshowInterSuccess() {
    addToCounter("Qv_InterNum");
    UserBehaviorCollect::checkInterNum();
}

// --- interstitial pacing -----------------------------------------------------------------------

void interPacingAtStartUp() {
    auto& store = Settings::instance();
    if (store.getString("firstUp") == "0") {
        char text[32];
        snprintf(text, sizeof text, "%" PRId64, Clock::nowSeconds());
        store.setString("firstUp", text);
    }
    // Each start uses up one unit of the protect count: 3 becomes 2, and 0 stays 0.
    const int32_t protect = store.getInt("newInterProtectNum");
    if (protect != 0) store.setInt("newInterProtectNum", protect - 1);
}

void interPacingOnReturn() {
    auto& store = Settings::instance();
    InterInstance* inter = InterInstance::getInstance();
    const int64_t away =
        Clock::nowSeconds() - GameState::stolByme(store.getString("enterBackTime"));
    // Drawn on every return, even when another condition already rules the ad out. Values 1 to 50
    // let it through, half of the returns.
    const int64_t r = RandomEngine::instance().uniformInt(1, 100);
    int32_t protect = store.getInt("newInterProtectNum");
    const bool longAway = away > inter->backGap;
    // The lowered count is used by the test below. With a count of 1 and a long absence it becomes
    // 0, and this same return may already show an ad.
    if (longAway && protect != 0) {
        protect -= 1;  // a negative count from the host never reaches 0: no house interstitial then
        store.setInt("newInterProtectNum", protect);
    }
    if (r > 50 || !inter->ready || !AdUtil::getInstance()->houseAdsOn || !longAway || protect != 0)
        return;
    Node* layer = GameState::getInstance()->playLayer.get();
    // The protect count has been lowered and stored by now, whether or not a play layer exists.
    if (!layer) return;
    // The layer runs the delay, so the ad is tied to that layer rather than to a global timer. The
    // singletons are looked up again when the callback fires.
    layer->runAction(Sequence::create(DelayTime::create(0.5f), CallFunc::create([] {
                                          InterInstance* inter = InterInstance::getInstance();
                                          GameState* gs = GameState::getInstance();
                                          inter->adPlace = "QvBackEnter";
                                          inter->doshowInter(gs->interCount);
                                          gs->interCount += 1;
                                          // Walks the ready ads in turn: with three of them the
                                          // index goes 0, 1, 2, 0. The comparison uses the list
                                          // size at that moment, so an index left past the end of
                                          // a shortened list returns to 0 after this show.
                                          if (gs->interCount >= int32_t(inter->readyAds.size()))
                                              gs->interCount = 0;
                                      })));
}

void interPacingConfigurationArrived(int32_t protectNum) {
    auto& store = Settings::instance();
    // The stored flag makes later configurations leave the count alone; otherwise each one would
    // refill a count that starts and returns have worn down.
    if (store.getBool("newInterProtect")) return;
    store.setBool("newInterProtect", true);
    store.setInt("newInterProtectNum", protectNum);
}
