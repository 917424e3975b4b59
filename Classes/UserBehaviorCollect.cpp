/*
 * Turns stored counters and time stamps into analytics events. Milestone checks compare a count,
 * level or time with fixed limits, often within a window of install age, and end in onceLimited,
 * which remembers each tag in Settings. The periodic timers end in noLimited and repeat.
 * saveFirstInTime stamps the start of a session and has to run before saveBackTime, which adds the
 * time since that stamp to the total. Level times live in the singleton and the countdowns in
 * static members; release() drops both.
 */
#include "UserBehaviorCollect.h"

#include "GameState.h"
#include "UserBehaviorNative.h"

using namespace stage;

namespace {

constexpr int32_t kHours3 = 10800;
constexpr int32_t kHours6 = 21600;
constexpr int32_t kDay = 86400;
constexpr int32_t kDayAndHalf = 129600;

// The stored time stamps are 32-bit; so is their arithmetic. Wrapping subtraction keeps a
// clock set far away from being undefined behaviour.
int32_t now32() { return int32_t(uint32_t(uint64_t(Clock::nowSeconds()))); }
int32_t minus32(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

// Seconds since the first open. A clock set back makes this negative, which still counts as inside
// each "at most" window below.
int32_t age() { return minus32(now32(), Settings::instance().getInt("Qv_FirstOpen")); }

struct Row {
    const char* key;
    const char* event;
    int32_t threshold;  // the row holds when the measured value is above it (T) or equal (n)
};

// One periodic timer: countdown from the store (or `period`), a tick every second.
void startPeriodic(const char* key, int32_t period, int32_t* countdown) {
    // Read once when the timer starts; the ticks change only the countdown in memory, not the
    // store. A stored 0 counts as no value.
    const int32_t stored = Settings::instance().getInt(key);
    *countdown = stored != 0 ? stored : period;
    Node* layer = GameState::getInstance()->playLayer.get();
    if (!layer) return;
    const std::string event = key;
    // The countdown pointer must outlive the layer, which holds for the static members passed in.
    // The event name is copied into the closure.
    layer->schedule(
        [event, period, countdown](float) {
            const int32_t before = *countdown;
            *countdown = before - 1;
            // From 1200 the value is 1 at the 1200th tick, which reports and starts over. A stored
            // value of 1 or less reports on the first tick.
            if (before <= 1) {
                UserBehaviorCollect::noLimited(event);
                *countdown = period;
            }
        },
        1.0f, key);
}

}  // namespace

UserBehaviorCollect* UserBehaviorCollect::m_instance = nullptr;
int32_t UserBehaviorCollect::countdown20 = 0;
int32_t UserBehaviorCollect::countdown30 = 0;

UserBehaviorCollect* UserBehaviorCollect::instance() {
    if (!m_instance) m_instance = new UserBehaviorCollect();
    return m_instance;
}

void UserBehaviorCollect::release() {
    // The qualified name is needed: plain release() would find this static function again and
    // recurse without end, as m_instance is not yet cleared.
    if (m_instance) m_instance->Ref::release();
    m_instance = nullptr;
    countdown20 = 0;
    countdown30 = 0;
}

void UserBehaviorCollect::saveFirstInTime() {
    auto& store = Settings::instance();
    const int32_t now = now32();
    // The first launch sets both stamps and skips the retention check, as its age is zero.
    if (!store.getBool("Qv_Played")) {
        store.setBool("Qv_Played", true);
        store.setInt("Qv_FirstOpen", now);
        store.setInt("Qv_OpenTime", now);
        return;
    }
    store.setInt("Qv_OpenTime", now);
    checkKeepTime();
}

void UserBehaviorCollect::checkKeepTime() {
    // Without a first-open stamp the age would be the whole time since the epoch, and all three
    // milestones would be reported at once.
    if (Settings::instance().getInt("Qv_FirstOpen") == 0) return;
    const int32_t a = age();
    // The limits rise, so each early return rules out the later ones too. At 16 days (1382400 s)
    // the 7-day and 15-day events go out, unless their tags are already set, and the 30-day one
    // does not.
    if (a < 604801) return;
    onceLimited("Qv_Tag_7DayUp", "Active_168h");
    if (a < 1296001) return;
    onceLimited("Qv_Tag_15DayUp", "Active_360h");
    if (a < 2592001) return;
    onceLimited("Qv_Tag_30DayUp", "Active_720h");
}

void UserBehaviorCollect::saveBackTime() {
    auto& store = Settings::instance();
    // Adds the time since Qv_OpenTime to the stored total. The stamp is not moved here, so
    // saveFirstInTime has to run between two calls, or the same stretch is counted twice.
    const int32_t t = int32_t(uint32_t(store.getInt("Qv_BackTime")) +
                              uint32_t(minus32(now32(), store.getInt("Qv_OpenTime"))));
    store.setInt("Qv_BackTime", t);
    const int32_t a = age();
    const auto report = [t](std::initializer_list<Row> rows) {
        for (const Row& r : rows)
            if (t > r.threshold) onceLimited(r.key, r.event);
    };
    // The windows nest and are tested separately, so one call can report from several. With 700 s
    // played at an age of two hours, "Play_3_10min" and "Play_10min" both go out; exactly 600 s is
    // not yet enough.
    if (a <= kHours3)
        report({{"Qv_Tag_3_10", "Play_3_10min", 600}, {"Qv_Tag_3_20", "Play_3_20min", 1200}});
    if (a <= kHours6)
        report({{"Qv_Tag_6_15", "Play_6_15min", 900}, {"Qv_Tag_6_30", "Play_6_30min", 1800}});
    if (a <= kDay)
        report({{"Qv_Tag_OneDayTen", "Play_10min", 600},
                {"Qv_Tag_OneDayTwenty", "Play_20min", 1200},
                {"Qv_Tag_OneDayThirty", "Play_30min", 1800},
                {"Qv_Tag_OneDayForty", "Play_40min", 2400}});
    // Falling T, and the last row reports "Play_10min" above 2400 s: both as the service
    // configuration expects them.
    if (a <= kDayAndHalf)
        report({{"Qv_Tag_OneDayHalfSixty", "Play_36_60min", 3600},
                {"Qv_Tag_OneDayHalfFourty", "Play_36_45min", 2700},
                {"Qv_Tag_OneDayHalfThirty", "Play_10min", 2400}});
}

void UserBehaviorCollect::checkRWDNum() {
    const int32_t n = Settings::instance().getInt("Qv_RWDNum");
    // Counts are matched exactly, so this has to run after each increase: a value skipped between
    // two calls is not reported later.
    if (n == 5) onceLimited("Qv_Tag_RWDNum", "Rewarded_5");
    const int32_t a = age();
    // The first day also lies within the first day and a half, so a count of 2 reports both events
    // there. At 30 hours (108000 s) it reports only "Rewarded_36_2".
    if (a <= kDay) {
        if (n == 1) onceLimited("Qv_Tag_RWD_24_1", "Rewarded_24_1");
        if (n == 2) {
            onceLimited("Qv_Tag_RWD_24_2", "Rewarded_24_2");
            onceLimited("Qv_Tag_RWD_36_2", "Rewarded_36_2");
        }
        if (n == 3) onceLimited("Qv_Tag_RWD_36_3", "Rewarded_36_3");
    } else if (a <= kDayAndHalf) {
        if (n == 2) onceLimited("Qv_Tag_RWD_36_2", "Rewarded_36_2");
        if (n == 3) onceLimited("Qv_Tag_RWD_36_3", "Rewarded_36_3");
    }
}

void UserBehaviorCollect::checkInterNum() {
    const int32_t n = Settings::instance().getInt("Qv_InterNum");
    if (n == 10) onceLimited("Qv_Tag_InterNum", "Interstitial_10");
    const int32_t a = age();
    // The "36" events appear in both branches and the "24" events only in the first: a fourth
    // interstitial counts at 10 or at 30 hours, a third only within the day.
    if (a <= kDay) {
        if (n == 3) onceLimited("Qv_Tag_Inter_24_3", "Interstital_24_3");
        if (n == 4) onceLimited("Qv_Tag_Inter_36_4", "Interstital_36_4");
        if (n == 5) onceLimited("Qv_Tag_Inter_24_5", "Interstital_24_5");
        if (n == 6) onceLimited("Qv_Tag_Inter_36_6", "Interstital_36_6");
    } else if (a <= kDayAndHalf) {
        if (n == 4) onceLimited("Qv_Tag_Inter_36_4", "Interstital_36_4");
        if (n == 6) onceLimited("Qv_Tag_Inter_36_6", "Interstital_36_6");
    }
}

void UserBehaviorCollect::play_every_20min() {
    startPeriodic("play_every_20min", 1200, &UserBehaviorCollect::countdown20);
}

void UserBehaviorCollect::play_every_30min() {
    startPeriodic("play_every_30min", 1800, &UserBehaviorCollect::countdown30);
}

void UserBehaviorCollect::upLevel(int level) {
    // Strictly below three hours, while saveBackTime still includes the exact limit of 10800 s.
    const bool young = age() < kHours3;
    switch (level) {
        case 9:
            if (young) onceLimited("Qv_Tag_Level_3_9", "Level_3_9");
            break;
        case 10:
            onceLimited("Qv_Tag_10L", "level_10");
            break;
        case 20:
            onceLimited("Qv_Tag_20L", "level_20");
            if (young) onceLimited("Qv_Tag_Level_3_20", "Level_3_20");
            break;
        case 50:
            onceLimited("Qv_Tag_50L", "level_50");
            break;
        case 100:
            onceLimited("Qv_Tag_100L", "level_100");
            break;
        case 500:
            onceLimited("Qv_Tag_500L", "level_500");
            break;
        case 1000:
            onceLimited("Qv_Tag_1000L", "level_1000");
            break;
        default:
            break;
    }
}

void UserBehaviorCollect::upReplayInfo(const std::string& event) {
    Settings::instance().setBool("Qv_Tag_Pass", true);
    UserBehaviorNative::FirebaseLogS(event, "", "");
}

void UserBehaviorCollect::levelStart() { instance()->levelStartTime = Clock::nowSeconds(); }

int64_t UserBehaviorCollect::getLevelTime() {
    UserBehaviorCollect* self = instance();
    self->levelEndTime = Clock::nowSeconds();
    // The start is kept, so repeated calls return the growing time of the same level until
    // levelStart runs again.
    return self->levelEndTime - self->levelStartTime;
}

void UserBehaviorCollect::checkBannerNum() {
    if (Settings::instance().getInt("Qv_BannerClickNum") == 10)
        onceLimited("Qv_Tag_BNCNum", "BannerClick_10");
}

int32_t UserBehaviorCollect::checkSkip() {
    auto& store = Settings::instance();
    // Unsigned addition wraps where a signed one would be undefined. The new count is returned, so
    // a stored 0 gives 1.
    const int32_t n = int32_t(uint32_t(store.getInt("Qv_SkipNum")) + 1u);
    store.setInt("Qv_SkipNum", n);
    return n;
}

void UserBehaviorCollect::onceLimited(const std::string& tagKey, const std::string& event) {
    auto& store = Settings::instance();
    // The limit is per tag key, not per event: "Play_10min" is sent under two keys and can
    // therefore go out twice.
    if (store.getBool(tagKey)) return;
    store.setBool(tagKey, true);
    UserBehaviorNative::FirebaseLogS(event, "", "");
    UserBehaviorNative::appsFlyerS(event);
    if (event == "Play_20min" || event == "Play_30min") UserBehaviorNative::facebookEvent(event);
}

void UserBehaviorCollect::noLimited(const std::string& event) {
    UserBehaviorNative::facebookEvent(event);
    UserBehaviorNative::FirebaseLogS(event, "", "");
}
