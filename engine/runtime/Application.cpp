/*
 * Holds the current application and the surface attributes in globals, so drivers can reach both
 * without passing an object around.
 */
#include "runtime/Application.h"

#include "storage/Settings.h"

namespace stage {

namespace {
Application* g_app = nullptr;
SurfaceAttributes g_surface;
}  // namespace

Application::Application() { g_app = this; }
Application::~Application() {
    // An older application destroyed late must leave a newer one's pointer alone.
    if (g_app == this) g_app = nullptr;
}
Application* Application::getInstance() { return g_app; }
void Application::setSurfaceAttributes(const SurfaceAttributes& a) { g_surface = a; }
SurfaceAttributes Application::getSurfaceAttributes() { return g_surface; }

bool Application::finishLaunching() {
    Settings::Batch batch;
    return applicationDidFinishLaunching();
}

}  // namespace stage
