#pragma once
// Decoder of Kodak-compressed image data (DCR files, TIFF compression 65000).
// Blocks of samples carry a table of 4-bit difference lengths and then the
// differences, taken from the least significant end of 16-bit big-endian words;
// a block whose lengths exceed 12 holds packed 12-bit samples instead. Kind
// 32803 (colour-filter array) gives one 16-bit sample per column through a
// 4096-entry curve, kind 6 (YCbCr) one Y, Cb, Cr record per column, two rows per
// two calls.
#include <cstdint>

#include "cam3/qanbh/decompress/QanZDecompressorReader.h"
#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"

class QanZDecompressorKodak : public QanZObjContents {
public:
    static constexpr uint32_t kKindCFA = 32803;
    static constexpr uint32_t kKindYCbCr = 6;
    static constexpr uint32_t kKindRGB = 2;
    static constexpr int32_t kCurveSize = 4096;

    struct KodakYCbCr48 {
        int16_t Y;
        int16_t Cb;
        int16_t Cr;
    };

    class QanZDCKodakReader : public QanZDecompressorReader {
    public:
        using QanZDecompressorReader::QanZDecompressorReader;
    };

    QanZDecompressorKodak();
    ~QanZDecompressorKodak() override;
    QanZDecompressorKodak(const QanZDecompressorKodak&) = delete;
    QanZDecompressorKodak& operator=(const QanZDecompressorKodak&) = delete;

    // storage positioned at the data; packedSize: width in the low 32 bits, height
    // in the high 32 bits; bigEndian: the file's byte order. -1 when already open
    // or for a kind other than 32803 and 6.
    virtual int16_t Open(QanZStorage* storage, int64_t stripOffset, uint32_t kind, uint64_t packedSize,
                         uint8_t bigEndian);
    // The next row: width uint16_t samples (kind 32803) or width KodakYCbCr48
    // records (kind 6). -1 when not open, after the last row or when the data
    // ran out (the row counter then stays).
    virtual int16_t DecodeLine(void* destination);
    // Releases the reader and frees the buffers; -1 in every case.
    virtual int16_t Close();
    virtual int16_t DecodeLineCFA(uint16_t* destination);
    virtual int16_t DecodeLineYCbCr(KodakYCbCr48* destination);
    // Kind 2 is never opened: the layout of its raw blocks is not known, so rows
    // of that kind are refused with -1.
    virtual int16_t DecodeLineRGB(KodakYCbCr48* destination);

    QanZObjContainer<QanZDCKodakReader> m_Reader;
    int64_t m_StripOffset = 0;
    int64_t m_StartPosition = 0;
    uint32_t m_Kind = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    uint8_t m_BigEndian = 0;
    int32_t m_EvenWidth = 0;
    int32_t m_Row = 0;
    bool m_bOpen = false;
    // Second row of the current row pair (kind 6).
    QanZBuffer<KodakYCbCr48> m_RowBuffer;
    // Identity after Open; a caller may put the file's linearisation table here
    // (its valid count bounds the entries used).
    QanZBufferINT16U m_Curve;

private:
    // Reads n 4-bit lengths, low nibble first; false when the data ran out.
    bool ReadLengths(uint8_t* lengths, int32_t n);
    int32_t ReadByte();
    // Rounds the reader's position up to a multiple of 4.
    void AlignReader();
    int32_t Curve(int32_t value) const;

    bool m_bReadFailed = false;
};
