/*
 * Creates an autoreleased plain layer whose init adds nothing of its own.
 */
#include "RocketFire.h"

RocketFire* RocketFire::create() { return stage::makeAutoreleased<RocketFire>(); }

bool RocketFire::init() { return stage::Layer::init(); }
