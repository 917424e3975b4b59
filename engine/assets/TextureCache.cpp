/*
 * Loads PNG files into textures, either as premultiplied RGBA pixels or as sizes read from the
 * header alone, and keeps one texture per normalised full path. addImage loads on the calling
 * thread; addImageAsync queues a job for worker threads, whose results return through TaskQueue to
 * finish, which stores the texture and runs the callbacks. The mutex guards only jobs_ and
 * stopping_. textures_ and waiting_ have no lock, so the queue must run its tasks on the same
 * thread that calls the public methods.
 */
#include "assets/TextureCache.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>

#include "assets/FileUtils.h"
#include "base/Log.h"
#include "runtime/TaskQueue.h"

namespace stage {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Signature, then the IHDR chunk: length, type, 13 bytes of data, CRC.
constexpr size_t kHeaderBytes = 8 + 4 + 4 + 13 + 4;

uint32_t readBE32(const uint8_t* p) {
    // Each byte is widened before its shift, because a byte of 128 or more shifted by 24 as a
    // plain int would overflow. The bytes 0, 0, 1, 0 give 256.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The allowed bit depths differ by colour type: 16 bits is fine for greyscale (0) but not for
// palette images (3), and truecolour or alpha types need at least 8.
bool validDepthForColorType(int color, int depth) {
    switch (color) {
        case 0:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 3:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2:
        case 4:
        case 6:
            return depth == 8 || depth == 16;
        default:
            return false;
    }
}

// libpng reports errors through these; the state lives in decodePng's frame, outside the
// frame that calls setjmp, so nothing there is left indeterminate by the longjmp.
struct DecodeState {
    // Borrowed from decodePng's caller, which must keep the bytes alive until the decode ends.
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    // Never exceeds size; pngRead relies on this for its subtraction.
    size_t pos = 0;
    std::string error;
    TextureData out;
    // Pointers into out.rgba, one per row, so rgba must not be resized once they are set.
    std::vector<png_bytep> rows;
};

void pngError(png_structp png, png_const_charp message) {
    auto* state = static_cast<DecodeState*>(png_get_error_ptr(png));
    // The text is copied before the jump, since it may lie in a libpng stack frame that the jump
    // discards. libpng requires that an error handler does not return.
    state->error = message ? message : "libpng error";
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}  // benign (unknown chunks, gamma, ...)

void pngRead(png_structp png, png_bytep out, size_t n) {
    auto* state = static_cast<DecodeState*>(png_get_io_ptr(png));
    // Comparing n with the bytes left avoids a sum that could wrap. png_error does not return, so
    // the copy runs only when all n bytes are there.
    if (state->size - state->pos < n) png_error(png, "file ends early");
    std::memcpy(out, state->bytes + state->pos, n);
    state->pos += n;
}

// Every libpng call happens here. The frame holds no object with a destructor, and png/info
// are not changed after setjmp, so an error's longjmp back to it skips nothing.
bool runDecode(DecodeState* state) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state, pngError, pngWarning);
    if (!png) {
        state->error = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        state->error = "out of memory";
        return false;
    }
    // setjmp returns zero on the direct call and nonzero when pngError jumps back; by then
    // state->error holds the message, so only libpng's structures need freeing.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, state, pngRead);
    png_set_user_limits(png, TextureCache::kMaxSide, TextureCache::kMaxSide);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int depth = 0, color = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &color, nullptr, nullptr, nullptr);
    const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // These steps bring every colour type to four 8-bit channels. A 16-bit greyscale image without
    // tRNS is scaled to 8 bits, widened to three channels and given an opaque fourth. Where tRNS
    // exists it supplies the alpha, so the filler is left out.
    if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (color == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (hasTrns) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_scale_16(png);
    if (color == PNG_COLOR_TYPE_GRAY || color == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (!(color & PNG_COLOR_MASK_ALPHA) && !hasTrns) png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Fixes the output layout, so every transformation must be requested before it; the row size
    // checked next is the transformed one.
    png_read_update_info(png, info);
    // The rows below are spaced width * 4 bytes apart, so any other row size would make libpng
    // write past a row.
    if (png_get_rowbytes(png, info) != size_t(width) * 4) png_error(png, "unexpected row layout");

    bool allocated = true;
    try {
        state->out.width = int(width);
        state->out.height = int(height);
        state->out.rgba.resize(size_t(width) * height * 4);
        state->rows.resize(height);
    } catch (const std::bad_alloc&) {
        allocated = false;  // never longjmp out of a handler
    }
    if (!allocated) png_error(png, "out of memory");
    // Row y starts at y * width * 4: in an image 100 wide, row 3 begins at byte 1200.
    for (png_uint_32 y = 0; y < height; ++y)
        state->rows[y] = state->out.rgba.data() + size_t(y) * width * 4;
    png_read_image(png, state->rows.data());
    // The trailing chunks carry nothing we use; a file cut after its image data still shows.
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Adding 127 before the division rounds to nearest: 201 at alpha 128 gives 101 where plain
// division gives 100. Opaque pixels are skipped because the formula would return them unchanged.
// It must run once per decode, as a second pass would darken the colours again.
void premultiply(std::vector<uint8_t>& rgba) {
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const unsigned a = rgba[i + 3];
        if (a == 255) continue;
        for (size_t c = 0; c < 3; ++c) rgba[i + c] = uint8_t((rgba[i + c] * a + 127) / 255);
    }
}

// The cache key: the full path, normalised, so a sheet's "dir/../x.png" and a search-path hit
// of the same file share one texture. Empty when the file is nowhere.
std::string resolve(const std::string& name) {
    const std::string path = FileUtils::instance().fullPathForFilename(name);
    return path.empty() ? path : std::filesystem::path(path).lexically_normal().string();
}

}  // namespace

TextureCache& TextureCache::instance() {
    static TextureCache cache;
    return cache;
}

TextureCache::TextureCache(unsigned workers) {
    if (workers == 0) {
        // hardware_concurrency may return 0, which ends up as one worker. One core is left for the
        // calling thread and the count stops at four: 3 cores give 2 workers, 16 give 4. No thread
        // starts here; startWorkers does that on the first queued decode.
        const unsigned cores = std::thread::hardware_concurrency();
        workers = std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 4u);
    }
    workerCount_ = workers;
    // Statics die in reverse order of creation: make the services the worker uses first, so
    // they outlive the singleton's join at exit.
    TaskQueue::instance();
    FileUtils::instance();
    STAGE_LOGD("TextureCache: created");
}

TextureCache::~TextureCache() {
    {
        // The flag is set under the mutex so that a worker which has just found nothing to do
        // cannot miss the wake-up and sleep forever. Queued jobs are dropped, and their callbacks
        // do not run.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    // A load already running completes before its join, and its result may still sit in TaskQueue.
    // Releasing the token makes that task return without touching the destroyed cache.
    alive_.reset();
}

std::optional<TextureData> TextureCache::readPngSize(const uint8_t* bytes, size_t size,
                                                     std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return std::nullopt;
    };
    if (size < 8 || std::memcmp(bytes, kSignature, 8) != 0) return fail("not a PNG file");
    // All offsets read below lie within these 33 bytes, so no later bounds test is needed.
    if (size < kHeaderBytes) return fail("file ends inside the header");
    const uint8_t* chunk = bytes + 8;
    if (readBE32(chunk) != 13 || std::memcmp(chunk + 4, "IHDR", 4) != 0)
        return fail("first chunk is not a valid IHDR");
    const uint8_t* ihdr = chunk + 8;
    // The CRC covers the chunk's type and data, 4 + 13 bytes, but not its length field; the stored
    // value follows the data.
    if (readBE32(ihdr + 13) != uint32_t(crc32(0, chunk + 4, 4 + 13)))
        return fail("IHDR CRC mismatch");
    const uint32_t width = readBE32(ihdr), height = readBE32(ihdr + 4);
    if (width == 0 || height == 0) return fail("zero image size");
    // Checked while still unsigned, before the conversion to int below.
    if (width > kMaxSide || height > kMaxSide) return fail("image larger than the texture limit");
    if (!validDepthForColorType(ihdr[9], ihdr[8])) return fail("invalid bit depth or colour type");
    if (ihdr[10] != 0 || ihdr[11] != 0 || ihdr[12] > 1)
        return fail("unknown compression, filter or interlace method");
    TextureData data;
    data.width = int(width);
    data.height = int(height);
    return data;
}

std::optional<TextureData> TextureCache::decodePng(const uint8_t* bytes, size_t size,
                                                   std::string* error) {
    // The header check first, so both modes accept and reject the same headers.
    if (!readPngSize(bytes, size, error)) return std::nullopt;
    DecodeState state;
    state.bytes = bytes;
    state.size = size;
    if (!runDecode(&state)) {
        if (error) *error = state.error;
        return std::nullopt;
    }
    premultiply(state.out.rgba);
    // A member is not moved implicitly on return; without std::move the whole pixel buffer would
    // be copied.
    return std::move(state.out);
}

// Runs on workers as well as on the calling thread, and works only from its arguments, so it needs
// no lock.
TextureCache::Result TextureCache::load(const std::string& path, bool keepPixels) {
    Result result;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        result.error = "cannot open the file";
        return result;
    }
    std::vector<uint8_t> bytes;
    if (keepPixels) {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        result.data = decodePng(bytes.data(), bytes.size(), &result.error);
    } else {
        // Size-only mode reads just the header. gcount passes on the length really read, so a
        // shorter file is refused; one cut after its header is accepted here, though a full decode
        // would fail.
        bytes.resize(kHeaderBytes);
        in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
        result.data = readPngSize(bytes.data(), size_t(in.gcount()), &result.error);
    }
    return result;
}

bool TextureCache::reloadPixels(Texture& texture) {
    Result result = load(texture.path(), true);
    // Both sides are compared because the byte count alone cannot tell a 4x2 image from a 2x4 one.
    // The texture is refilled in place, so frames and pointers to it stay valid.
    if (result.data && result.data->width == texture.width() &&
        result.data->height == texture.height() &&
        texture.restorePixels(std::move(result.data->rgba)))
        return true;
    STAGE_LOGE("TextureCache: cannot reload the pixels of %s: %s", texture.path().c_str(),
               result.error.empty() ? "its size changed" : result.error.c_str());
    return false;
}

Texture* TextureCache::insert(const std::string& path, TextureData data) {
    auto texture = RefPtr<Texture>::adopt(new Texture(path, std::move(data)));
    // Taken before the move, which leaves the local RefPtr empty; the map then owns the texture.
    Texture* raw = texture.get();
    textures_[path] = std::move(texture);
    return raw;
}

Texture* TextureCache::addImage(const std::string& name) {
    const std::string path = resolve(name);
    if (path.empty()) {
        STAGE_LOGE("TextureCache: image '%s' not found", name.c_str());
        return nullptr;
    }
    // A decode of this path may still be in flight. The load then happens here anyway, and finish
    // keeps this texture and discards the worker's copy.
    if (auto it = textures_.find(path); it != textures_.end()) return it->second.get();
    ++synchronousLoads_;
    Result result = load(path, keepPixels_);
    // Nothing is stored on failure, so the next call reads the file again.
    if (!result.data) {
        STAGE_LOGE("TextureCache: cannot load '%s': %s", path.c_str(), result.error.c_str());
        return nullptr;
    }
    return insert(path, std::move(*result.data));
}

void TextureCache::addImageAsync(const std::string& name, std::function<void(Texture*)> done) {
    const std::string path = resolve(name);
    if (path.empty()) {
        STAGE_LOGE("TextureCache: image '%s' not found", name.c_str());
        TaskQueue::instance().post(
            [done = std::move(done)] {
                if (done) done(nullptr);
            },
            TaskKind::Load);
        return;
    }
    if (auto it = textures_.find(path); it != textures_.end()) {
        // The task holds its own reference, so the texture reaches the callback even if the cache
        // drops it in between.
        TaskQueue::instance().post(
            [texture = it->second, done = std::move(done)] {
                if (done) done(texture.get());
            },
            TaskKind::Load);
        return;
    }
    auto& callbacks = waiting_[path];
    // An empty callback is queued too, since the list's length tells whether a decode is under
    // way. Three requests for one file make one job and three entries.
    callbacks.push_back(std::move(done));
    if (callbacks.size() > 1) return;  // joins the decode in flight
    startWorkers();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // keepPixels_ is copied into the job, so workers never read the member itself.
        jobs_.push_back({path, keepPixels_});
    }
    wake_.notify_one();
}

Texture* TextureCache::get(const std::string& name) const {
    // Keys are normalised full paths, so a caller passing Texture::path() hits here without a file
    // search.
    if (auto it = textures_.find(name); it != textures_.end()) return it->second.get();
    const std::string path = resolve(name);
    if (path.empty()) return nullptr;
    auto it = textures_.find(path);
    return it == textures_.end() ? nullptr : it->second.get();
}

// Releases the cache's references only. Decodes in flight are not cancelled and will insert their
// textures when they finish.
void TextureCache::removeAll() { textures_.clear(); }

void TextureCache::remove(const std::string& name) {
    // name may refer to the path inside the texture just destroyed, as when removePicture passes
    // texture->path(), so it must not be used after a hit.
    if (textures_.erase(name)) return;
    const std::string path = resolve(name);
    if (!path.empty()) textures_.erase(path);
}

void TextureCache::finish(const std::string& path, Result result) {
    std::vector<std::function<void(Texture*)>> callbacks;
    // The list is taken out before any callback runs, so a callback may request the same path
    // again without disturbing the loop, and that request starts a new list.
    if (auto node = waiting_.extract(path)) callbacks = std::move(node.mapped());
    RefPtr<Texture> texture;  // held while callbacks run, in case one of them empties the cache
    if (auto it = textures_.find(path); it != textures_.end()) {
        texture = it->second;  // a synchronous load of the same file got there first
    } else if (result.data) {
        texture = insert(path, std::move(*result.data));
    } else {
        STAGE_LOGE("TextureCache: cannot load '%s': %s", path.c_str(), result.error.c_str());
    }
    // After a failed load texture is null, and each waiting callback is told so.
    for (auto& done : callbacks)
        if (done) done(texture.get());
}

void TextureCache::startWorkers() {
    // Workers start once and live until the destructor joins them, so a program that never queues
    // a decode has no extra threads.
    if (!workers_.empty()) return;
    for (unsigned i = 0; i < workerCount_; ++i) workers_.emplace_back([this] { workerLoop(); });
}

void TextureCache::workerLoop() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // The predicate covers spurious wake-ups and jobs queued before the wait began.
            // Stopping is tested first, so shutdown does not work through a backlog.
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Done outside the lock, so other workers can take jobs and addImageAsync can add them
        // during a slow decode.
        Result result = load(job.path, job.keepPixels);
        // The path is moved only now because load needed it. The lambda is mutable so that finish
        // can take the pixels without a copy.
        TaskQueue::instance().post(
            [this, alive = std::weak_ptr<int>(alive_), path = std::move(job.path),
             result = std::move(result)]() mutable {
                if (alive.expired()) return;  // the cache is gone; nobody is waiting any more
                finish(path, std::move(result));
            },
            TaskKind::Load);
    }
}

}  // namespace stage
