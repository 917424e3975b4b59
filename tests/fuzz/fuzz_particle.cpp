// Particle definitions as the effects load them: a file found through the search paths, then
// an emitter that runs a second of frames with it.
#include <cstdlib>

#include "FuzzWorld.h"
#include "assets/ParticleDefinition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::World& world = fuzz::World::get();
    const std::string path = world.put("fuzz_particle.plist", fuzz::bytes(data, size));
    auto def = stage::ParticleDefinition::load(path);
    if (!def) return 0;
    stage::ParticleEmitter* emitter = stage::ParticleEmitter::createWithDefinition(*def);
    if (emitter) {
        for (int i = 0; i < 60; ++i) emitter->update(1.0f / 60);
        if (emitter->getParticleCount() > size_t(def->maxParticles)) std::abort();
    }
    stage::ReleasePool::current().drain();
    return 0;
}
