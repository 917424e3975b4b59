// Downloaded archives as the house ads unpack them: the archive lies in a directory of its own
// beside the store files it must never touch. After every input nothing may have appeared,
// changed or gone outside that directory, nothing inside may be a link, and the store files
// in it must hold what they held.
#include <cstdlib>
#include <filesystem>
#include <map>

#include "FuzzWorld.h"
#include "ZipArchive.h"

namespace fs = std::filesystem;

namespace {

const char* const kStoreFiles[] = {"settings.db", "settings.db-journal", "settings.db-wal"};

// Every path below `root` with its kind and size, leaving out `skip` and what it holds.
std::map<std::string, std::pair<int, uintmax_t>> listing(const fs::path& root,
                                                         const fs::path& skip) {
    std::map<std::string, std::pair<int, uintmax_t>> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (it->path() == skip) {
            it.disable_recursion_pending();
            continue;
        }
        const fs::file_status st = it->symlink_status(ec);
        out[it->path().string()] = {int(st.type()),
                                    st.type() == fs::file_type::regular ? it->file_size(ec) : 0};
    }
    return out;
}

std::string read(const fs::path& p) {
    auto bytes = stage::FileUtils::instance().readBytes(p.string());
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<missing>");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::World& world = fuzz::World::get();
    static const fs::path target = world.dir() / "unpack";
    static std::map<std::string, std::pair<int, uintmax_t>> outside;
    static bool prepared = false;
    if (!prepared) {
        fs::create_directories(target);
        world.put("beside.txt", "a file beside the target directory");
        outside = listing(world.dir(), target);
        prepared = true;
    }
    for (const char* name : kStoreFiles)
        world.put(fs::path("unpack") / name, std::string("store ") + name);

    const fs::path archive = target / "0.zip";
    world.put(fs::path("unpack") / "0.zip", fuzz::bytes(data, size));
    ZipArchive().decompress(archive.string());

    if (listing(world.dir(), target) != outside) std::abort();
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(target, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (fs::is_symlink(it->symlink_status(ec))) std::abort();
    }
    for (const char* name : kStoreFiles)
        if (read(target / name) != std::string("store ") + name) std::abort();

    for (const auto& e : fs::directory_iterator(target, ec)) fs::remove_all(e.path(), ec);
    return 0;
}
