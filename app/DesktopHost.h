// The host bridge outside Android: what a desktop can do for the library's host calls.
//  - store and web links (AppActivity.jumpGp / openUrl) open with xdg-open when links may be
//    opened (the window, not the headless bot); only http and https links, passed as one
//    argument without a shell;
//  - vibration is ignored;
//  - device identity (qvinter/localInfoUtil) is answered through the native callbacks, later
//    on the game thread: a random id made once and kept in the settings store ("desktopUserId"),
//    the language and country of the locale, the package name "pipfuse". Ids come from the
//    host's own generator (seeded with `idSeed` when given), never from the game's random
//    device, so the game's draws are the same whether or not a host answers;
//  - analytics calls (class paths naming "Logger", "AppsFlyer", "DataReport" or "Facebook")
//    are appended to DATA_DIR/analytics.jsonl, one JSON object a line;
//  - the house-ad configuration and archive checks (qvinter/InitDataUtil) go to
//    DesktopHouseAds (a configuration source under the settings key "houseAdConfig");
//  - ad mediation is simulated: every load succeeds (the answers arrive through the native
//    methods on the next frame); a rewarded video goes to the video presenter when one is set
//    (the window's placeholder, which calls nativeGiveReward itself when watched to the end),
//    else it is watched to the end at once (the headless bot);
//  - every other method returns the Java default of its signature.
// Game thread only.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "stage.h"

namespace pipfuse {

class DesktopHost : public stage::HostBridge {
public:
    DesktopHost(std::string dataDir, bool mayOpenLinks,
                std::optional<uint64_t> idSeed = std::nullopt);
    ~DesktopHost() override;

    // Shows a rewarded video for irBidding/IrVideoAd.showAd (null: rewarded at once).
    void setVideoPresenter(std::function<void()> presenter) {
        videoPresenter_ = std::move(presenter);
    }
    // Told of every native answer this host delivers, on the game thread, right before the
    // call (the session recorder writes them down).
    using AnswerObserver =
        std::function<void(const std::string& native, const stage::ValueVector& args)>;
    void setAnswerObserver(AnswerObserver o) { *observer_ = std::move(o); }

    stage::Value callStatic(const std::string& classPath, const std::string& method,
                            const std::string& signature, const stage::ValueVector& args) override;

    static bool isAnalyticsClass(const std::string& classPath);
    // An http or https link without control characters or blanks.
    static bool isWebLink(const std::string& link);
    // Language and country from a locale name such as "de_AT.UTF-8"; "en" and "US" otherwise.
    static std::pair<std::string, std::string> localeParts(const std::string& locale);

private:
    void logAnalytics(const std::string& classPath, const std::string& method,
                      const stage::ValueVector& args);
    void openLink(const std::string& link);
    std::string userId();
    void answerLater(const std::string& native, stage::ValueVector args);

    std::string analyticsPath_;
    std::FILE* analytics_ = nullptr;
    bool analyticsFailed_ = false;
    bool mayOpenLinks_;
    std::shared_ptr<stage::RandomDevice> ids_;
    std::function<void()> videoPresenter_;
    // Shared with the answers in flight, which may run after this host is gone.
    std::shared_ptr<AnswerObserver> observer_ = std::make_shared<AnswerObserver>();
};

}  // namespace pipfuse
