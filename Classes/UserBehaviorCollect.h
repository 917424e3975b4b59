// Behaviour milestones: retention after 7, 15 and 30 days, play time within the first hours,
// rewarded videos and interstitials seen within the first day and a half, levels reached,
// each reported at most once per installation (a bool "Qv_Tag_..." key in the settings store
// is set before the event is sent, so a dropped event is not retried); and two periodic play
// timers on the play layer that report every 20 and every 30 minutes of play without limit.
//
// Times are whole seconds since the epoch from the engine's wall clock, stored and compared as
// signed 32-bit values. Age A = now - "Qv_FirstOpen"; play time T = "Qv_BackTime" after the
// update of saveBackTime. Events leave through UserBehaviorNative (Firebase, AppsFlyer and,
// for "Play_20min"/"Play_30min" and the periodic events, Facebook).
//
// Game thread only. The operations are static and act on the one instance (created on first
// use); `instance()->saveBackTime()` works as well.
#pragma once

#include <cstdint>
#include <string>

#include "stage.h"

class UserBehaviorCollect : public stage::Ref {
public:
    // release() destroys the instance and clears m_instance (it hides Ref::release: never
    // hold this object in a RefPtr).
    static UserBehaviorCollect* instance();
    static void release();

    // Start-up: the first start stores "Qv_Played", "Qv_FirstOpen" and "Qv_OpenTime"; later
    // starts store "Qv_OpenTime" and check retention.
    static void saveFirstInTime();
    // Retention milestones 7, 15, 30 days; each is tested only when the one before passed.
    static void checkKeepTime();
    // Background: adds the seconds since "Qv_OpenTime" to "Qv_BackTime", then the play-time
    // milestones of the 3-, 6-, 24- and 36-hour windows.
    static void saveBackTime();
    // After each reward ("Qv_RWDNum") and each shown interstitial ("Qv_InterNum").
    static void checkRWDNum();
    static void checkInterNum();
    // Start the periodic timers on GameState's play layer (keys "play_every_20min" and
    // "play_every_30min", every 1 s) from the stored countdowns (1200 / 1800 when 0).
    // Nothing without a play layer.
    static void play_every_20min();
    static void play_every_30min();
    // Level milestones for 9, 10, 20, 50, 100, 500, 1000.
    static void upLevel(int level);
    // "Qv_Tag_Pass" = true, then FirebaseLogS(event, "", "") every time.
    static void upReplayInfo(const std::string& event);
    static void levelStart();
    // Seconds since levelStart; also stores levelEndTime.
    static int64_t getLevelTime();
    // "BannerClick_10" once "Qv_BannerClickNum" is exactly 10.
    static void checkBannerNum();
    // "Qv_SkipNum" += 1; the new value.
    static int32_t checkSkip();
    // Reports `event` once per installation, guarded by the bool `tagKey`.
    static void onceLimited(const std::string& tagKey, const std::string& event);
    // Reports `event` every time (Facebook, then Firebase).
    static void noLimited(const std::string& event);

    int64_t levelStartTime = 0;
    int64_t levelEndTime = 0;
    // Seconds of play left until the next "play_every_20min" / "play_every_30min". Class-wide
    // (callers persist them without the object: GameApplication on the move to the
    // background, GameState before a restart); release() sets them back to 0.
    static int32_t countdown20;
    static int32_t countdown30;

    static UserBehaviorCollect* m_instance;
};
