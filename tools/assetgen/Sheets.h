// Sprite sheets: frames drawn by callbacks, trimmed to their non-transparent part and packed
// tightly into one texture, described by an XML property list {"texture": "<name>.png",
// "frames": {frame: {x, y, w, h, offsetX, offsetY, sourceW, sourceH}}} (texture pixels, origin
// top-left; the offset places the kept part in the whole frame). Also the frame artwork that
// single pictures share with sheets.
#pragma once

#include <cairo.h>

#include <functional>
#include <string>
#include <vector>

#include "Output.h"

namespace assetgen {

struct SheetFrame {
    std::string name;
    std::function<void(cairo_t*)> draw;  // draws into a box of the sheet's frame size
};

// Writes <folder>/<sheet>.png and <folder>/<sheet>.plist. All frames share one size.
void writeSheet(Output& out, const std::string& folder, const std::string& sheet, int frameW,
                int frameH, const std::vector<SheetFrame>& frames);

// Artwork used both as a sheet frame and as a single picture.
constexpr int kManW = 90, kManH = 110;
void drawScoreFigure(cairo_t* cr, int stage, const std::string& fontPath);  // stage 1..5
constexpr int kChipW = 56, kChipH = 56;
void drawChip(cairo_t* cr, int value, double sweep);  // sweep < 0: no shine band
constexpr int kLoadW = 120, kLoadH = 120;
void drawLoadingDie(cairo_t* cr, int face);  // face 1..6
constexpr int kDuckW = 180, kDuckH = 170;
void drawDuck(cairo_t* cr, double cx, double cy, double scale, double wing);

}  // namespace assetgen
