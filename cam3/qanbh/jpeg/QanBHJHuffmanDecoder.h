#pragma once
// The block entropy decoders of a scan: one QanBHJHuffmanDecoder per component,
// set up at each scan header with the decode function that fits the scan
// (sequential, DC only, progressive DC first/refine, AC first/refine).
#include <cstdint>

#include "cam3/qanbh/jpeg/QanBHJFrameInfo.h"
#include "cam3/qanbh/jpeg/QanBHJHuffDTable.h"
#include "cam3/qanbh/jpeg/QanBHJReadBuffer.h"

// Zigzag position -> natural (row-major) index; positions 64..79 map to 63 so
// that a run past the end of a corrupt band stays inside the block.
inline constexpr uint8_t g_QanBHJNaturalOrder[80] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33,
    40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36,
    29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54,
    47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63,
};

class QanBHJHuffmanDecoder {
public:
    // Decodes one block of 64 coefficients in natural order, in place.
    using DecodeFunc = void (*)(QanBHJHuffmanDecoder* decoder, int16_t* block);

    QanBHJHuffmanDecoder() = default;
    virtual ~QanBHJHuffmanDecoder() = default;

    // Picks the decode function for the scan; clears the DC predictor and the
    // end-of-band run.
    void Setup(QanBHJReadBitBuffer* bits, const QanBHJScanHeader& scan, QanBHJHuffDTable* dcTable,
               QanBHJHuffDTable* acTable, bool dcOnly);
    void Decode(int16_t* block) { m_pfnDecode(this, block); }
    // At a restart point.
    void ResetPredictors()
    {
        m_DCPredictor = 0;
        m_EOBRun = 0;
    }

    static void DecodeBlockSequential(QanBHJHuffmanDecoder* d, int16_t* block);
    static void DecodeBlockDcOnly(QanBHJHuffmanDecoder* d, int16_t* block);
    static void DecodeDcFirst(QanBHJHuffmanDecoder* d, int16_t* block);
    static void DecodeDcRefine(QanBHJHuffmanDecoder* d, int16_t* block);
    static void DecodeAcFirst(QanBHJHuffmanDecoder* d, int16_t* block);
    static void DecodeAcRefine(QanBHJHuffmanDecoder* d, int16_t* block);

    // The next symbol of a table; missing bits at a marker read as zeros.
    int32_t ReadSymbol(const QanBHJHuffDTable& table)
    {
        QanBHJReadBitBuffer& bits = *m_pBits;
        if (bits.m_BitCount < table.m_MaxLength)
            bits.Fill();
        const uint32_t fast = table.m_Fast[bits.PeekBits(QanBHJHuffDTable::kFastBits)];
        if (fast != 0) {
            bits.DropBits(static_cast<int32_t>(fast >> 8));
            return static_cast<int32_t>(fast & 0xFF);
        }
        return ReadLongSymbol(table);
    }
    // The L-bit lookup of ReadSymbol, for codes longer than the short lookup's.
    int32_t ReadLongSymbol(const QanBHJHuffDTable& table);
    // A DC category s and its s value bits (raw) in *bits.
    int32_t DecodeDcCategory(int32_t* bits);

    DecodeFunc m_pfnDecode = nullptr;
    QanBHJReadBitBuffer* m_pBits = nullptr;
    QanBHJScanHeader m_Scan{};
    QanBHJHuffDTable* m_pACTable = nullptr;
    QanBHJHuffDTable* m_pDCTable = nullptr;
    int32_t m_DCPredictor = 0;
    int32_t m_EOBRun = 0;
};

// T.81's extension of s value bits to a signed value.
inline int32_t QanBHJExtend(int32_t bits, int32_t s)
{
    return bits < (1 << (s - 1)) ? bits - (1 << s) + 1 : bits;
}
