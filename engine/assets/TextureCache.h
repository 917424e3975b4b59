// The texture cache: PNG files turned into Textures, each decoded once and kept by its full
// path until removeAll().
//
// Game thread only, except the decoders: addImageAsync() hands the file to the cache's worker
// threads (started on first use, a few, so a screen's pictures decode side by side); the result
// is posted to the TaskQueue, so the texture is created, cached and handed to `done` when the
// director next drains the queue, never earlier and never on a worker. Requests start in the
// order they were made; they may finish in any order. Headless programs keep sizes only (the IHDR
// chunk is read, nothing is inflated); a real renderer switches on setKeepPixels(true) before
// loading, which decodes every format libpng reads into premultiplied RGBA8.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "assets/Texture.h"

namespace stage {

class TextureCache {
public:
    static TextureCache& instance();

    // The singleton serves the program; tests may own a private cache to watch its workers.
    // `workers` 0: one fewer than the machine's cores, at least 1 and at most 4.
    explicit TextureCache(unsigned workers = 0);
    ~TextureCache();  // joins the workers; requests they have not finished are dropped uncalled
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // Synchronous load through FileUtils' search paths; the cached texture when the full path
    // is known already. Null (and a log line) when the file is missing or not a valid PNG.
    Texture* addImage(const std::string& name);
    // How many files addImage() has read on the game thread so far (cache misses): a frame
    // that should not stall on the disk or a decoder checks that this stays put.
    size_t synchronousLoads() const { return synchronousLoads_; }

    // Decodes on the worker; `done` runs on the game thread at a later drain of the TaskQueue
    // with the texture, or null on failure. A name that is cached already completes at the
    // next drain; requests for a file that is being decoded share that decode and are
    // completed together, in request order.
    void addImageAsync(const std::string& name, std::function<void(Texture*)> done);

    // The cached texture of a name or full path; never loads.
    Texture* get(const std::string& name) const;
    size_t count() const { return textures_.size(); }
    // Files asked for with addImageAsync whose decode has not completed yet.
    size_t inFlight() const { return waiting_.size(); }

    // Drops the cache's references (frames and nodes that hold a texture keep it alive).
    // Decodes in flight still complete and are cached.
    void removeAll();
    // The same for one texture, by name or full path; nothing when it is not cached.
    void remove(const std::string& name);

    // false (the default, headless): sizes only. true: pixels too. Applies to loads started
    // afterwards.
    void setKeepPixels(bool keep) { keepPixels_ = keep; }
    bool keepPixels() const { return keepPixels_; }

    // Decodes the texture's file again and gives the texture its pixels back (a renderer that
    // dropped them after an upload needs them once more after losing its GL context). False
    // (logged) when the file is gone, does not decode or has another size.
    static bool reloadPixels(Texture& texture);

    // The decoders, usable on any thread. `what` names the source in `error`.
    // Largest side accepted, so a damaged header cannot ask for gigabytes.
    static constexpr uint32_t kMaxSide = 8192;
    static std::optional<TextureData> readPngSize(const uint8_t* bytes, size_t size,
                                                  std::string* error);
    static std::optional<TextureData> decodePng(const uint8_t* bytes, size_t size,
                                                std::string* error);

private:
    struct Job {
        std::string path;
        bool keepPixels;
    };
    // What the worker hands back for one path.
    struct Result {
        std::optional<TextureData> data;
        std::string error;
    };
    static Result load(const std::string& path, bool keepPixels);

    Texture* insert(const std::string& path, TextureData data);
    void finish(const std::string& path, Result result);
    void startWorkers();
    void workerLoop();

    bool keepPixels_ = false;
    size_t synchronousLoads_ = 0;
    std::map<std::string, RefPtr<Texture>> textures_;                            // game thread
    std::map<std::string, std::vector<std::function<void(Texture*)>>> waiting_;  // game thread

    // Shared with the worker.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    unsigned workerCount_ = 1;
    std::vector<std::thread> workers_;

    // Completions posted by the worker check it, so none runs on a destroyed cache.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace stage
