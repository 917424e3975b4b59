#include "QvInterUtils.h"

using namespace stage;

QvInterUtils* QvInterUtils::create() { return makeAutoreleased<QvInterUtils>(); }

void QvInterUtils::preload(const std::string& tag) {
    // The house-ad record (configuration request, downloads) is not part of the game yet;
    // until it is, a preload asks for nothing.
    STAGE_LOGD("house ads: preload \"%s\" (no house-ad record yet)", tag.c_str());
}
