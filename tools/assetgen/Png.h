// PNG encoding of cairo image surfaces: 8-bit straight-alpha RGBA, no time stamp or text
// chunks and fixed zlib settings, so equal pixels always give equal bytes.
#pragma once

#include <cairo.h>

#include <string>

namespace assetgen {

std::string encodePng(cairo_surface_t* surface);

}  // namespace assetgen
