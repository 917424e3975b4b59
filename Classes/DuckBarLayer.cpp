#include "DuckBarLayer.h"

DuckBarLayer* DuckBarLayer::create() { return stage::makeAutoreleased<DuckBarLayer>(); }

bool DuckBarLayer::init() { return stage::Layer::init(); }
