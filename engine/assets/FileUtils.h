// File services: the resource root, search paths (first hit wins), the writable directory,
// file and directory tests, creation and removal, whole-file reads and writes.
//
// Owns the search-path list. Lookups may run on any thread (worker decoders resolve paths);
// changing the paths is game thread only and must not race with lookups. Every call completes
// before it returns.
//
// Lookups below the resource root are remembered (name -> first hit, misses too), since the
// generated resources do not change while the program runs and a lookup that stats every entry
// is the bulk of a headless game's time. Absolute entries (the writable directory, where
// downloads land) are always asked afresh. The memory is dropped when the root or the paths
// change, when this object changes a file, and by purgeCachedEntries().
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace stage {

class FileUtils {
public:
    static FileUtils& instance();

    // Directory that relative search paths are taken from (the generated resources). A relative
    // one is made absolute against the working directory of the call.
    void setResourceRoot(const std::string& dir);
    const std::string& resourceRoot() const { return root_; }

    // Relative entries are taken below the resource root, absolute ones as they are. A name is
    // looked up in each entry in order; after all of them the resource root itself is tried,
    // so names that carry their folder ("ui1/dice1_1.png") resolve too.
    void setSearchPaths(const std::vector<std::string>& paths);
    const std::vector<std::string>& searchPaths() const { return paths_; }

    // Writable directory (ends without a separator); created on demand.
    void setWritablePath(const std::string& dir);
    const std::string& writablePath() const { return writable_; }

    // Full path of the first hit (a file or a directory), or empty when the name is nowhere.
    // An absolute name is returned as it is when it exists.
    std::string fullPathForFilename(const std::string& name) const;
    bool isFileExist(const std::string& name) const;       // name resolved as above; a regular file
    bool isDirectoryExist(const std::string& path) const;  // path resolved as above
    // Forgets the remembered lookups: for whoever changes files below the resource root.
    void purgeCachedEntries() const;

    // The operations that change files take relative paths below the writable directory.
    bool createDirectory(const std::string& path) const;  // with parents; true if it exists after
    bool removeFile(const std::string& path) const;       // true when a file was removed
    bool removeDirectory(const std::string& path) const;  // recursively; true when one was removed

    // Whole-file read of a resolved name; nullopt when missing or unreadable (logged).
    std::optional<std::string> readText(const std::string& name) const;
    std::optional<std::vector<uint8_t>> readBytes(const std::string& name) const;
    // Writes "path.tmp-<pid>", flushes it to disk and renames it into place, so a crash never
    // leaves half a file; parent directories are created. One writer per path at a time.
    bool writeBytesAtomically(const std::string& path, const void* data, size_t size) const;

private:
    struct Found {
        std::string path;  // empty when nowhere
        std::filesystem::file_type type = std::filesystem::file_type::not_found;
    };
    // The first hit below the resource root: `entry` indexes paths_, paths_.size() is the root
    // itself, and kNowhere means no hit there.
    struct ResourceHit {
        size_t entry;
        Found found;
    };
    static constexpr size_t kNowhere = size_t(-1);
    Found resolve(const std::string& name) const;
    ResourceHit resourceHit(const std::string& name) const;
    void changed(const std::filesystem::path& target) const;

    std::string root_;
    std::string writable_;
    std::vector<std::string> paths_;
    mutable std::mutex memoMutex_;
    mutable std::unordered_map<std::string, ResourceHit> memo_;
};

}  // namespace stage
