#include "GameOverLayer.h"

GameOverLayer* GameOverLayer::create() { return stage::makeAutoreleased<GameOverLayer>(); }

bool GameOverLayer::init() { return stage::Layer::init(); }
