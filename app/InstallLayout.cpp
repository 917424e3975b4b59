/*
 * Locates the program's folder and picks the resource folder by testing candidate paths in order.
 */
#include "InstallLayout.h"

#include <filesystem>
#include <system_error>

#include "InstallDirs.h"

namespace fs = std::filesystem;

namespace pipfuse {

std::string executableDir() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

std::string firstExistingDir(const std::string& exeDir,
                             const std::vector<std::string>& candidates) {
    std::string first;
    for (const std::string& c : candidates) {
        if (c.empty()) continue;
        const fs::path p = fs::path(c).is_absolute() ? fs::path(c) : fs::path(exeDir) / c;
        // Folds `..` by text alone, without following links: /opt/app/bin with ../share gives
        // /opt/app/share.
        const std::string path = p.lexically_normal().string();
        std::error_code ec;
        // The error_code overload makes a path that cannot be examined count as no directory
        // instead of throwing.
        if (fs::is_directory(path, ec)) return path;
        if (first.empty()) first = path;
    }
    return first;
}

std::string defaultResourceDir(const std::string& exeDir) {
    return firstExistingDir(exeDir,
                            {"resources", PIPFUSE_RESOURCES_FROM_BIN, PIPFUSE_RESOURCES_INSTALLED});
}

}  // namespace pipfuse
