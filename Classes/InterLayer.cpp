#include "InterLayer.h"

InterLayer* InterLayer::create() { return stage::makeAutoreleased<InterLayer>(); }

bool InterLayer::init() { return stage::Layer::init(); }
