// Movie frames into graphs: the frame callback that a movie graph registers, which copies the movie's
// current frame into the graph's memory image or textures. Decoding and frame timing are the movie
// layer's (engine/sound/movie.h); the transfer itself is graph_transfer.cpp's.
#include "engine/graphics/graphics_internal.h"
#include "engine/image/memimg.h"
#include "engine/sound/movie.h"
#include <cstring>

namespace {
// The left half (colour) or right half (alpha) of a frame that carries its alpha picture beside it.
GraphImage HalfOf(const GraphImage& frame, int right) {
    GraphImage half = frame;
    half.width = frame.width / 2;
    if (right) half.pixels = frame.pixels + (size_t)half.width * frame.format.bytesPerPixel;
    return half;
}
}  // namespace

void UploadMovieFrameToGraph(MovieRecord* movie, uint32_t parameter) {
    const int graph = (int)parameter;
    GraphRecord* record = GetGraphRecord(graph);
    if (!movie || !record || !record->data) return;
    if (movie->theora) {
        // A conversion that did nothing may still leave a frame the graph has not had: the first frame is
        // converted when the movie opens, before the graph exists.
        int converted = ConvertTheoraFrame(movie->stream, 1, 0);
        int frame = GetTheoraFrameNumber(movie->stream);
        if (!converted && (frame == movie->graphFrame || !TheoraFrameReady(movie->stream, 1))) return;
        movie->graphFrame = frame;
        movie->currentFrame = GetTheoraImage(movie->stream);
    }
    const GraphImage* frame = movie->currentFrame ? movie->currentFrame : &movie->framePicture;
    if (!frame->pixels || frame->width <= 0 || frame->height <= 0) return;

    if (record->data->kind.memImg) {
        MEMIMG* dest = &record->image;
        if (!IsMemImgValid(dest)) return;
        const int bytes = frame->format.bytesPerPixel;
        const int width = frame->width < dest->width ? frame->width : dest->width;
        const int height = frame->height < dest->height ? frame->height : dest->height;
        if (movie->onScreenMode != 2 && !movie->alphaHalf && dest->base->colourFormat &&
            dest->base->colourFormat->bitsPerPixel == frame->format.bitsPerPixel && !dest->base->paletteFlag) {
            for (int y = 0; y < height; y++)
                memcpy(dest->pixels + (size_t)y * dest->base->pitch, frame->pixels + (size_t)y * frame->pitch,
                       (size_t)width * bytes);
            dest->base->secondPlaneBuilt = 0;
            dest->base->runDataBuilt = 0;
        } else if (!movie->alphaHalf) {
            WriteGraphImageToMemImg(frame, nullptr, dest, 0, 0, width, height, 0, 0, 0);
        } else {
            GraphImage colour = HalfOf(*frame, 0), alpha = HalfOf(*frame, 1);
            WriteGraphImageToMemImg(&colour, &alpha, dest, 0, 0, colour.width < dest->width ? colour.width : dest->width,
                                    height, 0, 0, 0);
        }
        MarkGraphChanged(record);
        return;
    }
    // Textured graph: the picture (for an alpha-half movie only its colour half) goes in without colour key.
    Rect src{0, 0, movie->alphaHalf ? frame->width / 2 : frame->width, frame->height};
    TransferImageToGraphBody(graph, &src, record->dataX, record->dataY, frame, nullptr, 0, 0, 0);
}
