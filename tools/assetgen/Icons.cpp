// The program's desktop icon: a die of the board (a five, in its palette colour) over a soft
// contact shadow, drawn once as vector paths so that every hicolor size and the scalable SVG
// come from the same drawing.
#include <cairo-svg.h>

#include <cmath>
#include <stdexcept>

#include "Dice.h"
#include "Output.h"
#include "Palette.h"
#include "Png.h"

namespace assetgen {

namespace {

constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 96, 128, 256, 512};
constexpr int kIconValue = 5;

// Draws the icon into a square of `size` pixels.
void drawIcon(cairo_t* cr, double size) {
    // The die fills 86% of the height; the shadow sits under its front edge.
    const double scale = size * 0.86 / kDieH;
    const double x = (size - kDieW * scale) / 2, y = size * 0.05;
    cairo_save(cr);
    const double sx = size / 2, sy = y + kDieH * scale * 0.97;
    cairo_translate(cr, sx, sy);
    cairo_scale(cr, kDieW * scale * 0.56, size * 0.055);
    cairo_pattern_t* shadow = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
    cairo_pattern_add_color_stop_rgba(shadow, 0, pal::ink.r, pal::ink.g, pal::ink.b, 0.55);
    cairo_pattern_add_color_stop_rgba(shadow, 1, pal::ink.r, pal::ink.g, pal::ink.b, 0);
    cairo_set_source(cr, shadow);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(shadow);
    cairo_restore(cr);

    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, scale, scale);
    drawDie(cr, kIconValue);
    cairo_restore(cr);
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

std::string iconSvg(int size) {
    std::string svg;
    cairo_surface_t* surface =
        cairo_svg_surface_create_for_stream(appendBytes, &svg, double(size), double(size));
    cairo_svg_surface_restrict_to_version(surface, CAIRO_SVG_VERSION_1_1);
    cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
    cairo_t* cr = cairo_create(surface);
    drawIcon(cr, size);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cairo: cannot write the SVG icon");
    return svg;
}

}  // namespace

void writeIcons(const std::string& outDir, const std::string& name) {
    Output out(outDir, {});
    for (int size : kIconSizes) {
        Surface s(size, size);
        drawIcon(s.cr(), size);
        const std::string dim = std::to_string(size) + "x" + std::to_string(size);
        out.write("hicolor/" + dim + "/apps/" + name + ".png", s.png());
    }
    out.write("hicolor/scalable/apps/" + name + ".svg", iconSvg(128));
}

}  // namespace assetgen
