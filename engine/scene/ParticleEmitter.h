// The particle emitter: emits particles as its definition says (rate, life, direction, speed,
// gravity, size and colour over life) and draws them as textured quads. Particles move in the
// emitter's parent space, so a moving emitter leaves a trail. Chance comes from the emitter's
// own generator seeded at creation in creation order, so a run repeats exactly.
// Game thread only.
#pragma once

#include <string>
#include <vector>

#include "assets/ParticleDefinition.h"
#include "assets/Texture.h"
#include "base/Random.h"
#include "scene/Node.h"

namespace stage {

class ParticleEmitter : public Node {
public:
    // None (logged) when the definition cannot be read.
    static ParticleEmitter* create(const std::string& definitionFile);
    static ParticleEmitter* createWithDefinition(const ParticleDefinition& def);
    const char* kindName() const override { return "ParticleEmitter"; }

    // Stops emitting; live particles finish their lives.
    void stopSystem();
    // Starts emitting again from the beginning of the duration.
    void resetSystem();
    bool isActive() const { return active_; }
    size_t getParticleCount() const { return particles_.size(); }
    void setLife(float seconds) { def_.life = seconds; }
    float getLife() const { return def_.life; }
    void setAutoRemoveOnFinish(bool r) { autoRemove_ = r; }
    const ParticleDefinition& definition() const { return def_; }

    void onEnter() override;
    void update(float dt) override;
    void visit(DrawList& list, const AffineTransform& parentWorld) override;

private:
    struct Particle {
        Vec2 pos, vel;
        float life, age, startSize, endSize;
    };
    float chance();  // uniform in [-1, 1]
    void emitOne();

    ParticleDefinition def_;
    RefPtr<Texture> texture_;  // kept alive when the texture cache is cleared
    std::vector<Particle> particles_;
    Pcg32 random_;
    float emitCarry_ = 0;
    float elapsed_ = 0;
    bool active_ = true;
    bool autoRemove_ = false;
};

}  // namespace stage
