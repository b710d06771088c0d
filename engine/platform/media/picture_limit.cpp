// The picture size limit of content files (picture_limit.h).
#include "engine/platform/media/picture_limit.h"

namespace {
const int64_t kPixelsPerByte = 64;
const int64_t kLargestPicture = (int64_t)kMostPictureSide * kMostPictureSide;
}  // namespace

int64_t MostPicturePixels(int64_t pictureBytes) {
    // From 4194304 bytes up the answer is the 16384 x 16384 cap; returning here also keeps the
    // multiplication below from overflowing on a huge count.
    if (pictureBytes >= PictureBytesForLargestPicture()) return kLargestPicture;
    int64_t pixels = pictureBytes > 0 ? pictureBytes * kPixelsPerByte : 0;
    // Up to 129600 bytes the free size wins, and a negative count acts as zero.
    return pixels > kFreePicturePixels ? pixels : kFreePicturePixels;
}

bool PictureSizeAllowed(int64_t width, int64_t height, int64_t pictureBytes) {
    if (width < 1 || height < 1 || width > kMostPictureSide || height > kMostPictureSide) return false;
    return width * height <= MostPicturePixels(pictureBytes);
}

int64_t PictureBytesForLargestPicture() { return kLargestPicture / kPixelsPerByte; }
