// The two particle definitions of the link effect (a trail of sparks and a trail of soft
// glows) with their textures, and the board layout file.
#include <cmath>

#include "Draw.h"
#include "Layout.h"
#include "Output.h"
#include "Palette.h"
#include "Plist.h"

namespace assetgen {

namespace {

// The settings of one emitter, filled by position in the jobs below. A field added, removed or
// moved here shifts the values after it, so both initialisers must change along with emitterPlist.
struct Emitter {
    std::string texture;
    int maxParticles;
    double duration, rate, life, lifeVar, angle, angleVar, speed, speedVar;
    double gravity[2], positionVar[2];
    double startSize, startSizeVar, endSize;
    double startColor[4], endColor[4];
    bool additive;
};

// Writes each field under a key of the same name, as one flat dictionary. Every key call is
// followed by exactly one value, and an array counts as one value, so it must be closed before the
// next key.
std::string emitterPlist(const Emitter& e) {
    PlistWriter p;
    p.beginDict();
    p.key("texture").string(e.texture);
    p.key("maxParticles").integer(e.maxParticles);
    p.key("duration").real(e.duration);
    p.key("rate").real(e.rate);
    p.key("life").real(e.life);
    p.key("lifeVar").real(e.lifeVar);
    p.key("angle").real(e.angle);
    p.key("angleVar").real(e.angleVar);
    p.key("speed").real(e.speed);
    p.key("speedVar").real(e.speedVar);
    p.key("gravity").beginArray().real(e.gravity[0]).real(e.gravity[1]).endArray();
    p.key("positionVar").beginArray().real(e.positionVar[0]).real(e.positionVar[1]).endArray();
    p.key("startSize").real(e.startSize);
    p.key("startSizeVar").real(e.startSizeVar);
    p.key("endSize").real(e.endSize);
    // The colour arrays are filled in a loop, so they are opened and closed in separate
    // statements; the four numbers keep the order of the initialiser, with alpha last.
    p.key("startColor").beginArray();
    for (double c : e.startColor) p.real(c);
    p.endArray();
    p.key("endColor").beginArray();
    for (double c : e.endColor) p.real(c);
    p.endArray();
    p.key("additive").boolean(e.additive);
    p.endDict();
    return p.finish();
}

}  // namespace

// Queues two texture jobs and two definition jobs. The definitions name their texture by path and
// never open it, so the four can run in any order, but a renamed picture needs the same change in
// its definition. The lambdas capture nothing and share no state.
void addParticleJobs(JobList& jobs) {
    jobs.push_back({"particle/spark", [](Output& out) {
                        Surface s(32, 32);
                        cairo_pattern_t* g = cairo_pattern_create_radial(16, 16, 0, 16, 16, 15);
                        cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 1, 1);
                        cairo_pattern_add_color_stop_rgba(g, 0.35, 1, 1, 1, 0.55);
                        // The last stop is fully transparent, and cairo extends it outwards by
                        // default, so the corners beyond radius 15 stay clear.
                        cairo_pattern_add_color_stop_rgba(g, 1, 1, 1, 1, 0);
                        cairo_set_source(s.cr(), g);
                        cairo_paint(s.cr());
                        cairo_pattern_destroy(g);
                        starPath(s.cr(), 16, 16, 15, 2.5, 4, 0);
                        // Laid over the glow rather than replacing it: where the star covers a
                        // point with glow alpha 0.55, the result is 0.9 + 0.1 * 0.55 = 0.955.
                        cairo_set_source_rgba(s.cr(), 1, 1, 1, 0.9);
                        cairo_fill(s.cr());
                        out.write("particle/spark.png", s.png());
                    }});
    jobs.push_back({"particle/glow", [](Output& out) {
                        Surface s(64, 64);
                        cairo_pattern_t* g = cairo_pattern_create_radial(32, 32, 0, 32, 32, 31);
                        // Cairo blends linearly between stops, so nine of them approximate the
                        // bell curve exp(-4.5 t * t). Alpha is 1 at the centre, about 0.32 halfway
                        // out and about 0.01 at the rim, which avoids a visible edge.
                        for (int k = 0; k <= 8; ++k) {
                            const double t = k / 8.0;
                            cairo_pattern_add_color_stop_rgba(g, t, 1, 1, 1,
                                                              std::exp(-t * t * 4.5));
                        }
                        cairo_set_source(s.cr(), g);
                        cairo_paint(s.cr());
                        cairo_pattern_destroy(g);
                        out.write("particle/glow.png", s.png());
                    }});
    // Sparks: emitted backwards along the link (the emitter is turned towards its target).
    jobs.push_back({"particle/particle4", [](Output& out) {
                        // A narrow spread of 18 around angle 90 keeps the sparks in a stream, and
                        // they shrink from about 24 to 4 while pale yellow turns to orange and
                        // alpha falls to 0. With rate per second and life in seconds, 60 * (1.0 +
                        // 0.3) = 78 particles stay under the cap of 80, so a higher rate or longer
                        // life needs a higher cap as well.
                        const Emitter e{"particle/spark.png",
                                        80,
                                        -1,
                                        60,
                                        1.0,
                                        0.3,
                                        90,
                                        18,
                                        70,
                                        25,
                                        {0, 0},
                                        {6, 6},
                                        24,
                                        8,
                                        4,
                                        {1.0, 0.92, 0.6, 1.0},
                                        {1.0, 0.55, 0.2, 0.0},
                                        true};
                        out.write("particle/particle4.plist", emitterPlist(e));
                    }});
    // Glows: a soft cloud that follows the head of the link.
    jobs.push_back({"particle/particle_texture", [](Output& out) {
                        // A spread of 360 covers all directions, so these drift apart slowly
                        // instead of streaming. By the same reckoning as for the sparks, 45 * (0.6
                        // + 0.2) = 36 particles stay under the cap of 50.
                        const Emitter e{"particle/glow.png",
                                        50,
                                        -1,
                                        45,
                                        0.6,
                                        0.2,
                                        0,
                                        360,
                                        22,
                                        10,
                                        {0, 0},
                                        {4, 4},
                                        48,
                                        10,
                                        10,
                                        {0.56, 0.83, 1.0, 0.9},
                                        {1.0, 1.0, 1.0, 0.0},
                                        true};
                        out.write("particle/particle_texture.plist", emitterPlist(e));
                    }});
}

// Writes an array of five rows, each an array of five dictionaries, so a reader indexes by row
// first and column second.
void addBoardJobs(JobList& jobs) {
    jobs.push_back({"res/stationPoints", [](Output& out) {
                        PlistWriter p;
                        p.beginArray();
                        // x and y are grid indices, not design coordinates: row 1, column 3 is
                        // stored as x 3, y 1, z 0, while the formulas in Layout.h put that station
                        // at (415, 626). Both loops count upwards because the position in the
                        // arrays has to agree with the stored indices.
                        for (int row = 0; row < 5; ++row) {
                            p.beginArray();
                            for (int col = 0; col < 5; ++col)
                                p.beginDict()
                                    .key("x")
                                    .integer(col)
                                    .key("y")
                                    .integer(row)
                                    .key("z")
                                    .integer(0)
                                    .endDict();
                            p.endArray();
                        }
                        p.endArray();
                        out.write("res/stationPoints.plist", p.finish());
                    }});
}

}  // namespace assetgen
