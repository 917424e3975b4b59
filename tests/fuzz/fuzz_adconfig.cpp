// House-ad configurations as the desktop host delivers them: the document read from the
// configured file on a later frame, handed through the native method to the house-ad record.
// House ads are switched off for the run, so that no input starts a real transfer (downloads
// are the HTTP client's, fuzzed by nothing here); the record starts fresh for every input.
#include "AdUtil.h"
#include "DesktopHouseAds.h"
#include "FuzzWorld.h"
#include "InterInstance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::World& world = fuzz::World::get();
    static const bool prepared = [&world] {
        AdUtil::getInstance()->houseAdsOn = false;
        return DesktopHouseAds::setConfigSource(world.put("fuzz_config.json", "{}"));
    }();
    (void)prepared;
    world.put("fuzz_config.json", fuzz::bytes(data, size));
    DesktopHouseAds::requestConfiguration();
    world.driver().step(1);
    InterInstance::clearInstance();
    stage::ReleasePool::current().drain();
    return 0;
}
