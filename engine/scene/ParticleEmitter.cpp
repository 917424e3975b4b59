/*
 * Simulates and draws particles from a definition copied into the emitter. Entering the tree
 * schedules update, which moves the live particles, drops the expired ones and then emits new
 * ones; visit draws a quad for each. Particles live in the parent's space, so visit uses
 * parentWorld without the emitter's own transform. Stopping ends emission only, and resetting
 * keeps the live particles.
 */
#include "scene/ParticleEmitter.h"

#include <algorithm>
#include <cmath>

#include "assets/TextureCache.h"
#include "base/Log.h"
#include "render/DrawList.h"

namespace stage {

namespace {
uint64_t g_emitters = 0;
}

ParticleEmitter* ParticleEmitter::create(const std::string& file) {
    auto def = ParticleDefinition::load(file);
    if (!def) {
        STAGE_LOGE("particle definition \"%s\" could not be read", file.c_str());
        return nullptr;
    }
    return createWithDefinition(*def);
}

ParticleEmitter* ParticleEmitter::createWithDefinition(const ParticleDefinition& def) {
    auto* e = makeAutoreleased<ParticleEmitter>();
    if (!e) return nullptr;
    e->def_ = def;
    // The running count gives each emitter its own seed, so creating emitters in another order
    // changes their particles.
    e->random_ = Pcg32(0x9a27c1e5ULL + g_emitters++);
    if (!def.texture.empty()) e->texture_ = TextureCache::instance().addImage(def.texture);
    // The minimum of 1 also keeps a negative limit from turning into a huge size_t.
    e->particles_.reserve(size_t(std::max(1, def.maxParticles)));
    return e;
}

void ParticleEmitter::onEnter() {
    Node::onEnter();
    scheduleUpdate();
}

void ParticleEmitter::stopSystem() { active_ = false; }

void ParticleEmitter::resetSystem() {
    active_ = true;
    elapsed_ = 0;
    emitCarry_ = 0;
}

// Maps the 32-bit range onto -1 to 1: 0 gives -1 and 4294967295 gives 1.
float ParticleEmitter::chance() { return float(random_.next()) / 2147483647.5f - 1.0f; }

void ParticleEmitter::emitOne() {
    Particle p;
    // Born in the parent's space at the emitter's position.
    p.pos = getPosition() + Vec2(def_.positionVar.x * chance(), def_.positionVar.y * chance());
    // Rotation is clockwise while the angle runs counter-clockwise, hence the subtraction.
    float angle = degreesToRadians(def_.angle + def_.angleVar * chance() - getRotation());
    float speed = def_.speed + def_.speedVar * chance();
    p.vel = {std::cos(angle) * speed, std::sin(angle) * speed};
    // The floor keeps life above zero, as visit divides by it.
    p.life = std::max(0.01f, def_.life + def_.lifeVar * chance());
    p.age = 0;
    p.startSize = std::max(0.0f, def_.startSize + def_.startSizeVar * chance());
    p.endSize = def_.endSize;
    particles_.push_back(p);
}

void ParticleEmitter::update(float dt) {
    for (auto& p : particles_) {
        p.age += dt;
        // Velocity changes before position, so gravity already acts on this frame's movement.
        p.vel += def_.gravity * dt;
        p.pos += p.vel * dt;
    }
    particles_.erase(std::remove_if(particles_.begin(), particles_.end(),
                                    [](const Particle& p) { return p.age >= p.life; }),
                     particles_.end());
    if (active_) {
        elapsed_ += dt;
        if (!def_.forever() && elapsed_ >= def_.duration) active_ = false;
        // The fraction carries over between frames: rate 24 with dt 0.0625 adds 1.5, so one
        // particle is born and 0.5 stays; the next frame reaches 2 and emits two.
        emitCarry_ += def_.rate * dt;
        while (emitCarry_ >= 1 && int(particles_.size()) < def_.maxParticles) {
            emitOne();
            emitCarry_ -= 1;
        }
        if (emitCarry_ >= 1) emitCarry_ = 0;  // full: drop the backlog
    } else if (autoRemove_ && particles_.empty()) {
        // Reached only in an update that begins inactive. Removal may release the emitter, so no
        // member may be used after it.
        removeFromParent();
    }
}

void ParticleEmitter::visit(DrawList& list, const AffineTransform& parentWorld) {
    if (!isVisible() || particles_.empty()) return;
    uint8_t opacity = getDisplayedOpacity();
    BlendMode blend = def_.additive ? BlendMode::Additive : BlendMode::Normal;
    for (const auto& p : particles_) {
        float k = std::clamp(p.age / p.life, 0.0f, 1.0f);
        float size = p.startSize + (p.endSize - p.startSize) * k;
        auto lerp = [k](float a, float b) { return a + (b - a) * k; };
        float a = lerp(def_.startColor.a, def_.endColor.a) * float(opacity) / 255.0f;
        auto ch = [&](float s, float e) {
            // Colour is multiplied by alpha here, in additive mode too, so fading darkens the
            // channels as well.
            return uint8_t(std::clamp(lerp(s, e) * a, 0.0f, 1.0f) * 255);
        };
        Color4B c(ch(def_.startColor.r, def_.endColor.r), ch(def_.startColor.g, def_.endColor.g),
                  ch(def_.startColor.b, def_.endColor.b), uint8_t(std::clamp(a, 0.0f, 1.0f) * 255));
        float h = size / 2;
        Vec2 q[4] = {parentWorld.apply(p.pos + Vec2(-h, -h)),
                     parentWorld.apply(p.pos + Vec2(h, -h)), parentWorld.apply(p.pos + Vec2(-h, h)),
                     parentWorld.apply(p.pos + Vec2(h, h))};
        DrawVertex v[4] = {{q[0].x, q[0].y, 0, 1, c},
                           {q[1].x, q[1].y, 1, 1, c},
                           {q[2].x, q[2].y, 0, 0, c},
                           {q[3].x, q[3].y, 1, 0, c}};
        list.addQuad(texture_.get(), blend, v);
    }
}

}  // namespace stage
