#include "AdUtil.h"

#include "UserBehaviorNative.h"

using namespace stage;

AdUtil* AdUtil::mData = nullptr;

AdUtil* AdUtil::getInstance() {
    if (!mData) mData = new AdUtil();
    return mData;
}

void AdUtil::clearGlobalData() {
    if (mData) mData->release();
    mData = nullptr;
}

void showBanner() {
    UserBehaviorNative::FirebaseLogS("ade_ready_to_show", "ad_type", "ad_banner");
    HostBridge::current().callStatic("irBidding/IrBannerAd", "createAndloadBanner", "()V", {});
}

void loadIrInter() {
    if (AdUtil::getInstance()->interReady != 0) return;
    HostBridge::current().callStatic("irBidding/IrInterstitialAd", "loadAd", "()V", {});
}

void loadIrVideo() {
    if (AdUtil::getInstance()->videoReady != 0) return;
    HostBridge::current().callStatic("irBidding/IrVideoAd", "loadAd", "()V", {});
}
