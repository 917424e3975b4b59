// The application object: the game derives from it and answers the engine's notifications
// (surface attributes, finished launching, background, foreground). One at a time; the drivers
// (headless, desktop window, JNI host) call these on the game thread.
#pragma once

#include "base/Geometry.h"

namespace stage {

struct SurfaceAttributes {
    int red = 8, green = 8, blue = 8, alpha = 8, depth = 24, stencil = 8, multisamples = 0;
};

class Application {
public:
    Application();
    virtual ~Application();
    // The application the drivers talk to (the one created last that still exists).
    static Application* getInstance();

    virtual void initGLContextAttrs() {}
    // The size of the world the game lays out, in design units: the drivers take the view's
    // design resolution, the default frame and the window's aspect from it.
    virtual Size designSize() const = 0;
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
    // The view's frame took a new size after launching (the view has it already).
    virtual void applicationScreenSizeChanged(int width, int height) {}

    // What the drivers call to launch: applicationDidFinishLaunching() with the settings it
    // writes (first-launch flags, open times) committed as one transaction, so frame 0 waits
    // for one sync, not one per key.
    bool finishLaunching();

    static void setSurfaceAttributes(const SurfaceAttributes& a);
    static SurfaceAttributes getSurfaceAttributes();
};

}  // namespace stage
