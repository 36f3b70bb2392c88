#pragma once
// The storage input of one TIFF image file directory: uncompressed strips of
// bilevel, 8-bit grey, 8-bit RGB, 8-bit four-sample and 16-bit RGB images, LZW
// strips of the RGB and four-sample layouts (one strip decoded at a time), Kodak
// 12-bit YCbCr strips, and JPEG streams (old-style JPEG or the
// JPEGInterchangeFormat pointer) handed to the JPEG base. Strip tables are checked
// against the image geometry, the byte counts and the storage size when the image
// opens. QanEImageServerInputTiff is the file input: metadata, then IFD 0.
#include <cstdint>
#include <vector>

#include "qane/input/QanEISInputJpegBase.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"

class QanZDecompressorKodak;
class QanZDecompressorLZWTiff;
class QanZTiffExifIFD;

class QanEImageServerInputTiffBase : public QanEImageServerInputJpegBase {
public:
    static constexpr int32_t kClassId = 1100;
    // Sample layouts, also the source-format code of the image information.
    static constexpr int32_t kLayoutBilevel = 1;
    static constexpr int32_t kLayoutGrey8 = 8;
    static constexpr int32_t kLayoutRGB8 = 25;
    static constexpr int32_t kLayoutFour8 = 32;
    static constexpr int32_t kLayoutRGB16 = 49;
    static constexpr int32_t kLayoutKodakYCC = 54;
    static constexpr int32_t kCompressionLZW = 5;

    QanEImageServerInputTiffBase();
    ~QanEImageServerInputTiffBase() override;

    int32_t GetClassID() override { return kClassId; }
    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress* progress) override;
    int16_t CloseSequentialRead() override;
    const int32_t* GetReductionList() override;
    QanEImageServerInput* NewInstance() override { return new QanEImageServerInputTiffBase; }
    int16_t OpenInternal(QanZStorage* storage, int32_t requestedFormat, int32_t* pixelFormat, QanZRect* imageRect,
                         uint16_t black[4], uint16_t white[4], QanEImageInfo* info) override;
    int16_t GetLineInternal(QanZStorage* storage, void* destination, int32_t pixelFormat, const QanZRect* imageRect,
                            const QanZRect* clip, const uint16_t black[4], const uint16_t white[4],
                            int32_t row) override;
    int16_t CloseInternal() override;

    // 0, or -1 for a negative offset.
    virtual int16_t SetJpegOffset(int32_t offset);
    // The layout of one IFD; offsets count from headerOffset.
    virtual int16_t AnalyzeIFD(QanZTiffExifIFD* ifd, int32_t headerOffset, bool bigEndian);
    // A layout given directly; offsets include the header offset. -1 for Kodak
    // strips without byte counts.
    virtual int16_t SetStripLayout(int32_t format, int32_t layout, const QanZRect* fullRect, const uint16_t minimum[4],
                                   const uint16_t maximum[4], int32_t rowsPerStrip,
                                   const std::vector<uint32_t>& offsets, int32_t compression, int32_t photometric,
                                   bool bigEndian, const std::vector<uint32_t>* byteCounts);
    // Layouts the base does not know: 0 when filled in; -1 here.
    virtual int16_t ResolveLayout(int32_t* bits, int32_t* samples, int32_t* compression, uint16_t maximum[4],
                                  int32_t* format, int32_t* layout, int32_t* photometric);
    // Format-32 rows of layouts the base does not read; -1 here.
    virtual int16_t ReadLineFallback(QanZStorage* storage, int32_t strip, int32_t rowInStrip, const QanZRect* clip,
                                     const QanZRect* imageRect, int32_t count, void* destination,
                                     const uint16_t maximum[4]);

    int32_t GetLayout() const { return m_nLayout; }

    QanZRect m_rcFull;
    QanZRect m_rcReduced;
    int32_t m_nTiffFormat = -1;
    int32_t m_nLayout = -1;
    uint16_t m_TiffMin[4] = {0, 0, 0, 0};
    uint16_t m_TiffMax[4] = {0, 0, 0, 0};
    int32_t m_nRowsPerStrip = 0;
    std::vector<uint32_t> m_StripOffsets;
    std::vector<uint32_t> m_StripByteCounts;
    int32_t m_nCompression = -1;
    int32_t m_nPhotometric = -1;
    QanZBufferINT8U m_ReadBuffer;
    bool m_bBigEndian = false;
    int32_t m_nJpegOffset = -1;
    QanZDecompressorKodak* m_pKodak = nullptr;
    int32_t m_nKodakRow = 0;
    QanZObjContainer<QanZDecompressorLZWTiff> m_spLZW;
    // The strip the LZW decoder holds decoded; -1 for none.
    int32_t m_nLZWStrip = -1;
    QanZBufferINT8U m_StripBuffer;

    // Bytes of one stored row of the layout at width w.
    static int64_t RowBytes(int32_t layout, int32_t width);

protected:
    // Every strip's rows lie inside its byte count (when given) and the storage.
    int16_t CheckStrips(QanZStorage* storage);
    // Seeks to the strip's offset plus at and reads count bytes into the buffer.
    int16_t ReadAt(QanZStorage* storage, int32_t strip, int64_t at, int64_t count);
    // Decodes an LZW strip unless the decoder holds it already.
    int16_t LoadStrip(QanZStorage* storage, int32_t strip);
    // count bytes at the position at of the strip's stored or decoded rows.
    int16_t FetchBytes(QanZStorage* storage, int32_t strip, int64_t at, int64_t count, const uint8_t** out);
    void CloseKodak();
};

class QanEImageServerInputTiff : public QanEImageServerInputTiffBase {
public:
    static constexpr int32_t kClassId = 1110;

    int32_t GetClassID() override { return kClassId; }
    bool IsSequentialOnly() override { return false; }
    QanEImageServerInput* NewInstance() override { return new QanEImageServerInputTiff; }
    // Compression 7 is refused here; derived inputs read it as JPEG.
    int16_t AnalyzeIFD(QanZTiffExifIFD* ifd, int32_t headerOffset, bool bigEndian) override;
    // Metadata, IFD 0, then the strips.
    int16_t OpenInternal(QanZStorage* storage, int32_t requestedFormat, int32_t* pixelFormat, QanZRect* imageRect,
                         uint16_t black[4], uint16_t white[4], QanEImageInfo* info) override;
};
