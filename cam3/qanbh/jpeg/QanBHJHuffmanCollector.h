#pragma once
// The statistics pass of optimised Huffman tables: a collector per table index
// counts how often each DC category and AC symbol would be coded, mirroring the
// coding procedures of QanBHJHuffmanEncoder (end-of-band runs and correction-bit
// limits included), and turns the counts into a table specification by the
// procedure of T.81 Annex K.2.
#include <cstdint>

#include "cam3/qanbh/jpeg/QanBHJFrameInfo.h"
#include "cam3/qanbh/jpeg/QanBHJHuffmanEncoder.h"

class QanBHJHuffmanCollector : public QanBHJHuffmanEncodeBase {
public:
    // The state of one component of a scan, owned by the caller; all zero at the
    // start of a scan and at each restart.
    struct ComponentState {
        int16_t m_LastDC = 0;
        int32_t m_EobRun = 0;
        int32_t m_CorrectionCount = 0;
    };
    using Procedure = void (QanBHJHuffmanCollector::*)(const int16_t* block, ComponentState* state);

    // 256 symbols and the reserved one that keeps codes of all ones out.
    static constexpr int32_t kSymbols = 257;
    // Longest code the generation builds before limiting to 16 bits.
    static constexpr int32_t kMaxCodeSize = 32;

    QanBHJHuffmanCollector() = default;
    ~QanBHJHuffmanCollector() override = default;

    // Picks the counting procedure as QanBHJHuffmanEncoder::SetScan does.
    void SetScan(const QanBHJScanInfo* scan);
    void Count(const int16_t* block, ComponentState* state) { (this->*m_pfnProcedure)(block, state); }

    void CountSequential(const int16_t* block, ComponentState* state);
    void CountDCFirst(const int16_t* block, ComponentState* state);
    void CountDCRefine(const int16_t* block, ComponentState* state);
    void CountACFirst(const int16_t* block, ComponentState* state);
    void CountACRefine(const int16_t* block, ComponentState* state);
    // Counts the pending end-of-band run and clears it with the buffered count.
    void FlushEobRun(ComponentState* state);
    // One difference of the lossless encoder.
    void CountDifference(int32_t value) { ++m_DCFrequencies[QanBHJMagnitudeCategory(static_cast<int16_t>(value))]; }

    // Specs from the DC and the AC frequencies; the result is that of the AC
    // generation.
    bool MakeTables(QanBHJHuffmanSpec* dc, QanBHJHuffmanSpec* ac);
    // A table record from the DC frequencies only (lossless encoder).
    bool MakeTable(QanBHJHuffmanSpec* spec);

    // T.81 Annex K.2 over 257 frequencies (consumed; the reserved entry 256 is
    // set here). False, with the table record untouched, when a code would be longer than
    // 32 bits.
    static bool GenerateTable(uint32_t* frequencies, QanBHJHuffmanSpec* spec);
    // GenerateTable on a copy of the frequencies; when that fails the counts are
    // halved (nonzero ones stay at least 1) until it succeeds.
    static bool GenerateLimited(const uint32_t* frequencies, QanBHJHuffmanSpec* spec);

    Procedure m_pfnProcedure = &QanBHJHuffmanCollector::CountSequential;
    uint32_t m_DCFrequencies[kSymbols] = {};
    uint32_t m_ACFrequencies[kSymbols] = {};
    const QanBHJScanInfo* m_pScan = nullptr;
};
