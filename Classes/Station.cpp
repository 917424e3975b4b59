#include "Station.h"

#include "BoardModel.h"
#include "GameState.h"

using namespace stage;

Station* Station::create(const Vec2& gridPosition, bool occupied, bool hasFriend,
                         const Size& cellSize) {
    auto* s = new Station();
    if (!s->initStation(gridPosition, occupied, hasFriend, cellSize)) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

bool Station::initStation(const Vec2& grid, bool occupied, bool friendFlag, const Size& size) {
    if (!Sprite::init()) return false;
    // The station is only a hit box and an anchor for its die; it is never drawn.
    setTexture("0.png");
    setVisible(false);
    setAnchorPoint({0.5f, 0.5f});
    gridPosition = grid;
    stationType = occupied;
    hasFriend = friendFlag;
    cellSize = size;
    setContentSize(cellSize);
    setPosition(BoardModel::stationPosition(grid, GameState::getInstance()->boardOrigin));
    return true;
}
