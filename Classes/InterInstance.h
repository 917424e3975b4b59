// The house-ad record: the configuration the host supplied (parallel lists by configuration
// position), the ads whose archives are ready this launch, the pacing gap, the device identity
// from the host and the placement of the last interstitial; and what is done with it: the
// configuration request, the archive downloads, showing an interstitial, the icon list and the
// action reports. One record for the process, created on first use. Game thread only.
//
// Downloads run on the engine's HTTP client; their completions (the host's archive check and
// the unpacking) run on the game thread when a frame drains the task queue. A download that
// fails, times out, is cut short, is too large or fails its check leaves no archive under its
// final name and is not tried again before the next configuration arrives. Layout files and
// archives are named from the configuration only after its names passed isShowableName.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "stage.h"

class InterInstance : public stage::Ref {
public:
    static InterInstance* getInstance();
    static void clearInstance();
    static InterInstance* mInstance;

    // Requests the configuration: asks the host for the device identity and, 1 s later on the
    // running scene, calls the host's getFromhttp with the placement `tag` and what it knows.
    void initadMap(const std::string& tag);
    // The configuration arrives (the body of the native nativebackToc).
    void configurationArrived(const std::vector<std::string>& urls,
                              const std::vector<std::string>& checks,
                              const std::vector<std::string>& names,
                              const std::vector<std::string>& ids, int32_t backGap,
                              int32_t protectNum);
    // Downloads, checks and unpacks the archive of configuration position `position`.
    void downLoadRes(int position);
    // Shows the interstitial of `position` on the running scene as "qvInter" (z 103) and
    // reports "show"; nothing (no report) when one is shown already, the position is not
    // among this launch's ready ads, or its layout is missing or refused.
    void doshowInter(int position);
    // Reports "show" or "click" as a form POST to <server>/index.php/adAction.
    void upToServer(const std::string& action);
    // True when "<writable directory>/<fileName>" exists.
    bool isWritableExist(const std::string& fileName) const;

    // The scrolling list of ready ads centred at `centre` of `parent` (background "overLayerBg"
    // at z 9, scroll view "myScorll" at z 10, one cell per ready ad).
    void addIconList(stage::Node* parent, const stage::Vec2& centre);
    // Adds the clipped icon layout of the ad at `positionText` to `cell`; the cell keeps only
    // its frame when the layout is missing or refused.
    void addClipCCbi(stage::Node* cell, const std::string& positionText);

    // A configured name that may become part of a file name: not empty, no "/", "\", "..",
    // NUL or control characters.
    static bool isShowableName(const std::string& name);
    // "%s/%d.zip" of the writable directory.
    static std::string archivePath(int position);
    bool isReady(int position) const;
    // Positions taken from configurations, in all: the lists stop growing there and further
    // positions are refused with a log line, so no configuration can start thousands of
    // downloads.
    static constexpr size_t kMaxPositions = 64;
    // Archive transfers running at once; the others wait their turn in order.
    static constexpr size_t kMaxDownloadsAtOnce = 4;
    // Archive transfers started and not yet settled, and those waiting to start.
    size_t downloadsInFlight() const { return inFlight_.size(); }
    size_t downloadsWaiting() const { return waiting_.size(); }
    // Action reports sent and not yet answered (or failed), by every record of the process.
    static size_t reportsInFlight() { return reportsInFlight_; }

    std::vector<std::string> urls;
    std::vector<std::string> checks;
    std::vector<std::string> names;
    std::vector<std::string> ids;
    std::vector<std::string>
        readyAds;  // positions ("%d") ready to show, in the order they became ready
    int32_t adId = 0;
    int32_t backGap = 300;  // seconds away after which a return may show a house interstitial
    bool ready = false;     // set when the fourth archive became ready
    bool iconTapOpen = true;
    std::string lang, country, userId, googleId;
    std::string screenSize;
    std::string sign;
    std::string pkgName;
    std::string adPlace;  // "QvBackEnter" (return to the app) or "QvOverBanner" (icon tap)

    // Bounds of one archive transfer (the tests shorten them).
    double downloadTimeoutSeconds = 60;
    size_t downloadMaxBytes = 16u << 20;

private:
    InterInstance() = default;
    void archiveArrived(int position, bool ok, long status, const std::string& error);
    void startWaiting();

    std::set<int> inFlight_;
    std::deque<int> waiting_;
    static inline size_t reportsInFlight_ = 0;
};

// Native method of qvinter/InitDataUtil: the configuration arrives. Stores backGap, starts the
// protect count on the first arrival ever, appends the lists (as many positions as the
// shortest array has; the rest is refused with a log line) and starts a download for every
// position whose URL and name are usable. `ignoredNum` is not used.
void nativebackToc(const std::vector<std::string>& urls, const std::vector<std::string>& checks,
                   const std::vector<std::string>& names, const std::vector<std::string>& ids,
                   int32_t backGap, int32_t ignoredNum, int32_t protectNum);
