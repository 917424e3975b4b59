// Sound synthesis primitives: a seeded noise source, oscillators, envelopes, RBJ biquads,
// a few instrument voices (plucked bells, marimba, clacks, quacks) and the finishing step
// (DC removal, a soft limit, the peak of the sound's role, fades). Mono, 44.1 kHz, doubles.
// Everything is deterministic: the same recipe and seed give the same samples.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace assetgen::synth {

constexpr int kRate = 44100;

using Buf = std::vector<double>;

inline size_t toSamples(double seconds) { return size_t(seconds * kRate + 0.5); }
Buf silence(double seconds);

class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t next();
    double uniform();  // [0, 1)
    double bipolar();  // [-1, 1)
private:
    uint64_t s_;
};

// Seed from a name, so each sound has its own reproducible noise.
uint64_t seedOf(const char* name);

class Biquad {
public:
    enum Kind { LowPass, HighPass, BandPass, Peak };
    void set(Kind kind, double freq, double q, double gainDb = 0);
    double process(double x);

private:
    double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0, z1_ = 0, z2_ = 0;
};

double midiHz(double note);
double expEnv(double t, double attack, double decay);  // fast attack, exponential decay

// Adds into `buf` starting at `start` seconds; with `wrap`, samples past the end wrap round
// to the beginning (loops). Each voice returns nothing and only adds.
struct Mix {
    Buf& buf;
    bool wrap = false;
    void add(double startSec, const Buf& voice, double gain = 1.0);
};

// Voices (rendered alone, then mixed).
Buf bell(double freq, double dur, double decay, double brightness = 1.0);
Buf marimba(double freq, double dur);
Buf pluckBass(double freq, double dur);
Buf pad(double freq, double dur, double attack, double release);
Buf clack(Rng& rng, double pitch, double dur = 0.12);
Buf quack(Rng& rng, double pitch);
Buf noiseBurst(Rng& rng, double dur, double lowHz, double highHz, double decay);
// A tone whose frequency follows f(t) (seconds -> Hz) with amplitude env(t).
enum class Wave { Sine, Triangle, Saw, Square };
Buf sweep(double dur, const std::function<double(double)>& f,
          const std::function<double(double)>& env, Wave wave = Wave::Sine);

// How loud a finished sound peaks. Sounds that start together in play (the merge's pop and
// chime, the blast, the items) and the music under them must sum below full scale, so they
// peak lower and are soft-limited (`drive`: tanh(drive x) on the peak-normalised sound), which
// keeps their body as loud to the ear while their short peaks give way.
struct Level {
    double peakDb;
    double drive;  // 0: linear
};
constexpr Level kStackedEffect{-9.0, 2.5};
constexpr Level kLoneEffect{-6.5, 1.5};
constexpr Level kMusic{-10.0, 1.5};

// DC removal, the soft limit and peak of `level`, and (unless looping) a 3 ms fade-in and a
// 30 ms fade-out followed by 10 ms of silence, so that no sound ends in a cut.
void finish(Buf& buf, bool loop, Level level);

}  // namespace assetgen::synth
