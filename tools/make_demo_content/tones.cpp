// Tunes and blips made from sine waves with soft envelopes, encoded with libmp3lame at a fixed rate.
#include "tones.h"
#include <lame/lame.h>
#include <cmath>

// Builds 16-bit mono samples by summing oscillators one sample at a time, then compresses such a
// buffer to MP3 bytes through LAME. Both generators depend only on their arguments, so the same
// number, length and rate give the same sound again. The rate used to generate must also be passed
// to the encoder, or pitch and length change.
static const double kTwoPi = 6.283185307179586;

std::vector<int16_t> MakeTune(int number, double seconds, int rate) {
    static const int scale[8] = {0, 2, 4, 5, 7, 9, 11, 12};
    double base = 196.0 * pow(2.0, (number % 12) / 12.0);
    size_t n = (size_t)(seconds * rate);
    std::vector<int16_t> out(n);
    const int notes = 8;
    size_t noteLength = n / notes;
    double phase = 0, phase2 = 0;
    for (size_t i = 0; i < n; i++) {
        int note = (int)(i / noteLength) % notes;
        // For number 0 the index runs 0, 3, 6, 1, 4, 7, 2, 5, giving semitones 0, 5, 11, 2, 7, 12,
        // 4, 9.
        int step = scale[(note * (number + 3) + number) % 8];
        double f = base * pow(2.0, step / 12.0);
        // Accumulating phase keeps the wave continuous when the pitch changes between notes.
        phase += kTwoPi * f / rate;
        phase2 += kTwoPi * f * 0.5 / rate;
        double t = (double)(i % noteLength) / noteLength;
        double envelope = t < 0.05 ? t / 0.05 : 1.0 - 0.6 * t;
        double v = 0.25 * envelope * sin(phase) + 0.12 * sin(phase2);
        out[i] = (int16_t)(v * 32767);
    }
    return out;
}

std::vector<int16_t> MakeBlip(int number, double seconds, int rate) {
    size_t n = (size_t)(seconds * rate);
    std::vector<int16_t> out(n);
    double start = 330.0 * pow(2.0, (number % 16) / 8.0);
    // Odd numbers rise an octave, even ones fall an octave.
    double end = number % 2 ? start * 2 : start / 2;
    double phase = 0;
    for (size_t i = 0; i < n; i++) {
        double t = (double)i / n;
        double f = start + (end - start) * t;
        phase += kTwoPi * f / rate;
        double envelope = (1.0 - t) * (t < 0.02 ? t / 0.02 : 1.0);
        // Square and sine each peak at 0.2, so the sum stays within 0.4 of full scale.
        out[i] = (int16_t)(0.4 * envelope * (sin(phase) > 0 ? 1 : -1) * 0.5 * 32767 + 0.2 * envelope * sin(phase) * 32767);
    }
    return out;
}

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
    // LAME's documented worst case for one encode call; the flush needs the 7200 bytes too.
    std::vector<uint8_t> buffer(samples.size() * 5 / 4 + 7200);
    int n = lame_encode_buffer(lame, samples.data(), samples.data(), (int)samples.size(), buffer.data(), (int)buffer.size());
    if (n > 0) out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    // Drains the samples LAME still holds, so it must precede lame_close.
    n = lame_encode_flush(lame, buffer.data(), (int)buffer.size());
    if (n > 0) out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    lame_close(lame);
    return out;
}
