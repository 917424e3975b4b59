// A settings store prepared by someone else (any program may write DIR/settings.db while the
// game is not running): opened, read by the keys the game reads, written once, closed.
#include <filesystem>

#include "FuzzWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::World& world = fuzz::World::get();
    static const std::filesystem::path dir = world.dir() / "store";
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
    world.put("store/settings.db", fuzz::bytes(data, size));
    stage::Settings& store = stage::Settings::instance();
    store.close();
    if (store.open(dir.string())) {
        store.getString("DiceInfo");
        store.getInt("BestScore");
        store.getBool("effect");
        store.setInt("wanguo", 1);
    }
    store.close();
    store.open(world.dir().string());
    return 0;
}
