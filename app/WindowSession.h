// One session in the game window: the desktop driver's loop with the keyboard cursor, the
// rewarded-video placeholder, and optionally the session recorder (--record), a trace file
// (--trace) and a key script (--keys). Desktop builds only.
//
// Each turn of the loop is one displayed frame: the script's due keys are put on SDL's event
// queue, the driver handles events and runs the due steps, then the keyboard cursor and the
// recorder catch up. While the video placeholder shows, the driver runs no steps: the loop
// draws the frozen scene under the placeholder and gives the placeholder every input (window
// changes, a close and button releases go back to the driver afterwards, so a touch held when
// the video began still ends).
//
// Recording needs a fixed clock and entropy (the caller supplies them) and waits before each
// frame of the loading screen until every load it asked for has come back, as the headless
// session does, so the frame in which loading ends is the same in the replay. A screenshot
// waits the same way, so that the same options give the same picture on any machine, and so
// does a recorded mix (--mix), so that the same options give the same sound.
// Game thread only: the thread that calls runWindowSession.
#pragma once

#include <string>

#include "RewardedVideo.h"
#include "platform/sdl/SdlDriver.h"

namespace pipfuse {

class DesktopHost;

struct WindowSessionOptions {
    stage::SdlDriver::Options driver;
    std::string recordPath;  // control-protocol lines, and FILE.options beside it
    std::string tracePath;   // the engine trace as JSON lines
    std::string keysPath;    // "FRAME KEY" lines: SDL key names pressed after FRAME frames
    double videoSeconds = RewardedVideo::kDefaultSeconds;
};

// Opens the window and plays until it closes; the exit status, or -1 (with `error`) when no
// window can be opened. Starts and ends the application (the native start and end hooks).
int runWindowSession(const WindowSessionOptions& options, DesktopHost& host, std::string& error);

}  // namespace pipfuse
