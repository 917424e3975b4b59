// Sound effects, one recipe per name the game plays or preloads. Each recipe renders mono
// samples from oscillators, envelopes, filtered noise and small instrument voices; the
// finishing step removes DC, gives the sound the level of its role and fades it out.
#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "Mp3.h"
#include "Output.h"
#include "Synth.h"

namespace assetgen {

using namespace synth;

namespace {

using Recipe = std::function<Buf(Rng&)>;

// Sounds that play on their own: the screens, buttons, the countdown and the end of a game, which
// follows a stop of every other effect. All the others can start in the same frames as each
// other during play.
const std::set<std::string> kLoneEffects = {"hechengdiaoluo", "daojishi",    "dianji",
                                            "zanting",        "removepause", "meipijilu",
                                            "pojilu",         "laohuji",     "laohuji1"};

// Queues one effect. The lambda captures by value because the job runs later, when this call's
// arguments are gone. The name serves as job name, file name, random seed and lookup key for the
// level, so renaming an effect also changes its noise.
void sound(JobList& jobs, const std::string& name, Recipe recipe) {
    jobs.push_back({"music/" + name, [=](Output& out) {
                        // A generator per job, seeded from the name, keeps the random details of
                        // an effect independent of the other jobs and of the order they run in.
                        Rng rng(seedOf(name.c_str()));
                        Buf b = recipe(rng);
                        // Gains inside a recipe set the balance between its layers; the overall
                        // level comes from here. A name missing from kLoneEffects silently gets
                        // the stacked level, so a new effect that plays alone has to be added to
                        // that set.
                        finish(b, false, kLoneEffects.count(name) ? kLoneEffect : kStackedEffect);
                        out.write("music/" + name + ".mp3", encodeMp3(b, 96));
                    }});
}

// Mixes three layers into a buffer of dur seconds. size stretches the thump, the decays and the
// spread of the crackle and raises the number of clicks, but dur does not follow it: the caller
// must leave room. With size 1.4 the thump lasts 0.84 s and 42 clicks are added.
Buf explosion(Rng& rng, double dur, double size) {
    Buf b = silence(dur);
    Mix m{b};
    // Low thump with a falling pitch.
    m.add(0,
          sweep(
              0.6 * size, [](double t) { return 35 + 90 * std::exp(-t / 0.08); },
              [size](double t) { return expEnv(t, 0.004, 0.22 * size); }),
          1.0);
    // Body: low-passed noise whose cut-off falls.
    Buf body = silence(dur);
    Biquad lp;
    for (size_t i = 0; i < body.size(); ++i) {
        const double t = double(i) / kRate;
        // The cut-off is refreshed once per 32 samples rather than for each one. Index 0 passes
        // the test, so the filter is set before its first sample. With size 1 it starts at 3800
        // Hz, is near 1590 Hz after 0.12 s and approaches 300 Hz.
        if (i % 32 == 0) lp.set(Biquad::LowPass, 300 + 3500 * std::exp(-t / (0.12 * size)), 0.8);
        body[i] = lp.process(rng.bipolar()) * expEnv(t, 0.003, 0.3 * size);
    }
    m.add(0, body, 1.3);
    // Crackle: sparse clicks.
    for (int k = 0; k < int(30 * size); ++k) {
        // The start is drawn before the burst takes its own noise from the same generator;
        // swapping the two would change the sound. Later clicks are quieter: with size 1, one at
        // 0.4 s gets a gain of about 0.13.
        const double t = 0.05 + rng.uniform() * 0.6 * size;
        m.add(t, noiseBurst(rng, 0.02, 1500, 7000, 0.003), 0.35 * std::exp(-t / (0.4 * size)));
    }
    return b;
}

}  // namespace

// Nothing is rendered here; the calls just append jobs. The recipes share one pattern: make a
// silent buffer, wrap it in a Mix, add layers at start times in seconds with a gain, and return
// the buffer the Mix has filled. Layers that draw from the generator depend on the order of the
// calls.
void addSoundJobs(JobList& jobs) {
    // --- dice ---
    sound(jobs, "shaizifangxia", [](Rng& r) {  // a die lands on its station
        Buf b = silence(0.32);
        Mix m{b};
        m.add(0, clack(r, 1.0), 1.0);
        // A quieter second knock 75 ms after the first makes the landing sound like a small
        // bounce.
        m.add(0.075, clack(r, 1.06, 0.09), 0.3);
        return b;
    });
    sound(jobs, "diushaizi", [](Rng& r) {  // a new piece is thrown onto the tray
        Buf b = silence(0.6);
        Mix m{b};
        double t = 0;
        for (int k = 0; k < 6; ++k) {
            m.add(t, clack(r, 0.9 + r.uniform() * 0.3, 0.1), 1.0 / (1 + k * 0.5));
            // The gaps shrink like those of a bouncing object: 0.105, 0.085, 0.070, 0.058 and
            // 0.048 s, which puts the sixth hit at about 0.37 s. The constant 0.015 keeps hits
            // from running together.
            t += 0.09 * std::pow(0.78, k) + 0.015;
        }
        return b;
    });
    sound(jobs, "shaizizhuandong", [](Rng& r) {  // the tray piece turns
        Buf b = silence(0.2);
        Mix m{b};
        m.add(0, noiseBurst(r, 0.02, 3000, 9000, 0.004), 0.8);
        Buf swish = silence(0.16);
        Biquad bp;
        for (size_t i = 0; i < swish.size(); ++i) {
            const double t = double(i) / kRate;
            // The band's centre climbs from 1500 Hz to about 3420 Hz over the 0.16 s of the swish.
            if (i % 32 == 0) bp.set(Biquad::BandPass, 1500 + 12000 * t, 3);
            // Half a sine period as envelope: zero at both ends and loudest in the middle, so the
            // swish has no hard edge.
            swish[i] = bp.process(r.bipolar()) * std::sin(M_PI * std::min(1.0, t / 0.16));
        }
        m.add(0.01, swish, 1.4);
        m.add(0.1, clack(r, 1.4, 0.06), 0.35);
        return b;
    });
    sound(jobs, "shaizipolie", [](Rng& r) {  // a die shatters
        Buf b = silence(0.7);
        Mix m{b};
        m.add(0, noiseBurst(r, 0.25, 1800, 12000, 0.05), 1.0);
        m.add(0, clack(r, 0.8), 0.6);
        for (int k = 0; k < 9; ++k) {
            // Shards start at random moments after the crack and fade with their start time, so
            // the late ones sound like the last pieces settling.
            const double t = 0.02 + r.uniform() * 0.4;
            m.add(t, bell(3000 + r.uniform() * 4000, 0.2, 0.05, 0.3), 0.25 * std::exp(-t / 0.3));
        }
        return b;
    });
    sound(jobs, "hechengdiaoluo", [](Rng& r) {  // the board scatters at the end of a game
        Buf b = silence(1.5);
        Mix m{b};
        m.add(0,
              sweep(
                  1.0, [](double t) { return 1100 * std::pow(0.15, t); },
                  [](double t) { return std::min(1.0, t / 0.03) * std::exp(-t / 0.6); },
                  Wave::Triangle),
              0.55);
        for (int k = 0; k < 10; ++k) {
            const double t = 0.15 + r.uniform() * 1.0;
            m.add(t, clack(r, 0.7 + r.uniform() * 0.4, 0.1), 0.5 * std::exp(-t / 0.9));
        }
        return b;
    });

    // --- merging and score ---
    sound(jobs, "jindong", [](Rng&) {  // a merge: bright two-note chime
        Buf b = silence(1.1);
        Mix m{b};
        // The two notes are seven semitones apart, a fifth. This recipe draws no random numbers,
        // so its seed has no effect.
        m.add(0, bell(midiHz(88), 1.0, 0.5), 0.8);
        m.add(0.08, bell(midiHz(95), 1.0, 0.45), 0.7);
        return b;
    });
    sound(jobs, "vorpel", [](Rng& r) {  // a die pops into the merge
        Buf b = silence(0.16);
        Mix m{b};
        m.add(0,
              sweep(
                  0.12, [](double t) { return 320 + 900 * std::min(1.0, t / 0.05); },
                  [](double t) { return expEnv(t, 0.004, 0.035); }),
              1.0);
        m.add(0, noiseBurst(r, 0.015, 2000, 8000, 0.002), 0.3);
        return b;
    });
    sound(jobs, "huang", [](Rng& r) {  // a light shimmer
        Buf b = silence(1.0);
        Mix m{b};
        for (int k = 0; k < 16; ++k) {
            const double t = k * 0.04 + r.uniform() * 0.02;
            // Two cycles of different length, five and three, keep the notes from forming a plain
            // scale: 96, 101, 106, 102, 107, 102 and so on, repeating after 15. The gain falls
            // from 0.35 to 0.0875 at the last note.
            m.add(t, bell(midiHz(96 + (k % 5) * 2 + (k % 3) * 3), 0.5, 0.18, 0.4),
                  0.35 * (1 - k / 20.0));
        }
        m.add(0, noiseBurst(r, 0.8, 6000, 14000, 0.3), 0.12);
        return b;
    });

    // --- items ---
    sound(jobs, "daodan", [](Rng& r) {  // rocket launch
        Buf b = silence(1.1);
        Mix m{b};
        Buf whoosh = silence(1.0);
        Biquad bp;
        for (size_t i = 0; i < whoosh.size(); ++i) {
            const double t = double(i) / kRate;
            if (i % 32 == 0)
                bp.set(Biquad::BandPass, 300 * std::pow(12.0, std::min(1.0, t / 0.7)), 1.4);
            // Envelope in three parts: a 50 ms rise, full level until 0.45 s, then a decay. The
            // max keeps the exponent at zero until the decay begins.
            whoosh[i] = bp.process(r.bipolar()) * std::min(1.0, t / 0.05) *
                        std::exp(-std::max(0.0, t - 0.45) / 0.2);
        }
        m.add(0, whoosh, 2.2);
        m.add(0,
              sweep(
                  0.3, [](double t) { return 90 * std::exp(-t / 0.1) + 40; },
                  [](double t) { return expEnv(t, 0.003, 0.08); }),
              0.8);
        for (int k = 0; k < 14; ++k)
            m.add(0.05 + r.uniform() * 0.6, noiseBurst(r, 0.015, 2500, 9000, 0.003), 0.2);
        return b;
    });
    sound(jobs, "zhadan", [](Rng& r) { return explosion(r, 1.3, 1.0); });  // bomb
    sound(jobs, "mofangbaozha", [](Rng& r) {  // the seven-merge blast: charge, boom, sparkle
        Buf b = silence(2.2);
        Mix m{b};
        // The charge climbs three octaves, from 200 to 1600 Hz, in 0.35 s.
        m.add(0,
              sweep(
                  0.35, [](double t) { return 200 * std::pow(8.0, t / 0.35); },
                  [](double t) { return std::min(1.0, t / 0.3) * 0.6; }, Wave::Saw),
              0.35);
        // The boom enters 30 ms before the charge ends, so there is no gap between them. Its 1.6 s
        // end at 1.92 s, inside the 2.2 s buffer.
        m.add(0.32, explosion(r, 1.6, 1.4), 1.0);
        const int notes[] = {84, 88, 91, 96, 100};
        for (int k = 0; k < 5; ++k)
            m.add(0.45 + k * 0.07, bell(midiHz(notes[k]), 1.2, 0.5, 0.6), 0.25);
        return b;
    });
    sound(jobs, "jiguang", [](Rng&) {  // the UFO's laser
        Buf b = silence(0.5);
        Mix m{b};
        m.add(0,
              sweep(
                  0.42,
                  [](double t) {
                      // Drops from about 2200 Hz towards 300 Hz, with a 30 Hz wobble of 40 Hz
                      // either way that roughens the tone.
                      return 300 + 1900 * std::exp(-t / 0.09) + 40 * std::sin(2 * M_PI * 30 * t);
                  },
                  [](double t) { return expEnv(t, 0.004, 0.16); }, Wave::Square),
              0.7);
        m.add(0,
              sweep(
                  0.42, [](double t) { return 600 + 3200 * std::exp(-t / 0.07); },
                  [](double t) { return expEnv(t, 0.002, 0.1); }),
              0.4);
        return b;
    });
    sound(jobs, "ufo", [](Rng&) {  // the UFO hovers
        Buf b = silence(2.0);
        Mix m{b};
        // Shared by all three layers: up in 0.15 s, down over the last 0.3 s to reach zero at 2.0
        // s. That 2.0 has to match the length of the buffer and the sweeps, or the hover would end
        // abruptly or the envelope go negative.
        auto env = [](double t) {
            return std::min(1.0, t / 0.15) * std::min(1.0, (2.0 - t) / 0.3);
        };
        m.add(0,
              sweep(
                  2.0, [](double t) { return 110 * (1 + 0.06 * std::sin(2 * M_PI * 6 * t)); }, env,
                  Wave::Saw),
              0.35);
        // Slightly detuned from the first layer, 111.5 against 110 Hz, with its vibrato shifted by
        // one radian, so the two drift against each other instead of sounding like one voice.
        m.add(0,
              sweep(
                  2.0, [](double t) { return 111.5 * (1 + 0.06 * std::sin(2 * M_PI * 6 * t + 1)); },
                  env, Wave::Saw),
              0.3);
        m.add(0,
              sweep(
                  2.0, [](double t) { return 700 + 180 * std::sin(2 * M_PI * 3 * t); }, env),
              0.35);
        Biquad lp;
        lp.set(Biquad::LowPass, 2200, 0.8);
        // Filters the finished mix in place, so it must come after the last add. It softens the
        // bright edge of the saw waves.
        for (double& v : b) v = lp.process(v);
        return b;
    });
    sound(jobs, "uforemove", [](Rng&) {  // the UFO leaves
        Buf b = silence(0.75);
        Mix m{b};
        m.add(0,
              sweep(
                  0.7,
                  [](double t) {
                      // Rises from 400 to 2000 Hz over 0.7 s, with a 14 Hz vibrato of 5 percent.
                      // The triangle layer below follows the same curve one octave lower without
                      // the vibrato.
                      return 400 * std::pow(5.0, t / 0.7) *
                             (1 + 0.05 * std::sin(2 * M_PI * 14 * t));
                  },
                  [](double t) { return std::min(1.0, t / 0.04) * std::exp(-t / 0.35); }),
              0.8);
        m.add(0,
              sweep(
                  0.7, [](double t) { return 200 * std::pow(5.0, t / 0.7); },
                  [](double t) { return std::min(1.0, t / 0.04) * std::exp(-t / 0.25); },
                  Wave::Triangle),
              0.3);
        return b;
    });
    sound(jobs, "daojuchuxian", [](Rng& r) {  // an item appears
        Buf b = silence(0.9);
        Mix m{b};
        const int notes[] = {84, 88, 91, 96};
        for (int k = 0; k < 4; ++k) m.add(k * 0.06, bell(midiHz(notes[k]), 0.7, 0.3), 0.5);
        m.add(0.2, noiseBurst(r, 0.5, 7000, 15000, 0.15), 0.1);
        return b;
    });
    sound(jobs, "wupindiaoluo", [](Rng& r) {  // an item drops into the tray
        Buf b = silence(0.35);
        Mix m{b};
        m.add(0,
              sweep(
                  0.3, [](double t) { return 260 + 300 * std::exp(-t / 0.03); },
                  [](double t) { return expEnv(t, 0.003, 0.08); }),
              1.0);
        m.add(0, clack(r, 0.7, 0.08), 0.3);
        return b;
    });
    sound(jobs, "chuizi", [](Rng& r) {  // hammer
        Buf b = silence(0.6);
        Mix m{b};
        m.add(0,
              sweep(
                  0.2, [](double t) { return 60 + 60 * std::exp(-t / 0.03); },
                  [](double t) { return expEnv(t, 0.002, 0.06); }),
              1.0);
        // The partials are not whole multiples of the lowest one (1337 / 820 is about 1.63), which
        // gives a metallic ring instead of a musical note.
        const double modes[] = {820, 1337, 2124, 3051};
        for (int k = 0; k < 4; ++k)
            m.add(0,
                  sweep(
                      0.5, [f = modes[k]](double) { return f; },
                      [k](double t) { return expEnv(t, 0.001, 0.25 / (1 + k * 0.5)); }),
                  0.3);
        m.add(0, noiseBurst(r, 0.03, 1000, 8000, 0.006), 0.6);
        return b;
    });

    // --- duck ---
    sound(jobs, "xiaoyazichuxian", [](Rng& r) {  // one quack (the tapping hint)
        Buf b = silence(0.25);
        Mix m{b};
        m.add(0, quack(r, 1.0), 1.0);
        return b;
    });
    sound(jobs, "xiaoyazichuxian1", [](Rng& r) {  // the duck arrives: two quacks and a flutter
        Buf b = silence(0.85);
        Mix m{b};
        // Eight short bursts 45 ms apart; the last starts at 0.315 s, just after the first quack,
        // so the flutter leads into it.
        for (int k = 0; k < 8; ++k) m.add(k * 0.045, noiseBurst(r, 0.04, 500, 3000, 0.012), 0.35);
        m.add(0.3, quack(r, 1.05), 1.0);
        m.add(0.55, quack(r, 0.95), 0.9);
        return b;
    });

    // --- screens ---
    sound(jobs, "daojishi", [](Rng&) {  // the rescue countdown: seven seconds of ticks
        Buf b = silence(7.0);
        Mix m{b};
        for (int k = 0; k < 7; ++k) {
            // Ticks alternate between 1250 and 900 Hz, starting with the higher. From the fifth
            // one on, at 4 s, they are louder.
            const double f = k % 2 ? 900 : 1250;
            const double g = k >= 4 ? 1.0 : 0.7;
            m.add(k * 1.0,
                  sweep(
                      0.12, [f](double) { return f; },
                      [](double t) { return expEnv(t, 0.001, 0.025); }),
                  g);
            m.add(k * 1.0,
                  sweep(
                      0.12, [f](double) { return f * 2.3; },
                      [](double t) { return expEnv(t, 0.001, 0.01); }),
                  g * 0.4);
            // The last three seconds also get a soft bell on the half second, at 4.5, 5.5 and 6.5
            // s, which doubles the pulse.
            if (k >= 4) m.add(k * 1.0 + 0.5, bell(midiHz(81), 0.3, 0.1, 0.2), 0.25);
        }
        return b;
    });
    sound(jobs, "dianji", [](Rng& r) {  // a button click
        Buf b = silence(0.1);
        Mix m{b};
        m.add(0,
              sweep(
                  0.06, [](double t) { return 1800 - 6000 * t; },
                  [](double t) { return expEnv(t, 0.001, 0.015); }),
              1.0);
        m.add(0, noiseBurst(r, 0.01, 3000, 10000, 0.002), 0.4);
        return b;
    });
    sound(jobs, "zanting", [](Rng&) {  // pause: two notes down
        Buf b = silence(0.3);
        Mix m{b};
        // The same two notes as in removepause, in the opposite order, so the pair is heard as
        // closing and opening.
        m.add(0, marimba(midiHz(88), 0.25), 0.8);
        m.add(0.09, marimba(midiHz(81), 0.2), 0.8);
        return b;
    });
    sound(jobs, "removepause", [](Rng&) {  // resume: two notes up
        Buf b = silence(0.3);
        Mix m{b};
        m.add(0, marimba(midiHz(81), 0.25), 0.8);
        m.add(0.09, marimba(midiHz(88), 0.2), 0.8);
        return b;
    });
    sound(jobs, "meipijilu", [](Rng&) {  // game over without a new best: a gentle fall
        Buf b = silence(1.8);
        Mix m{b};
        const int notes[] = {79, 76, 72};
        for (int k = 0; k < 3; ++k) m.add(k * 0.22, marimba(midiHz(notes[k]), 0.9), 0.7);
        // Both pads enter together with the third note, at 2 * 0.22 = 0.44 s, and carry the
        // ending.
        m.add(0.44, pad(midiHz(48), 0.6, 0.1, 0.7), 0.35);
        m.add(0.44, pad(midiHz(55), 0.6, 0.1, 0.7), 0.25);
        return b;
    });
    sound(jobs, "pojilu", [](Rng& r) {  // a new best score: fanfare
        Buf b = silence(2.3);
        Mix m{b};
        // One brass-like note: a saw wave with slight vibrato, low-passed at four times its own
        // pitch so that high and low notes keep a similar colour. The filter is local, so no state
        // passes from one note to the next.
        auto brass = [](double f, double dur) {
            Buf v = sweep(
                dur, [f](double t) { return f * (1 + 0.004 * std::sin(2 * M_PI * 5 * t)); },
                [dur](double t) { return std::min(1.0, t / 0.03) * std::exp(-t / (dur * 0.8)); },
                Wave::Saw);
            Biquad lp;
            lp.set(Biquad::LowPass, f * 4, 0.9);
            for (double& s : v) s = lp.process(s);
            return v;
        };
        const int notes[] = {72, 76, 79};
        for (int k = 0; k < 3; ++k) m.add(k * 0.13, brass(midiHz(notes[k]), 0.2), 0.6);
        // The held chord follows the three short notes and ends at 2.02 s, within the buffer. Four
        // voices sound at once, hence the lower gain for each.
        for (int n : {72, 76, 79, 84}) m.add(0.42, brass(midiHz(n), 1.6), 0.35);
        for (int k = 0; k < 10; ++k)
            m.add(0.42 + k * 0.08, bell(midiHz(96 + (k % 4) * 3), 0.6, 0.2, 0.4), 0.15);
        m.add(0.42, noiseBurst(r, 1.0, 7000, 15000, 0.3), 0.08);
        return b;
    });
    sound(jobs, "laohuji", [](Rng& r) {  // slot reels spinning
        Buf b = silence(1.3);
        Mix m{b};
        // Eighteen clicks a second, the last at about 1.17 s. Dividing by 18.0 matters: with an
        // integer 18 the starts would collapse to 0 and 1.
        for (int k = 0; k < 22; ++k) m.add(k / 18.0, clack(r, 1.6 + (k % 3) * 0.1, 0.05), 0.5);
        m.add(0,
              sweep(
                  1.3, [](double t) { return 180 + 20 * std::sin(2 * M_PI * 9 * t); },
                  [](double t) {
                      // Fades in over 50 ms and out over the last 100 ms; the 1.3 must stay equal
                      // to the length of the sweep.
                      return std::min(1.0, t / 0.05) * std::min(1.0, (1.3 - t) / 0.1) * 0.4;
                  },
                  Wave::Triangle),
              0.4);
        return b;
    });
    sound(jobs, "laohuji1", [](Rng&) {  // slot win
        Buf b = silence(1.4);
        Mix m{b};
        const int notes[] = {72, 76, 79, 84, 88, 91};
        // The run starts its sixth note at 0.35 s; the top three notes then return together at 0.5
        // s as the closing chord.
        for (int k = 0; k < 6; ++k) m.add(k * 0.07, bell(midiHz(notes[k]), 0.6, 0.25), 0.45);
        for (int n : {84, 88, 91}) m.add(0.5, bell(midiHz(n), 0.9, 0.45), 0.35);
        return b;
    });
}

}  // namespace assetgen
