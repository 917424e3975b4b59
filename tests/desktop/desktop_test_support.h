// Helpers of the desktop tests: a private X server (Xvfb, Mesa's software GL ES behind it) for
// the window and renderer tests, and pixel checks with a tolerance.
#pragma once

#include <png.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace desktoptest {

// One Xvfb per test process, started on first use on a free display number (Xvfb picks it and
// reports it through -displayfd) and stopped at exit. False when Xvfb is not installed or does
// not come up; the caller skips then.
class Xvfb {
public:
    static bool ensure() {
        static Xvfb server;
        return server.ok_;
    }

private:
    Xvfb() {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args = {"Xvfb",        "-displayfd", fd,    "-screen", "0",
                                         "1024x768x24", "-nolisten",  "tcp", "-noreset"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            pid_ = -1;
            close(fds[0]);
            return;
        }
        // The display number arrives once the server accepts connections.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (poll(&p, 1, 30000) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (number.empty()) return;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        ok_ = true;
    }
    ~Xvfb() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    pid_t pid_ = -1;
    bool ok_ = false;
};

struct Rgba {
    int r, g, b, a;
};

// Top-down RGBA pixels with their width, as GlRenderer::readPixels returns them.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> px;
    // (x, y) from the top-left.
    Rgba at(int x, int y) const {
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
        return {px[i], px[i + 1], px[i + 2], px[i + 3]};
    }
    // (x, y) from the bottom-left, as GL and the design coordinates count.
    Rgba atGl(int x, int y) const { return at(x, height - 1 - y); }
};

// A PNG file read back as top-down RGBA (empty on failure).
inline Picture readPng(const std::string& path) {
    Picture p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> px(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) return p;
    p.width = int(image.width);
    p.height = int(image.height);
    p.px = std::move(px);
    return p;
}

inline bool near(const Rgba& a, const Rgba& b, int tolerance = 6) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

inline std::string str(const Rgba& c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

}  // namespace desktoptest
