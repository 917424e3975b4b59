// One headless run of the whole application: the data directory and its settings store, the
// resources, the host bridge, the headless driver and the launched GameApplication. The
// control protocol and the autoplay bot both drive the game through it.
//
// Determinism: before each frame the session waits (a bounded time) until every completion
// that the loading screen asked for has been posted to the game-thread queue, so the frame
// in which loading ends never depends on how fast the decoder thread ran. With a fixed clock
// and entropy a run therefore repeats exactly. Game thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/HeadlessDriver.h"
#include "stage.h"

class GameApplication;

namespace pipfuse {

struct SessionOptions {
    std::string dataDir;
    std::string resourceDir;
    stage::Size frame{640, 1388};
    std::optional<int64_t> clock;
    std::optional<uint64_t> entropy;
    // false for a scratch data directory deleted after the run: its writes are never synced.
    bool durableStore = true;
};

class HeadlessSession {
public:
    // Prepares files, store and driver; `host` becomes the host bridge.
    HeadlessSession(const SessionOptions& options, std::shared_ptr<stage::HostBridge> host);
    ~HeadlessSession();
    HeadlessSession(const HeadlessSession&) = delete;
    HeadlessSession& operator=(const HeadlessSession&) = delete;

    // The native start hook, then the finished-launching notification (frame 0).
    bool launch();
    // Runs n frames (none while the app is in the background; the clock still moves).
    void step(int frames);
    void background();
    void foreground();
    bool inBackground() const { return background_; }

    // Game seconds since launch (frames that ran).
    double gameSeconds() const;
    const SessionOptions& options() const { return options_; }

private:
    void settleLoads();

    SessionOptions options_;
    std::unique_ptr<stage::HeadlessDriver> driver_;
    GameApplication* app_ = nullptr;
    bool background_ = false;
    bool settleWarned_ = false;
};

}  // namespace pipfuse
