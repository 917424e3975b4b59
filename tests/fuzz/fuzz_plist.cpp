// Property lists, XML and binary, as every reader of one takes them: bytes from a file or an
// archive, walked into Values; what reads is written again by our writers and must read back.
#include <cstdlib>

#include "FuzzWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::World::get();
    using stage::PropertyList;
    const auto v = PropertyList::parse(std::string(fuzz::bytes(data, size)), "fuzz.plist");
    // What was read writes back, in either form, as a list that reads again.
    if (v && !(PropertyList::parse(PropertyList::toBinary(*v), "rewritten.bplist") &&
               PropertyList::parse(PropertyList::toXml(*v), "rewritten.plist")))
        std::abort();
    return 0;
}
