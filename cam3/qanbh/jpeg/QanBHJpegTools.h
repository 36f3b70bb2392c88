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

    // The picture of a bitmap of 4-byte pixels fitted into a box (none: 200 x 150
    // or 150 x 200 by its shape; a smaller picture is not enlarged), turned
    // clockwise by angle (0, 90, 180 or 270) and encoded at quality, or at the
    // highest quality in [qualityLow, qualityHigh) whose stream has at most
    // targetBytes bytes (targetBytes > 0; -2 when none has). A picture larger
    // than the box needs resampling, which is not available here: -1.
    static int16_t EncodeFitted(QanZTccb* bitmap, QanZStorage* storage, int32_t angle, const Size* fitBox,
                                int32_t targetBytes, int32_t qualityLow, int32_t qualityHigh, bool averageChroma,
                                bool standardTables, int32_t firstDensity, int32_t secondDensity, int32_t quality);

    // Results of RotateJpeg.
    static constexpr int16_t kRotateDone = 0;
    static constexpr int16_t kRotateWouldCrop = 1;
    static constexpr int16_t kRotateNothingToDo = 2;
    static constexpr int16_t kRotateBadAngle = -1;
    static constexpr int16_t kRotateThumbnailCopy = -2;
    static constexpr int16_t kRotateThumbnailEncode = -3;
    static constexpr int16_t kRotateNotBaseline = -5;
    static constexpr int16_t kRotateCheckAttach = -6;
    static constexpr int16_t kRotateTranscode = -7;
    static constexpr int16_t kRotateAttach = -8;
    static constexpr int16_t kRotateNoMemory = -9;
    static constexpr int16_t kRotateNoBitmap = -100;
    // Thumbnail options of RotateJpeg.
    static constexpr int32_t kThumbFromMainImage = 2;
    static constexpr int32_t kThumbKeepSize = 4;

    // Turns a baseline YCbCr JPEG clockwise by angle (0, 90, 180, 270) without
    // recompressing it, from source to destination. useExifOrientation adds the
    // turn of the file's Exif orientation (mirrored ones add none); allowCrop
    // accepts the loss of the partial MCU row or column the turn would bring to
    // the left or top edge (otherwise kRotateWouldCrop and the sizes);
    // rebuildThumbnail turns the Exif or JFXX thumbnail too, decoded into a copy
    // of bitmap. The output's Exif orientation keeps the picture as shown turned
    // by angle. sizeBefore and sizeAfter may be null.
    static int16_t RotateJpeg(QanZStorage* source, QanZStorage* destination, int32_t angle, QanZTccb* bitmap,
                              bool allowCrop, Size* sizeBefore, Size* sizeAfter, bool useExifOrientation,
                              bool rebuildThumbnail, int32_t thumbFlags);
    // Size and, with a bitmap, pixels of the Exif or else the JFXX thumbnail of a
    // JPEG when it is a YCbCr JPEG; 0, or -1 when there is none. The source's
    // position is kept.
    static int16_t ReadThumbnail(QanZStorage* source, QanZTccb* bitmap, Size* size);
    // The file's thumbnail (or, with kThumbFromMainImage, its main image) turned
    // by angle and encoded into out; 0 with out empty when the file has no
    // usable thumbnail, else 0 or an error of RotateJpeg.
    static int16_t MakeRotatedThumbnail(QanZStorage* source, QanZBufferINT8U& out, int32_t angle, int32_t thumbFlags,
                                        QanZTccb* bitmap);
};
