// UI building blocks in the house style: panels, cards, buttons and the small line icons
// drawn on them. Sizes are in pixels of the picture being drawn.
#pragma once

#include <cairo.h>

#include <string>

#include "Draw.h"

namespace assetgen {

// A rounded panel with a soft drop shadow inside a w x h picture (margin m on every side).
void drawPanel(cairo_t* cr, int w, int h, double m, double radius, Rgb top, Rgb bottom, Rgb rim,
               double rimWidth);
// A raised pill or rounded button filling the w x h picture (shadow included).
void drawButtonBase(cairo_t* cr, int w, int h, double radius, Rgb color);
void drawRoundButtonBase(cairo_t* cr, int size, Rgb color);

enum class Icon { Speaker, SpeakerOff, Restart, Close, Check, Play, Video };
void drawIcon(cairo_t* cr, Icon icon, double cx, double cy, double size, Rgb color);

}  // namespace assetgen
