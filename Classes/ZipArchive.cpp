/*
 * Unpacks in two phases. decompress first checks each entry and extracts it into a scratch
 * directory, then closes the archive, compares the extracted tree with the destination and renames
 * it into place. canMove runs to its end before moveInto starts, so conflicts are found before the
 * first rename. One running byte count passes through the extractions and feeds both size limits.
 * Destructors of small guard objects close the archive and delete temporary files on each return.
 */
#include "ZipArchive.h"

#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "base/Log.h"

namespace fs = std::filesystem;

namespace {

// removeScratch recognises leftovers by these prefixes and unpackedBytes leaves them out of its
// total. extractCurrent spells the second one out in its own template, so the two must change
// together.
constexpr const char* kScratchPrefix = ".unpack-";
constexpr const char* kTempPrefix = ".unzip-";

bool isSeparator(char c) { return c == '/' || c == '\\'; }

std::vector<std::string> splitComponents(const std::string& path) {
    // Empty components are kept: "a//b" gives "a", "", "b". isSafeEntryName depends on this to
    // refuse doubled separators.
    std::vector<std::string> parts(1);
    for (char c : path) {
        if (isSeparator(c))
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

bool isProtectedFileName(std::string name) {
    // Lower case makes "Settings.DB" match too, which matters where the file system ignores case.
    // The cast is needed because tolower is undefined for negative char values.
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (name == "settings.db" || name == "settings.db-journal" || name == "settings.db-wal" ||
        name == "settings.db-shm")
        return true;
    return name.size() >= 4 && name.compare(name.size() - 4, 4, ".zip") == 0;
}

// Closes the archive on every path out of decompress.
struct ArchiveHandle {
    unzFile zip = nullptr;
    ~ArchiveHandle() {
        if (zip) unzClose(zip);
    }
};

// The temporary file of one entry; removed unless it was renamed into place.
struct TempFile {
    std::string path;
    // -1 means nothing to close, and an empty path means nothing to delete.
    int fd = -1;
    bool kept = false;
    ~TempFile() {
        if (fd >= 0) close(fd);
        if (!kept && !path.empty()) unlink(path.c_str());
    }
};

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        // write may accept fewer bytes than asked, so the loop advances by n and offers the rest.
        // EINTR means a signal came before any byte was written, so the same call is repeated.
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Creates root + the first `count` components as directories. An existing component must be a
// real directory: a symbolic link there could lead the unpacking outside the root.
bool makeDirectories(const std::string& root, const std::vector<std::string>& parts, size_t count) {
    // root must end with a separator, since the first part is appended directly. With root "r/",
    // parts a, b, c and count 2, this makes r/a and r/a/b.
    std::string path = root;
    for (size_t k = 0; k < count; ++k) {
        path += parts[k];
        struct stat st {};
        // lstat describes a link itself; stat would follow it and report the directory behind it.
        if (lstat(path.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                STAGE_LOGW("zip: %s exists and is not a directory", path.c_str());
                return false;
            }
        } else if (errno != ENOENT || (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)) {
            STAGE_LOGW("zip: cannot create directory %s (errno %d)", path.c_str(), errno);
            return false;
        }
        path += '/';
    }
    return true;
}

// Copies the current entry to `target` through a temporary file in the same directory.
bool extractCurrent(unzFile zip, const std::string& entry, const std::string& dir,
                    const std::string& target, uint64_t& unpacked) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        STAGE_LOGW("zip: cannot open entry %s", entry.c_str());
        return false;
    }
    bool entryOpen = true;
    // For failures while the entry may still be open in minizip. The partial file is left to
    // TempFile's destructor.
    auto fail = [&] {
        if (entryOpen) unzCloseCurrentFile(zip);
        return false;
    };

    TempFile tmp;
    tmp.path = dir + ".unzip-XXXXXX";
    // mkstemp overwrites the X characters in place, so tmp.path holds the real name afterwards.
    tmp.fd = mkstemp(tmp.path.data());
    if (tmp.fd < 0) {
        STAGE_LOGW("zip: cannot create a file next to %s (errno %d)", target.c_str(), errno);
        // No file was created, so the destructor must not try to unlink the template name.
        tmp.path.clear();
        return fail();
    }
    // mkstemp creates the file with access for its owner alone; this lets others read it.
    fchmod(tmp.fd, 0644);

    std::vector<char> block(8192);
    for (;;) {
        const int n = unzReadCurrentFile(zip, block.data(), unsigned(block.size()));
        if (n < 0) {
            STAGE_LOGW("zip: read error %d in entry %s", n, entry.c_str());
            return fail();
        }
        if (n == 0) break;
        unpacked += uint64_t(n);
        // Counts the bytes really produced, over all entries so far, because the size stated in
        // the archive may be too small. Reaching the limit exactly is still allowed.
        if (unpacked > ZipArchive::kMaxUnpackedBytes) {
            STAGE_LOGW("zip: entry %s passes the %llu-byte unpacked limit", entry.c_str(),
                       static_cast<unsigned long long>(ZipArchive::kMaxUnpackedBytes));
            return fail();
        }
        if (!writeAll(tmp.fd, block.data(), size_t(n))) {
            STAGE_LOGW("zip: cannot write %s (errno %d)", tmp.path.c_str(), errno);
            return fail();
        }
    }
    // The descriptor leaves tmp before the close, so the destructor cannot close the same number
    // again if close fails. The result is checked because some write errors show up only here.
    const int fd = tmp.fd;
    tmp.fd = -1;
    if (close(fd) != 0) {
        STAGE_LOGW("zip: cannot finish %s (errno %d)", tmp.path.c_str(), errno);
        return fail();
    }
    entryOpen = false;
    // minizip reports a CRC mismatch when a fully read entry is closed, so the rename has to wait
    // for this result. From here on the failures return directly, as there is no entry left to
    // close.
    const int closed = unzCloseCurrentFile(zip);
    if (closed == UNZ_CRCERROR) {
        STAGE_LOGW("zip: entry %s is damaged (CRC mismatch)", entry.c_str());
        return false;
    }
    if (closed != UNZ_OK) {
        STAGE_LOGW("zip: cannot close entry %s (error %d)", entry.c_str(), closed);
        return false;
    }
    // rename replaces an existing file, so of two entries with the same name the later one wins,
    // though both count towards unpacked.
    if (std::rename(tmp.path.c_str(), target.c_str()) != 0) {
        STAGE_LOGW("zip: cannot move the unpacked file to %s (errno %d)", target.c_str(), errno);
        return false;
    }
    tmp.kept = true;
    return true;
}

// The scratch directory of one unpacking; removed with what it holds unless it was emptied
// into place.
struct ScratchDir {
    std::string path;  // with a trailing '/'
    ~ScratchDir() {
        // Stays empty until mkdtemp has succeeded, so a failed creation removes nothing.
        if (path.empty()) return;
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

bool isStoreOrWork(const std::string& name) {
    // rfind with position 0 tests only the start of the name. The length test for ".part" asks for
    // at least one character before the suffix.
    return isProtectedFileName(name) || name.rfind(kScratchPrefix, 0) == 0 ||
           name.rfind(kTempPrefix, 0) == 0 ||
           (name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0);
}

// Bytes of the unpacked files below `dir`: the store, downloads and scratch files aside.
uint64_t unpackedBytes(const fs::path& dir) {
    uint64_t total = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The exception holds at the top level only; a file with such a name in a subdirectory is
        // counted.
        if (it.depth() == 0 && isStoreOrWork(name)) {
            // Without this the walk would enter the current scratch directory and count the new
            // files, which decompress adds separately.
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        // The link test comes first because is_regular_file follows links and would count the file
        // behind one.
        if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
        total += it->file_size(ec);
    }
    return total;
}

// Whether every file below `from` can take its place below `to`: each directory on the way is a
// real directory or absent, no file would replace a directory. Adds the bytes of the files
// it would replace to `replaced`.
bool canMove(const fs::path& from, const fs::path& to, uint64_t& replaced) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(from, ec)) {
        const fs::path target = to / e.path().filename();
        // Reports a link as a link, so one that points to a directory fails the directory test
        // below.
        const fs::file_status st = fs::symlink_status(target, ec);
        const bool exists = fs::exists(st);
        if (e.is_directory(ec)) {
            // The whole subtree will move with a single rename, so nothing below it can conflict.
            if (!exists) continue;
            if (!fs::is_directory(st)) {
                STAGE_LOGW("zip: %s exists and is not a directory", target.c_str());
                return false;
            }
            if (!canMove(e.path(), target, replaced)) return false;
        } else if (exists) {
            if (fs::is_directory(st)) {
                STAGE_LOGW("zip: %s is a directory; a file cannot take its place", target.c_str());
                return false;
            }
            if (fs::is_regular_file(st)) replaced += fs::file_size(target, ec);
        }
    }
    return !ec;
}

// Renames everything below `from` into `to` (checked by canMove first).
bool moveInto(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(from, ec)) {
        const fs::path target = to / e.path().filename();
        // Two real directories are merged by recursion, and the emptied source stays behind for
        // ScratchDir. Otherwise one rename suffices: a file, replacing any old one, or a complete
        // subtree whose target is absent.
        if (e.is_directory(ec) && fs::is_directory(fs::symlink_status(target, ec))) {
            if (!moveInto(e.path(), target)) return false;
            continue;
        }
        fs::rename(e.path(), target, ec);
        if (ec) {
            STAGE_LOGW("zip: cannot move the unpacked %s into place: %s", target.c_str(),
                       ec.message().c_str());
            return false;
        }
    }
    return !ec;
}

}  // namespace

bool ZipArchive::isSafeEntryName(const std::string& name) {
    // The longest accepted name has 511 bytes, leaving one for the NUL.
    if (name.empty() || name.size() >= kNameBufferBytes) return false;
    // C file functions stop at a NUL, so they would use a shorter name than the one checked here.
    if (name.find('\0') != std::string::npos) return false;
    if (isSeparator(name[0])) return false;
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        return false;
    std::string body = name;
    // "a/" becomes "a", while "a//" keeps an empty last component and is refused below. A trailing
    // backslash is not removed, so it leads to a refusal as well.
    if (body.back() == '/') body.pop_back();  // a directory entry
    const auto parts = splitComponents(body);
    for (const auto& part : parts) {
        if (part.empty() || part == "." || part == "..") return false;
    }
    return !isProtectedFileName(parts.back());
}

bool ZipArchive::decompress(const std::string& zipPath) {
    if (zipPath.find_last_of("/\\") == std::string::npos) {
        STAGE_LOGW("zip: no root path in \"%s\"", zipPath.c_str());
        return false;
    }
    // The archive's own directory is the root, wherever the search paths found it.
    std::string fullPath = files_.fullPathForFilename(zipPath);
    // The given path is known to contain a separator, so the root below is found in either case.
    // For "/data/ads/p.zip" it is "/data/ads/", with the separator kept.
    if (fullPath.find_last_of("/\\") == std::string::npos) fullPath = zipPath;
    const std::string root = fullPath.substr(0, fullPath.find_last_of("/\\") + 1);

    ArchiveHandle archive;
    archive.zip = unzOpen64(fullPath.c_str());
    if (!archive.zip) {
        STAGE_LOGW("zip: cannot open the downloaded archive %s", fullPath.c_str());
        return false;
    }
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(archive.zip, &global) != UNZ_OK) {
        STAGE_LOGW("zip: cannot read the global information of %s", fullPath.c_str());
        return false;
    }
    if (global.number_entry > kMaxEntries) {
        STAGE_LOGW("zip: %s holds %llu entries, more than %llu", fullPath.c_str(),
                   static_cast<unsigned long long>(global.number_entry),
                   static_cast<unsigned long long>(kMaxEntries));
        return false;
    }

    // Everything goes to a scratch directory next to the archive first and into place only
    // once the whole archive is good, so a refused archive leaves nothing behind.
    ScratchDir scratch;
    {
        std::string tmpl = root + kScratchPrefix + "XXXXXX";
        if (!mkdtemp(tmpl.data())) {
            STAGE_LOGW("zip: cannot create a scratch directory in %s (errno %d)", root.c_str(),
                       errno);
            return false;
        }
        // mkdtemp has put the real name into tmpl; the slash is added because makeDirectories and
        // the target paths append to it directly.
        scratch.path = tmpl + "/";
    }
    const std::string& into = scratch.path;

    uint64_t unpacked = 0;
    // Opening the archive already selects its first entry, so each round reads the current entry
    // and steps on at the end.
    for (uint64_t i = 0; i < global.number_entry; ++i) {
        unz_file_info64 info{};
        char nameBuffer[kNameBufferBytes];
        if (unzGetCurrentFileInfo64(archive.zip, &info, nameBuffer, sizeof nameBuffer, nullptr, 0,
                                    nullptr, 0) != UNZ_OK) {
            STAGE_LOGW("zip: cannot read entry %llu of %s", static_cast<unsigned long long>(i),
                       fullPath.c_str());
            return false;
        }
        // minizip fills only what fits but reports the full length. A longer name would be cut off
        // in the buffer, and building the string from that length would read past its end.
        if (info.size_filename >= sizeof nameBuffer) {
            STAGE_LOGW("zip: entry %llu of %s has a name of %lu bytes, too long",
                       static_cast<unsigned long long>(i), fullPath.c_str(), info.size_filename);
            return false;
        }
        const std::string name(nameBuffer, info.size_filename);  // an embedded NUL stays visible
        if (!isSafeEntryName(name)) {
            STAGE_LOGW("zip: entry \"%s\" of %s is refused: its name is unsafe", name.c_str(),
                       fullPath.c_str());
            return false;
        }
        // Archives made on Unix keep the file mode in the upper 16 bits of this field.
        if (((info.external_fa >> 16) & S_IFMT) == S_IFLNK) {
            STAGE_LOGW("zip: entry %s of %s is a symbolic link, refused", name.c_str(),
                       fullPath.c_str());
            return false;
        }
        // Bit 0 of the zip flags marks an encrypted entry.
        if (info.flag & 1u) {
            STAGE_LOGW("zip: entry %s of %s is encrypted, refused", name.c_str(), fullPath.c_str());
            return false;
        }

        const auto parts =
            splitComponents(name.back() == '/' ? name.substr(0, name.size() - 1) : name);
        if (name.back() == '/') {
            if (!makeDirectories(into, parts, parts.size())) return false;
        } else {
            // An early refusal by the stated size. The subtraction cannot wrap because
            // extractCurrent fails once unpacked passes the limit, whereas a sum with a huge
            // stated size could overflow. With 60 MiB unpacked, an entry may state at most 4 MiB.
            if (info.uncompressed_size > kMaxUnpackedBytes - unpacked) {
                STAGE_LOGW("zip: entry %s of %s would pass the %llu-byte unpacked limit",
                           name.c_str(), fullPath.c_str(),
                           static_cast<unsigned long long>(kMaxUnpackedBytes));
                return false;
            }
            // An archive need not list its directories, so the parents are made here: "a/b/c.png"
            // creates a and a/b, and dir becomes the scratch path plus "a/b/".
            if (!makeDirectories(into, parts, parts.size() - 1)) return false;
            std::string dir = into;
            for (size_t k = 0; k + 1 < parts.size(); ++k) dir += parts[k] + '/';
            if (!extractCurrent(archive.zip, name, dir, dir + parts.back(), unpacked)) return false;
        }

        // No step after the last entry: minizip would answer with its end-of-list code, which
        // would count as a failure here.
        if (i + 1 < global.number_entry && unzGoToNextFile(archive.zip) != UNZ_OK) {
            STAGE_LOGW("zip: cannot move past entry %s of %s", name.c_str(), fullPath.c_str());
            return false;
        }
    }

    unzClose(archive.zip);
    // Keeps the destructor from closing the archive a second time.
    archive.zip = nullptr;

    uint64_t replaced = 0;
    // Has to come before the size check, which needs the bytes gathered in replaced.
    if (!canMove(into, root, replaced)) return false;
    const uint64_t before = unpackedBytes(root);
    // Replaced files make room for new ones: 100 MiB present, 10 replaced and 30 unpacked give 120
    // MiB, which is accepted. min stops the unsigned subtraction from wrapping, as replaced can
    // include files that unpackedBytes skips, such as a top-level ".part" file.
    const uint64_t after = before - std::min(replaced, before) + unpacked;
    if (after > kMaxDirectoryBytes) {
        STAGE_LOGW(
            "zip: %s is refused: its files would bring the directory to %llu bytes, more "
            "than %llu",
            fullPath.c_str(), static_cast<unsigned long long>(after),
            static_cast<unsigned long long>(kMaxDirectoryBytes));
        return false;
    }
    if (!moveInto(into, root)) return false;
    // The files are already in place, so a failed deletion is logged and the result is still true.
    if (std::remove(fullPath.c_str()) != 0) {
        STAGE_LOGW("zip: unpacked %s but cannot delete it (errno %d)", fullPath.c_str(), errno);
    }
    return true;
}

void ZipArchive::removeScratch(const std::string& dir) {
    std::error_code ec;
    // Looks at direct children only. A directory that cannot be opened gives an empty loop, so
    // nothing is removed.
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(kScratchPrefix, 0) != 0 && name.rfind(kTempPrefix, 0) != 0) continue;
        // Handles plain files and whole directories alike, and deletes a link without touching
        // what it points to.
        fs::remove_all(e.path(), ec);
        if (ec)
            STAGE_LOGW("zip: cannot remove the leftover %s: %s", e.path().c_str(),
                       ec.message().c_str());
        else
            STAGE_LOGI("zip: removed %s, left over from an unpacking that did not finish",
                       e.path().c_str());
    }
}
