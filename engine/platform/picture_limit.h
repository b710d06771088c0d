// How large a picture a movie's data may claim. Up to 3840 x 2160 pixels a picture is taken whatever the
// data holds (a 4K movie costs what its decoder needs); a larger one needs a byte of picture data for
// every 64 of its pixels, so that a few kilobytes claiming a huge frame are refused before anything of that
// size is made or decoded. No side may pass 16384. Picture data is what can carry pictures (a movie's video
// packets), never the file's length, which padding lifts, and it counts as the engine's archive would
// store it: packets of zeros or of repeats, which pack into a few bytes, lift nothing. The movie paths
// (Theora and the movie source) share it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

const int64_t kFreePicturePixels = 3840 * 2160;
const int64_t kPicturePixelsPerByte = 64;
const int64_t kMaxPictureSide = 16384;

// The most pixels a picture may have with so many bytes of picture data.
inline int64_t MaxPicturePixels(uint64_t pictureBytes) {
    const uint64_t cap = (uint64_t)(kMaxPictureSide * kMaxPictureSide);
    uint64_t byData = pictureBytes > cap / kPicturePixelsPerByte ? cap : pictureBytes * kPicturePixelsPerByte;
    return byData > (uint64_t)kFreePicturePixels ? (int64_t)byData : kFreePicturePixels;
}

// Bytes of picture data beyond which MaxPicturePixels grows no more (a reader may stop counting there).
inline uint64_t PictureBytesForLargestPicture() {
    return (uint64_t)(kMaxPictureSide * kMaxPictureSide) / kPicturePixelsPerByte;
}

// Whether a picture of width x height may be made for so many bytes of picture data.
inline bool PictureWithinLimit(int64_t width, int64_t height, uint64_t pictureBytes) {
    return width >= 1 && height >= 1 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= MaxPicturePixels(pictureBytes);
}

// Picture data measured by what it holds: in pieces of 4 MB, each counted at what the archive's block
// compressor adds for it after the data before it (at most its own size), so that a block repeated across
// pieces counts once, as in the archive; no further than `enough` counted bytes or 16 times as many bytes
// looked at (so that data packing into almost nothing is not read on and on). A meter holds at most a
// piece and the compressor's window (256 KB) of the data before it.
struct PictureDataMeter {
    uint64_t enough = 0;          // counted bytes past which measuring stops
    uint64_t counted = 0;         // the pieces measured so far
    uint64_t seen = 0;            // bytes looked at
    std::vector<uint8_t> piece;   // bytes not yet measured
    std::vector<uint8_t> window;  // the last bytes measured, which the compressor would look back into
};
bool PictureDataMetered(const PictureDataMeter* meter);   // whether measuring has stopped
void MeterPictureData(PictureDataMeter* meter, const void* data, size_t size);
uint64_t PictureDataHeld(PictureDataMeter* meter);   // measures what is left; the count
// The picture data that a picture of width x height needs: 0 up to the free size, and where no data would
// do (a side beyond the largest).
uint64_t PictureBytesFor(int64_t width, int64_t height);
