// Packing of pictures into one texture, shared by the sprite sheets and the picture atlases:
// the box of a picture's non-transparent texels, and boxes placed on a skyline at the texture
// width of least area, with a transparent gap between them; and the reader of the sheets so
// written (the atlas writer and the contact sheet read them back).
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

namespace assetgen {

constexpr int kPackGap = 2;  // transparent texels between packed boxes, against filtering bleed
constexpr int kPackMaxSide = 2048;

struct Box {
    int x = 0, y = 0, w = 1, h = 1;
};

// The smallest box holding every texel that is not fully transparent (1 x 1 at the origin
// for an empty surface, which a texture cannot leave out).
Box opaqueBox(cairo_surface_t* s);
// The texels of a box, with its place, as bytes to compare pictures by.
std::string boxPixels(cairo_surface_t* s, const Box& b);
// Places every box (`at`, same order) in a texture of tw x th; throws when they cannot fit
// within kPackMaxSide.
void packTight(const std::vector<Box>& boxes, std::vector<Box>& at, int& tw, int& th);

// A frame entry of a sheet the generator wrote: its rectangle in the texture and where that
// kept part sits in the whole picture.
struct SheetEntry {
    std::string name;
    Box rect;
    int offsetX, offsetY, sourceW, sourceH;
};
// The frames of a sheet's property-list text, in file order; throws when it has none.
std::vector<SheetEntry> readSheet(const std::string& plist);
// The sheet's texture file, relative to the sheet's folder; throws when it names none.
std::string sheetTexture(const std::string& plist);

}  // namespace assetgen
