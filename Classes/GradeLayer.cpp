#include "GradeLayer.h"

GradeLayer* GradeLayer::create() { return stage::makeAutoreleased<GradeLayer>(); }

bool GradeLayer::init() { return stage::Layer::init(); }
