// Unpacks a downloaded zip archive into the directory that holds it, then deletes the archive.
// The house ads use it for the layout and picture packages they download; it runs on the game
// thread, synchronously, inside the download completion.
//
// Archives come from the network, so every entry is checked before anything is written: its
// name must stay inside the archive's directory ("/" and "\" both separate), symbolic links and
// encrypted entries are refused, and an archive may unpack to at most 64 MiB in at most 1000
// entries. The settings store ("settings.db" and its -journal, -wal and -shm files) and ".zip"
// files are never overwritten.
//
// The entries are unpacked into a scratch directory beside the archive (".unpack-XXXXXX") and
// moved into place only when the whole archive has been read with good CRCs and its files fit:
// an existing directory on the way must be a real one (a symbolic link is never followed), and
// the unpacked files of the directory (the store, downloads and scratch files aside) may total
// at most 128 MiB afterwards. So a refused archive leaves nothing of itself: the scratch
// directory goes, the archive is kept and the reason is logged. removeScratch() clears what a
// killed process left.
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
    static constexpr uint64_t kMaxDirectoryBytes = 128ull << 20;

    bool decompress(const std::string& zipPath);
    // Removes the scratch directories and temporary files of unpackings in `dir` that never
    // finished (a process killed half way); run at launch, before any download.
    static void removeScratch(const std::string& dir);

    // True when an entry of this name may be unpacked: not empty, shorter than the name buffer,
    // no NUL, not absolute, no drive letter ("C:"), no empty, "." or ".." component (a single
    // trailing "/" marks a directory), and not a protected file name.
    static bool isSafeEntryName(const std::string& name);

private:
    stage::FileUtils& files_ = stage::FileUtils::instance();
};
