/*
 * Finds how small a texture can hold a set of boxes, and reads finished sheets back from their
 * text. The search runs the skyline placement once for each candidate width and keeps the result
 * of least area. The surface helpers supply the input side: one trims a picture to its visible
 * box, the other turns that box into a key by which equal pictures can be found. The two sheet
 * readers work on text alone and share nothing with the packing.
 */
#include "Pack.h"

#include <algorithm>
#include <cstdint>
#include <regex>
#include <stdexcept>

namespace assetgen {

namespace {

// Boxes placed tallest first, each where its top ends lowest on the skyline of those placed
// before it (then leftmost), in a texture `width` wide; the height it takes, or more than
// kPackMaxSide when they do not fit.
int packSkyline(const std::vector<Box>& boxes, int width, std::vector<Box>& at) {
    // A run of the skyline from x to x + w, where y is the first free row below the boxes placed
    // there, gap included. The runs stay sorted by x and cover the full width without holes.
    struct Segment {
        int x, y, w;
    };
    std::vector<size_t> order(boxes.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return boxes[a].h > boxes[b].h; });
    at.assign(boxes.size(), {});
    // One gap wider than the texture, because each box carries a gap on its right that may hang
    // over the edge: at width 16 a box 16 wide takes 18 of the 18 available.
    std::vector<Segment> sky = {{0, 0, width + kPackGap}};
    int height = 0;
    for (size_t i : order) {
        const int w = boxes[i].w + kPackGap, h = boxes[i].h + kPackGap;
        int bestTop = -1, bestX = 0, bestY = 0;
        for (size_t s = 0; s < sky.size(); ++s) {
            const int x = sky[s].x;
            if (x + w > width + kPackGap) break;
            int y = 0;
            // The box spans several runs if it is wide, and must clear the deepest of them.
            for (size_t k = s; k < sky.size() && sky[k].x < x + w; ++k) y = std::max(y, sky[k].y);
            if (bestTop < 0 || y + h < bestTop) bestTop = y + h, bestX = x, bestY = y;
        }
        if (bestTop < 0 || bestTop - kPackGap > kPackMaxSide) return kPackMaxSide + 1;
        at[i] = {bestX, bestY, boxes[i].w, boxes[i].h};
        height = std::max(height, bestY + boxes[i].h);
        // The new box's top replaces the skyline under it.
        std::vector<Segment> next;
        // Runs partly under the box are cut to what sticks out. With one run of 18 at y 0, a box
        // 10 x 5 placed at x 0 takes 12, leaving {12, 0, 6} beside its own {0, 7, 12}.
        for (const Segment& g : sky) {
            if (g.x + g.w <= bestX || g.x >= bestX + w) {
                next.push_back(g);
                continue;
            }
            if (g.x < bestX) next.push_back({g.x, g.y, bestX - g.x});
            if (g.x + g.w > bestX + w) next.push_back({bestX + w, g.y, g.x + g.w - bestX - w});
        }
        next.push_back({bestX, bestTop, w});
        std::sort(next.begin(), next.end(),
                  [](const Segment& a, const Segment& b) { return a.x < b.x; });
        sky.clear();
        for (const Segment& g : next) {
            // Merging level neighbours loses no position: a box starting at the second run could
            // never sit higher than one starting at the first.
            if (!sky.empty() && sky.back().y == g.y)
                sky.back().w += g.w;
            else
                sky.push_back(g);
        }
    }
    return height;
}

}  // namespace

Box opaqueBox(cairo_surface_t* s) {
    // Pending drawing must reach the pixel memory before it is read directly. Alpha is the top
    // byte of each 32-bit texel.
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < w; ++x) {
            if ((row[x] >> 24) == 0) continue;
            x0 = std::min(x0, x), x1 = std::max(x1, x);
            y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    }
    if (x1 < 0) return {};
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

std::string boxPixels(cairo_surface_t* s, const Box& b) {
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // The box's four integers lead the key, so equal texels at different places give different
    // keys. Rows are copied one by one to leave out stride padding.
    std::string key(reinterpret_cast<const char*>(&b), sizeof b);
    for (int y = b.y; y < b.y + b.h; ++y)
        key.append(
            reinterpret_cast<const char*>(data + size_t(y) * size_t(stride) + size_t(b.x) * 4),
            size_t(b.w) * 4);
    return key;
}

void packTight(const std::vector<Box>& boxes, std::vector<Box>& at, int& tw, int& th) {
    long best = -1;
    std::vector<Box> trial;
    for (int width = 16; width <= kPackMaxSide; width += 4) {
        const int height = packSkyline(boxes, width, trial);
        if (height > kPackMaxSide) continue;
        int used = 0;
        // The area counts the columns really used, not the trial width: boxes reaching x 18 at
        // width 20 and height 30 cost 540. On equal areas the narrower trial, met first, stays.
        for (const Box& b : trial) used = std::max(used, b.x + b.w);
        const long area = long(used) * long(height);
        if (best < 0 || area < best) {
            best = area, at = trial, tw = used, th = height;
        }
    }
    if (best < 0) throw std::runtime_error("sheet frames do not fit a texture");
}

std::vector<SheetEntry> readSheet(const std::string& plist) {
    std::vector<SheetEntry> out;
    // The keys must follow each other in exactly this order with unsigned integers; an entry that
    // differs is skipped without an error as long as another one matches.
    const std::regex entry(
        R"(<key>([^<]+)</key>\s*<dict>\s*<key>x</key>\s*<integer>(\d+)</integer>\s*<key>y</key>\s*)"
        R"(<integer>(\d+)</integer>\s*<key>w</key>\s*<integer>(\d+)</integer>\s*<key>h</key>\s*)"
        R"(<integer>(\d+)</integer>\s*<key>offsetX</key>\s*<integer>(\d+)</integer>\s*)"
        R"(<key>offsetY</key>\s*<integer>(\d+)</integer>\s*<key>sourceW</key>\s*)"
        R"(<integer>(\d+)</integer>\s*<key>sourceH</key>\s*<integer>(\d+)</integer>)");
    for (auto it = std::sregex_iterator(plist.begin(), plist.end(), entry);
         it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        auto n = [&](int k) { return std::stoi(m[k]); };
        out.push_back({m[1], {n(2), n(3), n(4), n(5)}, n(6), n(7), n(8), n(9)});
    }
    if (out.empty()) throw std::runtime_error("a sheet without frames");
    return out;
}

std::string sheetTexture(const std::string& plist) {
    std::smatch m;
    if (!std::regex_search(plist, m,
                           std::regex(R"(<key>texture</key>\s*<string>([^<]+)</string>)")))
        throw std::runtime_error("a sheet without a texture");
    return m[1];
}

}  // namespace assetgen
