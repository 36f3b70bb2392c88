#pragma once
// Encoder of TIFF strips with LZW (compression 5), optionally after horizontal
// differencing (predictor 2). Every strip is a stream of its own, from a clear
// code to the end-of-information code, with codes most significant bit first,
// widths 9 to 12 and the early width change; the table starts afresh when full
// or when the compression ratio stops improving. The caller's bytes are never
// changed: differencing works on a scratch row.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"

class QanZTiffExifIFD;

class QanZEncoderLZWTiff : public QanZObjContents {
public:
    static constexpr int32_t kHashSize = 9001;
    static constexpr int32_t kCheckGap = 10000;

    QanZEncoderLZWTiff();
    ~QanZEncoderLZWTiff() override;
    QanZEncoderLZWTiff(const QanZEncoderLZWTiff&) = delete;
    QanZEncoderLZWTiff& operator=(const QanZEncoderLZWTiff&) = delete;

    void Reset();
    // Layout from the directory (width, bits and samples per pixel, planar
    // configuration, predictor, tile size), then the hash table. bigEndian is the
    // byte order of the 16-bit samples handed in. 0, or -1 when the table cannot
    // be had.
    int16_t SetupFromIFD(QanZTiffExifIFD& ifd, bool bigEndian = false);
    // Compresses one strip: 0, or -1 when the output cannot be held.
    int16_t EncodeStrip(const uint8_t* bytes, int32_t length);
    const uint8_t* GetEncodedData() const { return m_Output.GetData(); }
    int32_t GetEncodedSize() const { return m_EncodedSize; }

    bool AllocHashTable();
    // Bytes of one row of the image, or of the tile (0 when a tile value is not
    // above 0); the values come from the layout set up last.
    int64_t GetRowBytes() const;
    int64_t GetTileRowBytes() const;

    int32_t m_Predictor = 1;
    int32_t m_BitsPerSample = -1;
    int32_t m_SamplesPerPixel = -1;
    int32_t m_PlanarConfiguration = -1;
    bool m_Tiled = false;
    int32_t m_TileLength = -1;
    int32_t m_TileWidth = -1;
    int32_t m_Width = -1;
    bool m_BigEndian = false;

private:
    struct HashEntry {
        int32_t hash;
        uint16_t code;
    };

    bool PrepareOutput(int32_t length);
    void PreEncode();
    bool Encode(const uint8_t* bytes, int64_t n);
    bool PostEncode();
    bool GrowOutput();
    void PutCode(int32_t code);
    void ClearHash();
    // Starts a new table: clear code at the current width, then width 9.
    void RestartTable();
    // Differences one row into the scratch row.
    const uint8_t* DifferenceRow(const uint8_t* row, int64_t n, int64_t stride);

    int16_t m_CodeWidth = 9;
    int16_t m_MaxCode = 511;
    int16_t m_NextCode = 258;
    uint32_t m_BitAccumulator = 0;
    int32_t m_BitsPending = 0;
    int32_t m_PendingCode = -1;
    int32_t m_Checkpoint = kCheckGap;
    int32_t m_BestRatio = 0;
    int32_t m_InputCount = 0;
    int32_t m_OutputCount = 0;
    HashEntry* m_Hash = nullptr;
    QanZBufferRealloc<uint8_t> m_Output;
    QanZBuffer<uint8_t> m_Row;
    int64_t m_OutputPos = 0;
    int64_t m_Limit = 0;
    int32_t m_EncodedSize = 0;
};
