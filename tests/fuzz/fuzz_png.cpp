// PNG files as the texture cache reads them: the header alone (headless) and the whole decode
// (a real renderer). The two must agree on the size, and the pixels must fill it.
#include <cstdlib>

#include "FuzzWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto header = stage::TextureCache::readPngSize(data, size, &error);
    auto decoded = stage::TextureCache::decodePng(data, size, &error);
    if (decoded) {
        if (decoded->width <= 0 || decoded->height <= 0 ||
            decoded->rgba.size() != size_t(decoded->width) * size_t(decoded->height) * 4)
            std::abort();
        if (!header || header->width != decoded->width || header->height != decoded->height)
            std::abort();
    }
    return 0;
}
