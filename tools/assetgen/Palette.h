// The one palette every picture draws from (docs/assets.md shows it). Die values take the
// Okabe-Ito hues, ordered so that lightness falls as the value rises; everything around
// them is a night-blue frame with cream text and a warm gold accent.
#pragma once

#include "Draw.h"

namespace assetgen::pal {

constexpr Rgb ink = hex(0x1B2133);         // outlines, dark pips, shadows
constexpr Rgb night = hex(0x1E2B4A);       // background, top
constexpr Rgb dusk = hex(0x2F4C73);        // background, bottom
constexpr Rgb slate = hex(0x2C3652);       // board panel and cards
constexpr Rgb slot = hex(0x222A42);        // cell slots
constexpr Rgb slateLight = hex(0x44527A);  // card rims, off states
constexpr Rgb cream = hex(0xFFF6E5);       // text, light pips
constexpr Rgb gold = hex(0xF5B83D);        // accents, best score, selection
constexpr Rgb goldDeep = hex(0xB7791F);    // gold shading
constexpr Rgb coral = hex(0xE8664A);       // close, warnings, rocket noses
constexpr Rgb mint = hex(0x3CC8A0);        // OK / confirm, UFO beam
constexpr Rgb sky = hex(0x8FD3FF);         // glass, sparkles
constexpr Rgb silver = hex(0xC9D3E3);      // UFO hull, metal

// Die faces, value 1..7 (index 0 unused).
constexpr Rgb die[8] = {
    hex(0x000000),
    hex(0xF0E442),  // 1 yellow
    hex(0x56B4E9),  // 2 sky blue
    hex(0xE69F00),  // 3 orange
    hex(0xCC79A7),  // 4 reddish purple
    hex(0x009E73),  // 5 bluish green
    hex(0xD55E00),  // 6 vermillion
    hex(0x0072B2),  // 7 blue (gold star)
};

// Item token body.
constexpr Rgb itemBody = hex(0x3A4670);

}  // namespace assetgen::pal
