// Property lists, XML and binary, as every reader of one takes them: bytes from a file or an
// archive, walked into Values.
#include "FuzzWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::World::get();
    stage::PropertyList::parse(std::string(fuzz::bytes(data, size)), "fuzz.plist");
    return 0;
}
