#include "QvIcon.h"

QvIcon* QvIcon::create() { return stage::makeAutoreleased<QvIcon>(); }

bool QvIcon::init() { return stage::Layer::init(); }
