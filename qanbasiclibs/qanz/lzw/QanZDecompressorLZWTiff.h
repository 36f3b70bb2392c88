#pragma once
// Decoder of one LZW-compressed TIFF strip (compression 5) into the strip's raw
// bytes, with horizontal differencing (predictor 2) undone. Both code orders are
// read: the standard one (codes most significant bit first, the width growing one
// code early) and the old one (least significant bit first), told apart by the
// first two bytes of each strip. The decoded bytes keep the file's byte order, as
// in an uncompressed strip.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"

class QanZTiffExifIFD;

class QanZDecompressorLZWTiff : public QanZObjContents {
public:
    // Entries of the code table: 4096 codes and room for streams that run past
    // the last code before clearing.
    static constexpr int32_t kTableSize = 5119;
    static constexpr int32_t kCodeClear = 256;
    static constexpr int32_t kCodeEOI = 257;
    static constexpr int32_t kCodeFirst = 258;
    // The largest strip decoded (bytes); a bigger layout is refused.
    static constexpr int64_t kMaxStripBytes = 0x7FFFFFFF;
    // Layout value absent from the directory.
    static constexpr int32_t kAbsent = INT32_MIN;

    QanZDecompressorLZWTiff();
    ~QanZDecompressorLZWTiff() override;
    QanZDecompressorLZWTiff(const QanZDecompressorLZWTiff&) = delete;
    QanZDecompressorLZWTiff& operator=(const QanZDecompressorLZWTiff&) = delete;

    // Takes the layout from the image directory: width, length, bits and samples
    // per pixel, rows per strip, planar configuration (1 when absent), predictor
    // (1 when absent) and the tile size. bigEndian is the file's byte order, which
    // 16-bit samples of the predictor follow.
    void SetLayout(QanZTiffExifIFD& ifd, bool bigEndian = false);
    // The same from values (kAbsent for a missing tag).
    void SetLayout(int32_t width, int32_t length, int32_t bitsPerSample, int32_t samplesPerPixel, int32_t rowsPerStrip,
                   int32_t planarConfiguration, int32_t predictor, int32_t tileWidth, int32_t tileLength,
                   bool bigEndian);

    // Decodes strip index (or tile index of a tiled image) from length bytes: 0,
    // or -1 for a layout that gives no size, an allocation failure or a stream
    // that does not decode to the strip's size. On failure the decoded buffer
    // holds what was produced, the rest zero.
    int16_t DecodeStrip(const uint8_t* input, int32_t length, int32_t index);

    const QanZBuffer<uint8_t>& GetDecoded() const { return m_Decoded; }
    int32_t GetDecodedSize() const { return m_Decoded.GetCount(); }
    int32_t GetStripIndex() const { return m_StripIndex; }

    // (width × bits per sample × samples + 7) / 8, samples counting only for
    // chunky data; 0 when the layout gives no size.
    int64_t GetRowBytes() const;
    // The same over the tile width; 0 when the image is not tiled.
    int64_t GetTileRowBytes() const;
    // Rows held by the strip with the index; 0 when the layout gives none.
    int64_t GetStripRows(int32_t index) const;

    void Reset();

    // Layout.
    int32_t m_Width = -1;
    int32_t m_Length = -1;
    int32_t m_BitsPerSample = -1;
    int32_t m_SamplesPerPixel = -1;
    int32_t m_RowsPerStrip = -1;
    int32_t m_PlanarConfiguration = -1;
    int32_t m_Predictor = 1;
    int32_t m_TileLength = -1;
    int32_t m_TileWidth = -1;
    bool m_Tiled = false;
    bool m_BigEndian = false;

private:
    struct Entry {
        uint16_t prefix;
        uint16_t length; // 0: no string yet
        uint8_t last;
        uint8_t first;
    };

    void StartStrip();
    void ResetTable();
    bool NextCode(int32_t* code);
    // Writes up to space bytes; false on a broken stream.
    bool Decode(uint8_t* out, int64_t space, int64_t* written);
    // Writes the bytes skip.. of the string of code, at most space of them.
    bool WriteString(int32_t code, int32_t skip, uint8_t* out, int64_t space, int64_t* written);
    void UndoPredictor(uint8_t* data, int64_t size) const;

    const uint8_t* m_Input = nullptr;
    int32_t m_InputLength = -1;
    int32_t m_StripIndex = -1;
    QanZBuffer<uint8_t> m_Decoded;
    Entry* m_Table = nullptr;

    // Decoder state.
    int32_t m_CodeWidth = 9;
    int32_t m_CodeMask = 511;
    uint64_t m_BitBuffer = 0;
    int32_t m_BitCount = 0;
    int64_t m_InputPos = 0;
    uint64_t m_BitsLeft = 0;
    int32_t m_FreeEntry = kCodeFirst;
    int32_t m_GrowEntry = 510;
    int32_t m_PreviousCode = -1;
    bool m_OldStyle = false;
    // A string that did not fit: its code and the bytes of it already written.
    int32_t m_PendingCode = -1;
    int32_t m_PendingDone = 0;
};
