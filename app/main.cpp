// pipfuse: the game. With a display it opens the game window; headless it plays with the
// autoplay bot (--autoplay N) or speaks the control protocol on standard input and output
// (--control). Standard output carries only protocol answers and the bot's lines; everything
// else goes to standard error.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <string>

#include "AdSettings.h"
#include "AdUtil.h"
#include "Bot.h"
#include "ControlProtocol.h"
#include "DesktopHost.h"
#include "DesktopHouseAds.h"
#include "GameApplication.h"
#include "HeadlessSession.h"
#include "InstallLayout.h"
#include "SessionRecorder.h"
#include "runtime/Allocator.h"
#include "stage.h"
#ifdef PIPFUSE_HAS_DESKTOP
#include "WindowSession.h"
#include "platform/sdl/SdlDriver.h"
#endif

namespace fs = std::filesystem;
using namespace stage;

namespace {

constexpr int kDefaultBotGames = 3;

std::string defaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg && fs::path(xdg).is_absolute()) return (fs::path(xdg) / "pipfuse").string();
    const char* home = std::getenv("HOME");
    if (home && *home) return (fs::path(home) / ".local/share/pipfuse").string();
    return (fs::temp_directory_path() / "pipfuse").string();
}

bool hasDisplay() {
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* d = std::getenv(v);
        if (d && *d) return true;
    }
    return false;
}

// "WxH" with two positive whole numbers; an error text otherwise.
std::string parseFrame(const std::string& text, Size& out) {
    static const std::regex form("^([0-9]{1,6})x([0-9]{1,6})$");
    std::smatch m;
    if (!std::regex_match(text, m, form))
        return "the frame size must be WxH in whole pixels, e.g. 1080x1920";
    const int w = std::stoi(m[1].str()), h = std::stoi(m[2].str());
    if (w <= 0 || h <= 0) return "the frame size must be positive, not " + text;
    out = Size(float(w), float(h));
    return {};
}

std::optional<LogLevel> parseLevel(const std::string& s) {
    if (s == "debug") return LogLevel::Debug;
    if (s == "info") return LogLevel::Info;
    if (s == "warn") return LogLevel::Warn;
    if (s == "error") return LogLevel::Error;
    if (s == "silent") return LogLevel::Silent;
    return std::nullopt;
}

// A scratch data directory for the bot, so that it never touches a player's saved game.
class ScratchDir {
public:
    ScratchDir() {
        std::string templ = (fs::temp_directory_path() / "pipfuse-bot-XXXXXX").string();
        if (mkdtemp(templ.data())) path_ = templ;
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct WindowOptions {
    std::optional<Size> size;
    bool fullscreen = false;
    std::string screenshot;  // PNG of one frame, then quit
    uint64_t screenshotFrame = 0;
    uint64_t frames = 0;            // close after this many frames (0: no limit)
    bool freeRun = false;           // one step per displayed frame, as fast as the machine goes
    std::string record;             // control-protocol lines of the session
    std::string trace;              // the engine trace as JSON lines
    std::string keys;               // a key script
    std::string mix;                // the mix, recorded by game time
    double videoSeconds = 5;        // the rewarded-video placeholder's length
    std::string renderer = "auto";  // "auto", "software" or "gl"
};

// The house-ad and store settings of the command line, checked before anything starts.
struct AdOptions {
    std::string config;  // an absolute file path or an http(s) URL
    std::string server;
    std::string storePage;
    bool off = false;  // no house ads at all
};

// An error text for a bad option value, or empty; makes a configuration path absolute.
std::string checkAdOptions(AdOptions& ads) {
    if (!ads.config.empty() && ads.config.rfind("http://", 0) != 0 &&
        ads.config.rfind("https://", 0) != 0) {
        std::error_code ec;
        const fs::path path = fs::absolute(ads.config, ec).lexically_normal();
        if (ec || !fs::is_regular_file(path, ec))
            return "--house-ads: " + ads.config + " is neither an http(s) URL nor a file";
        ads.config = path.string();
    }
    if (!ads.server.empty() && AdSettings::normaliseServer(ads.server).empty())
        return "--house-ad-server: " + ads.server + " is not an http or https address";
    if (!ads.storePage.empty() && !AdSettings::isStoreLink(ads.storePage))
        return "--store-page: " + ads.storePage + " is not an http, https or market link";
    return {};
}

// Stores the settings given on the command line; the settings store must be open.
void applyAdOptions(const AdOptions& ads) {
    if (!ads.config.empty()) DesktopHouseAds::setConfigSource(ads.config);
    if (!ads.server.empty()) AdSettings::setHouseAdServer(ads.server);
    if (!ads.storePage.empty()) AdSettings::setStorePage(ads.storePage);
    if (ads.off) AdUtil::getInstance()->houseAdsOn = false;
}

// The game window. Returns the exit status, or -1 when no window can be opened (no desktop
// build, no display, no GL ES context), so that the caller falls back to the headless bot.
int runWindow(const pipfuse::SessionOptions& options, const WindowOptions& window,
              const AdOptions& ads) {
#ifdef PIPFUSE_HAS_DESKTOP
    FileUtils& files = FileUtils::instance();
    files.setResourceRoot(options.resourceDir);
    files.setWritablePath(options.dataDir);
    pipfuse::WindowSessionOptions w;
    SdlDriver::Options& o = w.driver;
    o.windowSize = window.size;
    o.fullscreen = window.fullscreen;
    o.clockEpoch = options.clock;
    o.entropy = options.entropy;
    o.maxFrames = window.frames;
    o.freeRun = window.freeRun;
    const RendererChoiceInputs machine = machineInputs(window.renderer);
    const RendererChoice choice = chooseRenderer(machine);
    o.renderer = choice.kind;
    o.probe = choice.probe;
    o.probeFile = machine.probeFile;
    o.probeKey = choice.probeKey;
    STAGE_LOGI("window: renderer %s", choice.reason.c_str());
    if (!window.screenshot.empty()) {
        // As headless: one step per displayed frame, so the picture is the same on any machine.
        o.freeRun = true;
        o.screenshotPath = window.screenshot;
        o.screenshotFrame = window.screenshotFrame;
    }
    w.recordPath = window.record;
    w.tracePath = window.trace;
    w.keysPath = window.keys;
    o.mixPath = window.mix;
    w.videoSeconds = window.videoSeconds;
    if (!window.record.empty()) {
        // A replay is exact only on injected time and chance: the real ones are fixed at start.
        if (!o.clockEpoch) o.clockEpoch = Clock::nowSeconds();
        if (!o.entropy)
            o.entropy = (uint64_t(std::random_device{}()) << 32) | std::random_device{}();
        pipfuse::SessionRecorder::keepStore(options.dataDir, window.record);
    }
    Settings::instance().open(options.dataDir);
    applyAdOptions(ads);
    // On the desktop house ads come only from a configuration the player gave; without one
    // the play scene follows the loading screen at once instead of waiting for an interstitial
    // that cannot come.
    if (DesktopHouseAds::configSource().empty()) AdUtil::getInstance()->houseAdsOn = false;
    auto desktop = std::make_shared<pipfuse::DesktopHost>(options.dataDir, true, o.entropy);
    HostBridge::install(std::make_shared<RecordingHost>(desktop));
    std::string error;
    const int status = pipfuse::runWindowSession(w, *desktop, error);
    if (status < 0)
        std::cerr << "pipfuse: cannot open the game window: " << error << "\n";
    else if (!error.empty())
        std::cerr << "pipfuse: " << error << "\n";
    HostBridge::install(nullptr);
    Settings::instance().close();
    return status;
#else
    (void)options;
    (void)window;
    (void)ads;
    std::cerr << "pipfuse: this build has no game window\n";
    return -1;
#endif
}

// Everything the command line says, before it is checked.
struct CommandLine {
    std::string dataDir, resources, frameText = "640x1388", levelText = "info", windowText;
    bool headless = false, control = false;
    int autoplay = -1;
    std::optional<int64_t> clock;
    std::optional<uint64_t> entropy;
    double gameLimit = 3600;
    double afterSeconds = 0;  // --after: read into window.screenshotFrame
    WindowOptions window;
    AdOptions ads;
};

void defineOptions(CLI::App& cli, CommandLine& c) {
    cli.set_version_flag("--version", std::string("pipfuse ") + PIPFUSE_VERSION);
    // Wide enough that no option's name meets its text (the manual page is made from this).
    cli.get_formatter()->column_width(32);
    cli.add_option("--data-dir", c.dataDir,
                   "Writable directory with the settings store (default: $XDG_DATA_HOME/pipfuse or "
                   "~/.local/share/pipfuse; the bot uses a fresh scratch directory unless given)");
    cli.add_option("--resources", c.resources,
                   "Resource directory (default: resources next to the program, else the installed "
                   "ones)");
    cli.add_flag("--headless", c.headless, "No window, audio device or GPU");
    cli.add_flag("--control", c.control,
                 "Speak the control protocol on standard input and output (headless)");
    cli.add_option("--autoplay", c.autoplay, "Let the bot play N games (headless)")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--clock", c.clock,
                   "Start the wall clock at EPOCH seconds and advance it with game time only");
    cli.add_option("--entropy", c.entropy,
                   "Replace the system random device by a generator seeded with N");
    cli.add_option("--frame", c.frameText, "Frame size in pixels, WxH (default 640x1388)");
    cli.add_option("--game-limit", c.gameLimit,
                   "Game seconds after which the bot restarts a game (default 3600)")
        ->check(CLI::PositiveNumber);
    cli.add_option("--log-level", c.levelText, "debug, info, warn, error or silent (default info)");
    cli.add_option("--window", c.windowText,
                   "Window size in points, WxH (default: fits the display)");
    cli.add_flag("--fullscreen", c.window.fullscreen, "Open the window full screen");
    cli.add_option("--screenshot", c.window.screenshot,
                   "Window: save the frame drawn at --screenshot-frame as PNG, then quit");
    auto* frameOption = cli.add_option("--screenshot-frame", c.window.screenshotFrame,
                                       "Frame of the screenshot (default 180)");
    c.window.screenshotFrame = 180;
    cli.add_option("--after", c.afterSeconds,
                   "Window: take the screenshot after S seconds of game time (60 frames a second)")
        ->check(CLI::PositiveNumber)
        ->excludes(frameOption)
        ->each([&c](const std::string& text) {
            c.window.screenshotFrame = uint64_t(std::llround(std::stod(text) * 60.0));
        });
    cli.add_option("--frames", c.window.frames,
                   "Window: close (saving, as the close button does) after N frames");
    cli.add_flag(
        "--free-run", c.window.freeRun,
        "Window: one frame per picture as fast as the machine goes, not paced to 60 per second");
    cli.add_option(
        "--record", c.window.record,
        "Window: write the session as control-protocol lines to FILE (replay options in "
        "FILE.options, the store it started from in FILE.db; see docs/record-replay.md)");
    cli.add_option("--trace", c.window.trace,
                   "Window: write the side-effect trace to FILE as JSON lines");
    cli.add_option("--mix", c.window.mix,
                   "Window: record the mix to FILE as raw 16-bit stereo samples at 44.1 kHz, "
                   "following game time (any audio driver, e.g. SDL_AUDIODRIVER=dummy)");
    cli.add_option("--keys", c.window.keys,
                   "Window: press keys from FILE, lines \"FRAME KEY\" with SDL key names");
#ifdef PIPFUSE_HAS_DESKTOP
    // Decided from the machine without opening anything, so --help can say it.
    const std::string here = chooseRenderer(machineInputs("auto")).reason;
#else
    const std::string here = "no window in this build";
#endif
    cli.add_option("--renderer", c.window.renderer,
                   "Window: software (the CPU compositor) or gl (GL ES); default: chosen by the "
                   "machine, here " +
                       here)
        ->check(CLI::IsMember({"auto", "software", "gl"}));
    cli.add_option("--video-seconds", c.window.videoSeconds,
                   "Window: length of the rewarded-video placeholder in seconds (default 5)")
        ->check(CLI::Range(0.1, 600.0));
    cli.add_flag("--no-house-ads", c.ads.off,
                 "House ads off: the play scene follows loading at once (a recording of a window "
                 "without a house-ad configuration replays with it)");
    cli.add_option(
        "--house-ads", c.ads.config,
        "House-ad configuration: a JSON file or an http(s) URL (stored as \"houseAdConfig\")");
    cli.add_option(
        "--house-ad-server", c.ads.server,
        "House-ad server, scheme://host[:port], for action reports (stored as \"houseAdServer\")");
    cli.add_option(
        "--store-page", c.ads.storePage,
        "Store page the rating prompt opens: http, https or market link (stored as \"storePage\")");
}

// Checks the values and fills the session options; an exit status (2) with a message on
// standard error for a bad one, 0 otherwise.
int checkOptions(CommandLine& c, pipfuse::SessionOptions& options) {
    if (c.control && c.autoplay >= 0) {
        std::cerr << "pipfuse: --control and --autoplay exclude each other\n";
        return 2;
    }
    const auto level = parseLevel(c.levelText);
    if (!level) {
        std::cerr << "pipfuse: --log-level must be debug, info, warn, error or silent\n";
        return 2;
    }
    Log::setLevel(*level);
    if (std::string error = checkAdOptions(c.ads); !error.empty()) {
        std::cerr << "pipfuse: " << error << "\n";
        return 2;
    }

    if (std::string error = parseFrame(c.frameText, options.frame); !error.empty()) {
        std::cerr << "pipfuse: --frame: " << error << "\n";
        return 2;
    }
    if (!c.windowText.empty()) {
        Size size;
        if (std::string error = parseFrame(c.windowText, size); !error.empty()) {
            std::cerr << "pipfuse: --window: " << error << "\n";
            return 2;
        }
        c.window.size = size;
    }
    options.clock = c.clock;
    options.entropy = c.entropy;
    // Absolute from the start: a path the files service resolved must not be resolved again
    // against a relative root.
    {
        std::error_code ec;
        const std::string dir = c.resources.empty()
                                    ? pipfuse::defaultResourceDir(pipfuse::executableDir())
                                    : c.resources;
        const fs::path absolute = fs::absolute(dir, ec);
        options.resourceDir = ec ? dir : absolute.lexically_normal().string();
    }
    if (!fs::is_directory(options.resourceDir))
        STAGE_LOGW(
            "pipfuse: the resource directory %s does not exist; pictures and sounds will be "
            "missing",
            options.resourceDir.c_str());
    return 0;
}

// Standard input and output speak the control protocol; the host is the caller's.
int runControl(pipfuse::SessionOptions options, const CommandLine& c) {
    options.dataDir = c.dataDir.empty() ? defaultDataDir() : c.dataDir;
    Trace::setEnabled(true);
    // The host is the caller's: calls are recorded and answered with Java defaults, and
    // nothing arrives from the host by itself.
    auto host = std::make_shared<RecordingHost>(std::make_shared<NullHost>());
    pipfuse::HeadlessSession session(options, host);
    applyAdOptions(c.ads);
    if (!session.launch()) {
        std::cerr << "pipfuse: the application did not finish launching\n";
        return 1;
    }
    std::ios::sync_with_stdio(false);
    pipfuse::ControlProtocol protocol(session, host);
    return protocol.run(std::cin, std::cout);
}

// The bot plays `games` games headless on a scratch data directory unless one is given.
int runBot(pipfuse::SessionOptions options, const CommandLine& c, int games) {
    // The bot plays far faster than wall time; its clock follows game time from now, so the
    // game's reseeding by the second sees the seconds of play, and games differ.
    if (!options.clock) options.clock = SystemClock().nowSeconds();
    ScratchDir scratch;
    options.dataDir = c.dataDir.empty() ? scratch.path() : c.dataDir;
    options.durableStore = !c.dataDir.empty();  // a scratch directory is deleted afterwards
    if (options.dataDir.empty()) {
        std::cerr << "pipfuse: cannot make a scratch data directory; give one with --data-dir\n";
        return 1;
    }
    auto host = std::make_shared<RecordingHost>(
        std::make_shared<pipfuse::DesktopHost>(options.dataDir, false, options.entropy));
    int status = 0;
    {
        pipfuse::HeadlessSession session(options, host);
        applyAdOptions(c.ads);
        if (!session.launch()) {
            std::cerr << "pipfuse: the application did not finish launching\n";
            return 1;
        }
        pipfuse::Bot bot(session, std::cout);
        bot.setGameLimit(c.gameLimit);
        status = bot.run(games);
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    tuneAllocator();
    CLI::App cli{
        "Pipfuse, the dice-merge puzzle game.\n"
        "Opens the game window; --headless --autoplay N lets the bot play N games; "
        "--headless --control speaks the control protocol on standard input and output.\n"
        "In the window the mouse plays as a finger; from the keyboard, the arrows move a "
        "cursor, Space turns the tray piece, Enter drops it, Escape reaches the buttons, and H "
        "shows for two seconds where the look-ahead would put the piece."};
    CommandLine c;
    defineOptions(cli, c);
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return cli.exit(e);
    }
    pipfuse::SessionOptions options;
    if (const int status = checkOptions(c, options); status != 0) return status;
    if (c.control) return runControl(options, c);
    if (c.autoplay >= 0) return runBot(options, c, c.autoplay);
    if (!c.headless && hasDisplay()) {
        pipfuse::SessionOptions windowed = options;
        windowed.dataDir = c.dataDir.empty() ? defaultDataDir() : c.dataDir;
        const int status = runWindow(windowed, c.window, c.ads);
        if (status >= 0) return status;
        std::cerr << "pipfuse: no game window; the bot plays " << kDefaultBotGames
                  << " games headless instead\n";
    } else if (!c.headless) {
        std::cerr << "pipfuse: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); the bot "
                     "plays "
                  << kDefaultBotGames << " games headless instead\n";
    }
    return runBot(options, c, kDefaultBotGames);
}
