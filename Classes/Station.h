// A station: one cell of the 5 x 5 board, an invisible picture node on the play layer whose
// tag is its key number (10 x row + column) and whose `mKey` is the key text ("00".."44").
// Its occupied flag is the board's truth; the die standing on it is a separate node named by
// the key text. Game thread only.
#pragma once

#include <string>

#include "stage.h"

class Station : public stage::Sprite {
public:
    // Placed at (95 x, 94 y + 11) from GameState::boardOrigin, which must be set before.
    // Null when the picture node cannot be initialised.
    static Station* create(const stage::Vec2& gridPosition, bool occupied, bool hasFriend,
                           const stage::Size& cellSize);
    const char* kindName() const override { return "Station"; }

    bool getStationType() const { return stationType; }
    void setStationType(bool occupied) { stationType = occupied; }
    bool getHasFriend() const { return hasFriend; }
    void setHasFriend(bool v) { hasFriend = v; }
    void setKey(const std::string& key) { mKey = key; }
    std::string getmKey() const { return mKey; }
    const stage::Vec2& getGridPosition() const { return gridPosition; }
    const stage::Size& getCellSize() const { return cellSize; }

private:
    bool initStation(const stage::Vec2& grid, bool occupied, bool friendFlag,
                     const stage::Size& size);

    stage::Vec2 gridPosition;  // column, row from the board file
    bool stationType = false;  // occupied
    bool hasFriend = false;    // free with a free orthogonal neighbour
    stage::Size cellSize;
    std::string mKey;
};
