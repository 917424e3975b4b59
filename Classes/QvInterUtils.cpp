/*
 * Forwards a placement tag to the InterInstance singleton and keeps no state.
 */
#include "QvInterUtils.h"

#include "InterInstance.h"

using namespace stage;

QvInterUtils* QvInterUtils::create() { return makeAutoreleased<QvInterUtils>(); }

void QvInterUtils::preload(const std::string& tag) { InterInstance::getInstance()->initadMap(tag); }
