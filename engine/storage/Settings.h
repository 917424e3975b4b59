// The key-value settings store: bool, int32 and text by key, in one SQLite table
// (DIR/settings.db: settings(key TEXT PRIMARY KEY NOT NULL, value NOT NULL)).
//
// A key never written reads false, 0 or empty text. Every write is one transaction and is
// durable when it returns, except inside a Batch, whose writes are one transaction durable when
// the batch ends. A damaged or foreign file is renamed aside ("settings.db.damaged-N") with a
// log line and a fresh store takes its place; nothing is ever overwritten silently.
// Game thread only; every call completes before it returns.
//
// The store belongs to this process while open: the file is read once at open() and every
// value is then served from memory (a read costs no SQL); changes other programs make to the
// file while it is open are not seen and may be overwritten.
//
// The file is kept in rollback-journal mode (journal_mode=DELETE, synchronous=FULL): once a
// write returns, settings.db alone holds it, so the `sqlite3` tool or a test that prepares or
// reads the file between runs never needs a -wal side file. Writes are rare (a few per game
// event), so the fsync per write costs nothing that matters. A scratch store that is thrown
// away after the run (the bot's) may drop durability: writes are still atomic, never synced.
//
// Values of another type than the one asked for (files prepared by other programs):
//  - getInt of TEXT parses its leading decimal number (after blanks, with a sign); text without
//    one reads the fallback. REAL is truncated towards zero. Results clamp to the int32 range.
//  - getString of INTEGER or REAL gives its decimal text.
//  - getBool is getInt != 0 (text without a number reads the fallback).
//  - NULL reads the fallback, as an absent key does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Value.h"

namespace stage {

class Settings {
public:
    static Settings& instance();
    Settings();
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // Opens (or creates) DIR/settings.db, creating DIR if needed. Until opened, reads give
    // defaults and writes are kept in memory only (logged once); such in-memory values are
    // read back until open() replaces them with the file's. Returns false when no file could
    // be used (logged); the store then keeps working in memory.
    bool open(const std::string& dir);
    // Back to the unopened state: reads give defaults again.
    void close();
    bool isOpen() const;
    const std::string& path() const { return path_; }

    bool getBool(const std::string& key, bool fallback = false);
    int32_t getInt(const std::string& key, int32_t fallback = 0);
    std::string getString(const std::string& key, const std::string& fallback = "");
    // A write the file refuses (disk full, read-only file) is logged and still read back for
    // the rest of the session.
    void setBool(const std::string& key, bool value);
    void setInt(const std::string& key, int32_t value);
    void setString(const std::string& key, const std::string& value);
    void remove(const std::string& key);

    // Every key with its stored value (INTEGER as Int, TEXT as String, REAL as Double),
    // ordered by key.
    ValueMap all();

    // false: writes are atomic but never synced to disk (synchronous=OFF), for stores deleted
    // after the run. Applies at once and to later opens. Default true.
    void setDurable(bool durable);
    bool durable() const;

    // The writes made while a Batch lives are one transaction, committed (and durable) when
    // the last nested Batch ends. Reads see them at once. A failed commit is logged and the
    // values stay for the session, as a refused write does.
    class Batch {
    public:
        explicit Batch(Settings& store = Settings::instance());
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        Settings& store_;
    };

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string path_;
};

}  // namespace stage
