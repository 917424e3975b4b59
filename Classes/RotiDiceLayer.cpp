/*
 * Builds an autoreleased layer whose init only runs the base one.
 */
#include "RotiDiceLayer.h"

RotiDiceLayer* RotiDiceLayer::create() { return stage::makeAutoreleased<RotiDiceLayer>(); }

bool RotiDiceLayer::init() { return stage::Layer::init(); }
