// Unpacks a downloaded zip archive into the directory that holds it, then deletes the archive.
// The house ads use it for the layout and picture packages they download; it runs on the game
// thread, synchronously, inside the download completion.
//
// Archives come from the network, so every entry is checked before anything is written: its
// name must stay inside the archive's directory ("/" and "\" both separate), symbolic links and
// encrypted entries are refused, and an archive may unpack to at most 64 MiB in at most 1000
// entries. The settings store ("settings.db" and its -journal, -wal and -shm files) and ".zip"
// files are never overwritten. Each file is written under a temporary name and renamed into
// place only once its entry has been read whole with a good CRC, so a damaged archive never
// leaves half a file under a final name. On failure the reason is logged and decompress returns
// false; files unpacked before the failing entry stay, and the archive is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "assets/FileUtils.h"

class ZipArchive {
public:
    static constexpr uint64_t kMaxUnpackedBytes = 64ull << 20;
    static constexpr uint64_t kMaxEntries = 1000;
    static constexpr size_t kNameBufferBytes = 512;  // a name must fit with its terminating NUL

    bool decompress(const std::string& zipPath);

    // True when an entry of this name may be unpacked: not empty, shorter than the name buffer,
    // no NUL, not absolute, no drive letter ("C:"), no empty, "." or ".." component (a single
    // trailing "/" marks a directory), and not a protected file name.
    static bool isSafeEntryName(const std::string& name);

private:
    stage::FileUtils& files_ = stage::FileUtils::instance();
};
