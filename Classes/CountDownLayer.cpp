#include "CountDownLayer.h"

CountDownLayer* CountDownLayer::create() { return stage::makeAutoreleased<CountDownLayer>(); }

bool CountDownLayer::init() { return stage::Layer::init(); }
