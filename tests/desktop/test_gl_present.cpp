// What a GL window shows, read back from the X server: where the driver presents only the
// damaged rectangles (copied from a back buffer that is never swapped), the window must show
// exactly the renderer's picture after every frame, also across a resize (swapped whole while
// resizing, then in parts again).
// clang-format off
#include <gtest/gtest.h>  // this block before X11's headers
#include "desktop_test_support.h"
#include "platform/sdl/SdlDriver.h"
#include "render/gl/GlRenderer.h"
#include "runtime/Application.h"
#include "runtime/Director.h"
#include "scene/Scene.h"
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xutil.h>
// clang-format on

#include <memory>
#include <string>

using namespace stage;

namespace {

class ShownApp : public Application {
public:
    Size designSize() const override { return {60, 120}; }
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

int g_xErrors = 0;
int countXError(Display*, XErrorEvent*) {
    ++g_xErrors;
    return 0;
}

class GlPresent : public ::testing::Test {
protected:
    void SetUp() override {
        if (!desktoptest::Xvfb::ensure()) GTEST_SKIP() << "Xvfb is not installed";
        Director::instance().reset();
        SdlDriver::Options o;
        o.renderer = RendererKind::Gl;
        o.audio = false;
        o.freeRun = true;
        o.windowSize = Size(120, 240);
        driver_ = std::make_unique<SdlDriver>(o);
        std::string error;
        ASSERT_TRUE(driver_->open(&error)) << error;
        ASSERT_EQ(driver_->rendererKind(), RendererKind::Gl);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(driver_->window(), &info));
        display_ = info.info.x11.display;
        window_ = info.info.x11.window;
        oldHandler_ = XSetErrorHandler(countXError);
        g_xErrors = 0;
        driver_->launch(app_);
        Scene* scene = Scene::create();
        scene->addChild(LayerColor::create({40, 44, 70, 255}, 60, 120));
        mover_ = LayerColor::create({230, 180, 40, 255}, 6, 6);
        scene->addChild(mover_);
        Director::instance().runWithScene(scene);
    }
    void TearDown() override {
        if (oldHandler_) XSetErrorHandler(oldHandler_);
        driver_.reset();
        Director::instance().reset();
    }

    // Pixels where the window differs from the renderer's picture; -1 when the window cannot be
    // read (not mapped yet).
    int differingFromWindow() {
        int w = 0, h = 0;
        const std::vector<uint8_t> want = driver_->renderer()->readPixels(w, h);
        XSync(display_, False);
        const int before = g_xErrors;
        XImage* image =
            XGetImage(display_, window_, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
        XSync(display_, False);
        if (!image || g_xErrors != before) {
            if (image) XDestroyImage(image);
            return -1;
        }
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                const uint8_t* q = &want[(size_t(y) * size_t(w) + size_t(x)) * 4];
                if (uint8_t(p >> 16) != q[0] || uint8_t(p >> 8) != q[1] || uint8_t(p) != q[2]) ++n;
            }
        XDestroyImage(image);
        return n;
    }

    // Runs frames, moving the small layer each time, until the window can be read.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            mover_->setPosition(float(step_ % 50), float((step_ * 7) % 110));
            ++step_;
            driver_->frame();
        }
    }

    ShownApp app_;
    std::unique_ptr<SdlDriver> driver_;
    Display* display_ = nullptr;
    Window window_ = 0;
    int (*oldHandler_)(Display*, XErrorEvent*) = nullptr;
    LayerColor* mover_ = nullptr;
    int step_ = 0;
};

TEST_F(GlPresent, TheWindowShowsThePictureAfterEveryPartialPresentAndAcrossAResize) {
    ASSERT_TRUE(driver_->presentsPartially()) << "Mesa's GLX copies parts of a back buffer";
    auto* gl = static_cast<GlRenderer*>(driver_->renderer());
    // Mapping is asynchronous: the window can be read a few frames in.
    int diff = -1;
    for (int i = 0; i < 100 && diff < 0; ++i) {
        frames(1);
        diff = differingFromWindow();
    }
    ASSERT_GE(diff, 0) << "the window was never mapped";
    for (int i = 0; i < 20; ++i) {
        frames(1);
        ASSERT_TRUE(gl->boundKeepsPicture());
        ASSERT_FALSE(gl->damageTracker().full()) << "frame " << i << " moved a small layer";
        ASSERT_EQ(differingFromWindow(), 0) << "frame " << i;
    }
    const uint64_t presented = driver_->presentedFrames();
    SDL_SetWindowSize(driver_->window(), 180, 240);
    for (int i = 0; i < 100 && driver_->drawableWidth() != 180; ++i) {
        frames(1);
        SDL_Delay(5);
    }
    ASSERT_EQ(driver_->drawableWidth(), 180);
    EXPECT_FALSE(gl->boundKeepsPicture()) << "swapped whole while the size settles";
    for (int i = 0; i < 60 && !gl->boundKeepsPicture(); ++i) frames(1);
    ASSERT_TRUE(gl->boundKeepsPicture()) << "in parts again once the size has settled";
    for (int i = 0; i < 10; ++i) {
        frames(1);
        ASSERT_EQ(differingFromWindow(), 0) << "frame " << i << " after the resize";
    }
    EXPECT_GT(driver_->presentedFrames(), presented);
    EXPECT_EQ(g_xErrors, 0);
}

}  // namespace
