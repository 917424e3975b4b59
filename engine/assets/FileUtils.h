// File services: the resource root, search paths (first hit wins), the writable directory,
// file and directory tests, creation and removal, whole-file reads and writes.
//
// Owns the search-path list. Lookups may run on any thread (worker decoders resolve paths);
// changing the paths is game thread only and must not race with lookups. Every call completes
// before it returns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace stage {

class FileUtils {
public:
    static FileUtils& instance();

    // Directory that relative search paths are taken from (the generated resources).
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
    std::string root_;
    std::string writable_;
    std::vector<std::string> paths_;
};

}  // namespace stage
