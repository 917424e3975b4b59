#include "DropItemsLayer.h"

DropItemsLayer* DropItemsLayer::create() { return stage::makeAutoreleased<DropItemsLayer>(); }

bool DropItemsLayer::init() { return stage::Layer::init(); }
