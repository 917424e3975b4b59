// The native bridge and the mediated ads: host calls with their signatures, the readiness
// counters, the rewarded video's single outcome, the host's callbacks (also from other
// threads), and the interstitial pacing at start-up and on return, as a table of cases checked
// against what the player would get (the house interstitial asked for, or not).
#include <gtest/gtest.h>

#include <thread>

#include "AdUtil.h"
#include "GameApplication.h"
#include "GameTestSupport.h"
#include "HostCallLog.h"
#include "InterInstance.h"
#include "NativeRegistry.h"
#include "UserBehaviorCollect.h"

using namespace stage;
using Strings = std::vector<std::string>;

namespace {

// Drives the ad code from both sides: tests call the game's functions and read the recorded host
// calls, or call the native callbacks and read the counters, stored settings and listeners they
// change. Time moves only where a test steps frames, 60 to the second, so each delay is checked
// just before and at its due frame. The ad objects, settings, game state, random engine and event
// dispatcher are shared singletons, which is why set-up and tear-down both clear them and why
// table loops reset what the previous case left behind.
class AdUtilTest : public gametest::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        host = HostCallLog::install();
        AdUtil::clearGlobalData();
        InterInstance::clearInstance();
        UserBehaviorCollect::release();
        // A player who installed the game a minute ago.
        Settings::instance().setBool("Qv_Played", true);
        Settings::instance().setInt("Qv_FirstOpen", int32_t(Clock::nowSeconds() - 60));
    }
    // The getReward listener has to go because the callbacks handed to showIrVideo refer to an
    // Outcome local to the finished test. The ad state is cleared while the host log is still
    // installed, and the base fixture is torn down last.
    void TearDown() override {
        Director::instance().getEventDispatcher().removeCustomEventListeners("getReward");
        AdUtil::clearGlobalData();
        InterInstance::clearInstance();
        UserBehaviorCollect::release();
        HostCallLog::uninstall();
        GameTest::TearDown();
    }

    AdUtil* ads() { return AdUtil::getInstance(); }

    // Seeds the shared random engine so that its next draw of 1..100 is <= 50 (or > 50).
    static void nextDrawLow(bool low) {
        // Tries seeds from 1 upwards on a copy of the engine, so the trial draws leave the shared
        // one alone. Once a seed fits, the shared engine is given that seed and has not drawn yet.
        // Call this last before the code under test, since a draw in between would use up the
        // prepared value.
        for (uint64_t seed = 1;; ++seed) {
            RandomEngine peek = RandomEngine::instance();
            peek.seed(seed);
            if ((peek.uniformInt(1, 100) <= 50) == low) {
                RandomEngine::instance().seed(seed);
                return;
            }
        }
    }

    // Four ready house ads at positions 0..3 with ids 10..13.
    static void readyHouseAds() {
        // readyAds holds positions as text, and a position selects the entry in names and ids: "2"
        // stands for name "c" with id 12. Tests can therefore tell from adId which position was
        // shown.
        InterInstance* inter = InterInstance::getInstance();
        inter->names = {"a", "b", "c", "d"};
        inter->ids = {"10", "11", "12", "13"};
        inter->readyAds = {"0", "1", "2", "3"};
        inter->ready = true;
    }

    // Makes the next return look like one after the given number of seconds, by storing the moment
    // of leaving as decimal text. It has to be called again before each return that needs an exact
    // absence.
    void awayFor(int64_t seconds) {
        Settings::instance().setString("enterBackTime",
                                       std::to_string(Clock::nowSeconds() - seconds));
    }

    // Calls pile up here in order until a test clears or takes them, so a test that ignores its
    // early calls has to empty the log first.
    std::shared_ptr<HostCallLog> host;
};

// The JNI descriptor of a Java string. Signatures are built from it by joining: one descriptor per
// string argument between the brackets, then V for a void result or Z for a boolean.
const std::string kS = "Ljava/lang/String;";

}  // namespace

// --- single host calls ---------------------------------------------------------------------------

TEST_F(AdUtilTest, FreeFunctionsMakeTheirHostCalls) {
    // Texts and signatures run in parallel: entry i of each describes the i-th host call that the
    // function makes, so the order of calls is checked too.
    struct Case {
        std::function<void()> call;
        Strings texts;
        Strings signatures;
    };
    const std::vector<Case> cases = {
        {[] { jumpGp("market://details?id=x"); },
         {"AppActivity.jumpGp(market://details?id=x)"},
         {"(" + kS + ")V"}},
        {[] { openUrl("https://example.org/\xC3\xA9"); },
         {"AppActivity.openUrl(https://example.org/\xC3\xA9)"},
         {"(" + kS + ")V"}},
        {[] { vibrate(); }, {"AppActivity.vibrate()"}, {"()V"}},
        {[] { getLocalInfo(); },
         {"qvinter/localInfoUtil.getGgId()", "qvinter/localInfoUtil.getlocalInfo()"},
         {"()V", "()V"}},
        {[] { getGgIdInfo(); }, {"qvinter/localInfoUtil.getGgId()"}, {"()V"}},
        {[] { getUdid(); }, {"qvinter/localInfoUtil.getRandomUdidAndPackName()"}, {"()V"}},
        {[] {
             // Eight string arguments, although the logged text seems to have nine parts: the size
             // argument contains a comma of its own. The signature with its eight descriptors
             // settles the count.
             getPackNameFromHttp("qvInter", "(640.000000,1388.000000)", "DE", "de", "g", "u", "60",
                                 "0");
         },
         {"qvinter/InitDataUtil.getFromhttp(qvInter,(640.000000,1388.000000),DE,de,g,u,60,0)"},
         {"(" + kS + kS + kS + kS + kS + kS + kS + kS + ")V"}},
        {[] { getZipIsComplete("/data/0.zip", "abc"); },
         {"qvinter/InitDataUtil.getZipIsComplete(/data/0.zip,abc)"},
         {"(" + kS + kS + ")Z"}},
        {[] { showBanner(); },
         {"utils/FireBaseLoggerUtils.loggerStringEvent(ade_ready_to_show,ad_type,ad_banner)",
          "irBidding/IrBannerAd.createAndloadBanner()"},
         {"(" + kS + kS + kS + ")V", "()V"}},
        {[] { removeBanner(); }, {"irBidding/IrBannerAd.removeBanner()"}, {"()V"}},
    };
    for (const Case& c : cases) {
        // One log serves the whole table, so without this a case would also see the calls of the
        // cases before it.
        host->calls.clear();
        c.call();
        EXPECT_EQ(host->texts(), c.texts);
        Strings signatures;
        for (const auto& call : host->calls) signatures.push_back(call.signature);
        EXPECT_EQ(signatures, c.signatures) << (c.texts.empty() ? "" : c.texts[0]);
    }
}

TEST_F(AdUtilTest, ArchiveCheckIsFalseWithoutTheHostMethod) {
    // No answer is set up yet, so the call falls back to false. The answer is then keyed by the
    // pair of class and method name, and the same call returns it.
    EXPECT_FALSE(getZipIsComplete("/data/0.zip", "abc"));
    host->answers[{"qvinter/InitDataUtil", "getZipIsComplete"}] = Value(true);
    EXPECT_TRUE(getZipIsComplete("/data/0.zip", "abc"));
}

TEST_F(AdUtilTest, LoadsAreAskedForOnlyWhileNothingIsReportedLoaded) {
    loadIrInter();
    loadIrVideo();
    nativeInterLoaded();
    nativeVideoLoaded();
    nativeVideoLoaded();
    EXPECT_EQ(ads()->interReady, 1);
    EXPECT_EQ(ads()->videoReady, 2);
    // Both counters are above 0 now, so these two requests must add nothing. The log was not
    // cleared in between, which is why the expected list still holds exactly the two calls from
    // the first round.
    loadIrInter();
    loadIrVideo();
    EXPECT_EQ(host->texts(),
              (Strings{"irBidding/IrInterstitialAd.loadAd()", "irBidding/IrVideoAd.loadAd()"}));
}

// --- interstitial
// ----------------------------------------------------------------------------------

TEST_F(AdUtilTest, ShowingAnInterstitialReloadsOneSecondLaterUnlessOneArrived) {
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
        bool reload;
    };
    const std::vector<Case> cases = {
        {"nothing arrives", [] {}, true},
        {"an interstitial loads meanwhile", [] { nativeInterLoaded(); }, false},
    };
    for (const Case& c : cases) {
        AdUtil::clearGlobalData();
        // Starts at 3 to show that a show sets the counter to 0 instead of lowering it by one.
        ads()->interReady = 3;
        host->calls.clear();
        showIrInter();
        EXPECT_EQ(
            host->take(),
            (Strings{
                "utils/"
                "FireBaseLoggerUtils.loggerStringEvent(ade_ready_to_show,ad_type,ad_interstitial)",
                "irBidding/IrInterstitialAd.showAd()"}))
            << c.what;
        EXPECT_EQ(ads()->interReady, 0)
            << "a show resets the counter whether or not one was loaded";
        // The 60 frames are split as 30, 29 and 1. The event of the case falls in the middle, the
        // log must still be empty at frame 59, and the reload decision comes at frame 60. An
        // interstitial arriving at frame 30 raises interReady from 0 to 1, so no load is asked
        // for.
        stepFrames(30);
        c.meanwhile();
        stepFrames(29);
        EXPECT_TRUE(host->calls.empty()) << c.what << ": not before one second";
        stepFrames(1);
        EXPECT_EQ(host->take(),
                  c.reload ? Strings{"irBidding/IrInterstitialAd.loadAd()"} : Strings{})
            << c.what;
    }
}

TEST_F(AdUtilTest, TheReloadIsDroppedWithItsScene) {
    showIrInter();
    host->calls.clear();
    // The delayed reload belongs to the running scene, so replacing the scene cancels it. Stepping
    // 90 frames goes well past the 60 at which it would have fired.
    Director::instance().replaceScene(Scene::create());
    stepFrames(90);
    EXPECT_TRUE(host->calls.empty());
}

// --- rewarded video
// --------------------------------------------------------------------------------

namespace {

// Counts how often each callback ran, not just whether it ran, so that a video settled twice would
// show up.
struct Outcome {
    int rewards = 0, noRewards = 0;
};

// Both callbacks keep a reference to o, so it has to outlive the listener and the pending check,
// or at least not be touched by them once it is gone.
void show(Outcome& o) {
    showIrVideo([&o] { ++o.rewards; }, [&o] { ++o.noRewards; });
}

}  // namespace

// Two things compete to settle a video: the reward event and the check 60 frames after the show.
// Whichever comes first wins. In the last case the check runs at frame 60 and reports no reward;
// the reward at frame 61 still raises the stored count to 1 but calls neither callback.
TEST_F(AdUtilTest, ARewardedVideoSettlesExactlyOnce) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> script;  // (frames to step, rewards delivered after them)
        int rewards, noRewards, counted;
    };
    // The counted column differs from rewards on purpose: the stored count rises with each
    // delivery by the host, so a duplicate gives 2 while the player is rewarded once.
    const std::vector<Case> cases = {
        {"reward before the check", {{30, 1}, {60, 0}}, 1, 0, 1},
        {"reward inside the show", {{0, 1}, {90, 0}}, 1, 0, 1},
        {"no reward", {{59, 0}, {1, 0}, {120, 0}}, 0, 1, 0},
        {"a duplicate reward", {{10, 2}, {90, 0}}, 1, 0, 2},
        {"a reward after the check ended it", {{61, 1}, {60, 0}}, 0, 1, 1},
    };
    for (const Case& c : cases) {
        // The count lives in the settings and would otherwise carry over from one case to the
        // next.
        Settings::instance().setInt("Qv_RWDNum", 0);
        Outcome o;
        show(o);
        for (const auto& [frames, rewards] : c.script) {
            stepFrames(frames);
            for (int i = 0; i < rewards; ++i) nativeGiveReward();
        }
        EXPECT_EQ(o.rewards, c.rewards) << c.what;
        EXPECT_EQ(o.noRewards, c.noRewards) << c.what;
        EXPECT_EQ(Settings::instance().getInt("Qv_RWDNum"), c.counted) << c.what;
        EXPECT_FALSE(ads()->rewardGranted) << c.what << ": the check clears it";
    }
}

TEST_F(AdUtilTest, NoRewardRunsOneSecondAfterTheShowAndNotBefore) {
    Outcome o;
    show(o);
    EXPECT_EQ(
        host->texts(),
        (Strings{"utils/FireBaseLoggerUtils.loggerStringEvent(ade_ready_to_show,ad_type,ad_reward)",
                 "irBidding/IrVideoAd.showAd()"}));
    // Frame 59 is the last one on which a reward could still arrive in time; the check runs on
    // frame 60.
    stepFrames(59);
    EXPECT_EQ(o.noRewards, 0);
    stepFrames(1);
    EXPECT_EQ(o.noRewards, 1);
}

TEST_F(AdUtilTest, ARewardSetsTheFlagUntilTheCheck) {
    Outcome o;
    show(o);
    // The flag is how the reward tells the later check that there is nothing left to do. The check
    // reads it at frame 60, clears it for the next video and leaves the no-reward callback alone.
    nativeGiveReward();
    EXPECT_TRUE(ads()->rewardGranted);
    stepFrames(60);
    EXPECT_FALSE(ads()->rewardGranted);
    EXPECT_EQ(o.noRewards, 0);
}

TEST_F(AdUtilTest, ANewVideoReplacesTheListenerAndTheCheckOfTheLastOne) {
    Outcome first, second;
    ads()->videoReady = 2;
    show(first);
    EXPECT_EQ(ads()->videoReady, 0);
    // The second show comes at frame 30, so the first check would fall due at frame 60 and the
    // second at frame 90. Stepping 120 more frames passes both, and a surviving first check or
    // listener would show in the counts of first.
    stepFrames(30);
    show(second);
    EXPECT_EQ(Director::instance().getEventDispatcher().customListenerCount("getReward"), 1u);
    nativeGiveReward();
    stepFrames(120);
    EXPECT_EQ(first.rewards + first.noRewards, 0);
    EXPECT_EQ(second.rewards, 1);
    EXPECT_EQ(second.noRewards, 0);
}

TEST_F(AdUtilTest, TheCheckIsDroppedWithItsScene) {
    Outcome o;
    show(o);
    // With the scene gone the check never runs, so neither callback is called, not even the one
    // for no reward.
    Director::instance().replaceScene(Scene::create());
    stepFrames(120);
    EXPECT_EQ(o.rewards + o.noRewards, 0);
}

TEST_F(AdUtilTest, RewardsAndShownInterstitialsAreCountedAndReachTheirMilestones) {
    // Empties the trace left by the set-up, so that the first entry afterwards is the event raised
    // by the reward.
    Trace::take();
    host->calls.clear();
    nativeGiveReward();
    const auto entries = Trace::take();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0]["kind"].asString(), "event");
    EXPECT_EQ(entries[0]["name"].asString(), "getReward");
    EXPECT_EQ(Settings::instance().getInt("Qv_RWDNum"), 1);
    EXPECT_EQ(host->take(), (Strings{"utils/FireBaseLoggerUtils.loggerStringEvent(Rewarded_24_1,,)",
                                     "qvinter/AppsFlyerUtil.appsFlyerEvent(Rewarded_24_1)"}));
    // The first reward already is a milestone, but interstitials reach theirs at the third show.
    // The first two therefore only raise the count and must make no host call.
    nativeshowInterSuccess();
    nativeshowInterSuccess();
    EXPECT_TRUE(host->calls.empty());
    nativeshowInterSuccess();
    EXPECT_EQ(Settings::instance().getInt("Qv_InterNum"), 3);
    EXPECT_EQ(host->take(),
              (Strings{"utils/FireBaseLoggerUtils.loggerStringEvent(Interstital_24_3,,)",
                       "qvinter/AppsFlyerUtil.appsFlyerEvent(Interstital_24_3)"}));
}

// --- identity
// ---------------------------------------------------------------------------------------

TEST_F(AdUtilTest, IdentityCallbacksReplaceTheStoredTexts) {
    InterInstance* inter = InterInstance::getInstance();
    // The order is language, country, user id and package name. The user id ends in a four-byte
    // UTF-8 character, which has to arrive unchanged.
    placeInfoCallBack("de", "DE", "u-\xF0\x9F\x98\x80", "org.pipfuse");
    GgIdCallBack("g-1");
    udidCallBack("s-1");
    EXPECT_EQ(inter->lang + "|" + inter->country + "|" + inter->userId + "|" + inter->pkgName,
              "de|DE|u-\xF0\x9F\x98\x80|org.pipfuse");
    EXPECT_EQ(inter->googleId, "g-1");
    EXPECT_EQ(inter->sign, "s-1");
    // Empty texts overwrite the old values; they are not taken as "no change". The Google id keeps
    // its value because its own callback is not called again.
    placeInfoCallBack("", "", "", "");
    udidCallBack("s-2");
    EXPECT_EQ(inter->lang + inter->country + inter->userId + inter->pkgName, "");
    EXPECT_EQ(inter->googleId, "g-1");
    EXPECT_EQ(inter->sign, "s-2");
}

// --- native methods by name
// -------------------------------------------------------------------------

TEST_F(AdUtilTest, EveryNativeMethodOfTheHostInterfaceIsRegistered) {
    using P = NativeRegistry::Param;
    // The names, classes and parameter types form the contract with the Java side. A new or
    // changed native method needs its row here.
    const std::vector<std::tuple<std::string, std::string, std::vector<P>>> want = {
        {"nativebackToc",
         "qvinter/InitDataUtil",
         {P::StringArray, P::StringArray, P::StringArray, P::StringArray, P::Int, P::Int, P::Int}},
        {"placeInfoCallBack",
         "qvinter/localInfoUtil",
         {P::String, P::String, P::String, P::String}},
        {"GgIdCallBack", "qvinter/localInfoUtil", {P::String}},
        {"udidCallBack", "qvinter/localInfoUtil", {P::String}},
        {"nativeInterLoaded", "irBidding/AdcbNative", {}},
        {"nativeVideoLoaded", "irBidding/AdcbNative", {}},
        {"nativeGiveReward", "irBidding/AdcbNative", {}},
        {"nativeshowInterSuccess", "irBidding/AdcbNative", {}},
    };
    // Equal sizes together with the lookups below rule out extra methods as well as missing ones.
    // It is an ASSERT because row-by-row results mean little once the sizes differ.
    ASSERT_EQ(NativeRegistry::methods().size(), want.size());
    for (const auto& [name, cls, params] : want) {
        const NativeRegistry::Method* m = NativeRegistry::find(name);
        ASSERT_NE(m, nullptr) << name;
        EXPECT_EQ(m->javaClass, cls) << name;
        EXPECT_EQ(m->params, params) << name;
    }
}

TEST_F(AdUtilTest, NativeArgumentsAreCheckedBeforeAnythingActs) {
    using R = NativeRegistry::Result;
    struct Case {
        std::string name;
        ValueVector args;
        R result;
        std::string error;
    };
    // The refusals cover three stages: an unknown name, a wrong number of arguments and a wrong
    // type, where the message counts arguments from 1. An integer must be a whole number that fits
    // 32 bits, so 1.5, the text "300" and 2^31 = 2147483648, one above the largest value, are all
    // turned down.
    const std::vector<Case> cases = {
        {"nativeGiveRewards", {}, R::Unknown, "unknown native method \"nativeGiveRewards\""},
        {"nativeGiveReward",
         {Value(1)},
         R::BadArguments,
         "native method nativeGiveReward takes 0 arguments, not 1"},
        {"GgIdCallBack",
         {Value(3)},
         R::BadArguments,
         "argument 1 of native method GgIdCallBack must be a string"},
        {"placeInfoCallBack",
         {"a", "b", "c"},
         R::BadArguments,
         "native method placeInfoCallBack takes 4 arguments, not 3"},
        {"nativebackToc",
         {ValueVector{}, ValueVector{}, ValueVector{}, ValueVector{Value(1)}, Value(1), Value(0),
          Value(0)},
         R::BadArguments,
         "argument 4 of native method nativebackToc must be an array of strings"},
        {"nativebackToc",
         {ValueVector{}, ValueVector{}, ValueVector{}, ValueVector{}, Value(1.5), Value(0),
          Value(0)},
         R::BadArguments,
         "argument 5 of native method nativebackToc must be an integer"},
        {"nativebackToc",
         {ValueVector{}, ValueVector{}, ValueVector{}, ValueVector{}, "300", Value(0), Value(0)},
         R::BadArguments,
         "argument 5 of native method nativebackToc must be an integer"},
        {"nativebackToc",
         {ValueVector{}, ValueVector{}, ValueVector{}, ValueVector{}, Value(int64_t(1) << 31),
          Value(0), Value(0)},
         R::BadArguments,
         "argument 5 of native method nativebackToc must be an integer"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(NativeRegistry::call(c.name, c.args, &error), c.result) << c.name;
        EXPECT_EQ(error, c.error);
    }
    // Neither the reward count nor the gap has moved, so the refused calls changed nothing: a
    // rejected nativebackToc leaves the gap at the 300 it has after clearing.
    EXPECT_EQ(Settings::instance().getInt("Qv_RWDNum"), 0);
    EXPECT_EQ(InterInstance::getInstance()->backGap, 300);
    // A JSON null for a string reads as empty text, as a null Java string does.
    EXPECT_EQ(NativeRegistry::call("placeInfoCallBack", {Value(), "DE", "u", "p"}), R::Done);
    EXPECT_EQ(InterInstance::getInstance()->lang, "");
    EXPECT_EQ(InterInstance::getInstance()->country, "DE");
}

TEST_F(AdUtilTest, NativeCallsFromOtherThreadsWaitForTheGameThread) {
    EXPECT_EQ(NativeRegistry::call("nativeInterLoaded", {}), NativeRegistry::Result::Done);
    EXPECT_EQ(ads()->interReady, 1) << "on the game thread it acts at once";

    // Sized before the threads start, so that each thread writes only its own element and no lock
    // is needed.
    std::vector<NativeRegistry::Result> results(2);
    std::thread a([&] { results[0] = NativeRegistry::call("nativeInterLoaded", {}); });
    std::thread b(
        [&] { results[1] = NativeRegistry::call("udidCallBack", {"from another thread"}); });
    // The results may be read only after both joins. Having finished, the threads have also put
    // their tasks in the queue, which makes the pending count of 2 certain.
    a.join();
    b.join();
    EXPECT_EQ(results[0], NativeRegistry::Result::Posted);
    EXPECT_EQ(results[1], NativeRegistry::Result::Posted);
    EXPECT_EQ(ads()->interReady, 1);
    EXPECT_EQ(InterInstance::getInstance()->sign, "");
    EXPECT_EQ(TaskQueue::instance().pending(), 2u);
    // One frame runs both queued calls on the game thread, and only then do their effects appear.
    stepFrames(1);
    EXPECT_EQ(ads()->interReady, 2);
    EXPECT_EQ(InterInstance::getInstance()->sign, "from another thread");

    std::string error;
    // Arguments are checked before the call is posted, so the thread gets its error straight away
    // and the queue stays empty.
    std::thread c([&] { results[0] = NativeRegistry::call("GgIdCallBack", {Value(1)}, &error); });
    c.join();
    EXPECT_EQ(results[0], NativeRegistry::Result::BadArguments) << "refused on the calling thread";
    EXPECT_EQ(TaskQueue::instance().pending(), 0u);
}

TEST_F(AdUtilTest, TheFirstConfigurationStartsTheProtectCount) {
    const ValueVector none;
    // Of the three integers, the first becomes the gap for returns and the third the protect
    // count; here they are 120 and 3.
    EXPECT_EQ(NativeRegistry::call("nativebackToc",
                                   {none, none, none, none, Value(120), Value(9), Value(3)}),
              NativeRegistry::Result::Done);
    EXPECT_EQ(InterInstance::getInstance()->backGap, 120);
    EXPECT_TRUE(Settings::instance().getBool("newInterProtect"));
    EXPECT_EQ(Settings::instance().getInt("newInterProtectNum"), 3);
    // The count is moved to 1 by hand so that a restart would be noticed: the second configuration
    // brings 7, yet 1 must remain, while the gap does follow it to 60.
    Settings::instance().setInt("newInterProtectNum", 1);
    NativeRegistry::call("nativebackToc", {none, none, none, none, Value(60), Value(0), Value(7)});
    EXPECT_EQ(Settings::instance().getInt("newInterProtectNum"), 1)
        << "later configurations leave the count alone";
    EXPECT_EQ(InterInstance::getInstance()->backGap, 60);
}

// --- pacing
// ------------------------------------------------------------------------------------------

TEST_F(AdUtilTest, StartUpPacing) {
    // Two independent rules share each row. Only the exact text "0" in firstUp is replaced by the
    // current time, and a protect count other than 0 drops by one, so 2 becomes 1 and -1 becomes
    // -2, while 0 stays.
    struct Case {
        const char* what;
        bool hasFirstUp;
        std::string firstUp;
        bool hasProtect;
        int32_t protect;
        std::string firstUpAfter;  // "absent" when the key must stay absent
        Value protectAfter;        // null when the key must stay absent
    };
    const std::string now = std::to_string(gametest::kEpoch);
    const std::vector<Case> cases = {
        {"\"0\" is replaced by now", true, "0", true, 2, now, Value(1)},
        {"absent stays absent", false, "", false, 0, "absent", Value()},
        {"empty stays empty", true, "", true, 0, "", Value(0)},
        {"a time stays", true, "1700000000", true, 1, "1700000000", Value(0)},
        {"\" 0\" is not \"0\"", true, " 0", true, -1, " 0", Value(-2)},
    };
    int k = 0;
    for (const Case& c : cases) {
        Settings::instance().close();
        // A new store in its own folder for each case, because the cases with absent keys need a
        // store in which those keys were never written.
        ASSERT_TRUE(Settings::instance().open(data / ("startup" + std::to_string(k++))));
        if (c.hasFirstUp) Settings::instance().setString("firstUp", c.firstUp);
        if (c.hasProtect) Settings::instance().setInt("newInterProtectNum", c.protect);
        GameApplication app;
        app.updateInterNum();
        // Reads the whole store, since a getter alone could not tell a missing key from one that
        // holds an empty text or 0.
        const ValueMap store = Settings::instance().all();
        if (c.firstUpAfter == "absent") {
            EXPECT_EQ(store.count("firstUp"), 0u) << c.what;
        } else {
            EXPECT_EQ(Settings::instance().getString("firstUp"), c.firstUpAfter) << c.what;
        }
        if (c.protectAfter.isNull()) {
            EXPECT_EQ(store.count("newInterProtectNum"), 0u) << c.what;
        } else {
            EXPECT_EQ(Settings::instance().getInt("newInterProtectNum"), c.protectAfter.asInt())
                << c.what;
        }
    }
}

TEST_F(AdUtilTest, ReturnPacing) {
    // An absence must be longer than the gap to count at all. It then lowers a count other than 0
    // by one, and an ad shows only if the count is now 0, the draw is low, the ads are ready and
    // house ads are on. With a count of 1 and 301 seconds against a gap of 300, the count drops to
    // 0 and that same return may show.
    struct Case {
        const char* what;
        int32_t protect;
        int32_t backGap;
        int64_t away;
        bool ready, houseAds, lowDraw;
        int32_t protectAfter;
        bool shows;
    };
    const std::vector<Case> cases = {
        {"protected, short absence", 2, 300, 200, true, true, true, 2, false},
        {"protected, long absence", 2, 300, 301, true, true, true, 1, false},
        {"the last protected return may show", 1, 300, 301, true, true, true, 0, true},
        {"unprotected, long absence, low draw", 0, 300, 301, true, true, true, 0, true},
        {"exactly the gap is not longer", 0, 300, 300, true, true, true, 0, false},
        {"high draw", 0, 300, 5000, true, true, false, 0, false},
        {"fewer than four ads ready", 0, 300, 5000, false, true, true, 0, false},
        {"house ads off", 0, 300, 5000, true, false, true, 0, false},
        {"a negative count never reaches 0", -1, 300, 5000, true, true, true, -2, false},
        {"the configured gap", 0, 60, 61, true, true, true, 0, true},
    };
    for (const Case& c : cases) {
        InterInstance::clearInstance();
        AdUtil::clearGlobalData();
        // interCount selects the position of the next house ad, so it is reset to make each
        // showing case start at position 0, which has id 10.
        GameState::getInstance()->interCount = 0;
        readyHouseAds();
        InterInstance* inter = InterInstance::getInstance();
        // Overrides what readyHouseAds just set, so this line has to stay after it.
        inter->ready = c.ready;
        inter->backGap = c.backGap;
        ads()->houseAdsOn = c.houseAds;
        Settings::instance().setInt("newInterProtectNum", c.protect);
        awayFor(c.away);
        nextDrawLow(c.lowDraw);
        GameApplication app;
        app.showQvInter();
        EXPECT_EQ(Settings::instance().getInt("newInterProtectNum"), c.protectAfter) << c.what;
        // The show is delayed by 30 frames: nothing may be visible after 29, and two more frames
        // pass the due one.
        stepFrames(29);
        EXPECT_EQ(inter->adPlace, "") << c.what << ": not before half a second";
        stepFrames(2);
        EXPECT_EQ(inter->adPlace, c.shows ? "QvBackEnter" : "") << c.what;
        EXPECT_EQ(inter->adId, c.shows ? 10 : 0) << c.what << ": position 0 shown";
        EXPECT_EQ(GameState::getInstance()->interCount, c.shows ? 1 : 0) << c.what;
    }
}

TEST_F(AdUtilTest, SuccessiveReturnsWalkThroughTheReadyAds) {
    readyHouseAds();
    std::vector<int> shown;
    for (int i = 0; i < 5; ++i) {
        awayFor(1000);
        nextDrawLow(true);
        interPacingOnReturn();
        stepFrames(31);
        shown.push_back(InterInstance::getInstance()->adId);
    }
    // Each show moves on by one position, and after the fourth ad the walk wraps round, so the
    // fifth return shows id 10 again.
    EXPECT_EQ(shown, (std::vector<int>{10, 11, 12, 13, 10}));
}

TEST_F(AdUtilTest, TheProtectCountAcrossStartsAndReturns) {
    readyHouseAds();
    InterInstance* inter = InterInstance::getInstance();
    auto& store = Settings::instance();
    store.setInt("newInterProtectNum", 2);
    // Steps past the half-second delay, so that a show caused by this return is complete before
    // the checks that follow.
    const auto returnAfter = [&](int64_t seconds) {
        awayFor(seconds);
        nextDrawLow(true);
        interPacingOnReturn();
        stepFrames(31);
    };
    returnAfter(200);
    EXPECT_EQ(store.getInt("newInterProtectNum"), 2);
    returnAfter(301);
    EXPECT_EQ(store.getInt("newInterProtectNum"), 1);
    EXPECT_EQ(inter->adPlace, "");
    // Starts and returns use up the same count. It goes 2, 2 after the short absence, 1 after the
    // long one and 0 after this start, so the next long return is the first that may show.
    interPacingAtStartUp();
    EXPECT_EQ(store.getInt("newInterProtectNum"), 0);
    returnAfter(200);
    EXPECT_EQ(inter->adPlace, "") << "a short absence never shows";
    returnAfter(301);
    EXPECT_EQ(inter->adPlace, "QvBackEnter");
    EXPECT_EQ(store.getInt("newInterProtectNum"), 0) << "a count at 0 is never changed";
}

TEST_F(AdUtilTest, AReturnWithoutAPlayLayerSchedulesNothing) {
    readyHouseAds();
    // All other conditions for a show are met here, so the missing layer alone has to stop it,
    // without touching interCount.
    GameState::getInstance()->playLayer = nullptr;
    Settings::instance().setString("enterBackTime", "not a time");  // counts as 0: away for decades
    nextDrawLow(true);
    interPacingOnReturn();
    stepFrames(60);
    EXPECT_EQ(InterInstance::getInstance()->adPlace, "");
    EXPECT_EQ(GameState::getInstance()->interCount, 0);
}
