#include "HeadlessSession.h"

#include <chrono>
#include <thread>

#include "GameApplication.h"
#include "LoadingScene.h"

using namespace stage;

namespace pipfuse {

namespace {
// Long enough for any decoder on a loaded machine; past it loading goes on as it would on a
// device (the "jump" limit ends it) and a warning says that the run may not repeat.
constexpr auto kSettleLimit = std::chrono::seconds(5);
}  // namespace

HeadlessSession::HeadlessSession(const SessionOptions& options, std::shared_ptr<HostBridge> host)
    : options_(options) {
    FileUtils& files = FileUtils::instance();
    files.setResourceRoot(options_.resourceDir);
    files.setWritablePath(options_.dataDir);
    Settings::instance().setDurable(options_.durableStore);
    Settings::instance().open(options_.dataDir);
    HostBridge::install(std::move(host));
    TextureCache::instance().setKeepPixels(false);
    HeadlessDriver::Options d;
    d.frameSize = options_.frame;
    d.clockEpoch = options_.clock;
    d.entropy = options_.entropy;
    driver_ = std::make_unique<HeadlessDriver>(d);
}

HeadlessSession::~HeadlessSession() {
    Director::instance().reset();
    pipfuse_end_hook();
    driver_.reset();
    HostBridge::install(nullptr);
}

bool HeadlessSession::launch() {
    app_ = pipfuse_start_hook();
    return app_ && driver_->launch(*app_);
}

void HeadlessSession::settleLoads() {
    const size_t missing = LoadingScene::waitForOutstandingLoads(double(kSettleLimit.count()));
    if (missing && !settleWarned_)
        STAGE_LOGW("headless: %zu loads did not come back within %lld s; this run may not repeat",
                   missing, (long long)kSettleLimit.count());
    if (missing) settleWarned_ = true;
}

void HeadlessSession::step(int frames) {
    for (int i = 0; i < frames; ++i) {
        settleLoads();
        driver_->step(1);
    }
}

void HeadlessSession::background() {
    background_ = true;
    driver_->background();
}

void HeadlessSession::foreground() {
    background_ = false;
    driver_->foreground();
}

double HeadlessSession::gameSeconds() const { return Director::instance().getTotalTime(); }

}  // namespace pipfuse
