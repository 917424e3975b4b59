// The settings panel of the play screen through whole launches of the app: the sound switch
// with its two pictures and the stored "effect", across a background and a restart; the
// restart that sets the score to 0 at once and builds a new play scene 0.5 s later.
#include "AppLaunchFixture.h"
#include "AudioCtrl.h"

using namespace stage;

// Presses the panel's two buttons, "2" for sound and "1" for restart, in a launched app and checks
// what follows in the picture, the stored settings, the AudioCtrl flags, GameState and the trace;
// one test builds the panel alone. The stored "effect" runs opposite to its name: true means sound
// is off. Trace checks empty the trace beforehand, so that they count only what the press under
// test caused. A restart replaces the play layer and with it the panel, so play() and panel() are
// asked again afterwards, and pointers to the old scene are then only compared.
class SettingsPanel : public AppLaunchFixture {
protected:
    std::string picture() const {
        SettingLayer* p = panel();
        // Gives a text instead of a null access when the panel or its sprite is missing, so a
        // comparison simply fails and prints it.
        return p && p->on ? p->on->getPictureName() : "(none)";
    }
    int count(const std::string& kind, const std::string& field, const std::string& value) {
        auto v = traced(kind, field);
        return int(std::count(v.begin(), v.end(), value));
    }
};

TEST_F(SettingsPanel, PictureFollowsTheStoredSwitchWhenTheLayoutHasLoaded) {
    struct Case {
        bool effect;
        const char* picture;
    } cases[] = {{false, "volume_on.png"}, {true, "volume_oof.png"}};
    for (const auto& c : cases) {
        Settings::instance().setBool("effect", c.effect);
        RefPtr<SettingLayer> panel(SettingLayer::create());
        // The sprite starts with the "on" picture in both cases, so the true case passes only if
        // layoutLoaded changes it.
        Sprite* on = Sprite::create("volume_on.png");
        ASSERT_TRUE(panel->bindMember("on", on));
        // Called by hand, as no layout is read here. The sprite must be bound and "effect" stored
        // before it, because this call sets the picture from the setting.
        panel->layoutLoaded(panel.get());
        EXPECT_EQ(on->getPictureName(), c.picture) << c.effect;
    }
}

TEST_F(SettingsPanel, SoundButtonSwitchesTwiceBackToTheFirstState) {
    if (!gametest::resourcesPresent()) GTEST_SKIP() << "resources not generated";
    // With "wanguo" set the start-up treats the player as returning and leaves tutorialStep at -1;
    // without it the launch would open the tutorial.
    Settings::instance().setBool("wanguo", true);
    ASSERT_TRUE(launch());
    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(picture(), "volume_on.png");
    EXPECT_TRUE(AudioCtrl::isEffectOn);
    EXPECT_TRUE(AudioCtrl::isMusicOn);
    traced("", "");
    ASSERT_TRUE(press(panel(), "2"));
    EXPECT_EQ(picture(), "volume_oof.png");
    EXPECT_TRUE(Settings::instance().getBool("effect"));
    EXPECT_FALSE(AudioCtrl::isEffectOn);
    EXPECT_FALSE(AudioCtrl::isMusicOn);
    EXPECT_EQ(count("sound", "file", "dianji.mp3"), 1)
        << "heard on the tap that switches sound off";
    ASSERT_TRUE(press(panel(), "2"));
    EXPECT_EQ(picture(), "volume_on.png");
    EXPECT_FALSE(Settings::instance().getBool("effect"));
    EXPECT_TRUE(AudioCtrl::isEffectOn);
    EXPECT_TRUE(AudioCtrl::isMusicOn);
    auto music = traced("music", "file");
    // Not heard on the tap that switches it on; the background music comes back.
    EXPECT_EQ(std::count(music.begin(), music.end(), "beijing.mp3"), 1);
    // The setting is false at this point, so a switch caused by the wrong event would show as
    // true.
    panel()->btnVo(nullptr, ControlEvent::TouchUpInside);
    EXPECT_FALSE(Settings::instance().getBool("effect")) << "only touch down switches";
}

TEST_F(SettingsPanel, SoundStaysOffAcrossABackgroundAndARestart) {
    if (!gametest::resourcesPresent()) GTEST_SKIP() << "resources not generated";
    Settings::instance().setBool("wanguo", true);
    ASSERT_TRUE(launch());
    ASSERT_TRUE(press(panel(), "2"));
    driver->background();
    driver->foreground();
    EXPECT_FALSE(AudioCtrl::isEffectOn);
    EXPECT_FALSE(AudioCtrl::isMusicOn);
    EXPECT_EQ(picture(), "volume_oof.png");
    GameHallLayer* old = play();
    ASSERT_TRUE(press(panel(), "1"));
    // The new scene arrives 30 steps after the press, so 40 leaves a margin.
    step(40);
    ASSERT_NE(play(), old);
    EXPECT_EQ(picture(), "volume_oof.png");
    EXPECT_FALSE(AudioCtrl::isEffectOn);
    EXPECT_FALSE(AudioCtrl::isMusicOn);
    // And a later launch keeps it off too.
    ASSERT_TRUE(launch());
    EXPECT_EQ(picture(), "volume_oof.png");
    EXPECT_FALSE(AudioCtrl::isMusicOn);
}

TEST_F(SettingsPanel, RestartSetsTheScoreToZeroAndBuildsANewSceneHalfASecondLater) {
    if (!gametest::resourcesPresent()) GTEST_SKIP() << "resources not generated";
    Settings::instance().setBool("wanguo", true);
    ASSERT_TRUE(launch());
    GameState* gs = GameState::getInstance();
    GameHallLayer* old = play();
    ASSERT_TRUE(dropOn(22));
    step(30);
    gs->score = 42;
    gs->playSeconds = 9;
    Scene* oldScene = Director::instance().getRunningScene();
    traced("", "");
    Button* restart = button(panel(), "1");
    ASSERT_NE(restart, nullptr);
    auto& events = Director::instance().getEventDispatcher();
    // Raw touches instead of press(), because the next checks must run between touch down and
    // release.
    events.dispatchTouch(TouchPhase::Began,
                         restart->convertToWorldSpace(restart->getContentSize().center()));
    EXPECT_EQ(gs->score, 0) << "at once";
    EXPECT_EQ(gs->playSeconds, 0);
    // The old layer stops listening at once, so during the wait no listener is left to save the
    // abandoned game.
    EXPECT_EQ(events.customListenerCount("saveToFile"), 0u);
    ASSERT_NE(old->getChildByName("swallow"), nullptr);
    step(1);
    events.dispatchTouch(TouchPhase::Ended,
                         restart->convertToWorldSpace(restart->getContentSize().center()));
    // A second press, or a touch on the board, does nothing now.
    events.dispatchTouch(TouchPhase::Began,
                         restart->convertToWorldSpace(restart->getContentSize().center()));
    events.dispatchTouch(TouchPhase::Ended,
                         restart->convertToWorldSpace(restart->getContentSize().center()));
    auto hosts = traced("host", "method");
    // The trace spans both presses, so a count of 1 also shows that the second one started no
    // other restart.
    EXPECT_EQ(std::count(hosts.begin(), hosts.end(), "showAd"), 1) << "one interstitial";
    gs->score = 7;  // scored meanwhile; does not reach the new game
    // One step was taken during the press, so this makes 29, one short of the 30 that 0.5 s takes
    // at 60 steps a second; the following step(1) brings the new scene.
    step(28);
    EXPECT_EQ(Director::instance().getRunningScene(), oldScene);
    step(1);
    EXPECT_NE(Director::instance().getRunningScene(), oldScene) << "0.5 s after the press";
    GameHallLayer* fresh = play();
    ASSERT_NE(fresh, nullptr);
    ASSERT_NE(fresh, old);
    EXPECT_EQ(gs->score, 0);
    for (auto& w : fresh->stations) EXPECT_FALSE(w->getStationType()) << w->getTag();
    EXPECT_EQ(gs->scoreLabel->getString(), "0");
    EXPECT_EQ(events.customListenerCount("saveToFile"), 1u) << "the new play layer's";
}

TEST_F(SettingsPanel, RestartReportsTheStayTimeAndRestoresNoSavedBoard) {
    if (!gametest::resourcesPresent()) GTEST_SKIP() << "resources not generated";
    Settings::instance().setBool("wanguo", true);
    ASSERT_TRUE(launch());
    ASSERT_TRUE(dropOn(22));
    step(60);
    driver->background();  // the running game is saved
    driver->foreground();
    // Without a stored board the empty stations at the end would prove nothing.
    ASSERT_NE(Settings::instance().getString("DiceInfo"), "");
    // Set after the return to the foreground and just before the press, so the stay time to be
    // reported is known.
    GameState::getInstance()->playSeconds = 13;
    Trace::take();
    ASSERT_TRUE(press(panel(), "1"));
    std::vector<std::string> texts;
    for (const auto& e : Trace::take())
        if (e["kind"].asString() == "host" && e["method"].asString() == "loggerStringEvent") {
            const auto& args = e["args"].asArray();
            texts.push_back(args[0].asString() + " " + args[1].asString() + " " +
                            args[2].asString());
        }
    EXPECT_NE(std::find(texts.begin(), texts.end(), "game_restart stay_time 13"), texts.end());
    step(40);
    for (auto& w : play()->stations) EXPECT_FALSE(w->getStationType()) << w->getTag();
}
