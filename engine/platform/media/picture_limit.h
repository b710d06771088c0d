// How large a picture a content file may make. A picture of up to 3840 x 2160 is taken whatever the file
// holds; a larger one needs a byte of picture data for every 64 of its pixels, counted in the bytes that
// can carry pictures (a movie's video packets), never in the file's length, which padding lifts; no side
// exceeds 16384. Movie readers check a claimed size against it before anything of that size is made, so
// that a file of a few kilobytes costs at most about 2 s and 200 MB.
#pragma once
#include <cstdint>

const int64_t kFreePicturePixels = 3840 * 2160;
const int32_t kMostPictureSide = 16384;

// The most pixels a picture carried by that many bytes of picture data may have.
int64_t MostPicturePixels(int64_t pictureBytes);
// Whether a width x height picture may be made from that many bytes of picture data.
bool PictureSizeAllowed(int64_t width, int64_t height, int64_t pictureBytes);
// Bytes of picture data beyond which MostPicturePixels grows no more (a reader may stop counting there).
int64_t PictureBytesForLargestPicture();
