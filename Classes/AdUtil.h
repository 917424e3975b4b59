// The native bridge's game side: the ad switches and ad-readiness counters that the game and
// the host share (AdUtil), the free functions that wrap single host calls (store link, web
// page, vibration, device identity, archive check, configuration request), the mediated ads
// (banner, interstitial, rewarded video) with the host's callbacks, and the interstitial
// pacing that GameApplication runs at start-up and on every return to the foreground.
//
// Everything here runs on the game thread. A host call returns at once; a class or method
// the host lacks makes it a no-op (false where it has a result). The host's answers arrive
// through the native methods below, which NativeRegistry hands to the game thread first.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "stage.h"

class AdUtil : public stage::Ref {
public:
    static AdUtil* getInstance();
    // Destroys the record; the next getInstance creates a fresh one.
    static void clearGlobalData();
    static AdUtil* mData;

    int32_t interReady = 0;      // interstitials reported loaded since the last one was shown
    int32_t videoReady = 0;      // rewarded videos reported loaded since the last one was shown
    bool mediationOn = true;     // mediated ads in use; nothing changes it at run time
    bool rewardGranted = false;  // the video being shown was rewarded; cleared by its check
    bool houseAdsOn = true;      // house ads in use; the desktop window may turn it off at start

private:
    AdUtil() = default;
};

// --- single host calls ---------------------------------------------------------------------
void jumpGp(const std::string& link);  // AppActivity.jumpGp: the store opens `link`
void openUrl(const std::string& url);  // AppActivity.openUrl
void vibrate();                        // AppActivity.vibrate
// qvinter/localInfoUtil: getGgId then getlocalInfo; getGgId alone; getRandomUdidAndPackName.
void getLocalInfo();
void getGgIdInfo();
void getUdid();
// qvinter/InitDataUtil.getZipIsComplete; false when the host lacks it.
bool getZipIsComplete(const std::string& zipPath, const std::string& check);
// qvinter/InitDataUtil.getFromhttp with the eight strings in order.
void getPackNameFromHttp(const std::string& s1, const std::string& s2, const std::string& s3,
                         const std::string& s4, const std::string& s5, const std::string& s6,
                         const std::string& s7, const std::string& s8);

// --- device identity (native methods of qvinter/localInfoUtil) ------------------------------
// Each text replaces the house-ad record's field of the same name, empty text included.
void placeInfoCallBack(const std::string& lang, const std::string& country,
                       const std::string& userId, const std::string& pkgName);
void GgIdCallBack(const std::string& googleId);
void udidCallBack(const std::string& sign);

// --- mediated ads ------------------------------------------------------------------------------
void showBanner();    // "ade_ready_to_show"/"ad_banner", then IrBannerAd.createAndloadBanner
void removeBanner();  // IrBannerAd.removeBanner
void loadIrInter();   // IrInterstitialAd.loadAd unless one is reported loaded
// "ade_ready_to_show"/"ad_interstitial", IrInterstitialAd.showAd, interReady = 0; 1 s later on
// the running scene ("irLoad") a new load if none was reported meanwhile.
void showIrInter();
void loadIrVideo();  // IrVideoAd.loadAd unless one is reported loaded
// Shows a rewarded video. The video settles once: the first of a reward ("getReward") and the
// check 1 s of game time later ("nrwd" on the running scene) wins, so exactly one of
// onReward and onNoReward runs; later rewards are still counted by nativeGiveReward but run
// nothing. The check is dropped with its scene (then neither runs). The next showIrVideo
// replaces the listener and the pending check.
void showIrVideo(std::function<void()> onReward, std::function<void()> onNoReward);

// --- native methods of irBidding/AdcbNative -------------------------------------------------
void nativeInterLoaded();       // interReady += 1
void nativeVideoLoaded();       // videoReady += 1
void nativeGiveReward();        // "getReward"; "Qv_RWDNum" += 1; reward milestones
void nativeshowInterSuccess();  // "Qv_InterNum" += 1; interstitial milestones

// --- interstitial pacing -----------------------------------------------------------------------
// The bodies of GameApplication::updateInterNum and GameApplication::showQvInter.
// Start-up: "firstUp" = now when it holds exactly "0"; a non-zero "newInterProtectNum" - 1.
void interPacingAtStartUp();
// Return: after more than backGap seconds away a non-zero protect count drops by 1; with a
// draw of 1..100 <= 50, house ads ready and on, and the count at 0, the next house
// interstitial shows 0.5 s later on the play layer.
void interPacingOnReturn();
// A house-ad configuration arrived: the first one ever starts the protect count.
void interPacingConfigurationArrived(int32_t protectNum);
