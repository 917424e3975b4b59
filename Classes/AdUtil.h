// The native bridge's shared switches and ad-readiness counters, and the mediated-ad calls
// into the host (banner, interstitial, rewarded video). One record for the process, created on
// first use. Game thread only; every host call returns at once (answers come back later
// through native methods).
#pragma once

#include <cstdint>

#include "stage.h"

class AdUtil : public stage::Ref {
public:
    static AdUtil* getInstance();
    // Destroys the record; the next getInstance creates a fresh one.
    static void clearGlobalData();
    static AdUtil* mData;

    int32_t interReady = 0;    // interstitials reported loaded since the last one was shown
    int32_t videoReady = 0;    // rewarded videos reported loaded since the last one was shown
    bool mediationOn = true;   // mediated ads in use; nothing changes it at run time
    bool rewardGranted = false;
    bool houseAdsOn = true;    // house ads in use; nothing changes it at run time

private:
    AdUtil() = default;
};

// Reports the banner to analytics, then asks the host to create and load it.
void showBanner();
// Asks the host to load an interstitial unless one is reported loaded already.
void loadIrInter();
// Asks the host to load a rewarded video unless one is reported loaded already.
void loadIrVideo();
