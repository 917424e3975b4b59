// The game's application object: what the engine calls when the app has finished launching,
// goes to the background and returns. Start-up records the first launch, sets the resource
// search paths (the writable directory last, where downloaded layouts are unpacked), the frame
// interval and the design resolution, and runs the loading scene. Background saves the running
// game and time stamps; foreground restores the sound state and lets the interstitial pacing
// decide on an ad. It keeps no state of its own: everything goes to the settings store or to
// GameState.
//
// One application per process, made by the native start hook, which the JNI entry point, the
// desktop program and the tests all call. Everything here runs on the game thread.
#pragma once

#include <string>
#include <vector>

#include "stage.h"

class GameApplication : public stage::Application {
public:
    static constexpr float kDesignWidth = 640;
    static constexpr float kDesignHeight = 1388;

    GameApplication();
    ~GameApplication() override;

    void initGLContextAttrs() override;
    stage::Size designSize() const override { return {kDesignWidth, kDesignHeight}; }
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    // A surface that changes its size after start-up gets the policy for its new size.
    void applicationScreenSizeChanged(int width, int height) override;

    // Interstitial pacing: the start-up step (the first-start stamp and the protect count).
    void updateInterNum();
    // Interstitial pacing: the return step (may show a house interstitial after a long pause).
    void showQvInter();

    // The resource directories in lookup order, without the writable directory.
    static const std::vector<std::string>& resourceDirectories();
    // The policy for a frame size: fixed width when the frame is wider than the design aspect
    // (w x 1388 > 640 x h), fixed height otherwise.
    static stage::ResolutionPolicy policyForFrame(const stage::Size& frame);

    // True from the end of a successful start-up until the engine lets go of the application
    // (pipfuse_end_hook).
    bool isRunning() const { return running_; }

private:
    void setUpDesignResolution();

    bool running_ = false;
};

// The native start hook: makes the one GameApplication (writing one debug line) and returns
// it. An application that the engine already runs is kept (logged) and returned; one that was
// never launched is destroyed and replaced.
GameApplication* pipfuse_start_hook();
// The engine has let go of the application (process end, tests): destroys it.
void pipfuse_end_hook();
// The application the start hook made, or null.
GameApplication* pipfuse_application();

// The same hook for C callers (the JNI library's load function).
extern "C" void pipfuse_native_start();
