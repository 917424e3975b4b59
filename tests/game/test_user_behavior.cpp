// Analytics: the sinks (UserBehaviorNative) and the milestones (UserBehaviorCollect), checked
// against the calls the host receives. The wall clock is set by hand so a test can walk across
// days and months; a relaunch is a new instance on the same store file reopened.
#include <gtest/gtest.h>

#include "GameTestSupport.h"
#include "HostCallLog.h"
#include "UserBehaviorCollect.h"
#include "UserBehaviorNative.h"

using namespace stage;
using Strings = std::vector<std::string>;

namespace {

// Time stands still unless a test assigns `now`, so ages and session lengths are exact to the
// second, which the boundary cases below depend on.
class ManualClock : public WallClock {
public:
    int64_t nowSeconds() const override { return now; }
    int64_t now = gametest::kEpoch;
};

constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 86400;

// Shared setup for both suites. Events leave through the sinks and land in `host`, times come from
// `clock`, and counters and once-only tags live in the settings store. A test changes the clock
// and the store, then reads the recorded calls.
class AnalyticsTest : public gametest::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        Clock::install(clock);
        host = HostCallLog::install();
        // Both singletons outlive a single test in the same process; releasing them here keeps
        // what the old instances held out of the next test.
        UserBehaviorCollect::release();
        UserBehaviorNative::release();
    }
    void TearDown() override {
        UserBehaviorCollect::release();
        UserBehaviorNative::release();
        HostCallLog::uninstall();
        GameTest::TearDown();
    }

    // A new process on the same store file.
    void relaunch() {
        // Dropping the instance and reopening the store loses what was held in memory and keeps
        // what was written. The clock, the host log and UserBehaviorNative carry over, so a test
        // clears host->calls itself before it looks at a later launch.
        UserBehaviorCollect::release();
        Settings::instance().close();
        ASSERT_TRUE(Settings::instance().open(storeDir));
    }
    // A store of its own for one case of a table.
    void freshStore(const std::string& name) {
        // The name must differ between cases: with a repeated name the tags of the earlier case
        // would still be in the file and hold events back. storeDir stays on the new path, so
        // later relaunches reopen it.
        storeDir = data / name;
        relaunch();
    }
    // The player installed the game `age` seconds ago and is in the app since `session` s.
    void player(int64_t age, int64_t session = 0, int32_t playedBefore = 0) {
        auto& s = Settings::instance();
        s.setBool("Qv_Played", true);
        s.setInt("Qv_FirstOpen", int32_t(clock->now - age));
        s.setInt("Qv_OpenTime", int32_t(clock->now - session));
        // Seconds of play from earlier sessions. saveBackTime adds the current session to it: 2000
        // before and a session of 500 give 2500.
        s.setInt("Qv_BackTime", playedBefore);
    }
    // The first argument of every call to `method` since the last take.
    Strings sent(const std::string& method) const {
        // Reads the log without emptying it, so the window begins where the test last cleared
        // host->calls. A call without arguments still counts, as an empty text.
        Strings out;
        for (const auto& c : host->calls)
            if (c.method == method) out.push_back(c.args.empty() ? "" : c.args[0].asString());
        return out;
    }
    Strings firebase() const { return sent("loggerStringEvent"); }
    Strings appsFlyer() const { return sent("appsFlyerEvent"); }
    Strings facebook() const { return sent("facebookEvent"); }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<HostCallLog> host;
    std::string storeDir = data.path();
};

class UserBehaviorCollectTest : public AnalyticsTest {};
class UserBehaviorNativeTest : public AnalyticsTest {};

}  // namespace

// --- sinks ---------------------------------------------------------------------------------------

TEST_F(UserBehaviorNativeTest, EveryOperationMakesItsHostCall) {
    const std::string s = "Ljava/lang/String;";
    struct Case {
        std::function<void()> call;
        std::string cls, method, signature, text;
    };
    // The methods and the free functions are checked side by side because they end in the same
    // Java methods: FirebaseLogS and FirebaseLoggerStringEvent both reach loggerStringEvent. The
    // ints -7, 0 and 2147483647 check that sign and size survive.
    const std::vector<Case> cases = {
        {[] { UserBehaviorNative::FirebaseLogS("game_over", "stay_time", "42"); },
         "utils/FireBaseLoggerUtils", "loggerStringEvent", "(" + s + s + s + ")V",
         "utils/FireBaseLoggerUtils.loggerStringEvent(game_over,stay_time,42)"},
        {[] { UserBehaviorNative::instance()->FirebaseLogS("e", "a", "b", "c", "d"); },
         "utils/FireBaseLoggerUtils", "loggerStringEvent", "(" + s + s + s + s + s + ")V",
         "utils/FireBaseLoggerUtils.loggerStringEvent(e,a,b,c,d)"},
        {[] { UserBehaviorNative::FirebaseLogI("e", "n", -7); }, "utils/FireBaseLoggerUtils",
         "loggerIntEvent", "(" + s + s + "I)V", "utils/FireBaseLoggerUtils.loggerIntEvent(e,n,-7)"},
        {[] { UserBehaviorNative::facebookEvent("Play_20min"); }, "utils/FacebookLoggerUtils",
         "facebookEvent", "(" + s + ")V", "utils/FacebookLoggerUtils.facebookEvent(Play_20min)"},
        {[] { UserBehaviorNative::appsFlyerS("Rewarded_5"); }, "qvinter/AppsFlyerUtil",
         "appsFlyerEvent", "(" + s + ")V", "qvinter/AppsFlyerUtil.appsFlyerEvent(Rewarded_5)"},
        {[] { UserBehaviorNative::appsFlyerEvenI("e", "n", 2147483647); }, "qvinter/AppsFlyerUtil",
         "appsFlyerEventWithInt", "(" + s + s + "I)V",
         "qvinter/AppsFlyerUtil.appsFlyerEventWithInt(e,n,2147483647)"},
        {[] { FirebaseLoggerStringEvent("e", "", ""); }, "utils/FireBaseLoggerUtils",
         "loggerStringEvent", "(" + s + s + s + ")V",
         "utils/FireBaseLoggerUtils.loggerStringEvent(e,,)"},
        {[] { FirebaseLoggerStringEvent2("e", "1", "2", "3", "4"); }, "utils/FireBaseLoggerUtils",
         "loggerStringEvent", "(" + s + s + s + s + s + ")V",
         "utils/FireBaseLoggerUtils.loggerStringEvent(e,1,2,3,4)"},
        {[] { FirebaseLoggerIntEvent("e", "n", 3); }, "utils/FireBaseLoggerUtils", "loggerIntEvent",
         "(" + s + s + "I)V", "utils/FireBaseLoggerUtils.loggerIntEvent(e,n,3)"},
        {[] { facebookevent("e"); }, "utils/FacebookLoggerUtils", "facebookEvent", "(" + s + ")V",
         "utils/FacebookLoggerUtils.facebookEvent(e)"},
        {[] { appsFlyerEvent("e"); }, "qvinter/AppsFlyerUtil", "appsFlyerEvent", "(" + s + ")V",
         "qvinter/AppsFlyerUtil.appsFlyerEvent(e)"},
        {[] { appsFlyerEventWithInt("e", "n", 0); }, "qvinter/AppsFlyerUtil",
         "appsFlyerEventWithInt", "(" + s + s + "I)V",
         "qvinter/AppsFlyerUtil.appsFlyerEventWithInt(e,n,0)"},
        {[] { DataReport0("e"); }, "utils/DataReportUtil", "DataReport0", "(" + s + ")V",
         "utils/DataReportUtil.DataReport0(e)"},
        {[] { DataReport1("e", "k", "v"); }, "utils/DataReportUtil", "DataReport1",
         "(" + s + s + s + ")V", "utils/DataReportUtil.DataReport1(e,k,v)"},
        {[] { DataReport3("e", "a", "1", "b", "2", "c", "3"); }, "utils/DataReportUtil",
         "DataReport3", "(" + s + s + s + s + s + s + s + ")V",
         "utils/DataReportUtil.DataReport3(e,a,1,b,2,c,3)"},
        {[] { DataReport5("e", "a", "1", "b", "2", "c", "3", "d", "4", "f", "5"); },
         "utils/DataReportUtil", "DataReport5",
         "(" + s + s + s + s + s + s + s + s + s + s + s + ")V",
         "utils/DataReportUtil.DataReport5(e,a,1,b,2,c,3,d,4,f,5)"},
    };
    for (const Case& c : cases) {
        host->calls.clear();
        c.call();
        ASSERT_EQ(host->calls.size(), 1u) << c.text;
        const auto& call = host->calls[0];
        EXPECT_EQ(call.cls, c.cls) << c.text;
        EXPECT_EQ(call.method, c.method) << c.text;
        EXPECT_EQ(call.signature, c.signature) << c.text;
        EXPECT_EQ(call.text(), c.text);
        for (const Value& a : call.args) {
            // The string descriptor has no capital I, so finding one means an int parameter.
            // Signatures without it must carry string values throughout; for the others the text
            // comparison has to do.
            if (call.signature.find('I') == std::string::npos) {
                EXPECT_TRUE(a.isString()) << c.text;
            }
        }
    }
}

// Maps of 0, 1, 3 and 5 pairs have a host method of their own; 2, 4 and 6 pairs must send nothing,
// not a shortened or padded report. std::map sorts the names, so the order in which a caller adds
// pairs has no effect: b, a, c arrives as a, b, c.
TEST_F(UserBehaviorNativeTest, DataReportChoosesTheMethodByPairCountInNameOrder) {
    const std::vector<std::pair<std::map<std::string, std::string>, std::string>> cases = {
        {{}, "utils/DataReportUtil.DataReport0(e)"},
        {{{"k", "v"}}, "utils/DataReportUtil.DataReport1(e,k,v)"},
        {{{"b", "2"}, {"a", "1"}}, ""},
        {{{"b", "2"}, {"a", "1"}, {"c", "3"}}, "utils/DataReportUtil.DataReport3(e,a,1,b,2,c,3)"},
        {{{"d", "4"}, {"b", "2"}, {"a", "1"}, {"c", "3"}}, ""},
        // Byte order: upper case before lower case, and a UTF-8 name after both.
        {{{"z", "5"}, {"\xC3\xA9", "6"}, {"B", "2"}, {"a", "1"}, {"c", "3"}},
         "utils/DataReportUtil.DataReport5(e,B,2,a,1,c,3,z,5,\xC3\xA9,6)"},
        {{{"1", ""}, {"2", ""}, {"3", ""}, {"4", ""}, {"5", ""}, {"6", ""}}, ""},
    };
    for (const auto& [params, want] : cases) {
        host->calls.clear();
        UserBehaviorNative::DataReport("e", params);
        EXPECT_EQ(host->texts(), want.empty() ? Strings{} : Strings{want})
            << params.size() << " pairs";
    }
}

TEST_F(UserBehaviorNativeTest, TextReachesTheHostAsUtf8BytesUnchanged) {
    // The text holds two-byte letters and a four-byte emoji. JNI's modified UTF-8 would write that
    // emoji as two surrogates of three bytes each; the host must get the plain four bytes.
    const std::string event = std::string("\xC3\xA9v\xC3\xA9nement \xF0\x9F\x98\x80 \0x", 16);
    UserBehaviorNative::FirebaseLogS(event, "", "");
    ASSERT_EQ(host->calls.size(), 1u);
    EXPECT_EQ(host->calls[0].args[0].asString(), event);
    // Empty texts are empty strings, never null.
    EXPECT_TRUE(host->calls[0].args[1].isString());
    EXPECT_EQ(host->calls[0].args[1].asString(), "");
}

TEST_F(UserBehaviorNativeTest, ReleaseGivesAFreshInstanceThatStillForwards) {
    UserBehaviorNative* first = UserBehaviorNative::instance();
    UserBehaviorNative::release();
    EXPECT_EQ(UserBehaviorNative::m_instance, nullptr);
    UserBehaviorNative* second = UserBehaviorNative::instance();
    // Not compared with `first`, because a new object may be given the address of the released
    // one.
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(UserBehaviorNative::m_instance, second);
    (void)first;
    second->facebookEvent("after");
    EXPECT_EQ(facebook(), Strings{"after"});
}

// --- milestones ----------------------------------------------------------------------------------

TEST_F(UserBehaviorCollectTest, FirstStartStoresItsTimesAndReportsNothing) {
    UserBehaviorCollect::saveFirstInTime();
    auto& s = Settings::instance();
    EXPECT_TRUE(s.getBool("Qv_Played"));
    EXPECT_EQ(s.getInt("Qv_FirstOpen"), int32_t(gametest::kEpoch));
    EXPECT_EQ(s.getInt("Qv_OpenTime"), int32_t(gametest::kEpoch));
    EXPECT_TRUE(host->calls.empty());
}

// The limits are exclusive: at 604800 s (7 days, 168 h) nothing is sent, one second later
// Active_168h is. A launch reports each limit passed and not yet reported, lowest first, so a
// first return after 31 days (2678400 s, over 2592000) sends three events at once.
TEST_F(UserBehaviorCollectTest, RetentionAcrossAMonthOfLaunches) {
    struct Launch {
        int64_t after;  // seconds since the first start
        Strings events;
    };
    const std::vector<std::pair<std::string, std::vector<Launch>>> players = {
        {"weekly",
         {{kDay, {}},
          {8 * kDay, {"Active_168h"}},
          {16 * kDay, {"Active_360h"}},
          {31 * kDay, {"Active_720h"}},
          {40 * kDay, {}}}},
        {"back after a month",
         {{31 * kDay, {"Active_168h", "Active_360h", "Active_720h"}}, {32 * kDay, {}}}},
        {"at the bounds",
         {{604800, {}},
          {604801, {"Active_168h"}},
          {1296000, {}},
          {1296001, {"Active_360h"}},
          {2592000, {}},
          {2592001, {"Active_720h"}}}},
    };
    for (const auto& [who, launches] : players) {
        freshStore(who);
        clock->now = gametest::kEpoch;
        UserBehaviorCollect::saveFirstInTime();
        for (const Launch& l : launches) {
            // Each launch gets a new instance, so an event that stays silent the next time must
            // have been remembered in the store.
            relaunch();
            clock->now = gametest::kEpoch + l.after;
            host->calls.clear();
            UserBehaviorCollect::saveFirstInTime();
            EXPECT_EQ(firebase(), l.events) << who << " at " << l.after;
            EXPECT_EQ(appsFlyer(), l.events) << who << " at " << l.after;
            EXPECT_TRUE(facebook().empty());
            // The session start moves with each launch, while the install time below must stay, or
            // the age would start again from 0.
            EXPECT_EQ(Settings::instance().getInt("Qv_OpenTime"), int32_t(clock->now));
            EXPECT_EQ(Settings::instance().getInt("Qv_FirstOpen"), int32_t(gametest::kEpoch));
        }
    }
}

// A is the age of the install and T the total play time, before plus session. A row fires when A
// is within its window, bound included, and T is above its limit: 601 s at A = 10800 gives
// Play_3_10min, 600 s gives nothing, and at A = 10801 the three-hour row is closed. In the first
// case T = 1300 passes 600, 900 and 1200 but not 1800, so the 30-minute rows stay silent.
TEST_F(UserBehaviorCollectTest, PlayTimeWindowsOnTheMoveToTheBackground) {
    struct Case {
        int64_t age, session;
        int32_t before;
        Strings events, facebook;
    };
    // Play_10min comes twice at exactly one day: T = 2401 meets the 24-hour row and also the
    // 36-hour row that sends the same name, with the 36-hour one last. Facebook gets just the 20
    // and 30 minute events in these cases.
    const std::vector<Case> cases = {
        {2 * kHour,
         1300,
         0,
         {"Play_3_10min", "Play_3_20min", "Play_6_15min", "Play_10min", "Play_20min"},
         {"Play_20min"}},
        {30 * kHour, 500, 2000, {"Play_10min"}, {}},  // the 36-hour row with T > 2400
        {10800, 601, 0, {"Play_3_10min", "Play_10min"}, {}},
        {10801, 601, 0, {"Play_10min"}, {}},
        {kHour, 600, 0, {}, {}},
        {21600,
         1801,
         0,
         {"Play_6_15min", "Play_6_30min", "Play_10min", "Play_20min", "Play_30min"},
         {"Play_20min", "Play_30min"}},
        {kDay,
         2401,
         0,
         {"Play_10min", "Play_20min", "Play_30min", "Play_40min", "Play_10min"},
         {"Play_20min", "Play_30min"}},
        {kDay + 1, 3601, 0, {"Play_36_60min", "Play_36_45min", "Play_10min"}, {}},
        {129600, 2701, 0, {"Play_36_45min", "Play_10min"}, {}},
        {129601, 9999, 0, {}, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        freshStore("case" + std::to_string(n++));
        player(c.age, c.session, c.before);
        host->calls.clear();
        UserBehaviorCollect::saveBackTime();
        // The session, clock time since Qv_OpenTime, is added to the stored total even when the
        // windows are closed, as in the last case with 9999.
        EXPECT_EQ(Settings::instance().getInt("Qv_BackTime"), c.before + c.session);
        EXPECT_EQ(firebase(), c.events) << "A=" << c.age << " T=" << c.before + c.session;
        EXPECT_EQ(appsFlyer(), c.events) << "A=" << c.age;
        EXPECT_EQ(facebook(), c.facebook) << "A=" << c.age;
        if (c.age == 30 * kHour) {
            // "Play_10min" came from the 36-hour row named for 30 minutes, not the 24-hour one.
            EXPECT_TRUE(Settings::instance().getBool("Qv_Tag_OneDayHalfThirty"));
            EXPECT_FALSE(Settings::instance().getBool("Qv_Tag_OneDayTen"));
        }
    }
}

TEST_F(UserBehaviorCollectTest, EachPlayMilestoneIsReportedOnceAcrossRelaunches) {
    player(kHour, 700);
    UserBehaviorCollect::saveBackTime();
    EXPECT_EQ(firebase(), (Strings{"Play_3_10min", "Play_10min"}));
    relaunch();
    // The minute between the sessions is not play time. saveFirstInTime sets Qv_OpenTime anew, so
    // the next 600 s bring the total to 700 + 600 = 1300; without that call the first session
    // would be counted again along with the gap.
    clock->now += 60;
    UserBehaviorCollect::saveFirstInTime();
    clock->now += 600;
    host->calls.clear();
    UserBehaviorCollect::saveBackTime();
    EXPECT_EQ(Settings::instance().getInt("Qv_BackTime"), 1300);
    EXPECT_EQ(firebase(), (Strings{"Play_3_20min", "Play_6_15min", "Play_20min"}));
    relaunch();
    UserBehaviorCollect::saveFirstInTime();
    clock->now += 5;
    host->calls.clear();
    UserBehaviorCollect::saveBackTime();
    EXPECT_TRUE(host->calls.empty());
}

TEST_F(UserBehaviorCollectTest, AMonthOfLaunchesAndPlay) {
    // One player over 45 days on a single store. The order of events within a visit follows the
    // calls below: retention at launch, then rewards, then play time at the move to the
    // background.
    struct Visit {
        int64_t at;      // start of the visit, seconds after the first start
        int64_t played;  // seconds in front before the move to the background
        int rewards;     // rewarded videos watched during the visit
        Strings events;  // Firebase events of the visit, in order
    };
    // Third visit: at 26 h the 24-hour rows are closed, and T = 700 + 600 + 1200 = 2500 is above
    // 2400, which earns the 36-hour Play_10min. On the visit at three days the fourth reward has
    // no event and the play windows are over, so the fifth reward alone reports, despite 3000 s of
    // play.
    const std::vector<Visit> month = {
        {0, 700, 1, {"Rewarded_24_1", "Play_3_10min", "Play_10min"}},
        {kHour,
         600,
         1,
         {"Rewarded_24_2", "Rewarded_36_2", "Play_3_20min", "Play_6_15min", "Play_20min"}},
        {26 * kHour,
         1200,
         1,
         {"Rewarded_36_3", "Play_10min"}},  // day two: only the 36-hour windows
        {3 * kDay, 3000, 2, {"Rewarded_5"}},
        {8 * kDay, 60, 0, {"Active_168h"}},
        {16 * kDay, 60, 0, {"Active_360h"}},
        {31 * kDay, 60, 1, {"Active_720h"}},
        {45 * kDay, 60, 0, {}},
    };
    int32_t rewards = 0;
    for (const Visit& v : month) {
        relaunch();
        clock->now = gametest::kEpoch + v.at;
        host->calls.clear();
        UserBehaviorCollect::saveFirstInTime();
        for (int i = 0; i < v.rewards; ++i) {
            // checkRWDNum goes by the stored count, so the new number is written first. It has to
            // run after each video, because counts are matched by equality and a skipped one is
            // not made up for.
            Settings::instance().setInt("Qv_RWDNum", ++rewards);
            UserBehaviorCollect::checkRWDNum();
        }
        clock->now += v.played;
        UserBehaviorCollect::saveBackTime();
        EXPECT_EQ(firebase(), v.events) << "visit at " << v.at;
    }
    EXPECT_EQ(Settings::instance().getInt("Qv_BackTime"), 700 + 600 + 1200 + 3000 + 4 * 60);
}

// Counts match by equality, not as a minimum: a store that starts at 3 rewards sends Rewarded_36_3
// and none of the events for 1 or 2. The age bounds are inclusive, so kDay still earns the 24-hour
// events and kDay + 1 does not, and 129600 s (36 h) is the last second of the longer window.
// Rewarded_5 and Interstitial_10 still arrive 400 days after the install.
TEST_F(UserBehaviorCollectTest, RewardAndInterstitialCountsByAge) {
    struct Case {
        const char* counter;
        int64_t age;
        int32_t n;
        Strings events;
    };
    const std::vector<Case> cases = {
        {"Qv_RWDNum", kHour, 1, {"Rewarded_24_1"}},
        {"Qv_RWDNum", kHour, 2, {"Rewarded_24_2", "Rewarded_36_2"}},
        {"Qv_RWDNum", kHour, 3, {"Rewarded_36_3"}},
        {"Qv_RWDNum", kHour, 4, {}},
        {"Qv_RWDNum", kHour, 5, {"Rewarded_5"}},
        {"Qv_RWDNum", kDay, 2, {"Rewarded_24_2", "Rewarded_36_2"}},
        {"Qv_RWDNum", kDay + 1, 1, {}},
        {"Qv_RWDNum", kDay + 1, 2, {"Rewarded_36_2"}},
        {"Qv_RWDNum", 129600, 3, {"Rewarded_36_3"}},
        {"Qv_RWDNum", 129601, 3, {}},
        {"Qv_RWDNum", 400 * kDay, 5, {"Rewarded_5"}},
        {"Qv_InterNum", kHour, 3, {"Interstital_24_3"}},
        {"Qv_InterNum", kHour, 4, {"Interstital_36_4"}},
        {"Qv_InterNum", kHour, 5, {"Interstital_24_5"}},
        {"Qv_InterNum", kHour, 6, {"Interstital_36_6"}},
        {"Qv_InterNum", kHour, 7, {}},
        {"Qv_InterNum", kDay + 1, 3, {}},
        {"Qv_InterNum", kDay + 1, 4, {"Interstital_36_4"}},
        {"Qv_InterNum", kDay + 1, 5, {}},
        {"Qv_InterNum", 129600, 6, {"Interstital_36_6"}},
        {"Qv_InterNum", 129601, 6, {}},
        {"Qv_InterNum", 400 * kDay, 10, {"Interstitial_10"}},
    };
    int k = 0;
    for (const Case& c : cases) {
        freshStore("case" + std::to_string(k++));
        player(c.age);
        Settings::instance().setInt(c.counter, c.n);
        host->calls.clear();
        if (std::string(c.counter) == "Qv_RWDNum")
            UserBehaviorCollect::checkRWDNum();
        else
            UserBehaviorCollect::checkInterNum();
        EXPECT_EQ(firebase(), c.events) << c.counter << " n=" << c.n << " A=" << c.age;
        EXPECT_EQ(appsFlyer(), c.events) << c.counter << " n=" << c.n << " A=" << c.age;
        EXPECT_TRUE(facebook().empty());
        // Asked again with the same count: nothing more.
        host->calls.clear();
        if (std::string(c.counter) == "Qv_RWDNum")
            UserBehaviorCollect::checkRWDNum();
        else
            UserBehaviorCollect::checkInterNum();
        EXPECT_TRUE(host->calls.empty()) << c.counter << " n=" << c.n;
    }
}

// Unlike the table above, this walks through the counts on one store, so tags from lower counts
// must not block higher ones. Index i holds the events for count i + 1.
TEST_F(UserBehaviorCollectTest, RewardsOfTheFirstDayOneByOne) {
    player(kHour);
    const std::vector<Strings> want = {{"Rewarded_24_1"}, {"Rewarded_24_2", "Rewarded_36_2"},
                                       {"Rewarded_36_3"}, {},
                                       {"Rewarded_5"},    {}};
    for (size_t i = 0; i < want.size(); ++i) {
        Settings::instance().setInt("Qv_RWDNum", int32_t(i + 1));
        host->calls.clear();
        UserBehaviorCollect::checkRWDNum();
        EXPECT_EQ(firebase(), want[i]) << "reward " << i + 1;
    }
}

// The stored value is the seconds left, so a period can go on from an earlier session: with 5
// stored, the first event comes after five ticks, and then a full 1200 s period begins.
TEST_F(UserBehaviorCollectTest, PeriodicPlayTimersFromTheStoredCountdown) {
    Settings::instance().setInt("play_every_20min", 5);
    UserBehaviorCollect::play_every_20min();
    UserBehaviorCollect::play_every_30min();
    EXPECT_EQ(UserBehaviorCollect::countdown20, 5);
    EXPECT_EQ(UserBehaviorCollect::countdown30, 1800);  // nothing stored: a whole period
    // The odd half second keeps the later checks away from a tick: four ticks have run here, and
    // the fifth falls inside the next step.
    stepSeconds(4.5);
    EXPECT_EQ(UserBehaviorCollect::countdown20, 1);
    EXPECT_TRUE(host->calls.empty());
    stepSeconds(1);  // the fifth tick
    EXPECT_EQ(host->texts(),
              (Strings{"utils/FacebookLoggerUtils.facebookEvent(play_every_20min)",
                       "utils/FireBaseLoggerUtils.loggerStringEvent(play_every_20min,,)"}));
    EXPECT_EQ(UserBehaviorCollect::countdown20, 1200);
    host->calls.clear();
    stepSeconds(1199);
    EXPECT_TRUE(firebase().empty());
    stepSeconds(1);
    EXPECT_EQ(firebase(), Strings{"play_every_20min"});
    host->calls.clear();
    // Both timers started together. So far 1205.5 s have passed, and 595 more reach 1800.5, just
    // over the 30-minute tick; the next 20-minute event is not due before 2405.
    stepSeconds(1800 - 1205);  // 30 minutes of play since the start
    EXPECT_EQ(firebase(), Strings{"play_every_30min"});
    EXPECT_TRUE(appsFlyer().empty());  // unlimited events go to Facebook and Firebase only
    // No tag is stored under the event name, unlike with the once-only milestones, so the event
    // can come again each period.
    EXPECT_FALSE(Settings::instance().getBool("play_every_30min"));
    EXPECT_EQ(UserBehaviorCollect::countdown30, 1800);
}

TEST_F(UserBehaviorCollectTest, PeriodicTimersLiveOnThePlayLayer) {
    // Without a play layer the countdown is loaded but nothing is scheduled; a second call once
    // the layer is set starts the timer.
    GameState::getInstance()->playLayer = nullptr;
    Settings::instance().setInt("play_every_20min", 3);
    UserBehaviorCollect::play_every_20min();
    EXPECT_EQ(UserBehaviorCollect::countdown20, 3);
    EXPECT_FALSE(layer->isScheduled("play_every_20min"));
    GameState::getInstance()->playLayer = layer.get();
    UserBehaviorCollect::play_every_20min();
    EXPECT_TRUE(layer->isScheduled("play_every_20min"));
    // Two ticks take the countdown from 3 to 1, so a single further tick would send the event.
    stepSeconds(2.5);
    layer->removeFromParent();  // the play layer goes: its timer stops with it
    stepSeconds(5);
    EXPECT_TRUE(host->calls.empty());
    EXPECT_EQ(UserBehaviorCollect::countdown20, 1);
}

TEST_F(UserBehaviorCollectTest, LevelsBannerClicksSkipsAndLevelTime) {
    // Levels match by exact number, so 11 sends nothing. The three-hour level events are already
    // closed at 10800 s, while the three-hour play time rows still accept that second.
    struct Case {
        int64_t age;
        int level;
        Strings events;
    };
    const std::vector<Case> cases = {
        {kHour, 9, {"Level_3_9"}},    {10800, 9, {}},
        {kHour, 10, {"level_10"}},    {kHour, 20, {"level_20", "Level_3_20"}},
        {10800, 20, {"level_20"}},    {kDay, 50, {"level_50"}},
        {kDay, 100, {"level_100"}},   {kDay, 500, {"level_500"}},
        {kDay, 1000, {"level_1000"}}, {kHour, 11, {}},
    };
    int k = 0;
    for (const Case& c : cases) {
        freshStore("level" + std::to_string(k++));
        player(c.age);
        host->calls.clear();
        UserBehaviorCollect::upLevel(c.level);
        UserBehaviorCollect::upLevel(c.level);
        EXPECT_EQ(firebase(), c.events) << "level " << c.level << " A=" << c.age;
    }

    host->calls.clear();
    // Matched by equality with 10: 9 and 11 pass in silence, and the return to 10 is not reported
    // again. This part goes on in the store of the last level case.
    for (int clicks : {9, 10, 11, 10}) {
        Settings::instance().setInt("Qv_BannerClickNum", clicks);
        UserBehaviorCollect::checkBannerNum();
    }
    EXPECT_EQ(firebase(), Strings{"BannerClick_10"});

    EXPECT_EQ(UserBehaviorCollect::checkSkip(), 1);
    EXPECT_EQ(UserBehaviorCollect::checkSkip(), 2);
    EXPECT_EQ(Settings::instance().getInt("Qv_SkipNum"), 2);

    host->calls.clear();
    // Replay events are not limited to one: Qv_Tag_Pass ends up set, yet the repeat is still sent.
    UserBehaviorCollect::upReplayInfo("pass_1");
    UserBehaviorCollect::upReplayInfo("pass_1");
    EXPECT_EQ(firebase(), (Strings{"pass_1", "pass_1"}));
    EXPECT_TRUE(Settings::instance().getBool("Qv_Tag_Pass"));

    UserBehaviorCollect::levelStart();
    clock->now += 75;
    // getLevelTime returns the seconds since levelStart and leaves the current time in
    // levelEndTime, which the next line reads, so these two checks must stay in this order.
    EXPECT_EQ(UserBehaviorCollect::getLevelTime(), 75);
    EXPECT_EQ(UserBehaviorCollect::instance()->levelEndTime, clock->now);
}
