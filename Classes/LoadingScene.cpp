/*
 * Requests pictures and sounds in the background, counts their completions and hands over to the
 * play scene. init starts the requests and the animation; update then compares the two counters
 * with the name lists, while a one-shot timer bounds the wait. Both routes meet in updateProgress,
 * where loadingDone lets only the first through to the ads and the scene switch. The static
 * functions choose picture and sheet names, and waitForOutstandingLoads lets a caller hold back
 * until the completions are queued.
 */
#include "LoadingScene.h"

#include <chrono>
#include <thread>

#include "AdUtil.h"
#include "GameScene.h"
#include "GameState.h"
#include "QvInterUtils.h"
#include "SpecialEfficiency.h"
#include "UserBehaviorNative.h"

using namespace stage;

namespace {

constexpr int kFirstDotTag = 100;
constexpr int kDotCount = 6;

void report(const char* event) { UserBehaviorNative::FirebaseLogS(event, "", ""); }

// The house-ad preloader lives for the rest of the process once loading has ended.
RefPtr<QvInterUtils>& preloader() {
    // The static reference keeps the preloader alive after the loading scene that created it has
    // been replaced.
    static RefPtr<QvInterUtils> keep;
    return keep;
}

}  // namespace

Scene* LoadingScene::createScene() {
    Scene* scene = Scene::create();
    if (!scene) return nullptr;
    // running() finds the layer by the name "bg", so the two must stay the same.
    if (LoadingScene* layer = LoadingScene::create()) scene->addChild(layer, 1, "bg");
    return scene;
}

LoadingScene* LoadingScene::create() { return makeAutoreleased<LoadingScene>(); }

LoadingScene* LoadingScene::running() {
    Scene* scene = Director::instance().getRunningScene();
    // The cast gives null when another scene uses the name "bg" for a different kind of node.
    return scene ? dynamic_cast<LoadingScene*>(scene->getChildByName("bg")) : nullptr;
}

bool LoadingScene::init() {
    if (!Layer::init()) return false;
    GameRandom::instance().seed(uint32_t(SpecialEfficiency::getNowTime()));

    imageNames = effectSheets();
    soundNames = {
        "beijing",          "chuizi",    "daodan",         "daojishi",      "daojuchuxian",
        "dianji",           "diushaizi", "hechengdiaoluo", "huang",         "jiguang",
        "jindong",          "laohuji",   "laohuji1",       "meipijilu",     "vorpel",
        "mofangbaozha",     "pojilu",    "removepause",    "shaizifangxia", "shaizipolie",
        "shaizizhuandong",  "ufo",       "uforemove",      "wupindiaoluo",  "xiaoyazichuxian",
        "xiaoyazichuxian1", "zanting",   "zhadan"};

    // Filled before the first request and before update first runs, because its size is the count
    // that loading waits for.
    pictureNames = playScreenPictures();

    scheduleUpdate();
    report("start_loading");
    report("start_imageloading");
    // The completions run on the game thread; a weak handle keeps a late one from touching a
    // layer that is gone.
    WeakPtr<LoadingScene> self(this);
    for (const std::string& name : pictureNames) {
        TextureCache::instance().addImageAsync(name, [self](Texture*) {
            if (LoadingScene* layer = self.get()) layer->textureImageLoaded();
        });
    }
    report("start_audioloading");
    for (const std::string& name : soundNames) {
        const std::string file = name + ".mp3";
        // A failed preload is counted like a successful one, so a bad sound file does not hold
        // loading up until the timer.
        AudioEngine::preload(file, [self, file](bool ok) {
            STAGE_LOGD("%s preload %s", file.c_str(), ok ? "succeed" : "failed");
            if (LoadingScene* layer = self.get()) ++layer->soundsLoaded;
        });
    }

    buildScreen();
    // The timer is not cancelled when loading ends earlier. With the loads done at 4 s and house
    // ads on, the switch comes at 6 s and this still fires at 5 s; loadingDone then makes the call
    // do nothing.
    scheduleOnce(
        [this](float) {
            unscheduleUpdate();
            updateProgress(100);
        },
        5.0f, "jump");
    return true;
}

void LoadingScene::buildScreen() {
    Director& director = Director::instance();
    const Size visible = director.getVisibleSize();
    const Vec2 centre = director.getVisibleOrigin() + Vec2(visible.width / 2, visible.height / 2);

    Sprite* label = Sprite::create("ui6/load.png");
    label->setPosition(centre + Vec2(0, -100));
    addChild(label, 2);

    Sprite* die = Sprite::create("ui1/0.png");
    die->setPosition(centre + Vec2(0, 100));
    addChild(die, 2);
    if (Animate* spin = SpecialEfficiency::instance()->loadingFunc())
        die->runAction(RepeatForever::create(spin));

    const float labelHeight = label->getContentSize().height;
    for (int k = 0; k < kDotCount; ++k) {
        Sprite* dot = Sprite::create("ui6/loding1.png");
        // The first dot sits 90 to the right of the label's centre and the sixth at 90 + 5 * 10 =
        // 140. With a label 28 high they lie 10 below its centre.
        dot->setPosition(label->getPosition() +
                         Vec2(90.0f + 10.0f * float(k), -(labelHeight / 2.8f)));
        dot->setOpacity(0);
        addChild(dot, 2, kFirstDotTag + k);
    }

    // One dot more every 0.3 s, all six held for 0.5 s, then again.
    auto light = [this](int count) {
        // The count is captured by value because the actions run long after buildScreen has
        // returned.
        return CallFunc::create([this, count] { lightDots(count); });
    };
    // One round takes 5 * 0.3 + 0.5 = 2 s. No step is needed to clear the row, since light(1) also
    // hides the other five dots.
    runAction(RepeatForever::create(
        Sequence::create({light(1), DelayTime::create(0.3f), light(2), DelayTime::create(0.3f),
                          light(3), DelayTime::create(0.3f), light(4), DelayTime::create(0.3f),
                          light(5), DelayTime::create(0.3f), light(6), DelayTime::create(0.5f)})));
}

// Sets all six dots on each call, so the result does not depend on what was lit before. A count of
// 2 shows tags 100 and 101 and hides 102 to 105.
void LoadingScene::lightDots(int count) {
    for (int k = 0; k < kDotCount; ++k)
        if (Node* dot = getChildByTag(kFirstDotTag + k)) dot->setOpacity(k < count ? 255 : 0);
}

void LoadingScene::textureImageLoaded() { ++imagesLoaded; }

std::vector<std::string> LoadingScene::playScreenPictures() {
    std::vector<std::string> names = {"ui4/bg_main.png",
                                      "ui4/board_panel.png",
                                      "ui4/cell_slot.png",
                                      "ui4/tray_plate.png",
                                      "ui4/deco_lantern_left.png",
                                      "ui4/deco_lantern_right.png",
                                      "ui4/header_bar.png",
                                      "ui4/txt_score.png",
                                      "ui4/best_plate.png",
                                      "ui4/trophy.png",
                                      "ui4/duck_meter_frame.png",
                                      "ui4/figure_plate.png",
                                      "ui4/duck_nest.png",
                                      "ui4/btn_restart.png",
                                      "ui4/duck_big.png",
                                      "hei.png",
                                      "volume_on.png",
                                      "volume_oof.png",
                                      "duck_silhouette.png",
                                      "progress2.png",
                                      "img_single/0.png",
                                      "atlas/play.png",
                                      "zhi.png",
                                      "zhi1.png",
                                      "Rotice.png",
                                      "ui1/dice_projection.png",
                                      "diu.png"};  // the first tray piece is thrown in
    // The tray piece and a restored board may show any value.
    for (int v = 1; v <= 7; ++v) names.push_back("ui1/dice" + std::to_string(v) + "_1.png");
    // A first launch opens on the tutorial's veil for its first step.
    if (GameState::getInstance()->tutorialStep == 4) names.push_back("board_blackBox4.png");
    // A picture the atlas holds is drawn from the atlas, decoded above; its own file would be
    // decoded for nothing.
    auto& frames = SpriteFrameCache::instance();
    // Runs last so that the dice and the veil added above are filtered too. The atlas must be
    // indexed before this call, or its pictures stay in the list.
    std::erase_if(names, [&](const std::string& n) { return frames.isIndexed(n); });
    return names;
}

std::vector<std::string> LoadingScene::effectSheets() {
    // The spinning seven's and the score chips' frames live in the play atlas; the throw-in
    // frames are among the play screen's pictures; nothing draws "dicedui".
    return {"AirCraft", "baozha", "duckPlay", "guanghuang", "huang", "man", "suikuai", "ufo"};
}

// Each sheet is added at most once. A UFO in the tray (kind 101) with 20 stations free and an
// empty duck meter gives the three basic sheets, then "suikuai", "guanghuang" and "ufo".
std::vector<std::string> LoadingScene::effectSheetsFor(const MoveOutlook& move) {
    std::vector<std::string> names = {"AirCraft", "huang", "man"};
    const bool item = move.trayKind >= 100;
    if (item || move.highestValue >= 6) {
        names.push_back("suikuai");
        names.push_back("guanghuang");
    }
    if (move.trayKind == 101) names.push_back("ufo");
    if (move.duckPercent > 0) names.push_back("duckPlay");
    if (move.freeStations <= 5) names.push_back("baozha");
    return names;
}

// Needs no LoadingScene: the requests carry no callback, so they never change the counters that
// loading waits for.
void LoadingScene::requestEffectSheets(const MoveOutlook& move) {
    TextureCache& cache = TextureCache::instance();
    for (const std::string& name : effectSheetsFor(move)) {
        const std::string file = name + ".png";
        // A request for a file in flight joins its decode, so asking again costs nothing.
        if (!cache.get(file)) cache.addImageAsync(file, nullptr);
    }
}

int LoadingScene::outstandingLoads() const {
    const int images = int(pictureNames.size()) - imagesLoaded;
    const int sounds = int(soundNames.size()) - soundsLoaded;
    // Each difference is held at zero separately, so a surplus in one list cannot hide loads
    // missing in the other. With 2 pictures and 8 sounds still out the result is 10.
    return (images > 0 ? images : 0) + (sounds > 0 ? sounds : 0);
}

void LoadingScene::update(float) {
    const bool images = imagesLoaded == int32_t(pictureNames.size());
    const bool sounds = soundsLoaded == int32_t(soundNames.size());
    if (images) report("end_imageloading");
    if (sounds) report("end_audioloading");
    if (images && sounds) {
        // Stops the per-frame check first, since the layer may stay on screen for another 2 s
        // before the switch.
        unscheduleUpdate();
        updateProgress(100);
    }
}

void LoadingScene::updateProgress(float percent) {
    if (percent != 100 || loadingDone) return;
    // Set before any of the work below, so a later call from the timer cannot start the ads or the
    // switch twice.
    loadingDone = true;
    report("end_loading");
    AudioEngine::uncacheAll();
    AdUtil* ads = AdUtil::getInstance();
    if (ads->mediationOn) {
        loadIrInter();
        loadIrVideo();
        showBanner();
    }
    if (ads->houseAdsOn) {
        preloader() = QvInterUtils::create();
        preloader()->preload("qvInter");
        // The switch follows a fixed 2 s after the preload is started; it does not wait for the
        // preload to finish.
        scheduleOnce([this](float) { goToPlayScene(); }, 2.0f, "toPlayScene");
    } else {
        goToPlayScene();
    }
}

void LoadingScene::goToPlayScene() {
    if (GameScene* scene = GameScene::create()) Director::instance().replaceScene(scene);
}

size_t LoadingScene::waitForOutstandingLoads(double limitSeconds) {
    LoadingScene* loading = running();
    if (!loading) return 0;
    // Read once: completions raise the counters only when the game thread runs them, and that
    // thread is waiting here. Progress therefore shows in the queue's pending loads, not in the
    // counters.
    const size_t outstanding = size_t(loading->outstandingLoads());
    stage::TaskQueue& queue = stage::TaskQueue::instance();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    // Only completions of loads count: a host answer or an HTTP completion in the queue is not
    // one of the loading screen's.
    while (queue.pending(stage::TaskKind::Load) < outstanding) {
        // Checked only while completions are missing, so loads already queued give 0 even with a
        // limit of 0. With 10 outstanding and 7 queued at the deadline the result is 3.
        if (std::chrono::steady_clock::now() > deadline)
            return outstanding - queue.pending(stage::TaskKind::Load);
        // A short sleep leaves the processor to the threads doing the loading instead of spinning
        // on the queue.
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return 0;
}
