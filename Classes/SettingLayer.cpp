#include "SettingLayer.h"

SettingLayer* SettingLayer::create() { return stage::makeAutoreleased<SettingLayer>(); }

bool SettingLayer::init() { return stage::Layer::init(); }
