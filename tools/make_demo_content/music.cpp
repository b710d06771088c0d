// Music and sound effects, synthesised and encoded as MP3. Each piece is a loop of bars with a melody
// over a bass line, chords and drums: a key, a tempo, a chord progression and a style per piece, the
// melody walked over the chord tones by a fixed seed. The effects are short shaped tones and noise made
// for their use (a jump rises, a hit thuds, a treasure plays a fanfare). Pieces are encoded in parallel.
#include "content.h"
#include <lame/lame.h>
#include <algorithm>
#include <cmath>
#include <thread>

namespace {
const int kRate = 22050;
const double kTwoPi = 6.283185307179586;

double NoteHz(int midi) { return 440.0 * pow(2.0, (midi - 69) / 12.0); }

// A small deterministic random source.
struct Dice {
    uint32_t state;
    explicit Dice(uint32_t seed) : state(seed * 2654435761u + 1) {}
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    int Below(int n) { return (int)(Next() % (uint32_t)n); }
};

enum Wave { SQUARE, PULSE, TRIANGLE, SAW, SINE };

double Oscillator(Wave w, double phase) {
    double t = phase - floor(phase);
    switch (w) {
    case SQUARE: return t < 0.5 ? 1 : -1;
    case PULSE: return t < 0.25 ? 1 : -1;
    case TRIANGLE: return 4 * fabs(t - 0.5) - 1;
    case SAW: return 2 * t - 1;
    default: return sin(kTwoPi * t);
    }
}

// Adds one note to the buffer: attack, decay to a sustain level, release at its end; a light vibrato on
// long notes.
void Note(std::vector<float>& out, double start, double length, int midi, Wave w, double volume, double vibrato = 0) {
    const double hz = NoteHz(midi);
    const size_t from = (size_t)(start * kRate), n = (size_t)(length * kRate);
    const double attack = 0.01, decay = 0.08, sustain = 0.6, release = std::min(0.06, length * 0.3);
    double phase = 0;
    for (size_t i = 0; i < n && from + i < out.size(); i++) {
        double t = (double)i / kRate;
        double env = t < attack ? t / attack : t < attack + decay ? 1 - (1 - sustain) * (t - attack) / decay : sustain;
        if (t > length - release) env *= std::max(0.0, (length - t) / release);
        double f = hz * (1 + vibrato * sin(kTwoPi * 5.5 * t) * std::min(1.0, t * 4));
        phase += f / kRate;
        out[from + i] += (float)(Oscillator(w, phase) * env * volume);
    }
}

void Kick(std::vector<float>& out, double start, double volume) {
    size_t from = (size_t)(start * kRate);
    double phase = 0;
    for (size_t i = 0; i < (size_t)(0.18 * kRate) && from + i < out.size(); i++) {
        double t = (double)i / kRate;
        phase += (45 + 110 * exp(-t * 30)) / kRate;
        out[from + i] += (float)(sin(kTwoPi * phase) * exp(-t * 18) * volume);
    }
}

void Noise(std::vector<float>& out, double start, double length, double volume, double decay, double tone, uint32_t seed) {
    size_t from = (size_t)(start * kRate);
    Dice d(seed);
    double last = 0, phase = 0;
    for (size_t i = 0; i < (size_t)(length * kRate) && from + i < out.size(); i++) {
        double t = (double)i / kRate;
        double white = (d.Next() & 0xFFFF) / 32768.0 - 1;
        double high = white - last;   // a rough high pass: hats are brighter than snares
        last = white;
        phase += 185.0 / kRate;
        double s = (tone > 0 ? white * (1 - tone) + sin(kTwoPi * phase) * tone : high);
        out[from + i] += (float)(s * exp(-t * decay) * volume);
    }
}

struct Piece {
    int root;                 // midi note of the key's tonic
    bool minor;
    int bpm;
    int bars;
    std::vector<int> chords;  // scale degree (0..6) of each bar's chord
    Wave lead, bass;
    int drums;                // 0 none, 1 straight beat, 2 driving, 3 half time, 4 march
    int style;                // 0 melody of quarters and eighths, 1 busy eighths, 2 long notes, 3 arpeggio lead
    double leadVolume = 0.16;
};

int Degree(const Piece& p, int degree) {   // semitones above the root of a scale degree (any octave)
    static const int major[7] = {0, 2, 4, 5, 7, 9, 11}, minor[7] = {0, 2, 3, 5, 7, 8, 10};
    int octave = (int)floor(degree / 7.0);
    int d = degree - octave * 7;
    return 12 * octave + (p.minor ? minor[d] : major[d]);
}

std::vector<float> Compose(const Piece& p, int seed) {
    const double beat = 60.0 / p.bpm, bar = beat * 4;
    std::vector<float> out((size_t)(bar * p.bars * kRate) + 1, 0.0f);
    Dice dice(seed);
    int melody = 7 + dice.Below(3) * 2;   // scale degree of the last melody note
    for (int b = 0; b < p.bars; b++) {
        const double t0 = b * bar;
        const int chord = p.chords[b % p.chords.size()];
        const int rootNote = p.root + Degree(p, chord) - 12;
        // Chord: three soft notes held over the bar (or struck on two halves in busy styles).
        for (int k = 0; k < 3; k++) {
            int note = p.root + Degree(p, chord + 2 * k);
            if (p.style == 1) {
                Note(out, t0, bar / 2 - 0.02, note, SAW, 0.035);
                Note(out, t0 + bar / 2, bar / 2 - 0.02, note, SAW, 0.035);
            } else {
                Note(out, t0, bar - 0.02, note, TRIANGLE, 0.05);
            }
        }
        // Bass: root and fifth in eighths or quarters.
        for (int i = 0; i < 8; i++) {
            if (p.drums == 3 && i % 2) continue;
            int note = rootNote - 12 + (i % 4 == 2 ? 7 : i % 8 == 6 ? 12 : 0);
            Note(out, t0 + i * beat / 2, beat / 2 - 0.03, note, p.bass, 0.16);
        }
        // Melody: chord tones on strong beats, neighbours between, a rest now and then.
        double t = 0;
        while (t < 4 - 1e-9) {
            double length = p.style == 2 ? (dice.Below(3) ? 1.0 : 2.0) : p.style == 1 ? 0.5 : (dice.Below(3) ? 0.5 : 1.0);
            if (p.style == 3) length = 0.25;
            if (t + length > 4) length = 4 - t;
            bool strong = fmod(t, 1.0) < 1e-9;
            if (p.style == 3) {
                melody = chord + 7 + ((int)(t * 4) % 4 == 3 ? 2 : ((int)(t * 4) % 4) * 2);
            } else if (strong) {   // a chord tone, in the octave nearest the last note
                int target = chord + 2 * dice.Below(3), best = target;
                for (int k = -7; k <= 21; k += 7)
                    if (std::abs(target + k - melody) < std::abs(best - melody)) best = target + k;
                melody = best;
            } else {
                melody += dice.Below(3) - 1;
            }
            melody = std::max(5, std::min(16, melody));
            bool rest = !strong && dice.Below(7) == 0;
            if (!rest) Note(out, t0 + t * beat, length * beat - 0.02, p.root + Degree(p, melody), p.lead, p.leadVolume, length >= 1 ? 0.006 : 0);
            t += length;
        }
        // Drums.
        for (int i = 0; i < 16 && p.drums; i++) {
            const double at = t0 + i * beat / 4;
            const uint32_t s = seed * 977 + b * 31 + i;
            switch (p.drums) {
            case 1:
                if (i % 8 == 0) Kick(out, at, 0.55);
                if (i % 8 == 4) Noise(out, at, 0.14, 0.22, 22, 0.35, s);
                if (i % 2 == 0) Noise(out, at, 0.03, 0.07, 90, 0, s);
                break;
            case 2:
                if (i % 4 == 0 || i == 10) Kick(out, at, 0.55);
                if (i % 8 == 4) Noise(out, at, 0.14, 0.25, 22, 0.35, s);
                Noise(out, at, 0.025, i % 2 ? 0.04 : 0.07, 100, 0, s);
                break;
            case 3:
                if (i == 0) Kick(out, at, 0.55);
                if (i == 8) Noise(out, at, 0.2, 0.22, 14, 0.4, s);
                if (i % 4 == 0) Noise(out, at, 0.03, 0.05, 90, 0, s);
                break;
            default:
                if (i % 4 == 0) Kick(out, at, 0.45);
                if (i % 4 == 2 || (i == 14)) Noise(out, at, 0.1, 0.18, 30, 0.5, s);
                break;
            }
        }
    }
    return out;
}

std::vector<int16_t> ToPcm(std::vector<float> v, double gain) {
    float peak = 0.0001f;
    for (float s : v) peak = std::max(peak, std::fabs(s));
    std::vector<int16_t> out(v.size());
    double scale = gain * 32767 / peak;
    for (size_t i = 0; i < v.size(); i++) out[i] = (int16_t)std::lround(std::max(-32767.0, std::min(32767.0, v[i] * scale)));
    return out;
}

Piece PieceOf(int number) {
    //            root minor bpm bars chords                    lead      bass      drums style
    switch (number) {
    case 0: return {57, true, 120, 8, {0, 5, 2, 6, 0, 5, 3, 4}, SQUARE, TRIANGLE, 1, 0};        // Drakemoor
    case 1: return {72, false, 132, 8, {0, 5, 3, 4, 0, 5, 1, 4}, TRIANGLE, TRIANGLE, 1, 3, 0.2};  // Frostpeak
    case 2: return {62, true, 140, 8, {0, 3, 0, 3, 5, 4, 3, 4}, PULSE, SAW, 2, 1};            // Clockfall
    case 3: return {64, true, 100, 8, {0, 5, 3, 6, 0, 2, 5, 4}, SINE, TRIANGLE, 3, 2, 0.22};     // Orbspill
    case 4: return {66, true, 150, 8, {0, 5, 6, 4, 0, 5, 6, 4}, SQUARE, SAW, 2, 1};           // Starlance
    case 5: return {60, true, 160, 8, {0, 0, 5, 6, 0, 0, 3, 4}, SAW, SAW, 2, 1, 0.13};        // a boss
    case 6: return {67, false, 144, 2, {0, 4}, SQUARE, TRIANGLE, 4, 3};                       // area clear
    case 7: return {67, false, 120, 8, {0, 4, 5, 3, 0, 4, 3, 4}, SQUARE, TRIANGLE, 4, 0};     // title
    case 8: return {65, false, 90, 8, {0, 3, 4, 0, 5, 3, 1, 4}, TRIANGLE, SINE, 0, 2, 0.2};   // intro
    case 9: return {69, false, 110, 8, {0, 3, 4, 3, 0, 5, 3, 4}, PULSE, TRIANGLE, 1, 0};      // area select
    case 10: return {62, false, 150, 2, {3, 4}, SQUARE, TRIANGLE, 4, 3};                      // launch
    case 11: return {65, false, 100, 16, {0, 5, 3, 4, 0, 5, 1, 4, 3, 4, 2, 5, 3, 4, 0, 0}, TRIANGLE, TRIANGLE, 3, 2, 0.2};   // staff roll
    case 12: return {57, true, 80, 2, {3, 0}, TRIANGLE, SINE, 0, 2};                          // game over
    case 13: return {52, true, 100, 4, {0, 0, 6, 5}, SINE, TRIANGLE, 3, 2, 0.1};              // area opening
    case 14: return {60, false, 96, 8, {5, 3, 0, 4, 5, 3, 1, 4}, TRIANGLE, SINE, 3, 2, 0.2};  // intro, second part
    case 15: return {63, true, 126, 8, {0, 6, 5, 4, 0, 6, 3, 4}, PULSE, TRIANGLE, 1, 3};      // Ashgrove
    case 16: return {62, false, 136, 8, {0, 4, 0, 4, 3, 0, 4, 0}, SQUARE, TRIANGLE, 4, 1};    // Brawlhaven
    case 18: return {64, false, 96, 8, {0, 5, 3, 4, 0, 5, 3, 0}, TRIANGLE, TRIANGLE, 3, 2, 0.2};   // ending
    default: return {60, false, 120, 4, {0, 3, 4, 0}, TRIANGLE, TRIANGLE, 1, 0};
    }
}

// Mono 16-bit samples as MP3 at a fixed bit rate, without a tag: the same bytes on every run.
std::vector<uint8_t> EncodeMp3(const std::vector<int16_t>& samples, int rate) {
    std::vector<uint8_t> out;
    lame_global_flags* lame = lame_init();
    if (!lame) return out;
    lame_set_num_channels(lame, 1);
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, rate);
    lame_set_mode(lame, MONO);
    lame_set_brate(lame, 64);
    lame_set_quality(lame, 5);
    lame_set_bWriteVbrTag(lame, 0);
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        return out;
    }
    std::vector<uint8_t> buffer(samples.size() * 5 / 4 + 7200);
    int n = lame_encode_buffer(lame, samples.data(), samples.data(), (int)samples.size(), buffer.data(), (int)buffer.size());
    if (n > 0) out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    n = lame_encode_flush(lame, buffer.data(), (int)buffer.size());
    if (n > 0) out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    lame_close(lame);
    return out;
}

// ---- effects ----

std::vector<float> Sweep(double seconds, double from, double to, Wave w, double volume, double decay) {
    std::vector<float> out((size_t)(seconds * kRate), 0.0f);
    double phase = 0;
    for (size_t i = 0; i < out.size(); i++) {
        double t = (double)i / kRate, u = t / seconds;
        phase += (from + (to - from) * u) / kRate;
        out[i] = (float)(Oscillator(w, phase) * volume * exp(-t * decay) * std::min(1.0, t * 400));
    }
    return out;
}

void Mixin(std::vector<float>& into, const std::vector<float>& add, double at) {
    size_t from = (size_t)(at * kRate);
    if (into.size() < from + add.size()) into.resize(from + add.size(), 0.0f);
    for (size_t i = 0; i < add.size(); i++) into[from + i] += add[i];
}

std::vector<float> Effect(int n) {
    std::vector<float> out;
    switch (n) {
    case 0: return Sweep(0.14, 300, 700, SQUARE, 0.5, 10);                 // jump
    case 1: return Sweep(0.1, 1200, 500, PULSE, 0.45, 18);                 // the player's shot
    case 2:                                                                // pickup, decide
        Mixin(out, Sweep(0.06, 1320, 1320, SQUARE, 0.4, 20), 0);
        Mixin(out, Sweep(0.1, 1760, 1760, SQUARE, 0.4, 18), 0.05);
        return out;
    case 3:                                                                // a hit
        out.resize((size_t)(0.1 * kRate));
        Noise(out, 0, 0.1, 0.7, 40, 0.6, 3);
        return out;
    case 4:                                                                // a kill, a block breaks
        out.resize((size_t)(0.35 * kRate));
        Noise(out, 0, 0.35, 0.8, 9, 0.2, 4);
        return out;
    case 5: return Sweep(0.12, 500, 300, TRIANGLE, 0.5, 12);               // back
    case 6:                                                                // purchase, warning, cloak
        for (int k = 0; k < 3; k++) Mixin(out, Sweep(0.08, 880, 880, SQUARE, 0.35, 10), k * 0.09);
        return out;
    case 7: return Sweep(0.9, 600, 80, SQUARE, 0.45, 2.5);                 // the player's death
    case 9: return Sweep(0.04, 1000, 1000, SQUARE, 0.35, 40);              // cursor, heavy hit
    case 10: return Sweep(0.25, 400, 150, SAW, 0.5, 8);                    // the player is hurt
    case 11: return Sweep(0.12, 900, 300, SAW, 0.3, 14);                   // enemy shots
    case 12: return Sweep(0.6, 100, 800, SINE, 0.5, 1);                    // a laser charges
    case 13:                                                               // a laser fires, the special attack
        Mixin(out, Sweep(0.5, 200, 90, SAW, 0.5, 4), 0);
        Noise(out, 0, 0.5, 0.4, 6, 0, 13);   // within the sweep's length
        return out;
    case 14:                                                               // pause
        Mixin(out, Sweep(0.07, 660, 660, TRIANGLE, 0.5, 10), 0);
        Mixin(out, Sweep(0.1, 990, 990, TRIANGLE, 0.5, 10), 0.07);
        return out;
    case 15:                                                               // a treasure: a small fanfare
        for (int k = 0; k < 4; k++) Mixin(out, Sweep(k == 3 ? 0.5 : 0.12, NoteHz(72 + k * 4 - (k == 3 ? 4 : 0)), NoteHz(72 + k * 4 - (k == 3 ? 4 : 0)),
                                                SQUARE, 0.35, k == 3 ? 3 : 8), k * 0.12);
        return out;
    case 16:                                                               // key, level up, arrival: a sparkle
        for (int k = 0; k < 4; k++) Mixin(out, Sweep(0.08, NoteHz(84 + k * 3), NoteHz(84 + k * 3), TRIANGLE, 0.4, 12), k * 0.05);
        return out;
    case 17:                                                               // a switch turns over
        Mixin(out, Sweep(0.03, 220, 220, SQUARE, 0.5, 30), 0);
        Mixin(out, Sweep(0.05, 330, 330, SQUARE, 0.5, 30), 0.06);
        return out;
    case 18:                                                               // a parry
        Mixin(out, Sweep(0.3, 2200, 2100, SINE, 0.5, 9), 0);
        Mixin(out, Sweep(0.3, 3300, 3200, SINE, 0.25, 9), 0);
        return out;
    case 19: return Sweep(0.25, 200, 900, TRIANGLE, 0.5, 6);               // a spring
    case 20:                                                               // a dash
        out.resize((size_t)(0.25 * kRate));
        Noise(out, 0, 0.25, 0.5, 10, 0, 20);
        return out;
    case 21: return Sweep(0.18, 300, 120, SQUARE, 0.4, 10);                // a boss's heavy shot
    default: return Sweep(0.05, 700, 700, SINE, 0.2, 30);
    }
}
}  // namespace

void MakeSounds() {
    std::vector<std::vector<uint8_t>> music(19), effects(22);
    auto make = [&music](int i) { music[i] = EncodeMp3(ToPcm(Compose(PieceOf(i), 100 + i), 0.8), kRate); };
    make(0);   // the encoder's shared tables are set up once, before the other pieces run side by side
    std::vector<std::thread> workers;
    for (int i = 1; i <= 18; i++) workers.emplace_back(make, i);
    for (std::thread& w : workers) w.join();
    for (int i = 0; i <= 21; i++) effects[i] = EncodeMp3(ToPcm(Effect(i), 0.85), kRate);
    for (int i = 0; i <= 18; i++) Add(Fmt("sound/bgm%02d.mp3", i), music[i]);
    for (int i = 0; i <= 21; i++) Add(Fmt("sound/se%02d.mp3", i), effects[i]);
    Add("img/title/CPLG/Sound.mp3", EncodeMp3(ToPcm(Sweep(0.1, 1500, 1500, TRIANGLE, 0.5, 20), 0.7), kRate));
}
