// The die and item-token pictures and the pieces every animation reuses: a die of any
// value with optional light effects, the item tokens, rockets, the UFO and die shards.
// All functions draw into the current cairo context at the origin of a 93 x 103 box
// unless they take a centre.
#pragma once

#include <cairo.h>

#include <vector>

#include "Draw.h"

namespace assetgen {

constexpr int kDieW = 93;
constexpr int kDieH = 103;

struct DieLook {
    double glow = 0;       // white light over the top face, 0..1
    double rim = 0;        // bright rim light, 0..1
    double starAngle = 0;  // rotation of the 7's star, degrees
    double starGlow = 0;   // extra halo of the 7's star, 0..1
    double sweep = -1;     // position of a diagonal light band, 0..1 across; <0: none
    double crack = 0;      // crack lines, 0..1
};

Rgb dieColor(int value);
Rgb pipColor(int value);
void drawDie(cairo_t* cr, int value, const DieLook& look = {});
// The body only (rounded body, top face and front edge) in a colour.
void drawDieBody(cairo_t* cr, Rgb color, double glow = 0);
void drawPips(cairo_t* cr, int value, double cx, double cy, double scale, Rgb color, Rgb face);
void drawSevenStar(cairo_t* cr, double cx, double cy, double scale, double angle, double glow);
void drawItem(cairo_t* cr, int kind);  // kinds 100..105

// Icons, centred on (cx, cy); `size` is the icon's nominal extent in pixels.
void drawRocket(cairo_t* cr, double cx, double cy, double size, double angleDeg, double flame);
void drawUfo(cairo_t* cr, double cx, double cy, double size, double lightPhase, double beam);
void drawHeart(cairo_t* cr, double cx, double cy, double size, Rgb color);
void drawGem(cairo_t* cr, double cx, double cy, double size, Rgb color);
void drawClover(cairo_t* cr, double cx, double cy, double size, Rgb color);
void drawChevron(cairo_t* cr, double cx, double cy, double size, double angleDeg, Rgb color);
void drawSparkle(cairo_t* cr, double cx, double cy, double size, Rgb color, double alpha);

// A die cut into shards; each shard is a polygon of the 93 x 103 box with its centroid.
struct Shard {
    std::vector<double> xy;  // x0, y0, x1, y1, ...
    double cx = 0, cy = 0;
};
std::vector<Shard> dieShards(unsigned seed, int count);
// Paints `shard` of `image` (a 93 x 103 die picture) moved by (dx, dy), turned by angle
// degrees around its centroid and scaled, at `alpha`.
void paintShard(cairo_t* cr, cairo_surface_t* image, const Shard& shard, double dx, double dy,
                double angleDeg, double scale, double alpha);

}  // namespace assetgen
