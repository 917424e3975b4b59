/*
 * Turns resource names into paths and does the file work on them, with one shared instance behind
 * it. A lookup passes through resolve, which merges two sources: resourceHit, a remembered search
 * below the resource root, and a fresh stat of the absolute entries that stand ahead of that hit.
 * Reads go through the same lookup, while operations that change files skip the search, place
 * relative paths with writableTarget and then call changed so that stale answers are dropped. The
 * mutex guards the remembered lookups alone, so the root, the writable directory and the path list
 * must be set while no lookup runs.
 */
#include "assets/FileUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/Log.h"

namespace fs = std::filesystem;

namespace stage {

namespace {

// Stops at one character, so "/data//" becomes "/data" but "/" stays "/" and does not turn into an
// empty path.
std::string withoutTrailingSeparator(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

bool pathExists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

bool isDirectory(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// write may take fewer bytes than asked, so the loop moves on by what was taken. A call
// interrupted by a signal is repeated; other errors return with errno still set for the caller's
// log line. With n at 0 the pointer is never read.
bool writeAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= size_t(w);
    }
    return true;
}

}  // namespace

FileUtils& FileUtils::instance() {
    static FileUtils f;
    return f;
}

void FileUtils::setResourceRoot(const std::string& dir) {
    // Made absolute once, so that a resolved path never resolves a second time against it.
    std::error_code ec;
    // An empty dir stays empty instead of becoming the working directory; candidates are then
    // plain relative paths. If making it absolute fails, the text is kept as given.
    const fs::path absolute = dir.empty() ? fs::path() : fs::absolute(dir, ec);
    root_ = withoutTrailingSeparator(ec ? dir : absolute.lexically_normal().string());
    purgeCachedEntries();
}

// Each remembered hit holds an index into the path list, so a new list makes the old indexes
// meaningless and the purge must go with it.
void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    paths_ = paths;
    purgeCachedEntries();
}

void FileUtils::setWritablePath(const std::string& dir) {
    writable_ = withoutTrailingSeparator(dir);
    if (writable_.empty()) return;
    std::error_code ec;
    fs::create_directories(writable_, ec);
    // The test looks at the result, not at what create_directories returned, because that is false
    // as well when the directory was already there.
    if (!isDirectory(writable_))
        STAGE_LOGE("files: cannot create the writable directory %s: %s", writable_.c_str(),
                   ec.message().c_str());
}

namespace {
fs::file_type typeOf(const fs::path& p) {
    std::error_code ec;
    return fs::status(p, ec).type();
}
// none is what a failed status query gives when it can't say the file is missing. Both count as
// absent, so the search moves on to the next entry.
bool found(fs::file_type t) { return t != fs::file_type::not_found && t != fs::file_type::none; }
}  // namespace

// Searches the relative entries and finally the root, ignoring absolute entries but keeping their
// index positions, which resolve needs to tell which of them come first. The lock is not held
// during the stats, so two threads may search for one name at once; emplace then keeps whichever
// answer was stored first.
FileUtils::ResourceHit FileUtils::resourceHit(const std::string& name) const {
    {
        std::lock_guard<std::mutex> lock(memoMutex_);
        if (auto it = memo_.find(name); it != memo_.end()) return it->second;
    }
    const fs::path n(name);
    const fs::path root(root_);
    ResourceHit hit{kNowhere, {}};
    // The extra round with i equal to paths_.size() tries the root itself, and the loop ends at
    // the first hit.
    for (size_t i = 0; i <= paths_.size() && hit.entry == kNowhere; ++i) {
        fs::path candidate;
        if (i == paths_.size()) {
            candidate = root / n;
        } else {
            const fs::path dir(paths_[i]);
            if (!dir.is_relative()) continue;
            candidate = root / dir / n;
        }
        const fs::file_type t = typeOf(candidate);
        if (found(t)) hit = {i, {candidate.lexically_normal().string(), t}};
    }
    std::lock_guard<std::mutex> lock(memoMutex_);
    memo_.emplace(name, hit);
    return hit;
}

FileUtils::Found FileUtils::resolve(const std::string& name) const {
    // Without this check an empty name would join to the root directory and count as found.
    if (name.empty()) return {};
    if (name[0] == '/') {
        const fs::file_type t = typeOf(name);
        return found(t) ? Found{name, t} : Found{};
    }
    const ResourceHit hit = resourceHit(name);
    // Absolute entries before the remembered hit are asked afresh: files appear there. One
    // plain stat each, the path built only for a hit: most lookups miss there.
    const size_t end = std::min(hit.entry, paths_.size());
    std::string candidate;
    for (size_t i = 0; i < end; ++i) {
        const std::string& dir = paths_[i];
        if (dir.empty() || dir[0] != '/') continue;
        candidate.assign(dir).append("/").append(name);
        struct stat st;
        if (::stat(candidate.c_str(), &st) != 0) continue;
        // The stat already tells files and directories apart; a second query is spent on the rarer
        // kinds alone.
        const fs::file_type t = S_ISREG(st.st_mode)   ? fs::file_type::regular
                                : S_ISDIR(st.st_mode) ? fs::file_type::directory
                                                      : typeOf(candidate);
        if (found(t)) return {fs::path(candidate).lexically_normal().string(), t};
    }
    return hit.found;
}

std::string FileUtils::fullPathForFilename(const std::string& name) const {
    return resolve(name).path;
}

bool FileUtils::isFileExist(const std::string& name) const {
    // The first hit decides: a directory of this name in an earlier entry gives false even if a
    // later entry holds a file.
    return resolve(name).type == fs::file_type::regular;
}

bool FileUtils::isDirectoryExist(const std::string& path) const {
    return resolve(path).type == fs::file_type::directory;
}

void FileUtils::purgeCachedEntries() const {
    std::lock_guard<std::mutex> lock(memoMutex_);
    memo_.clear();
}

namespace {
// Where a changing operation acts: relative paths go below the writable directory.
fs::path writableTarget(const std::string& writable, const std::string& path) {
    fs::path p(path);
    if (p.is_relative() && !writable.empty()) return fs::path(writable) / p;
    return p;
}
}  // namespace

// The comparison is on the text of both absolute paths, so it may purge more than needed, which
// costs just a repeated search.
void FileUtils::changed(const fs::path& target) const {
    // Only a change below the resource root can make a remembered lookup wrong.
    std::error_code ec;
    const std::string t = fs::absolute(target, ec).lexically_normal().string();
    const std::string r = fs::absolute(fs::path(root_), ec).lexically_normal().string();
    if (root_.empty() || ec || t.compare(0, r.size(), r) == 0) purgeCachedEntries();
}

bool FileUtils::createDirectory(const std::string& path) const {
    if (path.empty()) return false;
    const fs::path target = writableTarget(writable_, path);
    std::error_code ec;
    fs::create_directories(target, ec);
    // Called before the outcome is known, since a failed attempt may still have created some of
    // the parents.
    changed(target);
    if (isDirectory(target)) return true;
    STAGE_LOGW("files: cannot create directory %s: %s", target.c_str(), ec.message().c_str());
    return false;
}

bool FileUtils::removeFile(const std::string& path) const {
    if (path.empty()) return false;
    const fs::path target = writableTarget(writable_, path);
    std::error_code ec;
    // Looks at a link itself, not its target, so a link to a directory is removed as a file and a
    // dangling link can be removed too.
    const fs::file_status st = fs::symlink_status(target, ec);
    if (!fs::exists(st)) return false;
    if (fs::is_directory(st)) {
        STAGE_LOGW("files: %s is a directory, not removed as a file", target.c_str());
        return false;
    }
    const bool removed = fs::remove(target, ec);
    changed(target);
    if (removed) return true;
    STAGE_LOGW("files: cannot remove %s: %s", target.c_str(), ec.message().c_str());
    return false;
}

bool FileUtils::removeDirectory(const std::string& path) const {
    if (path.empty()) return false;
    const fs::path target = writableTarget(writable_, path);
    // A bare root such as "/" has no relative part, and remove_all on it would take the whole file
    // system.
    if (!target.has_relative_path()) {
        STAGE_LOGE("files: refusing to remove %s", target.c_str());
        return false;
    }
    if (!isDirectory(target)) return false;
    std::error_code ec;
    fs::remove_all(target, ec);
    // A removal that fails halfway has still deleted files, so the purge comes before the result
    // is judged.
    changed(target);
    if (!ec && !pathExists(target)) return true;
    STAGE_LOGW("files: cannot remove directory %s: %s", target.c_str(), ec.message().c_str());
    return false;
}

std::optional<std::string> FileUtils::readText(const std::string& name) const {
    const Found hit = resolve(name);
    const std::string& path = hit.path;
    if (hit.type != fs::file_type::regular) {
        STAGE_LOGW("files: %s not found", name.c_str());
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        STAGE_LOGW("files: cannot open %s", path.c_str());
        return std::nullopt;
    }
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        STAGE_LOGW("files: cannot read %s", path.c_str());
        return std::nullopt;
    }
    return out;
}

std::optional<std::vector<uint8_t>> FileUtils::readBytes(const std::string& name) const {
    auto text = readText(name);
    if (!text) return std::nullopt;
    return std::vector<uint8_t>(text->begin(), text->end());
}

bool FileUtils::writeBytesAtomically(const std::string& path, const void* data, size_t size) const {
    if (path.empty()) return false;
    const fs::path target = writableTarget(writable_, path);
    std::error_code ec;
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    // The temporary file sits beside the target, hence on the same file system, where rename can
    // replace the old file in one step.
    const std::string tmp = target.string() + ".tmp-" + std::to_string(::getpid());

    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        STAGE_LOGW("files: cannot write %s: %s", tmp.c_str(), std::strerror(errno));
        return false;
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the new name
    // on incomplete contents.
    bool ok = writeAll(fd, static_cast<const char*>(data), size) && ::fsync(fd) == 0;
    // Saved at once, because close and unlink may overwrite errno before the log line uses it.
    int err = errno;
    // close stands first in the expression so that the descriptor is released even when the write
    // failed.
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    changed(target);
    if (!ok) {
        ::unlink(tmp.c_str());
        STAGE_LOGW("files: cannot write %s: %s", target.c_str(), std::strerror(err));
        return false;
    }
    // The rename itself becomes durable with its directory.
    const std::string dir =
        target.has_parent_path() ? target.parent_path().string() : std::string(".");
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Syncing the directory is best effort: the new file is already in place, so a failure here
    // doesn't change the result.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

}  // namespace stage
