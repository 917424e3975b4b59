// Picture atlases, made after every picture is drawn: the pictures of the play screen (its
// panels, dice, chips, score figure, both fonts' pages and the frames of the sheets it shows
// steadily) are packed into one texture, so a play frame binds one texture; each picture keeps
// its file name as its frame name, each sheet its frames. The index pictures.plist at the root
// names each picture's atlas: {"atlased": {"ui4/bg_main.png": "atlas/play.plist"}}, and the
// pictures of one colour. The packed files (pictures, font pages, sheet textures) are removed
// once the atlas holds them.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include "Draw.h"
#include "Output.h"
#include "Pack.h"
#include "Plist.h"

namespace assetgen {

namespace {

// The play screen's pictures; fonts' pages come last and are never trimmed (their glyph
// boxes are given in page pixels).
const std::vector<std::string>& playPictures() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> l = {"ui4/bg_main.png",
                                      "ui4/tray_plate.png",
                                      "ui4/board_panel.png",
                                      "ui4/cell_slot.png",
                                      "ui4/deco_lantern_left.png",
                                      "ui4/deco_lantern_right.png",
                                      "ui4/header_bar.png",
                                      "ui4/txt_score.png",
                                      "ui4/txt_best.png",
                                      "ui4/best_plate.png",
                                      "ui4/score_plate.png",
                                      "ui4/duck_meter_frame.png",
                                      "ui4/duck_nest.png",
                                      "ui4/duck_big.png",
                                      "ui4/figure_plate.png",
                                      "ui4/btn_restart.png",
                                      "ui4/trophy.png",
                                      "img_single/duck_silhouette.png",
                                      "img_single/volume_on.png",
                                      "img_single/volume_oof.png",
                                      "img_single/tishi.png",
                                      "img_single/tap.png",
                                      "img_single/zhi.png",
                                      "img_single/zhi1.png",
                                      "img_single/progress2.png",
                                      "img_single/d_duck_play0.png",
                                      "ui1/dice_projection.png",
                                      "ui1/jintouying.png"};
        for (int v : {1, 2, 3, 4, 5, 6, 7, 100, 101, 102, 103, 104, 105})
            l.push_back("ui1/dice" + std::to_string(v) + "_1.png");
        for (int v = 1; v <= 7; ++v) l.push_back("ui1/fei" + std::to_string(v) + ".png");
        for (int k = 1; k <= 5; ++k) l.push_back("img_single/man" + std::to_string(k) + ".png");
        return l;
    }();
    return list;
}
const std::vector<std::string> kFonts = {"fonts/Font0", "fonts/Font1"};
// Sheets the play screen shows steadily (the spinning seven, the score chips).
const std::vector<std::string> kSheetsOnAtlas = {"res/shaizi", "res/drop"};

struct Image {
    cairo_surface_t* s;
    explicit Image(const std::string& path) : s(cairo_image_surface_create_from_png(path.c_str())) {
        if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(s);
            throw std::runtime_error("cannot read " + path);
        }
    }
    ~Image() { cairo_surface_destroy(s); }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    int w() const { return cairo_image_surface_get_width(s); }
    int h() const { return cairo_image_surface_get_height(s); }
};

// What goes on the atlas: a box of a picture or sheet, and whether its sides that meet the
// picture's edge are repeated one texel outward, as a lone texture clamps at its edge (a sheet
// frame's surroundings were transparent, so its sides are not).
struct Piece {
    Image* img;
    Box src;
    bool clampsAtEdge;
};

void blit(cairo_t* cr, const Piece& p, const Box& at) {
    const Box& b = p.src;
    const bool c = p.clampsAtEdge;
    const int l = c && b.x == 0, t = c && b.y == 0, r = c && b.x + b.w == p.img->w(),
              d = c && b.y + b.h == p.img->h();
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, p.img->s, at.x - b.x, at.y - b.y);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, at.x - l, at.y - t, at.w + l + r, at.h + t + d);
    cairo_fill(cr);
    cairo_restore(cr);
}

// The font description with its glyphs moved to (dx, dy) of the atlas page.
std::string movedFont(const std::string& fnt, const std::string& page, int dx, int dy, int tw,
                      int th) {
    std::istringstream in(fnt);
    std::string line, out;
    const std::regex x(R"(( x=)(\d+))"), y(R"(( y=)(\d+))");
    while (std::getline(in, line)) {
        if (line.rfind("common ", 0) == 0) {
            line = std::regex_replace(line, std::regex(R"(scaleW=\d+)"),
                                      "scaleW=" + std::to_string(tw));
            line = std::regex_replace(line, std::regex(R"(scaleH=\d+)"),
                                      "scaleH=" + std::to_string(th));
        } else if (line.rfind("page ", 0) == 0) {
            line = std::regex_replace(line, std::regex(R"(file="[^"]*")"), "file=\"" + page + "\"");
        } else if (line.rfind("char ", 0) == 0) {
            std::smatch m;
            if (std::regex_search(line, m, x))
                line.replace(size_t(m.position(2)), size_t(m.length(2)),
                             std::to_string(std::stoi(m[2]) + dx));
            if (std::regex_search(line, m, y))
                line.replace(size_t(m.position(2)), size_t(m.length(2)),
                             std::to_string(std::stoi(m[2]) + dy));
        }
        out += line + "\n";
    }
    return out;
}

// The one colour of a picture whose texels are all equal, as straight RGBA; none otherwise.
std::optional<std::array<int, 4>> oneColour(const Image& img) {
    cairo_surface_flush(img.s);
    const unsigned char* data = cairo_image_surface_get_data(img.s);
    const int stride = cairo_image_surface_get_stride(img.s);
    uint32_t first = 0;
    for (int y = 0; y < img.h(); ++y)
        for (int x = 0; x < img.w(); ++x) {
            uint32_t px = 0;
            std::memcpy(&px, data + size_t(y) * size_t(stride) + size_t(x) * 4, 4);
            if (x == 0 && y == 0)
                first = px;
            else if (px != first)
                return std::nullopt;
        }
    // Cairo keeps premultiplied ARGB words.
    const int a = int(first >> 24);
    auto straight = [a](uint32_t c) {
        return a ? int((c * 255 + uint32_t(a) / 2) / uint32_t(a)) : 0;
    };
    return std::array<int, 4>{straight((first >> 16) & 255), straight((first >> 8) & 255),
                              straight(first & 255), a};
}

}  // namespace

void writeAtlases(Output& out) {
    const std::string root = out.root();
    std::vector<std::string> names = playPictures();
    for (const auto& f : kFonts) names.push_back(f + ".png");
    std::vector<std::unique_ptr<Image>> images;
    std::vector<Piece> pieces;
    for (const auto& n : names) {
        images.push_back(std::make_unique<Image>(root + "/" + n));
        Image& img = *images.back();
        const bool font = n.rfind("fonts/", 0) == 0;
        pieces.push_back({&img, font ? Box{0, 0, img.w(), img.h()} : opaqueBox(img.s), true});
    }
    // The sheets' frames, as they were packed (already trimmed); frames sharing a rectangle
    // share its piece.
    std::vector<std::vector<SheetEntry>> sheetEntries;
    std::vector<std::vector<size_t>> sheetPieces;
    for (const auto& sheet : kSheetsOnAtlas) {
        images.push_back(std::make_unique<Image>(root + "/" + sheet + ".png"));
        sheetEntries.push_back(readSheet(readText(root + "/" + sheet + ".plist")));
        std::map<std::tuple<int, int, int, int>, size_t> seen;
        std::vector<size_t> at;
        for (const SheetEntry& e : sheetEntries.back()) {
            auto [it, fresh] =
                seen.emplace(std::tuple(e.rect.x, e.rect.y, e.rect.w, e.rect.h), pieces.size());
            if (fresh) pieces.push_back({images.back().get(), e.rect, false});
            at.push_back(it->second);
        }
        sheetPieces.push_back(at);
    }
    // Room for the edge texels repeated outward: each piece is packed one texel larger all round.
    std::vector<Box> padded, placed;
    for (const Piece& p : pieces) padded.push_back({0, 0, p.src.w + 2, p.src.h + 2});
    int tw = 1, th = 1;
    packTight(padded, placed, tw, th);
    Surface tex(tw, th);
    for (size_t i = 0; i < pieces.size(); ++i) {
        Box& at = placed[i];
        at.x += 1, at.y += 1, at.w -= 2, at.h -= 2;
        blit(tex.cr(), pieces[i], at);
    }
    PlistWriter pl;
    pl.beginDict().key("texture").string("play.png").key("frames").beginDict();
    for (size_t i = 0; i < names.size(); ++i) {
        const Box &at = placed[i], &b = pieces[i].src;
        pl.key(names[i]).beginDict();
        pl.key("x").integer(at.x).key("y").integer(at.y).key("w").integer(at.w).key("h").integer(
            at.h);
        pl.key("offsetX").integer(b.x).key("offsetY").integer(b.y);
        pl.key("sourceW").integer(images[i]->w()).key("sourceH").integer(images[i]->h());
        pl.endDict();
    }
    pl.endDict().endDict();
    out.write("atlas/play.png", tex.png());
    out.write("atlas/play.plist", pl.finish());
    for (size_t k = 0; k < kFonts.size(); ++k) {
        const size_t i = names.size() - kFonts.size() + k;
        const std::string fnt = kFonts[k] + ".fnt";
        out.write(fnt, movedFont(readText(root + "/" + fnt), "../atlas/play.png", placed[i].x,
                                 placed[i].y, tw, th));
    }
    // The sheets keep their frames and names, now on the atlas.
    for (size_t k = 0; k < kSheetsOnAtlas.size(); ++k) {
        PlistWriter sp;
        sp.beginDict().key("texture").string("../atlas/play.png").key("frames").beginDict();
        for (size_t f = 0; f < sheetEntries[k].size(); ++f) {
            const SheetEntry& e = sheetEntries[k][f];
            const Box& at = placed[sheetPieces[k][f]];
            sp.key(e.name).beginDict();
            sp.key("x")
                .integer(at.x)
                .key("y")
                .integer(at.y)
                .key("w")
                .integer(at.w)
                .key("h")
                .integer(at.h);
            sp.key("offsetX").integer(e.offsetX).key("offsetY").integer(e.offsetY);
            sp.key("sourceW").integer(e.sourceW).key("sourceH").integer(e.sourceH);
            sp.endDict();
        }
        sp.endDict().endDict();
        out.write(kSheetsOnAtlas[k] + ".plist", sp.finish());
    }

    // The index of the atlas members, and of the pictures of one colour, which are drawn as
    // colour quads without a texture (touch areas, dims, a veil without holes).
    PlistWriter index;
    index.beginDict().key("atlased").beginDict();
    for (size_t i = 0; i + kFonts.size() < names.size(); ++i)
        index.key(names[i]).string("atlas/play.plist");
    index.endDict().key("flat").beginDict();
    std::vector<std::string> written = out.files();
    std::sort(written.begin(), written.end());
    const std::set<std::string> atlased(names.begin(), names.end());
    for (const std::string& f : written) {
        // Sheets and font pages are textures, never single pictures.
        if (f.size() < 4 || f.compare(f.size() - 4, 4, ".png") != 0 || atlased.count(f) ||
            f.rfind("res/", 0) == 0 || f.rfind("fonts/", 0) == 0 || f.rfind("atlas/", 0) == 0)
            continue;
        const Image img(root + "/" + f);
        const auto c = oneColour(img);
        if (!c) continue;
        index.key(f).beginDict().key("w").integer(img.w()).key("h").integer(img.h());
        index.key("r").integer((*c)[0]).key("g").integer((*c)[1]).key("b").integer((*c)[2]);
        index.key("a").integer((*c)[3]).endDict();
    }
    index.endDict().endDict();
    out.write("pictures.plist", index.finish());

    // The packed files were only the atlas's input: nothing reads them now.
    for (const std::string& n : names) out.remove(n);
    for (const std::string& sheet : kSheetsOnAtlas) out.remove(sheet + ".png");
}

}  // namespace assetgen
