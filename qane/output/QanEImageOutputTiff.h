#pragma once
// The TIFF writer: little-endian ("II") files of 8- or 16-bit RGB or one grey
// sample, one strip per row, optionally LZW-compressed (with the horizontal
// predictor for file kind 48). The metadata model writes the header and every
// IFD; the rows follow at the offsets it planned. The DNG writer is a subclass
// that takes the DNG branches for the DNG file kinds.
//
// File kinds: 0 and 256 uncompressed, 112 LZW, 48 LZW with predictor; 130, 162,
// 266, 298 DNG (QanEImageOutputDNG).
#include <cstdint>

#include "qane/output/QanEImageOutput.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"

class QanZTiffExifDNGWriteInfo;

class QanEImageOutputTiff : public QanEImageOutputStorage {
public:
    static constexpr int32_t kKindTiff = 0;
    static constexpr int32_t kKindTiffPlain = 256;
    static constexpr int32_t kKindTiffLZW = 112;
    static constexpr int32_t kKindTiffLZWPredictor = 48;
    static constexpr int32_t kKindDNGRGB = 130;
    static constexpr int32_t kKindDNGRefused = 162;
    static constexpr int32_t kKindDNGRows = 266;
    static constexpr int32_t kKindDNGTiles = 298;
    // Side of the lossless-JPEG tiles of DNG kind 298.
    static constexpr int32_t kDNGTileSize = 256;

    QanEImageOutputTiff() = default;
    ~QanEImageOutputTiff() override = default;

    int16_t CheckOutputFormat(QanZStorage* storage, QanEImageServer* source, int32_t format) override;
    int16_t DoOutputInternal(QanZStorage* storage, QanEImageServer* source, const QanZRect& area, int32_t format,
                             int32_t metadataMode, int32_t thumbnailMode, QanZTccb* thumbnail, int32_t previewMode,
                             QanZTccb* preview, const QanZRect& coveredRect, int32_t fileKind) override;
    int16_t FinishOutput() override { return 0; }
    // Null here; the DNG writer's record.
    virtual QanZTiffExifDNGWriteInfo* GetDNGWriteInfo() { return nullptr; }

    // 8 or 16 for a format code and a source pixel format, -1 when refused.
    static int32_t BitsPerSample(int32_t format, int32_t pixelFormat);
    // 1 for a 16-bit grey or mosaic source written as 16 bits, else 3.
    static int32_t SamplesPerPixel(int32_t format, int32_t pixelFormat);
    static bool IsDNGKind(int32_t fileKind)
    {
        return fileKind == kKindDNGRGB || fileKind == kKindDNGRefused || fileKind == kKindDNGRows ||
               fileKind == kKindDNGTiles;
    }

    uint8_t m_bEmbedProfile = 1;

protected:
    // The format after -3 was replaced by the image information's code.
    static int32_t ResolveFormat(QanEImageServer* source, int32_t format);
    // The pixel rows of the area, one strip each, at the model's offsets (or,
    // with an encoder, wherever they fall: offsets and counts recorded).
    int16_t WriteRows(QanZStorage* storage, QanEImageServer* source, const QanZRect& area, int32_t bits,
                      int32_t samples, const _QANZPIXEL64& sourceMax, const _QANZPIXEL64& outMax,
                      class QanZEncoderLZWTiff* encoder, QanZBufferINT32U& offsets, QanZBufferINT32U& counts);
    // The tiles of DNG kind 298 from the in-memory bitmap; offsets and counts
    // recorded per tile.
    int16_t WriteTiles(QanZStorage* storage, QanEImageServer* source, const QanZRect& area, int32_t columns,
                       int32_t rows, QanZBufferINT32U& offsets, QanZBufferINT32U& counts);
};
