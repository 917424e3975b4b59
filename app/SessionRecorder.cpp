/*
 * Turns window inputs into JSON command lines ordered by frame. Each input is queued with two
 * frame numbers, the place where its line belongs and the frame count at which it may be written,
 * plus a rank and a sequence number that settle ties. Flushing takes out the entries that are due,
 * sorts them, and puts a step line before an input whenever frames lie between it and what is
 * already written. Finishing flushes once more, discards what never came due, steps to the last
 * frame and shuts the recorder. Two static helpers prepare the start of a replay: its options and
 * a copy of the store.
 */
#include "SessionRecorder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "Json.h"

using namespace stage;

namespace pipfuse {

namespace {

const char* phaseName(TouchPhase p) {
    switch (p) {
        case TouchPhase::Began:
            return "began";
        case TouchPhase::Moved:
            return "moved";
        case TouchPhase::Ended:
            return "ended";
        case TouchPhase::Cancelled:
            return "cancelled";
    }
    return "cancelled";
}

std::string text(const rapidjson::StringBuffer& b) {
    return std::string(b.GetString(), b.GetSize());
}

std::string nativeLine(const std::string& name, const ValueVector& args) {
    rapidjson::StringBuffer b;
    JsonWriter w(b);
    w.StartObject();
    w.Key("cmd");
    w.String("native");
    w.Key("name");
    writeString(w, name);
    w.Key("args");
    writeValue(w, Value(args));
    w.EndObject();
    return text(b);
}

}  // namespace

std::string SessionRecorder::replayOptions(int64_t clock, uint64_t entropy, const Size& frame,
                                           bool houseAds) {
    // Large enough for the extremes: with each of the four numbers at 20 characters, the line is
    // 109 characters long.
    char line[160];
    std::snprintf(line, sizeof line, "--clock %lld --entropy %llu --frame %lldx%lld",
                  static_cast<long long>(clock), static_cast<unsigned long long>(entropy),
                  static_cast<long long>(std::llround(frame.width)),
                  static_cast<long long>(std::llround(frame.height)));
    return houseAds ? line : std::string(line) + " --no-house-ads";
}

bool SessionRecorder::keepStore(const std::string& dataDir, const std::string& recordPath) {
    namespace fs = std::filesystem;
    const fs::path store = fs::path(dataDir) / "settings.db", copy = recordPath + ".db";
    std::error_code ec;
    if (!fs::exists(store, ec)) {
        // A copy left from an earlier recording would otherwise give the replay a store this
        // session did not start with.
        fs::remove(copy, ec);
        return true;
    }
    if (fs::exists(fs::path(dataDir) / "settings.db-journal", ec))
        STAGE_LOGW("recorder: %s has a journal left by a crash; the copy may lack its last write",
                   store.string().c_str());
    fs::copy_file(store, copy, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        STAGE_LOGE("recorder: cannot copy %s to %s: %s; the replay starts from an empty store",
                   store.string().c_str(), copy.string().c_str(), ec.message().c_str());
        return false;
    }
    return true;
}

void SessionRecorder::add(uint64_t frame, uint64_t due, Rank rank, std::string line, bool isTouch) {
    if (finished_) return;
    if (frame < written_) {
        // Cannot happen with the window's frame order; a replay would put it a frame late.
        STAGE_LOGW(
            "recorder: an input of frame %llu came after frame %llu was written; it is written "
            "late",
            static_cast<unsigned long long>(frame), static_cast<unsigned long long>(written_));
        frame = written_;
    }
    pending_.push_back({frame, due, rank, seq_++, std::move(line), isTouch});
}

void SessionRecorder::touch(TouchPhase phase, const Vec2& design, uint64_t framesRun) {
    rapidjson::StringBuffer b;
    JsonWriter w(b);
    w.StartObject();
    w.Key("cmd");
    w.String("touch");
    w.Key("phase");
    w.String(phaseName(phase));
    // A float's value as a double reads back as the same float.
    w.Key("x");
    writeNumber(w, double(design.x));
    w.Key("y");
    writeNumber(w, double(design.y));
    w.EndObject();
    // A touch queued after 10 frames belongs after the step to 10, but becomes due only once frame
    // 11, which delivers it, has run. That gap is what lets finish() recognise touches that were
    // never delivered.
    add(framesRun, framesRun + 1, Delivered, text(b), true);
}

void SessionRecorder::lifecycle(bool background, uint64_t framesRun) {
    add(framesRun, framesRun, Between,
        background ? R"({"cmd":"background"})" : R"({"cmd":"foreground"})");
}

void SessionRecorder::nativeInFrame(const std::string& name, const ValueVector& args,
                                    uint64_t frame) {
    // An answer drained in frame 11 is placed after the step to 10 and is due at 11. Frame 0 is
    // kept at 0, since the unsigned subtraction would wrap to a huge number.
    add(frame > 0 ? frame - 1 : 0, frame, Drained, nativeLine(name, args));
}

void SessionRecorder::nativeBetweenFrames(const std::string& name, const ValueVector& args,
                                          uint64_t framesRun) {
    add(framesRun, framesRun, Between, nativeLine(name, args));
}

void SessionRecorder::write(const std::string& line) {
    sink_(line);
    ++lines_;
}

void SessionRecorder::stepTo(uint64_t frame) {
    // Inputs that share a place need only one step line. With 10 frames written and a target of
    // 25, the line asks for 15 / 60 = 0.25 seconds, which the protocol turns back into 15 frames.
    if (frame <= written_) return;
    rapidjson::StringBuffer b;
    JsonWriter w(b);
    w.StartObject();
    w.Key("cmd");
    w.String("step");
    w.Key("seconds");
    // The protocol runs round(seconds * 60) frames.
    w.Double(double(frame - written_) / 60.0);
    w.EndObject();
    write(text(b));
    written_ = frame;
}

void SessionRecorder::flush(uint64_t framesRun) {
    if (finished_) return;
    std::vector<Entry> due;
    // Entries that must still wait move to the front in their old order; the due ones form the
    // tail, which is moved out and then erased.
    auto split = std::stable_partition(pending_.begin(), pending_.end(),
                                       [framesRun](const Entry& e) { return e.due > framesRun; });
    due.assign(std::make_move_iterator(split), std::make_move_iterator(pending_.end()));
    pending_.erase(split, pending_.end());
    // The sequence number is unique, so no two entries compare equal and the plain sort gives one
    // fixed order.
    std::sort(due.begin(), due.end(), [](const Entry& a, const Entry& b) {
        if (a.frame != b.frame) return a.frame < b.frame;
        if (a.rank != b.rank) return a.rank < b.rank;
        return a.seq < b.seq;
    });
    // Frames after the last input get no step line yet; the next input's step, or finish(), makes
    // up for them.
    for (const Entry& e : due) {
        stepTo(e.frame);
        write(e.line);
    }
}

void SessionRecorder::finish(uint64_t framesRun) {
    if (finished_) return;
    flush(framesRun);
    size_t dropped = 0;
    // Whatever the flush left behind was due after the last frame that ran. Only the touches among
    // it are counted for the log.
    for (const Entry& e : pending_) dropped += e.isTouch ? 1 : 0;
    if (dropped)
        STAGE_LOGD("recorder: %zu touches queued at the end were never delivered; left out",
                   dropped);
    pending_.clear();
    stepTo(framesRun);
    // From here on add(), flush() and a second finish() do nothing.
    finished_ = true;
}

}  // namespace pipfuse
