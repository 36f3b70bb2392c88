#include "cam3/qanbh/jpeg/QanBHJHuffmanCollector.h"

#include <cstring>

#include "cam3/qanbh/jpeg/QanBHJHuffmanDecoder.h"

namespace {

constexpr int32_t kZRL = 0xF0;
constexpr int32_t kEOB14 = 0xE0;

} // namespace

void QanBHJHuffmanCollector::SetScan(const QanBHJScanInfo* scan)
{
    m_pScan = scan;
    if (scan->m_Ss == 0) {
        if (scan->m_Se == 63)
            m_pfnProcedure = &QanBHJHuffmanCollector::CountSequential;
        else if (scan->m_Ah != 0)
            m_pfnProcedure = &QanBHJHuffmanCollector::CountDCRefine;
        else
            m_pfnProcedure = &QanBHJHuffmanCollector::CountDCFirst;
    } else {
        m_pfnProcedure =
            scan->m_Ah != 0 ? &QanBHJHuffmanCollector::CountACRefine : &QanBHJHuffmanCollector::CountACFirst;
    }
}

void QanBHJHuffmanCollector::CountSequential(const int16_t* block, ComponentState* state)
{
    const int32_t diff = static_cast<int16_t>(block[0] - state->m_LastDC);
    state->m_LastDC = block[0];
    ++m_DCFrequencies[QanBHJMagnitudeCategory(diff)];
    // The same walk as the sequential coder's (kept apart: the coder's loop is
    // its hot path and must keep its bit accumulator in registers).
    int16_t zigzag[64];
    uint64_t nonzero = QanBHJGatherZigzagAC(block, zigzag);
    int32_t last = 0;
    while (nonzero != 0) {
        const int32_t k = __builtin_ctzll(nonzero);
        nonzero &= nonzero - 1;
        for (int32_t run = k - last - 1;; run -= 16) {
            if (run <= 15) {
                ++m_ACFrequencies[run * 16 + QanBHJMagnitudeCategory(zigzag[k])];
                break;
            }
            ++m_ACFrequencies[kZRL];
        }
        last = k;
    }
    if (last < 63)
        ++m_ACFrequencies[0];
}

void QanBHJHuffmanCollector::CountDCFirst(const int16_t* block, ComponentState* state)
{
    const int16_t v = static_cast<int16_t>(block[0] >> m_pScan->m_Al);
    ++m_DCFrequencies[QanBHJMagnitudeCategory(static_cast<int16_t>(v - state->m_LastDC))];
    state->m_LastDC = v;
}

void QanBHJHuffmanCollector::CountDCRefine(const int16_t*, ComponentState*)
{
    // Refinement bits use no code.
}

void QanBHJHuffmanCollector::CountACFirst(const int16_t* block, ComponentState* state)
{
    const int32_t al = m_pScan->m_Al;
    int32_t run = 0;
    for (int32_t k = m_pScan->m_Ss; k <= m_pScan->m_Se; ++k) {
        const int32_t v = block[g_QanBHJNaturalOrder[k]];
        if (v == 0) {
            ++run;
            continue;
        }
        FlushEobRun(state);
        while (run > 15) {
            ++m_ACFrequencies[kZRL];
            run -= 16;
        }
        const int32_t a = (v < 0 ? -v : v) >> al;
        if (a == 0) {
            ++run;
            continue;
        }
        ++m_ACFrequencies[run * 16 + QanBHJMagnitudeCategory(a)];
        run = 0;
    }
    if (run > 0) {
        if (++state->m_EobRun == QanBHJHuffmanEncoder::kMaxEobRun) {
            ++m_ACFrequencies[kEOB14];
            state->m_EobRun = 0;
            state->m_CorrectionCount = 0;
        }
    }
}

void QanBHJHuffmanCollector::CountACRefine(const int16_t* block, ComponentState* state)
{
    const int32_t ss = m_pScan->m_Ss;
    const int32_t se = m_pScan->m_Se;
    int32_t t[64];
    const int32_t eobPos = QanBHJRefineMagnitudes(block, *m_pScan, t);
    int32_t br = 0;
    int32_t run = 0;
    for (int32_t k = ss; k <= se; ++k) {
        if (t[k] == 0) {
            ++run;
            continue;
        }
        while (run > 15 && k <= eobPos) {
            FlushEobRun(state);
            ++m_ACFrequencies[kZRL];
            br = 0;
            run -= 16;
        }
        if (t[k] > 1) {
            ++br;
            continue;
        }
        FlushEobRun(state);
        ++m_ACFrequencies[run * 16 + 1];
        run = 0;
        br = 0;
    }
    if (run > 0 || br > 0) {
        ++state->m_EobRun;
        state->m_CorrectionCount += br;
        if (state->m_EobRun == QanBHJHuffmanEncoder::kMaxEobRun ||
            state->m_CorrectionCount > QanBHJHuffmanEncoder::kCorrectionFlush)
            FlushEobRun(state);
    }
}

void QanBHJHuffmanCollector::FlushEobRun(ComponentState* state)
{
    if (state->m_EobRun <= 0)
        return;
    ++m_ACFrequencies[16 * QanBHJMagnitudeCategory(state->m_EobRun / 2)];
    state->m_EobRun = 0;
    state->m_CorrectionCount = 0;
}

bool QanBHJHuffmanCollector::MakeTables(QanBHJHuffmanSpec* dc, QanBHJHuffmanSpec* ac)
{
    GenerateLimited(m_DCFrequencies, dc);
    return GenerateLimited(m_ACFrequencies, ac);
}

bool QanBHJHuffmanCollector::MakeTable(QanBHJHuffmanSpec* spec)
{
    return GenerateLimited(m_DCFrequencies, spec);
}

bool QanBHJHuffmanCollector::GenerateTable(uint32_t* frequencies, QanBHJHuffmanSpec* spec)
{
    frequencies[256] = 1;
    // Merged counts may pass 32 bits; the merge works on a wider copy and leaves
    // the merged counts (cut to 32 bits) behind as the array's new contents.
    uint64_t freq[kSymbols];
    for (int32_t i = 0; i < kSymbols; ++i)
        freq[i] = frequencies[i];
    int32_t codeSize[kSymbols] = {};
    int32_t others[kSymbols];
    for (int32_t i = 0; i < kSymbols; ++i)
        others[i] = -1;

    for (;;) {
        // Least nonzero frequency, ties to the larger symbol.
        int32_t c1 = -1;
        uint64_t v = UINT64_MAX;
        for (int32_t i = 0; i < kSymbols; ++i) {
            if (freq[i] != 0 && freq[i] <= v) {
                v = freq[i];
                c1 = i;
            }
        }
        int32_t c2 = -1;
        v = UINT64_MAX;
        for (int32_t i = 0; i < kSymbols; ++i) {
            if (freq[i] != 0 && freq[i] <= v && i != c1) {
                v = freq[i];
                c2 = i;
            }
        }
        if (c2 < 0)
            break;
        freq[c1] += freq[c2];
        freq[c2] = 0;
        ++codeSize[c1];
        while (others[c1] >= 0) {
            c1 = others[c1];
            ++codeSize[c1];
        }
        others[c1] = c2;
        ++codeSize[c2];
        while (others[c2] >= 0) {
            c2 = others[c2];
            ++codeSize[c2];
        }
    }
    for (int32_t i = 0; i < kSymbols; ++i)
        frequencies[i] = static_cast<uint32_t>(freq[i]);

    int32_t bits[kMaxCodeSize + 1] = {};
    for (int32_t i = 0; i < kSymbols; ++i) {
        if (codeSize[i] == 0)
            continue;
        if (codeSize[i] > kMaxCodeSize)
            return false;
        ++bits[codeSize[i]];
    }
    // Limit to 16 bits: two codes of a too-long size share a prefix with one of a
    // shorter size that moves down a level.
    for (int32_t i = kMaxCodeSize; i > 16; --i) {
        while (bits[i] > 0) {
            int32_t j = i - 2;
            while (bits[j] == 0)
                --j;
            bits[i] -= 2;
            bits[i - 1] += 1;
            bits[j + 1] += 2;
            bits[j] -= 1;
        }
    }
    // Drop the reserved symbol's code, one of the longest.
    int32_t longest = 16;
    while (longest > 0 && bits[longest] == 0)
        --longest;
    if (longest > 0)
        --bits[longest];

    for (int32_t i = 0; i < 16; ++i)
        spec->m_Counts[i] = bits[i + 1];
    int32_t p = 0;
    for (int32_t size = 1; size <= kMaxCodeSize; ++size)
        for (int32_t j = 0; j < 256; ++j)
            if (codeSize[j] == size)
                spec->m_Symbols[p++] = static_cast<uint8_t>(j);
    return true;
}

bool QanBHJHuffmanCollector::GenerateLimited(const uint32_t* frequencies, QanBHJHuffmanSpec* spec)
{
    uint32_t work[kSymbols];
    uint32_t counts[kSymbols];
    std::memcpy(counts, frequencies, sizeof counts);
    for (;;) {
        std::memcpy(work, counts, sizeof work);
        if (GenerateTable(work, spec))
            return true;
        // A distribution that skewed needs codes past 32 bits: flatten it.
        bool changed = false;
        for (int32_t i = 0; i < 256; ++i) {
            if (counts[i] > 1) {
                counts[i] = counts[i] / 2;
                changed = true;
            }
        }
        if (!changed)
            return false;
    }
}
