// The GLX part of the desktop driver, apart because X11's headers define names (None, Status,
// Bool) that the rest of the driver uses.
// clang-format off
#include "platform/sdl/SdlDriver.h"  // before X11's headers
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
// clang-format on

#include <string>

namespace stage {

SdlDriver::SubBufferCopy SdlDriver::findSubBufferCopy(SDL_Window* window) {
    SubBufferCopy found;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return found;
    using CurrentContext = void* (*)();
    using QueryContext = int (*)(void*, void*, int, int*);
    using Extensions = const char* (*)(void*, int);
    auto current = reinterpret_cast<CurrentContext>(SDL_GL_GetProcAddress("glXGetCurrentContext"));
    auto query = reinterpret_cast<QueryContext>(SDL_GL_GetProcAddress("glXQueryContext"));
    auto extensions =
        reinterpret_cast<Extensions>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
    auto copy =
        reinterpret_cast<decltype(found.copy)>(SDL_GL_GetProcAddress("glXCopySubBufferMESA"));
    void* context = current ? current() : nullptr;
    if (!context || !extensions || !copy) return found;
    Display* display = info.info.x11.display;
    constexpr int kGlxScreen = 0x800C;  // GLX_SCREEN
    int screen = DefaultScreen(display);
    if (query) query(display, context, kGlxScreen, &screen);
    const char* list = extensions(display, screen);
    const std::string words = std::string(" ") + (list ? list : "") + " ";
    if (words.find(" GLX_MESA_copy_sub_buffer ") == std::string::npos) return found;
    found.copy = copy;
    found.display = display;
    found.window = static_cast<unsigned long>(info.info.x11.window);
    return found;
}

}  // namespace stage
