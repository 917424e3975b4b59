/*
 * Serves the game's static host calls on a desktop. callStatic offers a call to DesktopHouseAds
 * first and then picks a branch by class path: analytics goes to a file, links to xdg-open,
 * identity and ad calls to callbacks. Those callbacks are not the return value, which is just the
 * default of the signature; answerLater queues them as tasks that reach the game through
 * NativeRegistry. The user id is drawn from the host's own generator once and then read back from
 * Settings.
 */
#include "DesktopHost.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "DesktopHouseAds.h"
#include "Json.h"
#include "NativeRegistry.h"

// POSIX leaves it to the program to declare this; openLink hands it on so that the child gets the
// game's environment.
extern char** environ;

using namespace stage;

namespace pipfuse {

DesktopHost::DesktopHost(std::string dataDir, bool mayOpenLinks, std::optional<uint64_t> idSeed)
    : analyticsPath_(dataDir + "/analytics.jsonl"), mayOpenLinks_(mayOpenLinks) {
    // With a seed the ids repeat from run to run. The seed is mixed with a constant first, so this
    // generator does not start from idSeed itself.
    if (idSeed)
        ids_ = std::make_shared<SeededRandomDevice>(*idSeed ^ 0x9e3779b97f4a7c15ull);
    else
        ids_ = std::make_shared<FileRandomDevice>();
}

DesktopHost::~DesktopHost() {
    if (analytics_) std::fclose(analytics_);
}

bool DesktopHost::isAnalyticsClass(const std::string& c) {
    // The words are matched anywhere in the path and with case, so a path containing "Logger"
    // counts whatever surrounds it.
    for (const char* word : {"Logger", "AppsFlyer", "DataReport", "Facebook"})
        if (c.find(word) != std::string::npos) return true;
    return false;
}

bool DesktopHost::isWebLink(const std::string& link) {
    const bool http = link.rfind("http://", 0) == 0, https = link.rfind("https://", 0) == 0;
    if (!http && !https) return false;
    if (link.size() <= (https ? 8u : 7u) || link.size() > 4096) return false;
    for (unsigned char c : link)
        if (c <= 0x20 || c == 0x7f) return false;
    return true;
}

// Reads letters up to the first other character, then letters after an underscore. "de_AT.UTF-8"
// gives de and AT; "de" gives de and US, since a country that is not two letters is replaced.
// "C.UTF-8", "POSIX" and an empty name have no language of two or three letters and give en and
// US.
std::pair<std::string, std::string> DesktopHost::localeParts(const std::string& locale) {
    std::string lang, country;
    size_t i = 0;
    while (i < locale.size() && std::isalpha(static_cast<unsigned char>(locale[i])))
        lang += locale[i++];
    if (i < locale.size() && locale[i] == '_') {
        ++i;
        while (i < locale.size() && std::isalpha(static_cast<unsigned char>(locale[i])))
            country += locale[i++];
    }
    if (lang.size() < 2 || lang.size() > 3 || lang == "C") return {"en", "US"};
    if (country.size() != 2) country = "US";
    return {lang, country};
}

Value DesktopHost::callStatic(const std::string& classPath, const std::string& method,
                              const std::string& signature, const ValueVector& args) {
    Value houseAd;
    // The house-ad answer is returned as it is; a call that handle() declines goes on to the
    // branches below and ends with the default of its signature.
    if (DesktopHouseAds::handle(classPath, method, args, houseAd)) return houseAd;
    if (isAnalyticsClass(classPath)) {
        logAnalytics(classPath, method, args);
    } else if (classPath == "AppActivity" && (method == "jumpGp" || method == "openUrl")) {
        if (!args.empty()) openLink(args[0].asString());
    } else if (classPath == "qvinter/localInfoUtil") {
        if (method == "getlocalInfo") {
            // LC_ALL overrides LANG, as in the C library, and an empty LC_ALL counts as unset.
            const char* env = std::getenv("LC_ALL");
            if (!env || !*env) env = std::getenv("LANG");
            auto [lang, country] = localeParts(env ? env : "");
            answerLater("placeInfoCallBack",
                        {Value(lang), Value(country), Value(userId()), Value("pipfuse")});
        } else if (method == "getGgId") {
            answerLater("GgIdCallBack", {Value(userId())});
        } else if (method == "getRandomUdidAndPackName") {
            // Sixteen hex digits and the terminator. Unlike userId(), this value is not stored, so
            // each call draws a new one.
            char sign[17];
            snprintf(sign, sizeof sign, "%08x%08x", ids_->read(), ids_->read());
            answerLater("udidCallBack", {Value(std::string(sign))});
        }
    } else if (classPath == "irBidding/IrInterstitialAd" || classPath == "irBidding/IrVideoAd") {
        // Simulated mediation: every load succeeds; a video is the presenter's, or watched at once.
        const bool video = classPath == "irBidding/IrVideoAd";
        // The order of these branches matters: showAd for a video goes to the presenter if there
        // is one, and no answer is queued here then. The last branch takes interstitials and
        // videos without a presenter.
        if (method == "loadAd")
            answerLater(video ? "nativeVideoLoaded" : "nativeInterLoaded", {});
        else if (method == "showAd" && video && videoPresenter_)
            videoPresenter_();
        else if (method == "showAd")
            answerLater(video ? "nativeGiveReward" : "nativeshowInterSuccess", {});
    }
    // Vibration and banners: nothing a desktop serves.
    return defaultFor(signature);
}

// The task captures copies and the shared observer but not this host, so it stays valid if the
// host is destroyed before the queue runs.
void DesktopHost::answerLater(const std::string& native, ValueVector args) {
    // A host answers after the call has returned, on the game thread.
    TaskQueue::instance().post([native, args = std::move(args), observer = observer_] {
        // The outer pointer is never null; the function inside it may be empty. It is looked up
        // when the task runs, so an observer set after the call was queued still sees the answer.
        if (*observer) (*observer)(native, args);
        std::string error;
        const NativeRegistry::Result r = NativeRegistry::call(native, args, &error);
        if (r == NativeRegistry::Result::Unknown || r == NativeRegistry::Result::BadArguments)
            STAGE_LOGW("desktop host: %s refused the answer: %s", native.c_str(), error.c_str());
    });
}

std::string DesktopHost::userId() {
    Settings& store = Settings::instance();
    std::string id = store.getString("desktopUserId");
    // Only the length is checked; a stored text of another length, or none, leads to a new id that
    // replaces it.
    if (id.size() == 32) return id;
    char text[33];
    RandomDevice& device = *ids_;
    snprintf(text, sizeof text, "%08x%08x%08x%08x", device.read(), device.read(), device.read(),
             device.read());
    id = text;
    store.setString("desktopUserId", id);
    return id;
}

void DesktopHost::logAnalytics(const std::string& classPath, const std::string& method,
                               const ValueVector& args) {
    // The file is opened at the first event and in append mode, so earlier runs are kept. The flag
    // stops a failed open from being tried and logged again with every event.
    if (!analytics_ && !analyticsFailed_) {
        analytics_ = std::fopen(analyticsPath_.c_str(), "a");
        if (!analytics_) {
            analyticsFailed_ = true;
            STAGE_LOGE("desktop host: cannot open %s for analytics: %s; events are dropped",
                       analyticsPath_.c_str(), std::strerror(errno));
        }
    }
    if (!analytics_) return;
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    w.Key("t");
    writeNumber(w, Trace::time());
    w.Key("clock");
    w.Int64(Clock::nowSeconds());
    w.Key("class");
    writeString(w, classPath);
    w.Key("method");
    writeString(w, method);
    w.Key("args");
    writeValue(w, Value(args));
    w.EndObject();
    std::fwrite(buffer.GetString(), 1, buffer.GetSize(), analytics_);
    std::fputc('\n', analytics_);
    // Flushing after each line hands it to the system at once, so a later crash does not lose it.
    // After a failure the file stays open and later events are still tried; the flag just limits
    // the message to one.
    if (std::fflush(analytics_) != 0 && !analyticsFailed_) {
        analyticsFailed_ = true;
        STAGE_LOGE("desktop host: writing %s failed: %s", analyticsPath_.c_str(),
                   std::strerror(errno));
    }
}

void DesktopHost::openLink(const std::string& link) {
    // The link is checked before the headless case, so a bad link is reported the same way in both
    // modes.
    if (!isWebLink(link)) {
        STAGE_LOGW("desktop host: refusing to open \"%s\": not an http or https link",
                   link.c_str());
        return;
    }
    if (!mayOpenLinks_) {
        STAGE_LOGI("desktop host: would open %s (links are not opened headless)", link.c_str());
        return;
    }
    std::string program = "xdg-open", arg = link;
    // The argument vector needs writable strings, hence the copies, and must end with a null
    // pointer.
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = -1;
    // The error number is the return value, not errno, which is why the message below uses rc.
    const int rc = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
    if (rc != 0) {
        STAGE_LOGW("desktop host: cannot start xdg-open for %s: %s", link.c_str(),
                   std::strerror(rc));
        return;
    }
    // Reaped off the game thread so no zombie is left and the game never waits for a browser.
    std::thread([pid] {
        int status = 0;
        // A signal can interrupt the wait, in which case it is repeated. Waiting for this pid
        // alone leaves the status of other children untouched.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace pipfuse
