/*
 * Opens the mixer library at run time and looks up each function of the table by name; a missing
 * library or function gives null and a reason.
 */
#include "audio/sdl/MixerLibrary.h"

#include <dlfcn.h>

namespace stage {

std::unique_ptr<MixerLibrary> MixerLibrary::load(const std::string& soname, std::string* why) {
    auto fail = [&](const std::string& reason) {
        if (why) *why = reason;
        return nullptr;
    };
    // RTLD_NOW binds undefined functions here, so an unresolved one fails the load instead of a
    // later call.
    void* handle = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* e = dlerror();
        return fail("cannot load " + soname + ": " + (e ? e : "?"));
    }
    std::unique_ptr<MixerLibrary> lib(new MixerLibrary());
    // Set before the lookups, so an early return closes the library through the destructor.
    lib->handle_ = handle;
    lib->soname_ = soname;
#define STAGE_MIXER_LOAD(name)                                                  \
    lib->api_.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
    if (!lib->api_.name) return fail(soname + " has no " #name);
    STAGE_MIXER_FUNCTIONS(STAGE_MIXER_LOAD)
#undef STAGE_MIXER_LOAD
    return lib;
}

MixerLibrary::~MixerLibrary() {
    if (handle_) dlclose(handle_);
}

}  // namespace stage
