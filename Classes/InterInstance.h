// The house-ad record: the configuration the host supplied (parallel lists by configuration
// position), the ads that are ready to show, the pacing gap, the device identity from the host
// and the placement of the last interstitial. One record for the process, created on first
// use. Game thread only.
//
// This is the part that the native bridge and the interstitial pacing need: the fields, the
// configuration's arrival (nativebackToc) and showing an interstitial. The configuration
// request, the archive downloads and the action report are the house-ad work's and are
// no-ops here until it lands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stage.h"

class InterInstance : public stage::Ref {
public:
    static InterInstance* getInstance();
    static void clearInstance();
    static InterInstance* mInstance;

    // Requests the configuration for placement `tag` (house-ad work; a no-op for now).
    void initadMap(const std::string& tag);
    // Starts the download of the ad at `position` (house-ad work; a no-op for now).
    void downLoadRes(int position);
    // Shows the interstitial of configuration position `position` on the running scene as
    // "qvInter" (z 103), unless one is shown already or the position or its layout is missing.
    void doshowInter(int position);
    // Reports "show" or "click" to the house-ad server (house-ad work; a no-op for now).
    void upToServer(const std::string& action);
    // True when "<writable directory>/<fileName>" exists.
    bool isWritableExist(const std::string& fileName) const;

    std::vector<std::string> urls;
    std::vector<std::string> checks;
    std::vector<std::string> names;
    std::vector<std::string> ids;
    std::vector<std::string> readyAds;  // positions ("%d") ready to show, in the order they became ready
    int32_t adId = 0;
    int32_t backGap = 300;  // seconds away after which a return may show a house interstitial
    bool ready = false;     // set when the fourth archive became ready
    bool iconTapOpen = true;
    std::string lang, country, userId, googleId;
    std::string screenSize;
    std::string sign;
    std::string pkgName;
    std::string adPlace;  // "QvBackEnter" (return to the app) or "QvOverBanner" (icon tap)

private:
    InterInstance() = default;
};

// Native method of qvinter/InitDataUtil: the configuration arrives. Stores backGap, starts the
// protect count on the first arrival ever, appends the four lists (as many entries as `names`
// has; a missing entry of another list reads as empty) and starts a download per position.
// `ignoredNum` is not used.
void nativebackToc(const std::vector<std::string>& urls, const std::vector<std::string>& checks,
                   const std::vector<std::string>& names, const std::vector<std::string>& ids, int32_t backGap,
                   int32_t ignoredNum, int32_t protectNum);
