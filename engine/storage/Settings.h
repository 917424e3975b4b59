// The key-value settings store: bool, int32 and text by key, in one SQLite table
// (DIR/settings.db: settings(key TEXT PRIMARY KEY NOT NULL, value NOT NULL)).
//
// A key never written reads false, 0 or empty text. Every write is one transaction and is
// durable when it returns. A damaged or foreign file is renamed aside ("settings.db.damaged-N")
// with a log line and a fresh store takes its place; nothing is ever overwritten silently.
// Game thread only.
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
    ~Settings();

    // Opens (or creates) DIR/settings.db. Until opened, reads give defaults and writes are
    // kept in memory only (logged once).
    bool open(const std::string& dir);
    void close();
    bool isOpen() const;
    const std::string& path() const { return path_; }

    bool getBool(const std::string& key, bool fallback = false);
    int32_t getInt(const std::string& key, int32_t fallback = 0);
    std::string getString(const std::string& key, const std::string& fallback = "");
    void setBool(const std::string& key, bool value);
    void setInt(const std::string& key, int32_t value);
    void setString(const std::string& key, const std::string& value);
    void remove(const std::string& key);

    // Every key with its stored value (INTEGER as Int, TEXT as String), ordered by key.
    ValueMap all();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string path_;
};

}  // namespace stage
