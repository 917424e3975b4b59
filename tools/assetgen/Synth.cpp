/*
 * Builds sounds as buffers of doubles at kRate samples per second. Each voice takes a time t = i /
 * kRate for its samples and shapes tones or filtered noise with an envelope. Noise comes from the
 * caller's Rng, so the order of draws is part of the result: one extra draw changes the noise that
 * follows. Mix::add sums rendered voices into a buffer the caller owns, and finish() belongs after
 * the last add because it scales the whole buffer to its final peak.
 */
#include "Synth.h"

#include <algorithm>
#include <cmath>

namespace assetgen::synth {

Buf silence(double seconds) { return Buf(toSamples(seconds), 0.0); }

// The state only steps by a fixed odd constant, so it passes through all 2^64 values before
// repeating; the shifts and multiplies scramble a copy and never feed back into s_.
uint64_t Rng::next() {
    // splitmix64
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
double Rng::uniform() { return double(next() >> 11) / double(1ull << 53); }
double Rng::bipolar() { return uniform() * 2 - 1; }

uint64_t seedOf(const char* name) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (const char* p = name; *p; ++p) h = (h ^ uint8_t(*p)) * 1099511628211ull;
    return h;
}

void Biquad::set(Kind kind, double freq, double q, double gainDb) {
    // The clamp keeps w short of pi, where s and with it alpha would reach 0. A request for 22400
    // Hz becomes 21609 Hz.
    freq = std::clamp(freq, 10.0, kRate * 0.49);
    const double w = 2 * M_PI * freq / kRate, c = std::cos(w), s = std::sin(w);
    const double alpha = s / (2 * q);
    double b0, b1, b2, a0, a1, a2;
    switch (kind) {
        case LowPass:
            b0 = (1 - c) / 2;
            b1 = 1 - c;
            b2 = (1 - c) / 2;
            a0 = 1 + alpha;
            a1 = -2 * c;
            a2 = 1 - alpha;
            break;
        case HighPass:
            b0 = (1 + c) / 2;
            b1 = -(1 + c);
            b2 = (1 + c) / 2;
            a0 = 1 + alpha;
            a1 = -2 * c;
            a2 = 1 - alpha;
            break;
        case BandPass:
            b0 = alpha;
            b1 = 0;
            b2 = -alpha;
            a0 = 1 + alpha;
            a1 = -2 * c;
            a2 = 1 - alpha;
            break;
        default: {
            // A is the square root of the linear gain, hence 40 and not 20: at the centre the
            // numerator brings one A and the denominator another. For 6 dB, A is about 1.41 and
            // the centre gain about 2.
            const double A = std::pow(10, gainDb / 40);
            b0 = 1 + alpha * A;
            b1 = -2 * c;
            b2 = 1 - alpha * A;
            a0 = 1 + alpha / A;
            a1 = -2 * c;
            a2 = 1 - alpha / A;
        }
    }
    // Dividing by a0 lets process() run without a division. z1_ and z2_ are left alone, so set()
    // can retune a running filter.
    b0_ = b0 / a0;
    b1_ = b1 / a0;
    b2_ = b2 / a0;
    a1_ = a1 / a0;
    a2_ = a2 / a0;
}

double Biquad::process(double x) {
    // Transposed direct form II.
    const double y = b0_ * x + z1_;
    // z1_ must be updated first: it needs the z2_ of the previous sample.
    z1_ = b1_ * x - a1_ * y + z2_;
    z2_ = b2_ * x - a2_ * y;
    return y;
}

double midiHz(double note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// Reaches 1 at t = attack, then falls to 1/e of that after a further decay seconds. An attack of 0
// skips the ramp, so it is never used as a divisor.
double expEnv(double t, double attack, double decay) {
    if (t < 0) return 0;
    if (t < attack) return t / attack;
    return std::exp(-(t - attack) / decay);
}

void Mix::add(double startSec, const Buf& voice, double gain) {
    const long start = long(std::lround(startSec * kRate));
    const long n = long(buf.size());
    for (size_t i = 0; i < voice.size(); ++i) {
        long k = start + long(i);
        if (wrap) {
            k %= n;
            // % keeps the sign of k, so a voice that starts before zero needs this step: with n =
            // 1000, k = -300 becomes 700.
            if (k < 0) k += n;
        } else if (k < 0 || k >= n) {
            continue;
        }
        buf[size_t(k)] += voice[i] * gain;
    }
}

Buf bell(double freq, double dur, double decay, double brightness) {
    // Inharmonic partials of a small bell; higher ones die sooner.
    static const double ratio[] = {1.0, 2.76, 5.40, 8.93};
    static const double amp[] = {1.0, 0.45, 0.22, 0.1};
    Buf b = silence(dur);
    for (int p = 0; p < 4; ++p) {
        const double f = freq * ratio[p];
        // A partial above 0.45 * kRate is left out because past half the rate it would fold back
        // as a wrong, lower tone. At freq 3000 the fourth one, 26790 Hz, is dropped.
        if (f > kRate * 0.45) continue;
        const double a = amp[p] * (p == 0 ? 1.0 : brightness), d = decay / (1 + p * 0.9);
        for (size_t i = 0; i < b.size(); ++i) {
            const double t = double(i) / kRate;
            b[i] += a * std::sin(2 * M_PI * f * t) * expEnv(t, 0.002, d);
        }
    }
    return b;
}

Buf marimba(double freq, double dur) {
    static const double ratio[] = {1.0, 3.99, 9.2};
    static const double amp[] = {1.0, 0.28, 0.06};
    static const double dec[] = {0.45, 0.09, 0.03};
    Buf b = silence(dur);
    for (int p = 0; p < 3; ++p) {
        const double f = freq * ratio[p];
        if (f > kRate * 0.45) continue;
        for (size_t i = 0; i < b.size(); ++i) {
            const double t = double(i) / kRate;
            b[i] += amp[p] * std::sin(2 * M_PI * f * t) * expEnv(t, 0.003, dec[p]);
        }
    }
    return b;
}

Buf pluckBass(double freq, double dur) {
    Buf b = silence(dur);
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = double(i) / kRate;
        const double e = expEnv(t, 0.008, 0.55);
        b[i] = e * (std::sin(2 * M_PI * freq * t) +
                    0.25 * std::sin(4 * M_PI * freq * t) * std::exp(-t / 0.15));
    }
    return b;
}

Buf pad(double freq, double dur, double attack, double release) {
    Buf b = silence(dur + release);
    const double detune[] = {0.9985, 1.0, 1.0015};
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = double(i) / kRate;
        double e = t < attack ? std::sin(0.5 * M_PI * t / attack) : 1.0;
        // dur is where the release starts, not where the buffer ends. With dur 2 and release 1, t
        // = 2.5 gives cos(pi / 4), about 0.71.
        if (t > dur) e *= std::max(0.0, std::cos(0.5 * M_PI * std::min(1.0, (t - dur) / release)));
        double v = 0;
        for (double d : detune) {
            const double ph = std::fmod(freq * d * t, 1.0);
            v += std::sin(2 * M_PI * ph) * 0.6 + (ph < 0.5 ? 4 * ph - 1 : 3 - 4 * ph) * 0.25;
        }
        b[i] = e * v / 3;
    }
    return b;
}

Buf clack(Rng& rng, double pitch, double dur) {
    // A hard plastic hit: a short bright noise click, a few damped body modes and a thump.
    Buf b = silence(dur);
    Biquad bp;
    bp.set(Biquad::BandPass, 3200 * pitch, 2.5);
    const double modes[] = {1150, 2650, 4100};
    const double amps[] = {0.55, 0.35, 0.2};
    // Drawn once per hit, so all modes shift together by up to 4% and keep their ratios.
    const double jitter = 1 + rng.bipolar() * 0.04;
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = double(i) / kRate;
        double v = bp.process(rng.bipolar()) * 2.2 * std::exp(-t / 0.006);
        for (int m = 0; m < 3; ++m)
            v += amps[m] * std::sin(2 * M_PI * modes[m] * pitch * jitter * t) *
                 std::exp(-t / (0.035 - m * 0.008));
        v += 0.5 * std::sin(2 * M_PI * 170 * pitch * t) * std::exp(-t / 0.03);
        b[i] = v;
    }
    return b;
}

Buf quack(Rng& rng, double pitch) {
    // A nasal buzz whose pitch falls, shaped by two formants, with a quick "k" onset.
    const double dur = 0.2;
    Buf b = silence(dur);
    Biquad f1, f2, f3;
    f1.set(Biquad::BandPass, 1050, 3.5);
    f2.set(Biquad::BandPass, 2450, 5);
    f3.set(Biquad::BandPass, 650, 2);
    double phase = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = double(i) / kRate;
        const double f0 = pitch * (520 - 180 * std::min(1.0, t / 0.16)) *
                          (1 + 0.02 * std::sin(2 * M_PI * 28 * t));
        // The phase is summed step by step because f0 changes; sin(2 pi f0 t) would bend the pitch
        // further and further off as t grows.
        phase += f0 / kRate;
        phase -= std::floor(phase);
        const double saw = 2 * phase - 1 + 0.1 * rng.bipolar();
        const double env = std::min(1.0, t / 0.01) * std::exp(-std::max(0.0, t - 0.05) / 0.06);
        const double src = saw * env;
        // The formants run side by side on one source; in series each would cut away the bands of
        // the others.
        b[i] = f1.process(src) * 1.6 + f2.process(src) * 1.0 + f3.process(src) * 0.8;
    }
    return b;
}

Buf noiseBurst(Rng& rng, double dur, double lowHz, double highHz, double decay) {
    Buf b = silence(dur);
    Biquad hp, lp;
    hp.set(Biquad::HighPass, lowHz, 0.7);
    lp.set(Biquad::LowPass, highHz, 0.7);
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = double(i) / kRate;
        b[i] = lp.process(hp.process(rng.bipolar())) * expEnv(t, 0.002, decay);
    }
    return b;
}

Buf sweep(double dur, const std::function<double(double)>& f,
          const std::function<double(double)>& env, Wave wave) {
    Buf b = silence(dur);
    double phase = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = double(i) / kRate;
        const double fr = f(t);
        phase += fr / kRate;
        phase -= std::floor(phase);
        double v;
        switch (wave) {
            case Wave::Sine:
                v = std::sin(2 * M_PI * phase);
                break;
            case Wave::Triangle:
                v = phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase;
                break;
            case Wave::Saw: {
                // Band-limited: a few harmonics are enough for these short effects.
                v = 0;
                // At 5000 Hz the loop stops after the third harmonic, as 20000 exceeds the 19845
                // Hz limit.
                for (int h = 1; h <= 8 && h * fr < kRate * 0.45; ++h)
                    v += std::sin(2 * M_PI * phase * h) / h;
                v *= 0.6;
                break;
            }
            default: {
                v = 0;
                for (int h = 1; h <= 9 && h * fr < kRate * 0.45; h += 2)
                    v += std::sin(2 * M_PI * phase * h) / h;
                v *= 0.9;
            }
        }
        b[i] = v * env(t);
    }
    return b;
}

void finish(Buf& buf, bool loop, Level level) {
    if (buf.empty()) return;
    // A loop skips the blocker, whose start from a zero state would alter the samples at the seam;
    // subtracting the mean shifts all samples alike.
    if (!loop) {
        // DC blocker first (a one-pole high-pass at ~12 Hz), then the residual mean.
        double x1 = 0, y1 = 0;
        const double r = 1 - 2 * M_PI * 12 / kRate;
        for (double& v : buf) {
            const double y = v - x1 + r * y1;
            x1 = v;
            y1 = y;
            v = y;
        }
    }
    double mean = 0;
    for (double v : buf) mean += v;
    mean /= double(buf.size());
    for (double& v : buf) v -= mean;
    auto peakOf = [&buf] {
        double p = 0;
        for (double v : buf) p = std::max(p, std::abs(v));
        return p;
    };
    if (const double p = peakOf(); p > 0 && level.drive > 0) {
        const double norm = std::tanh(level.drive);
        // Dividing by norm maps the peak back to 1. With drive 2.5 a sample at half the peak comes
        // out near 0.86, so quiet parts gain on loud ones.
        for (double& v : buf) v = std::tanh(level.drive * v / p) / norm;
    }
    if (!loop) {
        // Half the buffer is the most each fade may take, so the two never overlap in a very short
        // sound.
        const size_t in = std::min(buf.size() / 2, toSamples(0.003));
        for (size_t i = 0; i < in; ++i) buf[i] *= double(i) / double(in);
        // A raised-cosine fade-out: a linear one of a few ms still ends audibly from a loud tail.
        const size_t out = std::min(buf.size() / 2, toSamples(0.03));
        for (size_t i = 0; i < out; ++i)
            buf[buf.size() - 1 - i] *= 0.5 - 0.5 * std::cos(M_PI * double(i) / double(out));
        buf.resize(buf.size() + toSamples(0.01), 0.0);
    }
    // Measured again because the drive and the fades can change the peak. A silent buffer stays as
    // it is, since a peak of 0 cannot be scaled.
    const double peak = peakOf();
    const double target = std::pow(10.0, level.peakDb / 20);
    if (peak > 0)
        for (double& v : buf) v *= target / peak;
}

}  // namespace assetgen::synth
