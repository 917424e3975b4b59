/*
 * Builds emitter settings from a property-list dictionary, repairing single bad values instead of
 * rejecting the whole definition. load finds and parses the file, then hands the value to
 * fromValue, which reads key by key through a Reader. The initialisers of the struct are the
 * defaults: each field is passed in as its own fallback, so changing one there changes what a
 * missing key means. A missing key is silent, while a replaced value is logged with the source's
 * name.
 */
#include "assets/ParticleDefinition.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "assets/FileUtils.h"
#include "assets/PropertyList.h"
#include "base/Log.h"

namespace stage {

namespace {

// As default bounds the infinities leave each finite number unchanged, so a key without limits
// takes the same path as one with them.
constexpr float kInf = std::numeric_limits<float>::infinity();

// Rejects NaN and infinity along with other types, so that neither gets into the settings through
// a stored value.
bool isFiniteNumber(const Value& v) {
    return (v.type() == Value::Type::Int || v.type() == Value::Type::Double) &&
           std::isfinite(v.asDouble());
}

// Reads keys of one definition, logging every value it had to replace.
class Reader {
public:
    Reader(const Value& root, const std::string& what) : root_(root), what_(what) {}

    float number(const char* key, float fallback, float lo = -kInf, float hi = kInf) const {
        const Value& v = root_[key];
        if (v.isNull()) return fallback;
        if (!isFiniteNumber(v)) {
            STAGE_LOGW("ParticleDefinition: '%s': \"%s\" is not a number; using %g", what_.c_str(),
                       key, double(fallback));
            return fallback;
        }
        return clamped(key, v.asFloat(), lo, hi);
    }

    Vec2 pair(const char* key) const {
        const Value& v = root_[key];
        if (v.isNull()) return {};
        const ValueVector& a = v.asArray();
        if (a.size() != 2 || !isFiniteNumber(a[0]) || !isFiniteNumber(a[1])) {
            STAGE_LOGW("ParticleDefinition: '%s': \"%s\" is not [x, y]; using [0, 0]",
                       what_.c_str(), key);
            return {};
        }
        return {a[0].asFloat(), a[1].asFloat()};
    }

    // Three numbers are enough and give alpha 1. For example [1, 0.5, 2] becomes 1, 0.5, 1, 1,
    // with a log line for the blue value.
    Color4F color(const char* key, Color4F fallback) const {
        const Value& v = root_[key];
        if (v.isNull()) return fallback;
        const ValueVector& a = v.asArray();
        const bool numbers = std::all_of(a.begin(), a.end(), isFiniteNumber);
        if ((a.size() != 3 && a.size() != 4) || !numbers) {
            STAGE_LOGW("ParticleDefinition: '%s': \"%s\" is not [r, g, b, a]; using the default",
                       what_.c_str(), key);
            return fallback;
        }
        return {clamped(key, a[0].asFloat(), 0, 1), clamped(key, a[1].asFloat(), 0, 1),
                clamped(key, a[2].asFloat(), 0, 1),
                a.size() == 4 ? clamped(key, a[3].asFloat(), 0, 1) : 1.0f};
    }

    std::string text(const char* key) const {
        const Value& v = root_[key];
        if (v.isNull()) return {};
        if (!v.isString()) {
            STAGE_LOGW("ParticleDefinition: '%s': \"%s\" is not text; ignored", what_.c_str(), key);
            return {};
        }
        return v.asString();
    }

    // Besides a real boolean, a finite number is accepted and left to asBool to interpret.
    bool flag(const char* key, bool fallback) const {
        const Value& v = root_[key];
        if (v.isNull()) return fallback;
        if (v.type() == Value::Type::Bool || isFiniteNumber(v)) return v.asBool();
        STAGE_LOGW("ParticleDefinition: '%s': \"%s\" is not a bool; using %s", what_.c_str(), key,
                   fallback ? "true" : "false");
        return fallback;
    }

private:
    float clamped(const char* key, float v, float lo, float hi) const {
        const float c = std::clamp(v, lo, hi);
        if (c != v)
            STAGE_LOGW("ParticleDefinition: '%s': \"%s\" = %g is out of range; using %g",
                       what_.c_str(), key, double(v), double(c));
        return c;
    }

    // Both are references, so a Reader must not outlive the value and the name it was built from.
    // In fromValue they are the caller's arguments and last for the whole call.
    const Value& root_;
    const std::string& what_;
};

}  // namespace

std::optional<ParticleDefinition> ParticleDefinition::load(const std::string& name) {
    const std::string path = FileUtils::instance().fullPathForFilename(name);
    if (path.empty()) {
        STAGE_LOGE("ParticleDefinition: '%s' not found", name.c_str());
        return std::nullopt;
    }
    const std::optional<Value> root = PropertyList::readFile(path);
    if (!root) return std::nullopt;  // PropertyList names the file
    // The resolved path, not the name asked for, labels later log lines, which shows which search
    // path supplied the file.
    return fromValue(*root, path);
}

std::optional<ParticleDefinition> ParticleDefinition::fromValue(const Value& root,
                                                                const std::string& what) {
    if (!root.isDict()) {
        STAGE_LOGE("ParticleDefinition: '%s' is not a dictionary", what.c_str());
        return std::nullopt;
    }
    const Reader r(root, what);
    ParticleDefinition d;
    d.texture = r.text("texture");
    // Clamped before rounding, so the result fits an int and is never 0: 0.4 gives 1, 2.5 rounds
    // to 3 and 250000 gives 100000.
    d.maxParticles = int(std::lround(r.number("maxParticles", float(d.maxParticles), 1, 100000)));
    // No lower bound here, because any negative duration means endless emission, not just -1.
    d.duration = r.number("duration", d.duration);
    d.rate = r.number("rate", d.rate, 0);
    d.life = r.number("life", d.life, 0);
    d.lifeVar = r.number("lifeVar", d.lifeVar, 0);
    d.angle = r.number("angle", d.angle);
    d.angleVar = r.number("angleVar", d.angleVar, 0);
    d.speed = r.number("speed", d.speed);
    d.speedVar = r.number("speedVar", d.speedVar, 0);
    d.gravity = r.pair("gravity");
    d.positionVar = r.pair("positionVar");
    d.startSize = r.number("startSize", d.startSize, 0);
    d.startSizeVar = r.number("startSizeVar", d.startSizeVar, 0);
    // Must come after startSize is read, since that value is the fallback. A definition with
    // startSize 40 and no endSize keeps 40 throughout, not the 16 of the struct.
    d.endSize = r.number("endSize", d.startSize, 0);
    d.startColor = r.color("startColor", d.startColor);
    d.endColor = r.color("endColor", d.endColor);
    d.additive = r.flag("additive", d.additive);
    return d;
}

}  // namespace stage
