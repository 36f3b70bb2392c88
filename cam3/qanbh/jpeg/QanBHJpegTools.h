#pragma once
// JPEG helpers for engine bitmaps (TCCBs): they wrap a bitmap in a TCCB reader
// or writer and run the encoder or decoder against a storage, so that image
// outputs, file data and the maker module need not drive the codec themselves.
// Beside the plain wrappers: removal of dark bands around a picture, and the
// lossless encoding of 16-bit areas. Results are 0 on success, else -1 or the
// codec's own error code; every wrapper releases what it made on all paths.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZProgress.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "cam3/qanbh/jpeg/QanBHJFrameInfo.h"
#include "cam3/qanbh/jpeg/QanBHJPEGEncoder.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"

class QanZTiffExif;
class QanZJpegAppContainer;

class QanBHJpegTools {
public:
    // Width and height.
    struct Size {
        int32_t m_Width;
        int32_t m_Height;
    };

    // -2: a subsampling type, scan mode or restart count the helpers refuse.
    static constexpr int16_t kErrArguments = -2;

    // A quality record (mode 1); false, the record unchanged, outside 0..100.
    static bool SetQuality(QanBHJQuantParam* param, int32_t quality);
    // Explicit tables (mode 2) taken from a decoded frame record; false for no
    // components or a table number above 3.
    static bool UseSourceQuantTables(QanBHJQuantParam* param, const QanBHJFrameInfo& frame);

    // The whole bitmap as a bare 4:2:2 stream at the quality; the densities go
    // into the reader (first: horizontal).
    static int16_t EncodeBitmap(QanZTccb* bitmap, QanZStorage* storage, int32_t quality, bool averageChroma,
                                bool standardTables, int32_t firstDensity, int32_t secondDensity);
    // With the caller's record, subsampling type (not -1 or 8), Exif tag set or
    // null, JFXX thumbnail or null, scan mode (1, 2 or 4) and restart rows.
    static int16_t EncodeBitmapEx(QanZTccb* bitmap, QanZStorage* storage, const QanBHJQuantParam* param,
                                  int32_t subsamplingType, QanZTiffExif* exifTags, const QanZBufferINT8U* thumbnail,
                                  int32_t scanMode, int32_t restartRows, bool averageChroma, bool standardTables);
    // As EncodeBitmapEx with an APP segment container and one density for both
    // directions.
    static int16_t EncodeBitmapWithApp(QanZTccb* bitmap, QanZStorage* storage, const QanBHJQuantParam* param,
                                       int32_t subsamplingType, QanZJpegAppContainer* container,
                                       const QanZBufferINT8U* thumbnail, int32_t scanMode, int32_t restartRows,
                                       bool averageChroma, bool standardTables, int32_t density);
    // EncodeBitmapEx at a quality; -1 for a quality outside 0..100.
    static int16_t EncodeThumbnail(QanZTccb* bitmap, QanZStorage* storage, int32_t quality, int32_t subsamplingType,
                                   QanZTiffExif* exifTags, const QanZBufferINT8U* thumbnail, int32_t scanMode,
                                   int32_t restartRows, bool averageChroma, bool standardTables);
    // Decodes a YCbCr JPEG from the storage into the bitmap (4-byte pixels), at
    // 1/8 size with reducedSize. -1 on failure.
    static int16_t DecodeToBitmap(QanZStorage* storage, QanZTccb* bitmap, bool reducedSize, int32_t unused,
                                  QanZProgress* cancel);
    // Width and height of a YCbCr JPEG, (-1, -1) otherwise; the storage's
    // position is kept.
    static Size GetJpegSize(QanZStorage* storage);

    // A copy, at the origin of a new bitmap of the same kind, of the picture
    // without the dark bands that frame it for the aspect (width, height; none
    // when either is not positive: bands at top and bottom). Null when no bands
    // of the expected size are found.
    static QanZTccb* CropDarkBands(QanZTccb* bitmap, Size aspect, int32_t threshold);
    // Consecutive rows (columns) from the edge, among the n at it, whose pixels
    // all have their first three bytes at most the threshold; 0 when the pixels
    // cannot be read.
    static int32_t CountDarkRows(QanZTccb* bitmap, int32_t n, int32_t threshold, bool fromTop);
    static int32_t CountDarkColumns(QanZTccb* bitmap, int32_t n, int32_t threshold, bool fromLeft);

    // A lossless JPEG of an area (null: the image rectangle) of a bitmap of 2 or
    // 6 bytes per pixel; 0 or -1.
    static int16_t EncodeLosslessBitmap(QanZTccb* bitmap, QanZStorage* storage, const QanZRect* area);
};
