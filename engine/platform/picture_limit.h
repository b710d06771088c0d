// How large a picture a movie's data may claim. Up to 3840 x 2160 pixels a picture is taken whatever the
// data holds (a 4K movie costs what its decoder needs); a larger one needs a byte of picture data for
// every 64 of its pixels, so that a few kilobytes claiming a huge frame are refused before anything of that
// size is made or decoded. No side may pass 16384. The movie paths (Theora and the movie source) share it.
#pragma once
#include <cstdint>

const int64_t kFreePicturePixels = 3840 * 2160;
const int64_t kPicturePixelsPerByte = 64;
const int64_t kMaxPictureSide = 16384;

// The most pixels a picture may have with so many bytes of picture data.
inline int64_t MaxPicturePixels(uint64_t pictureBytes) {
    const uint64_t cap = (uint64_t)(kMaxPictureSide * kMaxPictureSide);
    uint64_t byData = pictureBytes > cap / kPicturePixelsPerByte ? cap : pictureBytes * kPicturePixelsPerByte;
    return byData > (uint64_t)kFreePicturePixels ? (int64_t)byData : kFreePicturePixels;
}

// Whether a picture of width x height may be made for so many bytes of picture data.
inline bool PictureWithinLimit(int64_t width, int64_t height, uint64_t pictureBytes) {
    return width >= 1 && height >= 1 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= MaxPicturePixels(pictureBytes);
}
