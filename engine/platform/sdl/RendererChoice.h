// Which renderer backend the window uses: GL ES only where a hardware GL driver is present,
// decided without creating a GL context on machines that have none. No DRM render node (or
// LIBGL_ALWAYS_SOFTWARE) means no GPU driver: software. With render nodes, the answer of an
// earlier probe (a GL context opened once, its GL_RENDERER read) is kept in a small file keyed
// by the nodes and their kernel drivers; without one the window probes and stores the answer.
// Software rasterisers behind GL (llvmpipe, softpipe, swrast, ...) count as no driver.
// Any thread; reads the file system only.
#pragma once

#include <string>

namespace stage {

enum class RendererKind { Gl, Software };

struct RendererChoice {
    RendererKind kind = RendererKind::Software;
    bool probe = false;    // GL, but only if a probe finds hardware behind it
    std::string reason;    // for --help and the log
    std::string probeKey;  // the render nodes and drivers the stored answer belongs to
};

struct RendererChoiceInputs {
    std::string requested = "auto";  // "auto", "software" or "gl"
    std::string renderNodeDir = "/dev/dri";
    std::string driverDir = "/sys/class/drm";  // NODE/device/driver names each node's driver
    std::string probeFile;                     // stored answer; empty: none kept
    bool forceSoftwareEnv = false;             // LIBGL_ALWAYS_SOFTWARE is set
};

// The inputs of this machine: the standard directories, the probe file under the user's cache
// directory ($XDG_CACHE_HOME or ~/.cache, "pipfuse/renderer-probe") and the environment.
RendererChoiceInputs machineInputs(const std::string& requested);
RendererChoice chooseRenderer(const RendererChoiceInputs& in);
// Whether a GL_RENDERER string names a software rasteriser.
bool isSoftwareRasteriser(const std::string& glRenderer);
// Keeps a probe's answer for later launches; false (logged) when it cannot be written.
bool storeProbe(const std::string& file, const std::string& key, const std::string& glRenderer);

}  // namespace stage
