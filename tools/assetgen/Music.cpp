// The looping background tracks. A song is eight bars of a chord progression played by a
// soft pad, a plucked bass, a marimba arpeggio, a bell melody and a faint shaker. Notes are
// mixed into a circular buffer, so the tails of the last bar ring on into the first and the
// loop has no seam; the melody is drawn from the song's seed.
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "Mp3.h"
#include "Output.h"
#include "Synth.h"

namespace assetgen {

using namespace synth;

namespace {

struct Song {
    std::string name;
    double bpm;
    int root;                              // MIDI note of the key's tonic, octave 3
    std::vector<std::array<int, 3>> bars;  // chord tones per bar, semitones above the tonic
};

Buf renderSong(const Song& s) {
    const double beat = 60.0 / s.bpm, bar = beat * 4;
    const double length = bar * double(s.bars.size());
    Buf out = silence(length);
    Mix mix{out, true};
    Rng rng(seedOf(s.name.c_str()));
    static const int pentatonic[] = {0, 2, 4, 7, 9};

    std::vector<std::vector<std::pair<double, int>>> phrase(4);  // melody of bars 1..4
    for (size_t b = 0; b < s.bars.size(); ++b) {
        const double t0 = double(b) * bar;
        const auto& ch = s.bars[b];
        // Pad: the chord, an octave up, breathing in over the bar.
        for (int n : ch)
            mix.add(t0, pad(midiHz(s.root + 12 + n), bar * 0.92, bar * 0.3, bar * 0.45), 0.05);
        // Bass: root on beat 1, fifth on beat 3.
        mix.add(t0, pluckBass(midiHz(s.root - 12 + ch[0]), beat * 1.8), 0.3);
        mix.add(t0 + 2 * beat, pluckBass(midiHz(s.root - 12 + ch[0] + 7), beat * 1.6), 0.22);
        // Marimba arpeggio in eighths.
        static const int pattern[] = {0, 1, 2, 1, 3, 2, 1, 2};
        for (int e = 0; e < 8; ++e) {
            if (e > 0 && rng.uniform() < 0.22) continue;
            const int idx = pattern[e];
            const int n = idx == 3 ? ch[0] + 12 : ch[size_t(idx)];
            mix.add(t0 + e * beat / 2, marimba(midiHz(s.root + 24 + n), beat * 2),
                    0.11 * (0.8 + 0.2 * rng.uniform()));
        }
        // Shaker on the off-beats.
        for (int e = 1; e < 8; e += 2)
            mix.add(t0 + e * beat / 2, noiseBurst(rng, 0.08, 6000, 14000, 0.018), 0.05);
        // Melody: a chord tone on beat 1, pentatonic steps after; bars 5..8 echo bars 1..4.
        std::vector<std::pair<double, int>> notes;
        if (b < 4 || b == s.bars.size() - 1) {
            notes.push_back({0.0, ch[size_t(rng.next() % 3)] + 12});
            const int more = 1 + int(rng.next() % 2);
            for (int k = 0; k < more; ++k) {
                const double at = (k == 0 ? 2.0 : 3.0) + (rng.uniform() < 0.3 ? 0.5 : 0.0);
                notes.push_back(
                    {at, pentatonic[rng.next() % 5] + 12 + (rng.uniform() < 0.3 ? 12 : 0)});
            }
            if (b < 4) phrase[b] = notes;
        } else {
            notes = phrase[b - 4];
        }
        for (auto [at, n] : notes)
            mix.add(t0 + at * beat, bell(midiHz(s.root + 24 + n), beat * 3, 0.9, 0.35), 0.16);
    }
    return out;
}

void song(JobList& jobs, Song s) {
    jobs.push_back({"music/" + s.name, [s](Output& out) {
                        Buf b = renderSong(s);
                        finish(b, true, kMusic);
                        out.write("music/" + s.name + ".mp3", encodeMp3(b, 128));
                    }});
}

}  // namespace

void addMusicJobs(JobList& jobs) {
    // F major at 80 bpm: I vi IV V I vi ii V, 24 s.
    song(jobs, {"beijing",
                80,
                53,
                {{0, 4, 7},
                 {9, 12, 16},
                 {5, 9, 12},
                 {7, 11, 14},
                 {0, 4, 7},
                 {9, 12, 16},
                 {2, 5, 9},
                 {7, 11, 14}}});
    // C major at 90 bpm: I V vi IV I V IV V, 21.3 s (the house-ad screen's track).
    song(jobs, {"bgm",
                90,
                48,
                {{0, 4, 7},
                 {7, 11, 14},
                 {9, 12, 16},
                 {5, 9, 12},
                 {0, 4, 7},
                 {7, 11, 14},
                 {5, 9, 12},
                 {7, 11, 14}}});
}

}  // namespace assetgen
