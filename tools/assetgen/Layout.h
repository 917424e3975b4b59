// The screen geometry the pictures are drawn for: the 640 x 1388 design frame and the board
// (5 x 5 stations, 95 apart across and 94 apart up, 11 above the origin), with the board
// origin (the play layout's "shockNode") at (130, 521), i.e. the screen centre + (-190, -173).
// The tutorial veils and the board panel are only right for this origin.
#pragma once

namespace assetgen::layout {

constexpr int kScreenW = 640;
constexpr int kScreenH = 1388;
constexpr double kOriginX = 130;
constexpr double kOriginY = 521;
constexpr double kStepX = 95;
constexpr double kStepY = 94;
constexpr double kLift = 11;

// Station centre in design coordinates (y up).
constexpr double stationX(int col) { return kOriginX + kStepX * col; }
constexpr double stationY(int row) { return kOriginY + kLift + kStepY * row; }
// Design y (up) to picture y (down) for full-screen pictures.
constexpr double picY(double y) { return kScreenH - y; }

// The board's centre (station 22) and the panel drawn behind it.
constexpr double kBoardCx = stationX(2);
constexpr double kBoardCy = stationY(2);
constexpr int kPanelW = 508;
constexpr int kPanelH = 512;

}  // namespace assetgen::layout
