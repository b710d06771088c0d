// Movie frames into graphs: the frame callback that a movie graph registers, which copies the movie's
// current frame into the graph's memory image or textures (a Theora frame through the device's YUV
// surface, which the device turns into RGB). Decoding and frame timing are the movie layer's
// (engine/sound/movie.h); the transfer itself is graph_transfer.cpp's.
#include "engine/graphics/graphics_internal.h"
#include "engine/image/memimg.h"
#include "engine/platform/yuv_surface.h"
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
        // Textured graphs take the frame through the device's YUV surface where there is one.
        TheoraStream* stream = movie->stream;
        const bool textured = !record->data->kind.memImg;
        bool viaYuv = textured && GetTheoraYuvSurface(stream);
        int converted = ConvertTheoraFrame(stream, !viaYuv, viaYuv);
        viaYuv = viaYuv && GetTheoraYuvSurface(stream) && TheoraFrameReady(stream, 0);   // not lost meanwhile
        // A conversion that did nothing may still leave a frame the graph has not had: the first frame is
        // converted when the movie opens, before the graph exists.
        int frame = GetTheoraFrameNumber(stream);
        if (!converted && (frame == movie->graphFrame || !TheoraFrameReady(stream, viaYuv ? 0 : 1))) return;
        movie->graphFrame = frame;
        if (viaYuv && record->data->pieceCount > 0 && record->data->pieces[0].texture) {
            const GraphTexturePiece& piece = record->data->pieces[0];
            // The surface holds the whole encoded frame: only the picture inside it goes to the graph.
            TheoraInfo info;
            GetTheoraInfo(stream, &info);
            DevRect rect{0, 0, piece.usedWidth, piece.usedHeight};
            DevRect source{info.picX, info.picY, info.picX + piece.usedWidth, info.picY + piece.usedHeight};
            if (DevStretchYuvSurface((DevYuvSurface*)GetTheoraYuvSurface(stream), &source, piece.texture, &rect) == 0) {
                MarkGraphChanged(record);
                return;
            }
        }
        if (viaYuv) ConvertTheoraFrame(stream, 1, 0);   // the device would not take it: the RGB picture instead
        movie->currentFrame = GetTheoraImage(stream);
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
