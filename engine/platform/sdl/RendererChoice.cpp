/*
 * Decides between GL ES and software drawing from the cheapest evidence first: an explicit
 * request, the environment, the render nodes, then a stored answer. Only when none of these
 * settles it is the caller told to probe. storeProbe() writes the two lines that a later
 * chooseRenderer() reads back, the key first and the renderer's name second, so the two must
 * change together.
 */
#include "platform/sdl/RendererChoice.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "base/Log.h"

namespace fs = std::filesystem;

namespace stage {

namespace {

// "renderD128:i915 renderD129:nouveau": what the stored answer is valid for.
std::string nodesKey(const RendererChoiceInputs& in, int& usable) {
    usable = 0;
    std::vector<std::string> nodes;
    std::error_code ec;
    // With the error code passed, a missing directory yields an empty loop instead of an
    // exception: usable stays 0 and the key is empty.
    for (const auto& e : fs::directory_iterator(in.renderNodeDir, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("renderD", 0) != 0) continue;
        // A node this user may not open cannot serve a context either.
        if (access(e.path().c_str(), R_OK | W_OK) != 0) continue;
        ++usable;
        // A node whose driver link cannot be read still counts as usable and enters the key as
        // "renderD128:?".
        std::string driver = "?";
        std::error_code le;
        const fs::path link =
            fs::read_symlink(fs::path(in.driverDir) / name / "device" / "driver", le);
        if (!le) driver = link.filename().string();
        nodes.push_back(name + ":" + driver);
    }
    // Directory order is unspecified; unsorted, the same machine could produce a different key and
    // miss its stored answer.
    std::sort(nodes.begin(), nodes.end());
    std::string key;
    for (const std::string& n : nodes) key += (key.empty() ? "" : " ") + n;
    return key;
}

}  // namespace

bool isSoftwareRasteriser(const std::string& glRenderer) {
    std::string s = glRenderer;
    // The words below are lower case, so "LLVMpipe" has to be folded first. The unsigned char
    // matters: tolower() is undefined for negative values.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* word : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader",
                             "lavapipe", "zink (llvmpipe"})
        if (s.find(word) != std::string::npos) return true;
    return false;
}

RendererChoiceInputs machineInputs(const std::string& requested) {
    RendererChoiceInputs in;
    in.requested = requested;
    const char* soft = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    // Unset, empty, "0" and "false" count as off; any other value, such as "1", counts as on.
    in.forceSoftwareEnv = soft && *soft && std::string(soft) != "0" && std::string(soft) != "false";
    std::string cache;
    if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x)
        cache = x;
    else if (const char* h = std::getenv("HOME"); h && *h)
        cache = std::string(h) + "/.cache";
    // With neither variable set the path stays empty, which turns off both reading and storing the
    // answer.
    if (!cache.empty()) in.probeFile = cache + "/pipfuse/renderer-probe";
    return in;
}

RendererChoice chooseRenderer(const RendererChoiceInputs& in) {
    RendererChoice c;
    if (in.requested == "software") {
        c.kind = RendererKind::Software;
        c.reason = "software, as asked (--renderer software)";
        return c;
    }
    if (in.requested == "gl") {
        c.kind = RendererKind::Gl;
        c.reason = "GL ES, as asked (--renderer gl)";
        return c;
    }
    if (in.forceSoftwareEnv) {
        // The kind is left at its default, Software, here and in the return for no usable node.
        c.reason = "software: LIBGL_ALWAYS_SOFTWARE is set, GL would be a software rasteriser";
        return c;
    }
    int usable = 0;
    c.probeKey = nodesKey(in, usable);
    if (usable == 0) {
        c.reason = "software: no usable DRM render node in " + in.renderNodeDir +
                   ", so no GPU driver (GL would run on the CPU)";
        return c;
    }
    if (!in.probeFile.empty()) {
        std::ifstream f(in.probeFile);
        std::string key, renderer;
        // The whole key must match, so a node added or a driver changed from i915 to nouveau leads
        // to a new probe. The file holds the renderer's name, not the verdict, so a change to the
        // word list also applies to answers already stored.
        if (f && std::getline(f, key) && std::getline(f, renderer) && key == c.probeKey) {
            const bool soft = isSoftwareRasteriser(renderer);
            c.kind = soft ? RendererKind::Software : RendererKind::Gl;
            c.reason = std::string(soft ? "software" : "GL ES") + ": an earlier probe found \"" +
                       renderer + "\" behind " + c.probeKey;
            return c;
        }
    }
    // Provisional: probe tells the caller to check the real renderer and fall back to software.
    c.kind = RendererKind::Gl;
    c.probe = true;
    c.reason = "GL ES if a one-time probe finds a hardware driver behind " + c.probeKey +
               " (its answer is kept" + (in.probeFile.empty() ? "" : " in " + in.probeFile) +
               "), software otherwise";
    return c;
}

bool storeProbe(const std::string& file, const std::string& key, const std::string& glRenderer) {
    if (file.empty()) return false;
    std::error_code ec;
    fs::create_directories(fs::path(file).parent_path(), ec);
    std::ofstream f(file, std::ios::trunc);
    // A failed open is caught here too, since writing to such a stream fails; that also covers a
    // directory that could not be created, whose error code is not looked at.
    if (!(f << key << "\n" << glRenderer << "\n")) {
        STAGE_LOGW("window: cannot keep the renderer probe's answer in %s", file.c_str());
        return false;
    }
    return true;
}

}  // namespace stage
