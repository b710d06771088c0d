// Graphs held as device textures: the picture cut into power-of-two texture pieces, the pieces each graph
// shows with their texture rectangles, the textures made, released and made again with the device, the
// transfer of decoded pictures into them (key to alpha, edge columns and rows repeated, block-compressed
// data kept compressed where the device takes it, mip chains), filling, reading a graph's picture back,
// and the selected blend graph's bytes as a texture. Graph records are graph_handle.cpp's; the drawing
// paths that draw the pieces are d3d_draw.cpp's.
#include "engine/graphics/device/d3d_internal.h"
#include "engine/image/colour_convert.h"
#include "engine/image/dxt.h"
#include "engine/system/log.h"
#include "engine/system/memory.h"
#include "engine/system/system.h"
#include <algorithm>
#include <cstring>
#include <vector>

namespace {
// Cuts pictures into texture pieces and keeps two linked views of them: the data's own pieces,
// which own the textures, and each record's draw info, which copies texture pointers and points
// back at the pieces. CreateD3DGraphBody lays out the pieces and CreateGraphTextures fills in
// their textures; BuildD3DGraphDrawInfo then picks what a graph shows, and must run again whenever
// textures are replaced. Transfers, fills, reads and snapshots first flush the pending vertices,
// so queued drawing sees the old contents. Writes go to a piece's companion where it has one,
// followed by DevUpdateTexture. Writing also raises the data's version, which tells the cached
// blend copy that it is stale.
const Direct3DState& D = g_D3DDevice;

// The block kind (1..5 = DXT1..DXT5) of a device format, 0 for an uncompressed one.
int BlockKind(int32_t format) {
    // The kind sits in the top byte of the format code, so kind 3 is compared as DEVFMT_DXT1 + (2
    // << 24).
    for (int k = 1; k <= 5; k++)
        if (format == DEVFMT_DXT1 + ((k - 1) << 24)) return k;
    return 0;
}

// The device format of a picture's textures. Block-compressed data goes into a texture only whole: a
// picture that does not fill its one texture exactly is decoded into the plain format of its kind.
int32_t DeviceFormatOf(const GraphImageData* data) {
    // A number outside the table gives 0, which CreateGraphTextures reports as having no usable
    // format.
    if (data->formatNumber < 0 || data->formatNumber >= TEXFMT_COUNT) return 0;
    const int32_t* table = D.textureFormats.format;
    int32_t format = table[data->formatNumber];
    // Looks at the pieces, so they must be laid out before the first call. The answer is not
    // stored: creation, transfer and fill each work it out again and rely on getting the same one.
    // A 100 x 64 DXT1 picture in a 128 x 64 piece falls back to the TEXFMT_ALPHATEST16 entry, the
    // other kinds to TEXFMT_ALPHA32.
    if (BlockKind(format) && (data->pieceCount != 1 || data->pieces[0].textureWidth != data->width ||
                              data->pieces[0].textureHeight != data->height))
        format = table[data->formatNumber == TEXFMT_DXT1 ? TEXFMT_ALPHATEST16 : TEXFMT_ALPHA32];
    return format;
}

// A side never drops below 1, as mip chains of oblong textures need: level 2 of an 8 x 2 texture
// is 2 x 1, not 2 x 0.
int LevelSide(int32_t side, int level) {
    int s = side >> level;
    return s < 1 ? 1 : s;
}

// Bytes of one row (of pixels, or of 4x4 blocks) of a level and the number of such rows.
void LevelLayout(int32_t format, int32_t width, int32_t height, int32_t* rowBytes, int32_t* rows) {
    // Blocks are rounded up, so a DXT1 level 10 pixels wide and 6 high has 3 blocks a row, 24
    // bytes, in 2 rows. The row count is then in blocks, and callers must not take it for a pixel
    // height.
    int kind = BlockKind(format);
    if (kind) {
        *rowBytes = (width + 3) / 4 * (kind == 1 ? 8 : 16);
        *rows = (height + 3) / 4;
    } else {
        const ColourFormatInfo* f = GetD3DFormatColourInfo(format);
        *rowBytes = width * (f ? f->bytesPerPixel : 4);
        *rows = height;
    }
}

// The levels a texture of this size can have, at most the picture's own count.
int TextureLevels(int32_t width, int32_t height, int wanted) {
    // Counts until both sides have reached 1: 256 x 64 gives 9 levels, the last four of them one
    // texel high or less than two wide only at the end. A wanted count below 1 becomes 1.
    int most = 1;
    while (LevelSide(width, most - 1) > 1 || LevelSide(height, most - 1) > 1) most++;
    return wanted < 1 ? 1 : wanted > most ? most : wanted;
}

// What is written into a piece: its texture, or the companion that is then sent to it.
DevTexture* WrittenTexture(const GraphTexturePiece& p) { return p.companion ? p.companion : p.texture; }

// Pending vertices may be drawn with one of these textures: they are drawn first.
void FlushIfPending(const GraphImageData* data) {
    // Only textures that exist are compared, so a piece without one does not match an empty
    // drawTexture. One flush draws the whole batch, which is why the first match ends the search.
    for (int i = 0; i < data->pieceCount; i++)
        if (data->pieces[i].texture && data->pieces[i].texture == g_D3DCache.drawTexture) {
            FlushVertexBatch();
            return;
        }
}

// Copies rows of `rowBytes` between two pitches.
void CopyRows(uint8_t* dest, int32_t destPitch, const uint8_t* src, int32_t srcPitch, int32_t rowBytes, int32_t rows) {
    // The pitches may be wider than the row, so the padding is stepped over and left untouched.
    // Offsets are formed in size_t to keep large pictures from overflowing 32 bits.
    for (int32_t y = 0; y < rows; y++)
        memcpy(dest + (size_t)y * (size_t)destPitch, src + (size_t)y * (size_t)srcPitch, (size_t)rowBytes);
}

// The region of the picture one piece takes in the destination's coordinates, and where it starts in the
// texture: the data's own pieces (whole-data transfers) or the ones the graph shows.
struct Region {
    int32_t x, y, width, height;   // in the destination's coordinates
    int32_t textureX, textureY;
    // Borrowed from the data's piece array, so a region is good only while that array stays in
    // place.
    GraphTexturePiece* piece;
};

// Whole-data transfers use the picture's own coordinates and start each piece at texel 0,0.
// Otherwise the coordinates are the graph's, and textureX and textureY carry the offset of a graph
// that shows only part of the data. A record without draw info yields an empty list, so the caller
// then writes nothing.
std::vector<Region> Regions(GraphRecord* record, int wholeData) {
    std::vector<Region> out;
    GraphImageData* data = record->data;
    if (wholeData) {
        for (int i = 0; i < data->pieceCount; i++) {
            GraphTexturePiece& p = data->pieces[i];
            out.push_back(Region{p.x, p.y, p.usedWidth, p.usedHeight, 0, 0, &p});
        }
    } else if (record->device) {
        for (int i = 0; i < record->device->pieceCount; i++) {
            const GraphPieceDrawInfo& p = record->device->pieces[i];
            if (!p.piece) continue;
            // The floats were set from integers by BuildD3DGraphDrawInfo, so casting them back
            // loses nothing.
            out.push_back(Region{(int32_t)p.x, (int32_t)p.y, (int32_t)p.width, (int32_t)p.height, p.textureX, p.textureY,
                                 p.piece});
        }
    }
    return out;
}

// Writes the `rect` part of a decoded picture (and its alpha picture) into locked texture memory in the
// layout `format`, then repeats the last column into one extra column and the last row into one extra
// row when the lock was made that much larger.
int ConvertInto(const DevLocked& lock, const ColourFormatInfo* format, const GraphImage* image, const GraphImage* alpha,
                const Rect& rect, int keyFlag, uint32_t key, int blendImage, int extraColumn, int extraRow) {
    // An alpha picture takes precedence over the key colour, and a format without alpha bits has
    // nowhere to put the result.
    int keyToAlpha = keyFlag && format->alphaWidth != 0 && !alpha ? 1 : 0;
    // The lock already begins at the destination corner, so the conversion writes from 0,0 of the
    // locked memory while `rect` selects the source part.
    if (ColourMatchBlit(lock.bits, lock.pitch, format, image->pixels, image->pitch, &image->format,
                        alpha ? alpha->pixels : nullptr, alpha ? alpha->pitch : 0, alpha ? &alpha->format : nullptr, 0,
                        0, &rect, 0, keyToAlpha, key, 0, 0, blendImage, 0, 0) < 0)
        return -1;
    int32_t w = rect.right - rect.left, h = rect.bottom - rect.top, bytes = format->bytesPerPixel;
    uint8_t* bits = (uint8_t*)lock.bits;
    if (extraColumn && (bytes == 2 || bytes == 4))
        for (int32_t y = 0; y < h; y++) {
            uint8_t* row = bits + (size_t)y * (size_t)lock.pitch;
            // With w = 5 and 4 bytes a pixel, the texel at byte 16 is copied to byte 20. The
            // caller must have locked that extra column.
            memcpy(row + (size_t)w * bytes, row + (size_t)(w - 1) * bytes, (size_t)bytes);
        }
    if (extraRow) {
        // Done after the column, and one texel longer when there is one, so that the corner texel
        // below and to the right of the picture is filled as well.
        int32_t rowBytes = (w + (extraColumn ? 1 : 0)) * bytes;
        memcpy(bits + (size_t)h * (size_t)lock.pitch, bits + (size_t)(h - 1) * (size_t)lock.pitch, (size_t)rowBytes);
    }
    return 0;
}

// The start of mip level `level` of an uncompressed picture whose levels lie one after another.
const uint8_t* PictureLevel(const GraphImage* image, int level, int32_t* pitch) {
    // Walks over the earlier levels as tightly packed rows. For an 8 x 4 picture of 4 bytes a
    // pixel, level 1 starts at byte 128 with pitch 16 and level 2 at byte 160 with pitch 8. Level
    // 0 is also stepped over as width times bytes, so its rows must carry no padding when more
    // levels follow.
    const uint8_t* at = image->pixels;
    int32_t bytes = image->format.bytesPerPixel;
    for (int l = 0; l < level; l++) at += (size_t)LevelSide(image->width, l) * (size_t)bytes * LevelSide(image->height, l);
    *pitch = level == 0 ? image->pitch : LevelSide(image->width, level) * bytes;
    return at;
}

// The same walk for block data, with level sizes taken from DxtDataSize because a level smaller
// than a block is not simply its sides multiplied.
const uint8_t* CompressedLevel(const GraphImage* image, int level, int32_t* size) {
    const uint8_t* at = image->pixels;
    uint32_t kind = image->format.compressedKind;
    for (int l = 0; l < level; l++) at += DxtDataSize(kind, LevelSide(image->width, l), LevelSide(image->height, l));
    *size = (int32_t)DxtDataSize(kind, LevelSide(image->width, level), LevelSide(image->height, level));
    return at;
}

// One piece's part of a transfer into an ordinary (not drawn-into) texture.
int TransferIntoPiece(GraphImageData* data, GraphTexturePiece& piece, int32_t format, const GraphImage* image,
                      const GraphImage* alpha, const Rect& src, int32_t tx, int32_t ty, int keyFlag, int blendImage) {
    // Only this texture is written; sending a companion on to the device texture is left to the
    // caller.
    DevTexture* texture = WrittenTexture(piece);
    const int levels = DevGetTextureLevels(texture);
    const int32_t w = src.right - src.left, h = src.bottom - src.top;
    const int kind = BlockKind(format);
    // Compares against the texture's full size, not the used part, because whole levels can be
    // locked and replaced only when no texel is left over.
    const bool whole = tx == 0 && ty == 0 && w == piece.textureWidth && h == piece.textureHeight;
    if (kind) {
        // A block-compressed texture takes only a picture of its own kind that covers it whole.
        if (!whole || (int)image->format.compressedKind != kind || (levels > 1 && image->mipLevelCount < levels)) {
            // Blocks are never halved here, so a mip chain has to come with the picture. A
            // mismatch is logged but returns 0, and the caller goes on with the remaining pieces.
            LogAppend("DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません\n");
            return 0;
        }
        for (int l = 0; l < levels; l++) {
            int32_t size, rowBytes, rows;
            const uint8_t* from = CompressedLevel(image, l, &size);
            // The sides come from the texture-sized part, which for block formats equals the
            // picture. The source rows are packed, so their pitch is the row length itself, and
            // the rows counted are rows of blocks.
            LevelLayout(format, LevelSide(w, l), LevelSide(h, l), &rowBytes, &rows);
            DevLocked lock;
            if (DevLockRect(texture, l, nullptr, &lock) != 0) {
                LogAppend(levels > 1 ? "ミップマップテクスチャのロックに失敗しました\n" : "テクスチャのロックに失敗しました\n");
                return -1;
            }
            CopyRows((uint8_t*)lock.bits, lock.pitch, from, rowBytes, rowBytes, rows);
            DevUnlockRect(texture, l);
        }
        return 0;
    }
    const ColourFormatInfo* layout = GetD3DFormatColourInfo(format);
    if (!layout) return -1;
    // A compressed picture is decoded once for an uncompressed texture.
    GraphImage decoded{};
    if (image->format.compressedKind != 0) {
        // The header is copied but given pixels of its own, because decompression replaces the
        // contents in place and the caller's picture must stay as it was. This runs per piece, so
        // a picture spread over several pieces is decoded for each.
        decoded = *image;
        uint32_t size = DxtDataSize(image->format.compressedKind, image->width, image->height);
        decoded.pixels = (uint8_t*)DZ_ALLOC(size);
        if (!decoded.pixels) {
            LogAppend("標準イメージ用のメモリ確保に失敗しました\n");
            return -1;
        }
        memcpy(decoded.pixels, image->pixels, size);
        // Only the bytes of level 0 were copied. Claiming one level sends a mipmapped texture down
        // the halving path instead of reading levels that are not there.
        decoded.mipLevelCount = 1;
        if (DecompressGraphImage(&decoded) != 0) {
            ReleaseGraphImage(&decoded);
            LogAppend("標準イメージ用のメモリ確保に失敗しました\n");
            return -1;
        }
        image = &decoded;
    }
    int result = 0;
    if (levels == 1) {
        // Filtering at the picture's right and bottom edges must not reach the texture's empty rest.
        int extraColumn = tx + w == piece.usedWidth && piece.textureWidth > piece.usedWidth ? 1 : 0;
        int extraRow = ty + h == piece.usedHeight && piece.textureHeight > piece.usedHeight ? 1 : 0;
        // With 100 of 128 columns used, a transfer ending at column 100 locks up to 101 and
        // repeats column 99 into column 100. A transfer that stops short of the used edge adds
        // nothing, and a piece used in full has no spare texel to lock.
        DevRect area{tx, ty, tx + w + extraColumn, ty + h + extraRow};
        DevLocked lock;
        if (DevLockRect(texture, 0, &area, &lock) != 0) {
            LogAppend("テクスチャのロックに失敗しました\n");
            result = -1;
        } else {
            result = ConvertInto(lock, layout, image, alpha, src, keyFlag, data->transparentColour, blendImage,
                                 extraColumn, extraRow);
            DevUnlockRect(texture, 0);
        }
    } else if (image->mipLevelCount >= levels && whole) {
        // The picture brings its own levels.
        for (int l = 0; l < levels && result == 0; l++) {
            // A borrowed view of the picture: only the header is copied and its pixels point into
            // the original, so it must not be released.
            GraphImage level = *image;
            level.pixels = (uint8_t*)PictureLevel(image, l, &level.pitch);
            level.width = LevelSide(image->width, l);
            level.height = LevelSide(image->height, l);
            Rect r{0, 0, LevelSide(w, l), LevelSide(h, l)};
            DevLocked lock;
            if (DevLockRect(texture, l, nullptr, &lock) != 0) {
                LogAppend("ミップマップテクスチャのロックに失敗しました\n");
                result = -1;
                break;
            }
            result = ConvertInto(lock, layout, &level, nullptr, r, keyFlag, data->transparentColour, blendImage, 0, 0);
            DevUnlockRect(texture, l);
        }
    } else {
        // Level 0 converted, each further level the previous one halved.
        int32_t sw = 1, sh = 1;
        while (sw < w) sw *= 2;
        while (sh < h) sh *= 2;
        int32_t bytes = layout->bytesPerPixel, pitch = sw * bytes;
        // Two buffers take turns as source and result, so no level is read while it is being
        // overwritten. Both keep the pitch of level 0 throughout, even as the rows in use get
        // shorter.
        std::vector<uint8_t> a((size_t)pitch * (size_t)sh), b(a.size());
        DevLocked scratch{a.data(), pitch};
        if (ConvertInto(scratch, layout, image, alpha, src, keyFlag, data->transparentColour, blendImage, 0, 0) != 0) {
            result = -1;
        } else {
            // The power-of-two scratch repeats the last column and row, so halving never averages in emptiness.
            for (int32_t y = 0; y < sh; y++) {
                uint8_t* row = a.data() + (size_t)y * (size_t)pitch;
                // Rows are handled downwards, so row h - 1 has already been widened when the rows
                // below copy it, and their right-hand part comes out repeated too.
                if (y >= h) memcpy(row, a.data() + (size_t)(h - 1) * (size_t)pitch, (size_t)pitch);
                for (int32_t x = w; x < sw; x++) memcpy(row + (size_t)x * bytes, row + (size_t)(w - 1) * bytes, (size_t)bytes);
            }
            std::vector<uint8_t>* cur = &a;
            std::vector<uint8_t>* next = &b;
            for (int l = 0; l < levels && result == 0; l++) {
                // Position and size shrink together: a 100 x 30 part at 32,0 goes into level 2 as
                // 25 x 7 at 8,0. The checks below cut it to the level's side, and the area keeps
                // at least one texel each way.
                int32_t lw = LevelSide(w, l), lh = LevelSide(h, l);
                int32_t lx = tx >> l, ly = ty >> l;
                if (lx + lw > LevelSide(piece.textureWidth, l)) lw = LevelSide(piece.textureWidth, l) - lx;
                if (ly + lh > LevelSide(piece.textureHeight, l)) lh = LevelSide(piece.textureHeight, l) - ly;
                DevRect area{lx, ly, lx + (lw < 1 ? 1 : lw), ly + (lh < 1 ? 1 : lh)};
                DevLocked lock;
                if (DevLockRect(texture, l, &area, &lock) != 0) {
                    LogAppend("ミップマップテクスチャのロックに失敗しました\n");
                    result = -1;
                    break;
                }
                // Only the part's own texels are copied; the scratch's padding, 7 of 32 columns at
                // level 2 of the example above, stays behind.
                CopyRows((uint8_t*)lock.bits, lock.pitch, cur->data(), pitch, (area.right - area.left) * bytes,
                         area.bottom - area.top);
                DevUnlockRect(texture, l);
                int32_t cw = LevelSide(sw, l), ch = LevelSide(sh, l);
                // A single texel cannot be halved further, so the loop ends here even if the
                // texture has more levels than the scratch.
                if (cw == 1 && ch == 1) break;
                DownsampleHalf(layout, next->data(), pitch, cur->data(), pitch, 0, 0, 0, 0, cw, ch);
                // The half just written becomes the source for the next level's copy and the next
                // halving.
                std::swap(cur, next);
            }
        }
    }
    // Frees the decoded copy if one was made; otherwise the structure is still all zero.
    ReleaseGraphImage(&decoded);
    return result;
}

// Decodes `rect` of a level whose texels (in the texture's own layout, rows `pitch` bytes apart) start at
// `bits` into 0xAARRGGBB rows of `outPitch` pixels; formats without alpha read as opaque.
int DecodeTexels(const uint8_t* bits, int32_t pitch, int32_t format, const DevRect& rect, uint32_t* out,
                 int32_t outPitch) {
    // Serves both locked texture memory and the bytes KeepPiece saved. `rect` counts from the
    // start of the level, so `bits` must point at texel 0,0 even when only a part is wanted.
    int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (int kind = BlockKind(format)) {
        for (int32_t y = rect.top; y < rect.bottom; y++)
            for (int32_t x = rect.left; x < rect.right; x++) {
                uint8_t block[16][4];
                // The pitch spans a row of blocks. In a DXT1 level, pixel 5,6 lies in the block
                // one pitch plus 8 bytes in, at entry 2 * 4 + 1 = 9. The block is decoded again
                // for each pixel, which needs no buffer.
                DecodeDxtBlock((uint32_t)kind, bits + (size_t)(y / 4) * (size_t)pitch + (size_t)(x / 4) * (kind == 1 ? 8 : 16),
                               block);
                const uint8_t* p = block[(y % 4) * 4 + x % 4];
                // The decoded entries are ordered blue, green, red, alpha.
                out[(size_t)(y - rect.top) * (size_t)outPitch + (size_t)(x - rect.left)] =
                    (uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
            }
        return 0;
    }
    const ColourFormatInfo* layout = GetD3DFormatColourInfo(format);
    if (!layout) return -1;
    ColourFormatInfo argb;
    SetColourFormatARGB32(&argb);
    const Rect from{rect.left, rect.top, rect.right, rect.bottom};
    // `outPitch` counts pixels, while the blit takes its pitch in bytes, hence the factor 4.
    ColourMatchBlit(out, outPitch * 4, &argb, bits, pitch, layout, nullptr, 0, nullptr, 0, 0, &from, 0, 0, 0, 0, 0, 0, 0,
                    0);
    if (layout->alphaWidth == 0)
        for (int32_t y = 0; y < h; y++)
            for (int32_t x = 0; x < w; x++) out[(size_t)y * (size_t)outPitch + (size_t)x] |= 0xFF000000u;
    return 0;
}

// Reads `rect` of level 0 of a piece's texture as 0xAARRGGBB rows of `outPitch` pixels.
int ReadPieceRect(const GraphTexturePiece& piece, const DevRect& rect, uint32_t* out, int32_t outPitch) {
    int32_t format = 0;
    DevGetTextureDesc(piece.texture, nullptr, nullptr, &format);
    int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
    // These conditions single out textures with no copy that can be locked. An unmanaged texture
    // is also in the default pool, but its companion holds the pixels and is read below.
    if (DevGetTexturePool(piece.texture) == DEVPOOL_DEFAULT && !piece.companion && !BlockKind(format)) {
        // Drawn into on the device: read from there.
        std::vector<uint32_t> px((size_t)w * (size_t)h);
        if (DevReadPixels(piece.texture, &rect, px.data()) != 0) return -1;
        // The device delivers rows packed to the rectangle's width, which are then spread to the
        // pitch of the output picture.
        for (int32_t y = 0; y < h; y++) memcpy(out + (size_t)y * (size_t)outPitch, &px[(size_t)y * (size_t)w], (size_t)w * 4);
        return 0;
    }
    DevTexture* texture = WrittenTexture(piece);
    DevLocked lock;
    // The whole level is locked, not just the rectangle, because DecodeTexels applies the
    // rectangle itself.
    if (DevLockRectReadOnly(texture, 0, nullptr, &lock) != 0) return -1;
    int result = DecodeTexels((const uint8_t*)lock.bits, lock.pitch, format, rect, out, outPitch);
    DevUnlockRect(texture, 0);
    return result;
}

// A piece's levels, kept in memory while the device is made again.
void KeepPiece(GraphTexturePiece& piece) {
    // Bytes already kept are not overwritten, so data reached twice, through two records or two
    // releases, keeps its first copy.
    if (piece.kept || !piece.texture) return;
    DevTexture* texture = WrittenTexture(piece);
    int32_t format = 0;
    DevGetTextureDesc(texture, nullptr, nullptr, &format);
    int levels = DevGetTextureLevels(texture);
    size_t total = 0;
    for (int l = 0; l < levels; l++) {
        int32_t rowBytes, rows;
        LevelLayout(format, LevelSide(piece.textureWidth, l), LevelSide(piece.textureHeight, l), &rowBytes, &rows);
        // The levels are stored one after another without row padding; RestorePiece and
        // ReadKeptGraphPicture depend on this layout.
        total += (size_t)rowBytes * (size_t)rows;
    }
    piece.kept = (uint8_t*)DZ_ALLOC(total);
    // Without memory nothing is kept, and RestorePiece later leaves the new texture as it was
    // created.
    if (!piece.kept) return;
    piece.keptFormat = format;
    uint8_t* at = piece.kept;
    for (int l = 0; l < levels; l++) {
        int32_t rowBytes, rows;
        LevelLayout(format, LevelSide(piece.textureWidth, l), LevelSide(piece.textureHeight, l), &rowBytes, &rows);
        DevLocked lock;
        if (DevLockRectReadOnly(texture, l, nullptr, &lock) == 0) {
            CopyRows(at, rowBytes, (const uint8_t*)lock.bits, lock.pitch, rowBytes, rows);
            DevUnlockRect(texture, l);
        } else {
            // A level that cannot be locked is stored as zeros, so that the levels after it still
            // sit at their expected offsets.
            memset(at, 0, (size_t)rowBytes * (size_t)rows);
        }
        at += (size_t)rowBytes * (size_t)rows;
    }
}

// The kept levels back into the piece's new textures.
void RestorePiece(GraphTexturePiece& piece) {
    if (!piece.kept) return;
    DevTexture* texture = piece.texture ? WrittenTexture(piece) : nullptr;
    if (texture) {
        int32_t format = 0;
        DevGetTextureDesc(texture, nullptr, nullptr, &format);
        const uint8_t* at = piece.kept;
        // The walk follows the new texture's format and level count, so these must equal the kept
        // ones for the offsets to agree.
        for (int l = 0; l < DevGetTextureLevels(texture); l++) {
            int32_t rowBytes, rows;
            LevelLayout(format, LevelSide(piece.textureWidth, l), LevelSide(piece.textureHeight, l), &rowBytes, &rows);
            DevLocked lock;
            if (DevLockRect(texture, l, nullptr, &lock) == 0) {
                CopyRows((uint8_t*)lock.bits, lock.pitch, at, rowBytes, rowBytes, rows);
                DevUnlockRect(texture, l);
            }
            // Moves on even after a failed lock, so one lost level does not shift the others.
            at += (size_t)rowBytes * (size_t)rows;
        }
        if (piece.companion) DevUpdateTexture(piece.companion, piece.texture);
    }
    // The bytes are given up even if no texture was made, so the next KeepPiece starts afresh.
    DZ_FREE(piece.kept);
    piece.kept = nullptr;
}
}  // namespace

// GetBlendGraphDeviceTexture compares this count with the one it copied, so code that changes a
// picture without calling here leaves the blend copy outdated.
void MarkGraphChanged(GraphRecord* record) {
    if (record && record->data) record->data->version++;
}

// Expects data with no pieces yet: the count is built up from its present value. On a failure
// while making textures the pieces stay in the data, together with the textures already made, for
// the owner to release.
int CreateD3DGraphBody(GraphImageData* data) {
    const int single = data->kind.drawTarget || data->kind.blendImage ? 1 : 0;
    // Room for the spans of each axis, 88 for a width of 640; the division must not return more
    // than fit.
    std::vector<int> xs((size_t)data->width / 8 + 8), ys((size_t)data->height / 8 + 8);
    int columns = DivideTextureSize(data->width, xs.data(), single, D.maxTextureSize);
    int rows = DivideTextureSize(data->height, ys.data(), single, D.maxTextureSize);
    // A graph is drawn into as one render-target texture: one larger than the device's largest is refused.
    if (data->kind.drawTarget && (columns > 1 || rows > 1)) {
        LogPrintf("描画可能グラフィックのサイズ %d x %d がテクスチャの最大サイズ %d を超えています", (int)data->width,
                  (int)data->height, (int)D.maxTextureSize);
        return -1;
    }
    struct Cell { int32_t x, y, w, h; };
    std::vector<Cell> cells;
    for (int j = 0, y = 0; j < rows; y += ys[(size_t)j], j++)
        for (int i = 0, x = 0; i < columns; x += xs[(size_t)i], i++) {
            int32_t w = xs[(size_t)i], h = ys[(size_t)j];
            // With this capability bit set, oblong cells are cut into squares of their shorter
            // side. A 64 x 256 cell becomes four of 64 x 64, one below another.
            if (!(D.caps.textureCaps & 0x20) || w == h) {
                cells.push_back(Cell{x, y, w, h});
            } else if (w < h) {
                for (int32_t k = 0; k < h / w; k++) cells.push_back(Cell{x, y + k * w, w, w});
            } else {
                for (int32_t k = 0; k < w / h; k++) cells.push_back(Cell{x + k * h, y, h, h});
            }
        }
    // Pieces that a square split pushed past the picture hold nothing.
    size_t n = 0;
    // If the picture is 130 high, the four squares start at 0, 64, 128 and 192, and the last is
    // dropped. Counting first gives the exact size of the array, which draw info later points into
    // and which must therefore not move.
    for (const Cell& c : cells)
        if (c.x < data->width && c.y < data->height) n++;
    data->pieces = (GraphTexturePiece*)DZ_CALLOC(sizeof(GraphTexturePiece) * n);
    if (!data->pieces) return -1;
    for (const Cell& c : cells) {
        if (c.x >= data->width || c.y >= data->height) continue;
        GraphTexturePiece& p = data->pieces[data->pieceCount++];
        p.x = c.x;
        p.y = c.y;
        p.textureWidth = c.w;
        p.textureHeight = c.h;
        // The used size is what remains of the picture, at most the cell: for a width of 100, a
        // 64-wide cell at x = 64 uses 36 columns. The edge repeats and the draw info go by this
        // size, not the texture's.
        p.usedWidth = data->width - c.x < c.w ? data->width - c.x : c.w;
        p.usedHeight = data->height - c.y < c.h ? data->height - c.y : c.h;
    }
    // This is the wanted count; CreateGraphTextures cuts it down for each piece to what its size
    // allows.
    data->levelCount = data->kind.levelCount < 1 ? 1 : data->kind.levelCount;
    return CreateGraphTextures(data);
}

// Makes only the textures that are missing, so it serves both a new graph and the return of the
// device, and may be called again for the same data. Data that does not use textures counts as
// success.
int CreateGraphTextures(GraphImageData* data) {
    if (!DevIsCreated()) return -1;
    if (!data->kind.textures) return 0;
    int32_t format = DeviceFormatOf(data);
    if (!format) {
        LogAppend("指定のフォーマットで作成できるテクスチャフォーマットがありませんでした\n");
        return -1;
    }
    for (int i = 0; i < data->pieceCount; i++) {
        GraphTexturePiece& p = data->pieces[i];
        if (p.texture) continue;
        int levels = TextureLevels(p.textureWidth, p.textureHeight, data->levelCount);
        // Drawn-into textures get a single level and live in the default pool, whatever level
        // count was asked for.
        if (data->kind.drawTarget)
            p.texture = DevCreateTextureInPool(p.textureWidth, p.textureHeight, 1, DEVUSAGE_RENDERTARGET, format,
                                               DEVPOOL_DEFAULT);
        else
            p.texture = DevCreateTextureInPool(p.textureWidth, p.textureHeight, levels, 0, format,
                                               data->kind.unmanaged ? DEVPOOL_DEFAULT : DEVPOOL_MANAGED);
        if (!p.texture) {
            LogAppend("書き込み専用テクスチャの作成に失敗しました\n");
            return -1;
        }
        // New textures are cleared by the device; an unmanaged one is written through its companion.
        if (data->kind.unmanaged && !data->kind.drawTarget) {
            p.companion = DevCreateTextureInPool(p.textureWidth, p.textureHeight, levels, DEVUSAGE_DYNAMIC, format,
                                                 DEVPOOL_SYSTEMMEM);
            if (!p.companion) {
                // Without this, a later call would find the texture set, skip the piece and never
                // make its companion. Pieces finished earlier keep theirs.
                DevReleaseTexture(p.texture);
                p.texture = nullptr;
                LogAppend("メモリテクスチャの作成に失敗しました\n");
                return -1;
            }
        }
    }
    return 0;
}

// The piece array itself stays, so CreateGraphTextures can fill it again. Draw info still holds
// the old pointers and has to be rebuilt before it is used for drawing.
int ReleaseGraphTextures(GraphImageData* data) {
    if (!data || !data->pieces) return 0;
    FlushIfPending(data);
    for (int i = 0; i < data->pieceCount; i++) {
        GraphTexturePiece& p = data->pieces[i];
        DevReleaseTexture(p.texture);
        DevReleaseTexture(p.companion);
        p.texture = p.companion = nullptr;
    }
    return 0;
}

void ReleaseDrawTargetExtras(GraphImageData* data) {
    if (!data || !data->kind.drawTarget || !data->pieces) return;
    for (int i = 0; i < data->pieceCount; i++) {
        DevReleaseTexture(data->pieces[i].drawTargetExtra);
        data->pieces[i].drawTargetExtra = nullptr;
    }
}

// One free is enough because the piece entries lie in the same block as the body. The textures
// belong to the data's pieces and are not touched.
void ReleaseGraphDrawInfo(GraphRecord* record) {
    if (!record || !record->device) return;
    DZ_FREE(record->device);
    record->device = nullptr;
}

// One axis of a texture piece (start, used length) against the graph's part (start, length): where the
// shown span sits in the part, where it starts inside the piece, and its length.
static void PieceSpan(int32_t pieceAt, int32_t pieceUsed, int32_t partAt, int32_t partLength, int32_t* offset,
                      int32_t* inTexture, int32_t* length) {
    // Needs an overlap, which the caller checks first. Take a part at 100, 50 long: a piece at 64
    // using 64 gives offset 0, start 36, length 28; the next, at 128 using 64, gives offset 28,
    // start 0, length 22. The lengths add up to the 50 asked for.
    if (pieceAt > partAt) {
        *offset = pieceAt - partAt;
        *inTexture = 0;
        *length = pieceUsed < partAt + partLength - pieceAt ? pieceUsed : partAt + partLength - pieceAt;
    } else {
        *offset = 0;
        *inTexture = partAt - pieceAt;
        *length = pieceUsed - *inTexture < partLength ? pieceUsed - *inTexture : partLength;
    }
}

int BuildD3DGraphDrawInfo(GraphRecord* record) {
    GraphImageData* data = record->data;
    const int32_t gx = record->dataX, gy = record->dataY, gw = record->width, gh = record->height;
    // Tests the used size rather than the texture size, so a graph touching only a piece's empty
    // rest does not count it. Merely touching edges do not overlap.
    auto shown = [&](const GraphTexturePiece& p) {
        return p.x < gx + gw && p.x + p.usedWidth > gx && p.y < gy + gh && p.y + p.usedHeight > gy;
    };
    int n = 0;
    for (int i = 0; i < data->pieceCount; i++)
        if (shown(data->pieces[i])) n++;
    // The old info goes first, so after a failure the record has none rather than a stale one.
    ReleaseGraphDrawInfo(record);
    D3DGraphTexture* body = (D3DGraphTexture*)DZ_CALLOC(sizeof(D3DGraphTexture) + sizeof(GraphPieceDrawInfo) * (size_t)n);
    if (!body) {
        LogAppend("画像描画情報格納用メモリの確保に失敗しました\n");
        return -1;
    }
    if (n == 0) {
        DZ_FREE(body);
        LogAppend("テクスチャ描画情報の作成に失敗しました\n");
        return -1;
    }
    body->width = gw;
    body->height = gh;
    body->alphaChannel = data->kind.alpha;
    body->alphaTest = data->kind.alphaTest;
    body->renderTarget = data->kind.drawTarget;
    // The entries follow directly behind the body in the same allocation, which is why they are
    // never freed separately.
    body->pieces = (GraphPieceDrawInfo*)(body + 1);
    for (int i = 0; i < data->pieceCount; i++) {
        GraphTexturePiece& p = data->pieces[i];
        if (!shown(p)) continue;
        GraphPieceDrawInfo& d = body->pieces[body->pieceCount++];
        int32_t xOffset, yOffset, w, h;
        PieceSpan(p.x, p.usedWidth, gx, gw, &xOffset, &d.textureX, &w);
        PieceSpan(p.y, p.usedHeight, gy, gh, &yOffset, &d.textureY, &h);
        d.x = (float)xOffset;
        d.y = (float)yOffset;
        d.width = (float)w;
        d.height = (float)h;
        // Texture coordinates are fractions of the full texture: start 36 and length 28 in a
        // 64-wide texture give 0.5625 to 1.
        d.u0 = (float)d.textureX / (float)p.textureWidth;
        d.u1 = (float)(d.textureX + w) / (float)p.textureWidth;
        d.v0 = (float)d.textureY / (float)p.textureHeight;
        d.v1 = (float)(d.textureY + h) / (float)p.textureHeight;
        d.texture = p.texture;
        d.textureWidth = p.textureWidth;
        d.textureHeight = p.textureHeight;
        d.piece = &p;
        for (int c = 0; c < 4; c++) {
            double cx = xOffset + ((c & 1) ? w : 0), cy = yOffset + ((c & 2) ? h : 0);
            // Marks whether a corner lies on or above the line from the graph's bottom left to its
            // top right. For one piece covering the whole graph, the top left, top right and
            // bottom left corners give 1 and the bottom right gives 0.
            d.corner[c] = (double)gh - cx * ((double)gh / (double)gw) >= cy ? 1 : 0;
        }
    }
    record->device = body;
    return 0;
}

int TransferImageToTextures(GraphRecord* record, const Rect* src, int destX, int destY, const GraphImage* image,
                            const GraphImage* alpha, int blendImage, int keyFlag, int wholeData) {
    // Vertices already queued must be drawn with the texture contents from before the transfer.
    FlushVertexBatch();
    GraphImageData* data = record->data;
    if (!DevIsCreated()) return -1;
    const int32_t width = src->right - src->left, height = src->bottom - src->top;
    const int32_t format = DeviceFormatOf(data);
    const ColourFormatInfo* layout = GetD3DFormatColourInfo(format);
    // Raised before anything can fail, so a transfer that stops halfway also makes the blend copy
    // be renewed.
    MarkGraphChanged(record);
    DevTexture* surface = nullptr;
    if (data->kind.drawTarget) {
        // A texture that is drawn into takes the picture from a system-memory surface of the rectangle.
        surface = layout ? DevCreateTextureInPool(width, height, 1, 0, format, DEVPOOL_SYSTEMMEM) : nullptr;
        DevLocked lock;
        if (!surface || DevLockRect(surface, 0, nullptr, &lock) != 0) {
            DevReleaseTexture(surface);
            LogAppend("画像転送用のシステムメモリテクスチャの作成に失敗しました\n");
            return -1;
        }
        int converted = ConvertInto(lock, layout, image, alpha, *src, keyFlag, data->transparentColour, blendImage, 0, 0);
        DevUnlockRect(surface, 0);
        if (converted != 0) {
            DevReleaseTexture(surface);
            return -1;
        }
    }
    int result = 0;
    for (const Region& r : Regions(record, wholeData)) {
        // Cuts the destination rectangle down to what this region holds. For a region at x = 28
        // and a transfer 10 wide to x = 30, left is 30, right is 40 and the texture column is
        // textureX + 2.
        int32_t left = destX > r.x ? destX : r.x, top = destY > r.y ? destY : r.y;
        int32_t right = destX + width < r.x + r.width ? destX + width : r.x + r.width;
        int32_t bottom = destY + height < r.y + r.height ? destY + height : r.y + r.height;
        if (left >= right || top >= bottom) continue;
        int32_t tx = r.textureX + (left - r.x), ty = r.textureY + (top - r.y);
        GraphTexturePiece& piece = *r.piece;
        if (!piece.texture) continue;
        if (surface) {
            // The surface holds just the source rectangle, starting at 0,0, so this part is
            // counted from the destination corner and not from the picture.
            DevRect from{left - destX, top - destY, right - destX, bottom - destY};
            if (DevUpdateSurface(surface, &from, piece.texture, tx, ty) != 0) {
                // A failed copy ends a transfer to the graph's shown part, while a whole-data
                // transfer goes on to its next piece.
                if (!wholeData) {
                    LogAppend("描画可能テクスチャへの画像の転送に失敗しました\n");
                    result = -1;
                    break;
                }
            }
            continue;
        }
        Rect from{src->left + (left - destX), src->top + (top - destY), src->left + (right - destX),
                  src->top + (bottom - destY)};
        if (TransferIntoPiece(data, piece, format, image, alpha, from, tx, ty, keyFlag, blendImage) != 0) {
            result = -1;
            break;
        }
        // What was written went into the companion; the texture used for drawing changes only with
        // this call.
        if (piece.companion) DevUpdateTexture(piece.companion, piece.texture);
    }
    DevReleaseTexture(surface);
    return result;
}

// Covers just the part this graph shows, so other parts of the same data keep their pixels. A
// piece that cannot be locked is skipped without turning the result into a failure.
int FillGraphTextures(GraphRecord* record, uint32_t argb) {
    if (!DevIsCreated() || !record->device) return -1;
    FlushVertexBatch();
    GraphImageData* data = record->data;
    const int32_t format = DeviceFormatOf(data);
    const ColourFormatInfo* layout = GetD3DFormatColourInfo(format);
    MarkGraphChanged(record);
    for (int i = 0; i < record->device->pieceCount; i++) {
        const GraphPieceDrawInfo& d = record->device->pieces[i];
        GraphTexturePiece& piece = *d.piece;
        if (!piece.texture) continue;
        DevRect area{d.textureX, d.textureY, d.textureX + (int32_t)d.width, d.textureY + (int32_t)d.height};
        if (data->kind.drawTarget) {
            DevColorFill(piece.texture, &area, argb);
            continue;
        }
        // Other textures are written as a transfer writes them, the repeated edge column and row included.
        if (!layout) continue;
        // The same rule as in a transfer: the area grows only when it reaches the used edge and
        // the texture has a texel beyond it.
        if (area.right == piece.usedWidth && piece.textureWidth > piece.usedWidth) area.right++;
        if (area.bottom == piece.usedHeight && piece.textureHeight > piece.usedHeight) area.bottom++;
        // The colour is packed once into the texture's layout and then stored as 2 or 4 bytes a
        // pixel.
        uint32_t value = EncodeFormatColour(layout, (int)((argb >> 16) & 255), (int)((argb >> 8) & 255),
                                            (int)(argb & 255), (int)(argb >> 24));
        DevTexture* texture = WrittenTexture(piece);
        DevLocked lock;
        if (DevLockRect(texture, 0, &area, &lock) != 0) continue;
        for (int32_t y = 0; y < area.bottom - area.top; y++) {
            uint8_t* row = (uint8_t*)lock.bits + (size_t)y * (size_t)lock.pitch;
            for (int32_t x = 0; x < area.right - area.left; x++) {
                if (layout->bytesPerPixel == 2)
                    ((uint16_t*)row)[x] = (uint16_t)value;
                else
                    ((uint32_t*)row)[x] = value;
            }
        }
        DevUnlockRect(texture, 0);
        if (piece.companion) DevUpdateTexture(piece.companion, piece.texture);
    }
    return 0;
}

// `argb` must hold the graph's width times height pixels. If a piece fails, those before it have
// already been written.
int ReadGraphPicture(const GraphRecord* record, uint32_t* argb) {
    if (!record || !record->device || !DevIsCreated()) return -1;
    FlushVertexBatch();
    for (int i = 0; i < record->device->pieceCount; i++) {
        const GraphPieceDrawInfo& d = record->device->pieces[i];
        if (!d.piece || !d.piece->texture) return -1;
        DevRect rect{d.textureX, d.textureY, d.textureX + (int32_t)d.width, d.textureY + (int32_t)d.height};
        // Each piece lands at its place in the graph with the graph's width as row length, so a
        // piece at 28,0 starts 28 pixels in.
        if (ReadPieceRect(*d.piece, rect, argb + (size_t)d.y * (size_t)record->width + (size_t)d.x, record->width) != 0)
            return -1;
    }
    return 0;
}

// Works without a device, from the bytes saved between ReleaseAllDeviceTextures and
// RecreateDeviceObjects. It yields the whole data picture, so the buffer is sized by the data's
// width and height, not by a graph's part.
int ReadKeptGraphPicture(const GraphImageData* data, uint32_t* argb) {
    if (!data || !data->kind.textures || !data->pieces) return -1;
    for (int i = 0; i < data->pieceCount; i++) {
        const GraphTexturePiece& p = data->pieces[i];
        if (!p.kept) return -1;
        const int32_t format = p.keptFormat;
        int32_t rowBytes, rows;
        // Kept rows have no padding, so the row length serves as the pitch.
        LevelLayout(format, p.textureWidth, p.textureHeight, &rowBytes, &rows);
        const DevRect used{0, 0, p.usedWidth, p.usedHeight};
        if (DecodeTexels(p.kept, rowBytes, format, used, argb + (size_t)p.y * (size_t)data->width + (size_t)p.x,
                         data->width) != 0)
            return -1;
    }
    return 0;
}

// The result still belongs to the record and is gone once its draw info is rebuilt or released.
const D3DGraphTexture* GetGraphDeviceTexture(GraphRecord* record) {
    if (!record || !record->data || !record->data->kind.textures || !DevIsCreated()) return nullptr;
    return record->device;
}

DevTexture* GetGraphRenderSurface(GraphRecord* record) {
    if (!record || !record->data || !record->data->kind.drawTarget || !record->data->kind.textures ||
        record->data->pieceCount < 1)
        return nullptr;
    return record->data->pieces[0].texture;
}

int IsGraphTheRenderTarget(const GraphRecord* record) {
    // With no render target set the answer is no at once; otherwise a piece without a texture
    // would match the empty pointer.
    if (!record || !record->data || !record->data->kind.drawTarget || !g_D3DCache.renderTarget) return 0;
    for (int i = 0; i < record->data->pieceCount; i++)
        if (record->data->pieces[i].texture == g_D3DCache.renderTarget) return 1;
    return 0;
}

int MakeGraphSnapshot(GraphRecord* record, const Rect* read, D3DGraphTexture* out) {
    // Cleared first, so the early failure exits leave nothing in it to release.
    memset(out, 0, sizeof(*out));
    const D3DGraphTexture* body = GetGraphDeviceTexture(record);
    if (!body) return -1;
    FlushVertexBatch();
    *out = *body;
    // The structure copy brought along the graph's own piece list. The count is reset and the list
    // replaced, so releasing the snapshot cannot reach the graph's textures; only finished copies
    // are counted, which makes the failure exit below release exactly those.
    out->pieceCount = 0;
    out->pieces = (GraphPieceDrawInfo*)DZ_CALLOC(sizeof(GraphPieceDrawInfo) * (size_t)body->pieceCount);
    if (!out->pieces) return -1;
    for (int i = 0; i < body->pieceCount; i++) {
        GraphPieceDrawInfo p = body->pieces[i];
        // The part of the piece inside the rectangle, in texels, with one texel round it for filtering.
        const int32_t px = (int32_t)p.x, py = (int32_t)p.y, pw = (int32_t)p.width, ph = (int32_t)p.height;
        const int32_t l = std::max(read->left, px), t = std::max(read->top, py);
        const int32_t r = std::min(read->right, px + pw), b = std::min(read->bottom, py + ph);
        if (l >= r || t >= b) continue;
        // For a piece at x = 28 starting at texel 0 and a rectangle from 40 to 60, this takes
        // texels 11 to 33. The extra texel is dropped at the texture's border.
        const DevRect texels{std::max(p.textureX + l - px - 1, 0), std::max(p.textureY + t - py - 1, 0),
                             std::min(p.textureX + r - px + 1, p.textureWidth),
                             std::min(p.textureY + b - py + 1, p.textureHeight)};
        int32_t format = 0;
        DevGetTextureDesc(p.texture, nullptr, nullptr, &format);
        DevTexture* copy = DevCreateTextureInPool(p.textureWidth, p.textureHeight, 1, DEVUSAGE_RENDERTARGET, format,
                                                  DEVPOOL_DEFAULT);
        // The copy is as large as the source and filled at the same place, so the piece's texture
        // coordinates stay valid unchanged.
        if (!copy || DevStretchRect(p.texture, &texels, copy, &texels, 0) != 0) {
            DevReleaseTexture(copy);
            ReleaseD3DGraphTexture(out);
            return -1;
        }
        p.texture = copy;
        // A snapshot's texture belongs to no piece of the data, and the caller has to release it
        // with the snapshot.
        p.piece = nullptr;
        out->pieces[out->pieceCount++] = p;
    }
    return 0;
}

int ReleaseAllDeviceTextures() {
    ReleaseBlendGraphDeviceTexture();
    ReleaseDeviceHandleObjects();
    // Data met again through another record is harmless: its levels are already kept and its
    // texture pointers empty.
    for (int slot = 0; slot < GetGraphTableEnd(); slot++) {
        GraphRecord* record = GraphSlot(slot);
        if (!record || !record->data || !record->data->kind.textures) continue;
        GraphImageData* data = record->data;
        // The pictures outlive the device: each texture's levels are kept until it is made again.
        for (int i = 0; i < data->pieceCount; i++) KeepPiece(data->pieces[i]);
        ReleaseDrawTargetExtras(data);
        ReleaseGraphTextures(data);
    }
    return 0;
}

// The order within each graph matters: textures first, then their kept contents, and last the draw
// info, which copies the new pointers. One graph failing does not stop the others, and the result
// is that of the device handle objects alone.
int RecreateDeviceObjects() {
    for (int slot = 0; slot < GetGraphTableEnd(); slot++) {
        GraphRecord* record = GraphSlot(slot);
        if (!record || !record->data || !record->data->kind.textures) continue;
        GraphImageData* data = record->data;
        CreateGraphTextures(data);
        for (int i = 0; i < data->pieceCount; i++) RestorePiece(data->pieces[i]);
        BuildD3DGraphDrawInfo(record);
    }
    return RecreateDeviceHandleObjects();
}

namespace {
// The selected blend graph's device copy: made from its blend bytes, again after its picture changed.
struct BlendCopy {
    int32_t graph;
    // Compared as well as the number, since the same graph number can come to stand for other
    // data.
    const GraphImageData* data;
    uint32_t version;
    D3DGraphTexture texture;
};
// With no pieces in the texture, the first request makes the copy.
BlendCopy g_BlendCopy{-1, nullptr, 0, {}};
}  // namespace

const D3DGraphTexture* GetBlendGraphDeviceTexture() {
    // Asked for on each call, before the cached copy is considered; without blend bytes there is
    // no texture to give.
    const MEMIMG* bytes = RefreshBlendImage();
    GraphRecord* record = GetGraphRecord(g_DrawSettings.blendGraph);
    if (!bytes || !record || !record->data || !DevIsCreated()) return nullptr;
    BlendCopy& b = g_BlendCopy;
    // The copy is reused only while number, data and version all agree. If making a new one fails,
    // the release before it has already reset the number to -1, so the next call tries again.
    if (b.texture.pieceCount == 1 && b.graph == g_DrawSettings.blendGraph && b.data == record->data &&
        b.version == record->data->version)
        return &b.texture;
    ReleaseBlendGraphDeviceTexture();
    if (CreateD3DBlendTexture(bytes, &b.texture) != 0) return nullptr;
    b.graph = g_DrawSettings.blendGraph;
    b.data = record->data;
    b.version = record->data->version;
    return &b.texture;
}

int ApplyBlendGraphToDevice() {
    const DrawSettings& s = g_DrawSettings;
    DevTexture* blend = nullptr;
    // With -1 no graph is selected and `blend` stays empty, so a texture set earlier is taken off
    // below.
    if (s.blendGraph != -1) {
        const D3DGraphTexture* copy = GetBlendGraphDeviceTexture();
        if (!copy) return -1;
        blend = copy->pieces[0].texture;
    }
    // Skips the call when nothing changed. The border values count only while a blend texture is
    // in use.
    if (blend != g_D3DCache.blendTexture || (blend && (g_D3DCache.borderParam != s.blendGraphBorderParam ||
                                                       g_D3DCache.borderRange != s.blendGraphBorderRange)))
        SetD3DBlendGraphTexture(blend, s.blendGraphBorderParam, s.blendGraphBorderRange);
    return 0;
}

void ReleaseBlendGraphDeviceTexture() {
    BlendCopy& b = g_BlendCopy;
    // Queued vertices may still need this texture, so they are drawn before it is released.
    if (b.texture.pieceCount > 0 && b.texture.pieces[0].texture == g_D3DCache.blendTexture) FlushVertexBatch();
    ReleaseD3DGraphTexture(&b.texture);
    b.graph = -1;
    b.data = nullptr;
}
