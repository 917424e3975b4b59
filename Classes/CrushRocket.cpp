/*
 * Supplies an autoreleased layer whose initialisation is entirely the base Layer's.
 */
#include "CrushRocket.h"

CrushRocket* CrushRocket::create() { return stage::makeAutoreleased<CrushRocket>(); }

bool CrushRocket::init() { return stage::Layer::init(); }
