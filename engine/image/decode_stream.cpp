// Exact reads and length queries through an ImageStream, shared by the image readers, and their size
// limit: how much image data a large picture needs. The stream operations themselves (file and memory
// sources) belong to the file layer; the measuring is picture_limit.h's.
#include "engine/image/decode_internal.h"
#include "engine/platform/picture_limit.h"
#include "engine/system/log.h"
#include <algorithm>
#include <vector>

int ReadStreamExact(const ImageStream* stream, void* dest, size_t size) {
    if (size == 0) return 0;
    size_t got = stream->functions.read(dest, 1, size, stream->handle);
    return got == size ? 0 : -1;
}

int64_t StreamBytesLeft(const ImageStream* stream) {
    int64_t position = stream->functions.tell(stream->handle);
    if (position < 0) return -1;
    if (stream->functions.seek(stream->handle, 0, 2) != 0) return -1;
    int64_t end = stream->functions.tell(stream->handle);
    if (stream->functions.seek(stream->handle, position, 0) != 0) return -1;
    if (end < position) return -1;
    return end - position;
}

int SeekStreamTo(const ImageStream* stream, int64_t position) {
    if (position < 0) return -1;
    return stream->functions.seek(stream->handle, position, 0) == 0 ? 0 : -1;
}

uint64_t ImageDataNeeded(int64_t width, int64_t height) {
    if (width * height <= IMAGE_FREE_PIXELS) return 0;
    return (PictureBytesFor(width, height) + IMAGE_DATA_WEIGHT - 1) / IMAGE_DATA_WEIGHT;
}

int ImageDataAllows(const char* format, int64_t width, int64_t height, uint64_t held) {
    if (PictureWithinLimit(width, height, held * IMAGE_DATA_WEIGHT)) return 1;
    LogPrintf("%sの画像サイズ %u x %u はデータ量 %llu バイトに対して大きすぎます", format, (unsigned)width,
              (unsigned)height, (unsigned long long)held);
    return 0;
}

int ImageStreamAllowsPicture(const char* format, const ImageStream* stream, int64_t start, int64_t end,
                             int64_t width, int64_t height) {
    const uint64_t needed = ImageDataNeeded(width, height);
    if (needed == 0) return 1;
    const int64_t position = stream->functions.tell(stream->handle);
    // One meter over the whole stretch, so that a block repeated through it counts once, as the archive
    // stores it. A meter looks at no more than 16 times its target; this one's is raised so that it may look
    // at all of the stretch, which the reader reads anyway (a picture stored as it is drawn may pack into
    // little at its top), and measuring ends once the picture's need is counted.
    PictureDataMeter meter;
    meter.enough = std::max<uint64_t>(needed, (uint64_t)std::max<int64_t>(end - start, 0) / 16 + 1);
    std::vector<uint8_t> buffer;
    if (position >= 0 && SeekStreamTo(stream, start) == 0) {
        for (int64_t at = start; at < end && meter.counted < needed;) {
            const size_t n = (size_t)std::min<int64_t>(end - at, 1 << 16);
            buffer.resize(n);
            if (ReadStreamExact(stream, buffer.data(), n) != 0) break;
            MeterPictureData(&meter, buffer.data(), n);
            at += (int64_t)n;
        }
    }
    const uint64_t held = PictureDataHeld(&meter);
    if (position < 0 || SeekStreamTo(stream, position) != 0) return 0;
    return ImageDataAllows(format, width, height, held);
}
