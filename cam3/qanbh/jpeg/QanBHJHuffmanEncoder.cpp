#include "cam3/qanbh/jpeg/QanBHJHuffmanEncoder.h"

#include <cstring>

#include "cam3/qanbh/jpeg/QanBHJHuffmanDecoder.h"

namespace {

constexpr int32_t kZRL = QanBHJHuffmanCodeTable::kAC + 0xF0;
constexpr int32_t kEOB = QanBHJHuffmanCodeTable::kAC;

// Codes of one table record into entries first + symbol (T.81 Annex C).
bool FillCodes(QanBHJHuffmanCodeTable* table, const QanBHJHuffmanSpec& spec, int32_t first)
{
    int32_t total = 0;
    for (int32_t l = 0; l < 16; ++l) {
        if (spec.m_Counts[l] < 0)
            return false;
        total += spec.m_Counts[l];
    }
    if (total > 256)
        return false;
    uint32_t code = 0;
    int32_t k = 0;
    for (int32_t l = 0; l < 16; ++l) {
        for (int32_t i = 0; i < spec.m_Counts[l]; ++i) {
            const int32_t entry = first + spec.m_Symbols[k++];
            table->m_Code[entry] = code;
            table->m_Length[entry] = l + 1;
            ++code;
        }
        code <<= 1;
    }
    return true;
}

// The appended bits of a value of category s: its low s bits, one's complement
// for negative values.
inline uint32_t Appended(int32_t v, int32_t s)
{
    const int32_t a = v < 0 ? v - 1 : v;
    return static_cast<uint32_t>(a) & ((1u << s) - 1u);
}

} // namespace

bool QanBHJHuffmanEncodeBase::MakeCodeTables(QanBHJHuffmanCodeTable* table, const QanBHJHuffmanSpec& dc,
                                             const QanBHJHuffmanSpec& ac)
{
    std::memset(table, 0, sizeof *table);
    if (!FillCodes(table, dc, 0) || !FillCodes(table, ac, QanBHJHuffmanCodeTable::kAC)) {
        std::memset(table, 0, sizeof *table);
        return false;
    }
    return true;
}

bool QanBHJHuffmanEncodeBase::MakeCodeTable(QanBHJHuffmanCodeTable* table, const QanBHJHuffmanSpec& spec)
{
    std::memset(table->m_Code, 0, sizeof(uint32_t) * QanBHJHuffmanCodeTable::kAC);
    std::memset(table->m_Length, 0, sizeof(int32_t) * QanBHJHuffmanCodeTable::kAC);
    if (!FillCodes(table, spec, 0)) {
        std::memset(table->m_Code, 0, sizeof(uint32_t) * QanBHJHuffmanCodeTable::kAC);
        std::memset(table->m_Length, 0, sizeof(int32_t) * QanBHJHuffmanCodeTable::kAC);
        return false;
    }
    return true;
}

bool QanBHJHuffmanEncoder::SetScan(QanBHJWriteBitBuffer* writer, const QanBHJScanInfo* scan,
                                   const QanBHJHuffmanCodeTable* table)
{
    m_pWriter = writer;
    m_pScan = scan;
    m_pTable = table;
    if (scan->m_Ss == 0) {
        if (scan->m_Se == 63)
            m_pfnProcedure = &QanBHJHuffmanEncoder::EncodeSequential;
        else if (scan->m_Ah != 0)
            m_pfnProcedure = &QanBHJHuffmanEncoder::EncodeDCRefine;
        else
            m_pfnProcedure = &QanBHJHuffmanEncoder::EncodeDCFirst;
    } else if (scan->m_Ah != 0) {
        m_pfnProcedure = &QanBHJHuffmanEncoder::EncodeACRefine;
        if (!m_Corrections.m_Data && !m_Corrections.Alloc(kCorrectionCapacity, true))
            return false;
    } else {
        m_pfnProcedure = &QanBHJHuffmanEncoder::EncodeACFirst;
    }
    return true;
}

void QanBHJHuffmanEncoder::EncodeSequential(const int16_t* block)
{
    const uint32_t* codes = m_pTable->m_Code;
    const int32_t* lengths = m_pTable->m_Length;
    QanBHJWriteBitBuffer::Local bits(m_pWriter);
    auto emit = [&](int32_t symbol, uint32_t appended, int32_t size) {
        bits.Put((codes[symbol] << size) | appended, lengths[symbol] + size);
    };

    const int32_t diff = static_cast<int16_t>(block[0] - m_LastDC);
    m_LastDC = block[0];
    const int32_t s = QanBHJMagnitudeCategory(diff);
    emit(s, s < 16 ? Appended(diff, s) : 0, s < 16 ? s : 0);

    int16_t zigzag[64];
    uint64_t nonzero = QanBHJGatherZigzagAC(block, zigzag);
    int32_t last = 0;
    while (nonzero != 0) {
        const int32_t k = __builtin_ctzll(nonzero);
        nonzero &= nonzero - 1;
        int32_t run = k - last - 1;
        while (run > 15) {
            emit(kZRL, 0, 0);
            run -= 16;
        }
        const int32_t v = zigzag[k];
        const int32_t size = QanBHJMagnitudeCategory(v);
        emit(QanBHJHuffmanCodeTable::kAC + run * 16 + size, Appended(v, size), size);
        last = k;
    }
    if (last < 63)
        emit(kEOB, 0, 0);
}

void QanBHJHuffmanEncoder::EncodeDCFirst(const int16_t* block)
{
    const int16_t v = static_cast<int16_t>(block[0] >> m_pScan->m_Al);
    const int32_t diff = static_cast<int16_t>(v - m_LastDC);
    m_LastDC = v;
    const int32_t s = QanBHJMagnitudeCategory(diff);
    Emit(s, s < 16 ? Appended(diff, s) : 0, s < 16 ? s : 0);
}

void QanBHJHuffmanEncoder::EncodeDCRefine(const int16_t* block)
{
    m_pWriter->Put(static_cast<uint32_t>(block[0] >> m_pScan->m_Al) & 1u, 1);
}

void QanBHJHuffmanEncoder::EncodeACFirst(const int16_t* block)
{
    const int32_t al = m_pScan->m_Al;
    int32_t run = 0;
    for (int32_t k = m_pScan->m_Ss; k <= m_pScan->m_Se; ++k) {
        const int32_t v = block[g_QanBHJNaturalOrder[k]];
        if (v == 0) {
            ++run;
            continue;
        }
        // A raw nonzero value ends the pending run and its zero runs, even when
        // the point transform makes it zero.
        FlushEobRun();
        while (run > 15) {
            Emit(kZRL, 0, 0);
            run -= 16;
        }
        const int32_t a = (v < 0 ? -v : v) >> al;
        if (a == 0) {
            ++run;
            continue;
        }
        const int32_t size = QanBHJMagnitudeCategory(a);
        const uint32_t bits = static_cast<uint32_t>(v < 0 ? ~a : a) & ((1u << size) - 1u);
        Emit(QanBHJHuffmanCodeTable::kAC + run * 16 + size, bits, size);
        run = 0;
    }
    if (run > 0) {
        if (++m_EobRun == kMaxEobRun)
            FlushEobRun();
    }
}

void QanBHJHuffmanEncoder::EncodeACRefine(const int16_t* block)
{
    const int32_t ss = m_pScan->m_Ss;
    const int32_t se = m_pScan->m_Se;
    int32_t t[64];
    const int32_t eobPos = QanBHJRefineMagnitudes(block, *m_pScan, t);
    uint16_t* corrections = m_Corrections.m_Data;
    // This block's correction bits follow the buffered ones; once those are
    // emitted the buffer is empty and the block's bits start at its front.
    int32_t first = m_CorrectionCount;
    int32_t br = 0;
    int32_t run = 0;
    for (int32_t k = ss; k <= se; ++k) {
        if (t[k] == 0) {
            ++run;
            continue;
        }
        while (run > 15 && k <= eobPos) {
            FlushEobRun();
            Emit(kZRL, 0, 0);
            for (int32_t i = 0; i < br; ++i)
                m_pWriter->Put(corrections[first + i] & 1u, 1);
            first = m_CorrectionCount;
            br = 0;
            run -= 16;
        }
        if (t[k] > 1) {
            corrections[first + br++] = static_cast<uint16_t>(t[k] & 1);
            continue;
        }
        FlushEobRun();
        Emit(QanBHJHuffmanCodeTable::kAC + run * 16 + 1, block[g_QanBHJNaturalOrder[k]] < 0 ? 0u : 1u, 1);
        for (int32_t i = 0; i < br; ++i)
            m_pWriter->Put(corrections[first + i] & 1u, 1);
        first = m_CorrectionCount;
        br = 0;
        run = 0;
    }
    if (run > 0 || br > 0) {
        ++m_EobRun;
        m_CorrectionCount += br;
        if (m_EobRun == kMaxEobRun || m_CorrectionCount > kCorrectionFlush)
            FlushEobRun();
    }
}

void QanBHJHuffmanEncoder::FlushEobRun()
{
    if (m_EobRun <= 0)
        return;
    const int32_t n = QanBHJMagnitudeCategory(m_EobRun / 2);
    Emit(QanBHJHuffmanCodeTable::kAC + 16 * n, static_cast<uint32_t>(m_EobRun) & ((1u << n) - 1u), n);
    m_EobRun = 0;
    for (int32_t i = 0; i < m_CorrectionCount; ++i)
        m_pWriter->Put(m_Corrections.m_Data[i] & 1u, 1);
    m_CorrectionCount = 0;
}

void QanBHJHuffmanEncoder::EncodeDifference(int32_t value)
{
    const int32_t diff = static_cast<int16_t>(value);
    const int32_t s = QanBHJMagnitudeCategory(diff);
    Emit(s, s < 16 ? Appended(diff, s) : 0, s < 16 ? s : 0);
}
