// Measuring a movie's picture data for the picture limit (picture_limit.h) by its size as the engine's
// archive would store it.
#include "engine/platform/picture_limit.h"

#include "engine/file/archive_writer.h"

namespace {

const size_t kPiece = (size_t)4 << 20;   // the most picture data that any picture needs
// How far back the archive's block compressor finds repeats (block_encode.cpp): it packs a whole file in
// one block, so data repeating within this distance packs into almost nothing, across pieces too.
const size_t kArchiveWindow = (size_t)1 << 18;

size_t PackedSize(const std::vector<uint8_t>& data) { return BlockCompress(data.data(), data.size()).size(); }

// Counts the piece at what it adds to the archive's block after the data before it: the piece packed
// behind the last kArchiveWindow bytes measured, less those bytes packed alone.
void MeasurePiece(PictureDataMeter* meter) {
    std::vector<uint8_t>& piece = meter->piece;
    std::vector<uint8_t>& window = meter->window;
    if (piece.empty()) return;
    size_t packed;
    if (window.empty()) {
        packed = PackedSize(piece);
    } else {
        const size_t alone = PackedSize(window);
        window.insert(window.end(), piece.begin(), piece.end());
        const size_t behind = PackedSize(window);
        packed = behind > alone ? behind - alone : 0;
    }
    meter->counted += packed < piece.size() ? packed : piece.size();
    if (piece.size() >= kArchiveWindow) window.assign(piece.end() - kArchiveWindow, piece.end());
    else if (window.empty()) window = piece;
    if (window.size() > kArchiveWindow) window.erase(window.begin(), window.end() - kArchiveWindow);
    piece.clear();
}

}  // namespace

bool PictureDataMetered(const PictureDataMeter* meter) {
    return meter->counted >= meter->enough || meter->seen / 16 >= meter->enough;
}

void MeterPictureData(PictureDataMeter* meter, const void* data, size_t size) {
    const uint8_t* at = (const uint8_t*)data;
    while (size > 0 && !PictureDataMetered(meter)) {
        size_t n = kPiece - meter->piece.size();
        if (n > size) n = size;
        meter->piece.insert(meter->piece.end(), at, at + n);
        meter->seen += n;
        at += n;
        size -= n;
        if (meter->piece.size() == kPiece) MeasurePiece(meter);
    }
}

uint64_t PictureDataHeld(PictureDataMeter* meter) {
    if (meter->counted < meter->enough) MeasurePiece(meter);
    meter->piece.clear();
    meter->piece.shrink_to_fit();
    meter->window.clear();
    meter->window.shrink_to_fit();
    return meter->counted;
}

uint64_t PictureBytesFor(int64_t width, int64_t height) {
    if (width < 1 || height < 1) return 0;
    const uint64_t largest = PictureBytesForLargestPicture();
    if (width > kMaxPictureSide || height > kMaxPictureSide) return 0;   // no data would do
    const uint64_t pixels = (uint64_t)width * (uint64_t)height;
    if (pixels <= (uint64_t)kFreePicturePixels) return 0;
    const uint64_t bytes = (pixels + kPicturePixelsPerByte - 1) / kPicturePixelsPerByte;
    return bytes < largest ? bytes : largest;
}
