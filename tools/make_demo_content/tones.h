// Synthesised sounds for the demo content, encoded as MP3.
#pragma once
#include <cstdint>
#include <vector>

// A loopable piece of music: a short tune on a base pitch, seconds long.
std::vector<int16_t> MakeTune(int number, double seconds, int rate);
// A short effect: a falling or rising blip.
std::vector<int16_t> MakeBlip(int number, double seconds, int rate);
// MP3 of mono 16-bit samples; empty on failure.
std::vector<uint8_t> EncodeMp3(const std::vector<int16_t>& samples, int rate);
