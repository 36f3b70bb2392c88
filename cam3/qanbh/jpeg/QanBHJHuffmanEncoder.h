#pragma once
// The entropy coder of one component in one scan: quantised blocks (natural
// order) become Huffman codes and appended bits on a bit writer. It codes the
// sequential procedure and the four progressive procedures of T.81 (DC first,
// DC refinement, AC first with end-of-band runs, AC refinement with correction
// bits), and single differences for the lossless encoder.
#include <cstddef>
#include <cstdint>
#include <utility>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "cam3/qanbh/jpeg/QanBHJFrameInfo.h"
#include "cam3/qanbh/jpeg/QanBHJHuffmanDecoder.h"
#include "cam3/qanbh/jpeg/QanBHJWriteBuffer.h"

// Codes of one DC and one AC table. Entries 0..255 are DC categories, entries
// 256..511 AC symbols (256 + run x 16 + size): EOB is 256, ZRL 496 and EOBn
// 256 + 16 x n.
struct QanBHJHuffmanCodeTable {
    static constexpr int32_t kAC = 256;
    static constexpr int32_t kEntries = 512;

    // The code in its low bits.
    uint32_t m_Code[kEntries];
    // 0 = no code.
    int32_t m_Length[kEntries];
};

// Number of significant bits of abs(v); -32768 has 16.
inline int32_t QanBHJMagnitudeCategory(int32_t v)
{
    const uint32_t a = static_cast<uint32_t>(v < 0 ? -v : v);
    return a == 0 ? 0 : 32 - __builtin_clz(a);
}

namespace QanBHJZigzag {

template <size_t... K>
inline uint64_t Gather(const int16_t* block, int16_t* zigzag, std::index_sequence<K...>)
{
    uint64_t nonzero = 0;
    ((zigzag[K + 1] = block[g_QanBHJNaturalOrder[K + 1]],
      nonzero |= static_cast<uint64_t>(zigzag[K + 1] != 0) << (K + 1)),
     ...);
    return nonzero;
}

} // namespace QanBHJZigzag

// Copies the 63 AC values of a block (natural order) into zigzag[1..63] and
// returns a bit per nonzero one (bit k for position k), so that coders find zero
// runs by bit scans. Unrolled: every index is a constant.
inline uint64_t QanBHJGatherZigzagAC(const int16_t* block, int16_t* zigzag)
{
    return QanBHJZigzag::Gather(block, zigzag, std::make_index_sequence<63>{});
}

// Magnitudes after the point transform, t[k] = abs(value) >> Al for k = Ss..Se
// of an AC refinement scan; returns the last position whose magnitude is 1
// (0 when none), where the refinement's end-of-band run may start.
inline int32_t QanBHJRefineMagnitudes(const int16_t* block, const QanBHJScanInfo& scan, int32_t* t)
{
    int32_t eobPos = 0;
    for (int32_t k = scan.m_Ss; k <= scan.m_Se; ++k) {
        const int32_t v = block[g_QanBHJNaturalOrder[k]];
        t[k] = (v < 0 ? -v : v) >> scan.m_Al;
        if (t[k] == 1)
            eobPos = k;
    }
    return eobPos;
}

class QanBHJHuffmanEncodeBase {
public:
    QanBHJHuffmanEncodeBase() = default;
    virtual ~QanBHJHuffmanEncodeBase() = default;

    // Clears all entries and generates the codes of both specs (T.81 Annex C):
    // DC symbols into entries value, AC symbols into entries 256 + value. False
    // when a table record declares more than 256 symbols (the table is left cleared).
    static bool MakeCodeTables(QanBHJHuffmanCodeTable* table, const QanBHJHuffmanSpec& dc,
                               const QanBHJHuffmanSpec& ac);
    // Clears the DC half and fills it from one table record (lossless coding).
    static bool MakeCodeTable(QanBHJHuffmanCodeTable* table, const QanBHJHuffmanSpec& spec);
};

class QanBHJHuffmanEncoder : public QanBHJHuffmanEncodeBase {
public:
    using Procedure = void (QanBHJHuffmanEncoder::*)(const int16_t* block);

    // Correction bits one component can hold between flushes: a block adds at
    // most 63 and the run is flushed once more than 937 are buffered.
    static constexpr int32_t kCorrectionCapacity = 1000;
    static constexpr int32_t kCorrectionFlush = 937;
    static constexpr int32_t kMaxEobRun = 32767;

    QanBHJHuffmanEncoder() = default;
    ~QanBHJHuffmanEncoder() override = default;
    QanBHJHuffmanEncoder(const QanBHJHuffmanEncoder&) = delete;
    QanBHJHuffmanEncoder& operator=(const QanBHJHuffmanEncoder&) = delete;

    // Stores the writer, scan entry and code table (none owned) and picks the
    // procedure by Ss, Se and Ah. False when the correction buffer of an AC
    // refinement scan cannot be had.
    bool SetScan(QanBHJWriteBitBuffer* writer, const QanBHJScanInfo* scan, const QanBHJHuffmanCodeTable* table);
    // Codes one block (natural order) with the chosen procedure.
    void Encode(const int16_t* block) { (this->*m_pfnProcedure)(block); }

    void EncodeSequential(const int16_t* block);
    void EncodeDCFirst(const int16_t* block);
    void EncodeDCRefine(const int16_t* block);
    void EncodeACFirst(const int16_t* block);
    void EncodeACRefine(const int16_t* block);
    // Emits the pending end-of-band run and the buffered correction bits.
    void FlushEobRun();
    // One 16-bit difference on the DC half of the table: the category's code and,
    // below category 16, the appended bits.
    void EncodeDifference(int32_t value);

    // The state a restart interval starts from (the caller flushes first).
    void ResetPredictors()
    {
        m_LastDC = 0;
        m_CorrectionCount = 0;
    }

    Procedure m_pfnProcedure = &QanBHJHuffmanEncoder::EncodeSequential;
    QanBHJWriteBitBuffer* m_pWriter = nullptr;
    const QanBHJHuffmanCodeTable* m_pTable = nullptr;
    int16_t m_LastDC = 0;
    int32_t m_EobRun = 0;
    const QanBHJScanInfo* m_pScan = nullptr;
    QanZBufferINT16U m_Corrections;
    int32_t m_CorrectionCount = 0;

private:
    // A code of the table followed by size appended bits (length + size <= 32).
    void Emit(int32_t symbol, uint32_t bits, int32_t size)
    {
        const uint32_t code = m_pTable->m_Code[symbol];
        const int32_t length = m_pTable->m_Length[symbol];
        m_pWriter->Put((code << size) | bits, length + size);
    }
};
