// assetgen: draws every picture, sprite sheet, bitmap font and particle definition and
// synthesises every sound the game names, into one resource folder, reproducibly.
//
//   assetgen --out <dir> --font <DejaVuSans-Bold.ttf> [--jobs N] [--only <prefix>]
//   assetgen --contact-sheet <file.png> --out <dir> --font <ttf>   (after a generation run)
//   assetgen --icons <dir> --icon-name <name>   (the desktop icon, under <dir>/hicolor/)
//
// Jobs are independent and run on a few worker threads; each writes its own files, and the
// manifest is sorted, so the output does not depend on scheduling.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Output.h"

namespace {

// Only prints; the caller picks the exit status, which is 0 for a help request and 2 for a bad
// command line.
void usage() {
    std::fprintf(stderr,
                 "usage: assetgen --out DIR --font TTF [--jobs N] [--only PREFIX]\n"
                 "       assetgen --contact-sheet FILE --out DIR --font TTF\n"
                 "       assetgen --icons DIR --icon-name NAME\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::string outDir, font, only, contact, iconDir, iconName;
    // Zero means no count was given, and atoi also yields zero for text that is not a number, so
    // both lead to the default below.
    unsigned jobsWanted = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Advances the loop's own i, so the value is not read again as an option. It takes the
        // next word whatever it looks like, and ends the program when there is none.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--out")
            outDir = next();
        else if (a == "--font")
            font = next();
        else if (a == "--only")
            only = next();
        else if (a == "--jobs")
            jobsWanted = unsigned(std::atoi(next().c_str()));
        else if (a == "--contact-sheet")
            contact = next();
        else if (a == "--icons")
            iconDir = next();
        else if (a == "--icon-name")
            iconName = next();
        else if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else {
            usage();
            return 2;
        }
    }
    // Icon mode is settled before the check for --out and --font because it needs neither, but its
    // own two options must come together.
    if (!iconDir.empty() || !iconName.empty()) {
        if (iconDir.empty() || iconName.empty()) {
            usage();
            return 2;
        }
        try {
            assetgen::writeIcons(iconDir, iconName);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "assetgen: %s\n", e.what());
            return 1;
        }
        return 0;
    }
    if (outDir.empty() || font.empty()) {
        usage();
        return 2;
    }

    try {
        if (!contact.empty()) {
            assetgen::writeContactSheet(outDir, font, contact);
            return 0;
        }
        const auto start = std::chrono::steady_clock::now();
        assetgen::JobList all;
        assetgen::addPictureJobs(all);
        assetgen::addUiKitJobs(all);
        assetgen::addSheetJobs(all);
        assetgen::addFontJobs(all);
        assetgen::addParticleJobs(all);
        assetgen::addBoardJobs(all);
        assetgen::addSoundJobs(all);
        assetgen::addMusicJobs(all);
        assetgen::JobList jobs;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: "ui" keeps "ui_panel" but not "menu_ui". Kept jobs are moved out, so the full list
        // must not be used afterwards.
        for (auto& j : all)
            if (only.empty() || j.name.rfind(only, 0) == 0) jobs.push_back(std::move(j));

        assetgen::Output out(outDir, font);
        // hardware_concurrency may return 0 when the count is unknown, hence the lower bound: 0
        // gives 1 worker, 2 gives 2 and 16 gives 4. An explicit --jobs value skips the cap.
        unsigned workers = jobsWanted
                               ? jobsWanted
                               : std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
        // Hands each index to exactly one worker. With three jobs the workers draw 0, 1 and 2, and
        // any later number sends its worker home. The job list must not change size while they
        // run.
        std::atomic<size_t> nextJob{0};
        std::mutex errMutex;
        std::vector<std::string> errors;
        auto work = [&] {
            for (;;) {
                const size_t k = nextJob.fetch_add(1);
                if (k >= jobs.size()) return;
                // An exception leaving a thread function would end the whole process, so it is
                // caught here and recorded, and the worker goes on to the next job.
                try {
                    jobs[k].run(out);
                } catch (const std::exception& e) {
                    std::lock_guard<std::mutex> lock(errMutex);
                    errors.push_back(jobs[k].name + ": " + e.what());
                }
            }
        };
        std::vector<std::thread> pool;
        for (unsigned w = 0; w < workers; ++w) pool.emplace_back(work);
        // After the joins no worker touches the shared locals, so the errors can be read without
        // the lock.
        for (auto& t : pool) t.join();
        for (const auto& e : errors) std::fprintf(stderr, "assetgen: %s\n", e.c_str());
        // A failed job stops the run before the atlases and the manifest are written.
        if (!errors.empty()) return 1;
        // Skipped under --only, when just part of the jobs may have run. The manifest comes after
        // this step and is written either way.
        if (only.empty()) assetgen::writeAtlases(out);
        const size_t files = out.writeManifest();
        const double secs =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::fprintf(stderr, "assetgen: %zu files from %zu jobs in %.2f s on %u threads\n", files,
                     jobs.size(), secs, workers);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "assetgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
