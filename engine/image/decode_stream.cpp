// Exact reads and length queries through an ImageStream, shared by the image readers. The stream
// operations themselves (file and memory sources) belong to the file layer.
#include "engine/image/decode_internal.h"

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
