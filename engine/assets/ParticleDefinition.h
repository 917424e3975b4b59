// Particle definitions: the settings of a particle emitter, read from a property-list
// dictionary. Any thread (it only reads the file); the emitter turns them into particles.
//
// Keys and, in brackets, the value a missing key takes:
//   "texture"       picture name                        [""  : the emitter draws plain squares]
//   "maxParticles"  live particles at most, >= 1        [100]
//   "duration"      seconds of emission, -1 = forever   [-1]
//   "rate"          particles emitted per second        [10]
//   "life", "lifeVar"           seconds                 [1, 0]
//   "angle", "angleVar"         degrees, 0 = right, counter-clockwise   [90, 0]
//   "speed", "speedVar"         points per second       [100, 0]
//   "gravity"       [x, y] points per second squared    [0, 0]
//   "positionVar"   [x, y] points around the emitter    [0, 0]
//   "startSize", "startSizeVar" points                  [16, 0]
//   "endSize"       points                              [startSize]
//   "startColor", "endColor"    [r, g, b, a], 0..1      [1,1,1,1], [1,1,1,0]
//   "additive"      additive blending                   [false]
// A value of the wrong kind takes the default, one out of range is clamped; both are logged.
// A file that is missing or not a dictionary yields nullopt and a log line.
#pragma once

#include <optional>
#include <string>

#include "base/Color.h"
#include "base/Geometry.h"
#include "base/Value.h"

namespace stage {

struct ParticleDefinition {
    std::string texture;
    int maxParticles = 100;
    float duration = -1;
    float rate = 10;
    float life = 1, lifeVar = 0;
    float angle = 90, angleVar = 0;
    float speed = 100, speedVar = 0;
    Vec2 gravity;
    Vec2 positionVar;
    float startSize = 16, startSizeVar = 0;
    float endSize = 16;
    Color4F startColor{1, 1, 1, 1};
    Color4F endColor{1, 1, 1, 0};
    bool additive = false;

    bool forever() const { return duration < 0; }

    // Reads a name resolved through FileUtils.
    static std::optional<ParticleDefinition> load(const std::string& name);
    // The same from a parsed value; `what` names the source in log lines.
    static std::optional<ParticleDefinition> fromValue(const Value& root, const std::string& what);
};

}  // namespace stage
