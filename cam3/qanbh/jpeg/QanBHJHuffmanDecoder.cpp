#include "cam3/qanbh/jpeg/QanBHJHuffmanDecoder.h"

namespace {

// value << shift for negative values too, without a signed overflow.
inline int32_t ShiftUp(int32_t value, int32_t shift)
{
    return static_cast<int32_t>(static_cast<uint32_t>(value) << shift);
}

} // namespace

void QanBHJHuffmanDecoder::Setup(QanBHJReadBitBuffer* bits, const QanBHJScanHeader& scan, QanBHJHuffDTable* dcTable,
                                 QanBHJHuffDTable* acTable, bool dcOnly)
{
    m_pBits = bits;
    m_Scan = scan;
    m_pDCTable = dcTable;
    m_pACTable = acTable;
    ResetPredictors();
    if (scan.m_Ss == 0 && scan.m_Se == 63)
        m_pfnDecode = dcOnly ? DecodeBlockDcOnly : DecodeBlockSequential;
    else if (scan.m_Ss == 0)
        m_pfnDecode = scan.m_Ah == 0 ? DecodeDcFirst : DecodeDcRefine;
    else
        m_pfnDecode = scan.m_Ah == 0 ? DecodeAcFirst : DecodeAcRefine;
}

int32_t QanBHJHuffmanDecoder::ReadLongSymbol(const QanBHJHuffDTable& table)
{
    QanBHJReadBitBuffer& bits = *m_pBits;
    const int32_t L = table.m_MaxLength;
    const uint32_t peek = bits.PeekBits(L);
    if (peek >= table.m_CoveredEnd)
        QanBHError::Throw(QanBHJXPROBLEM(kJpegProblemBadCode));
    const int32_t symbol = table.m_Symbols.m_Data[peek];
    bits.DropBits(table.m_CodeLength[symbol]);
    return symbol;
}

int32_t QanBHJHuffmanDecoder::DecodeDcCategory(int32_t* value)
{
    QanBHJReadBitBuffer& bits = *m_pBits;
    const QanBHJHuffDTable& table = *m_pDCTable;
    const int32_t L = table.m_MaxLength;
    if (bits.m_BitCount < L)
        bits.Fill();
    const uint32_t peek = bits.PeekBits(L);
    if (peek >= table.m_CoveredEnd)
        QanBHError::Throw(QanBHJXPROBLEM(kJpegProblemBadCode));
    const int32_t s = table.m_Symbols.m_Data[peek];
    const int32_t length = table.m_CodeLength[s];
    if (s <= 16 && table.m_ValueMask[s] != 0) {
        *value = static_cast<int32_t>((peek >> (L - length - s)) & table.m_ValueMask[s]);
        bits.DropBits(length + s);
        return s;
    }
    bits.DropBits(length);
    // Categories above 16 are corrupt: their bits are not read.
    *value = (s > 0 && s <= 16) ? static_cast<int32_t>(bits.GetBits(s)) : 0;
    return s;
}

void QanBHJHuffmanDecoder::DecodeBlockSequential(QanBHJHuffmanDecoder* d, int16_t* block)
{
    int32_t value;
    const int32_t s = d->DecodeDcCategory(&value);
    if (s > 0 && s <= 16)
        d->m_DCPredictor += QanBHJExtend(value, s);
    block[0] = static_cast<int16_t>(d->m_DCPredictor);

    QanBHJReadBitBuffer& bits = *d->m_pBits;
    const QanBHJHuffDTable& ac = *d->m_pACTable;
    // The accumulator lives in registers while the short lookup serves; it goes
    // back to the bit reader before anything else reads bits.
    uint32_t acc = bits.m_Accumulator;
    int32_t count = bits.m_BitCount;
    for (int32_t k = 1; k < 64; ++k) {
        if (count < 16) {
            bits.m_Accumulator = acc;
            bits.m_BitCount = count;
            bits.Fill();
            acc = bits.m_Accumulator;
            count = bits.m_BitCount;
        }
        // Code and value bits within the next 9 real bits: one lookup.
        if (count >= QanBHJHuffDTable::kFastBits) {
            const QanBHJHuffDTable::FastAC& fast = ac.m_FastAC[acc >> (32 - QanBHJHuffDTable::kFastBits)];
            if (fast.m_Length != 0) {
                acc <<= fast.m_Length;
                count -= fast.m_Length;
                if (fast.m_Run == QanBHJHuffDTable::kEndOfBlock)
                    break;
                k += fast.m_Run;
                if (k > 63) {
                    bits.m_Accumulator = acc;
                    bits.m_BitCount = count;
                    QanBHError::Throw(QanBHJXPROBLEM(kJpegProblemAcIndex));
                }
                block[g_QanBHJNaturalOrder[k]] = fast.m_Value;
                continue;
            }
        }
        bits.m_Accumulator = acc;
        bits.m_BitCount = count;
        const int32_t rs = d->ReadSymbol(ac);
        if (rs == 0) {
            acc = bits.m_Accumulator;
            count = bits.m_BitCount;
            break;
        }
        k += rs >> 4;
        if (k > 63)
            QanBHError::Throw(QanBHJXPROBLEM(kJpegProblemAcIndex));
        const int32_t size = rs & 15;
        if (size) {
            const int32_t v = static_cast<int32_t>(bits.GetBits(size));
            block[g_QanBHJNaturalOrder[k]] = static_cast<int16_t>(QanBHJExtend(v, size));
        }
        acc = bits.m_Accumulator;
        count = bits.m_BitCount;
    }
    bits.m_Accumulator = acc;
    bits.m_BitCount = count;
}

void QanBHJHuffmanDecoder::DecodeBlockDcOnly(QanBHJHuffmanDecoder* d, int16_t* block)
{
    int32_t value;
    const int32_t s = d->DecodeDcCategory(&value);
    if (s > 0 && s <= 16)
        d->m_DCPredictor += QanBHJExtend(value, s);
    block[0] = static_cast<int16_t>(d->m_DCPredictor);

    QanBHJReadBitBuffer& bits = *d->m_pBits;
    const QanBHJHuffDTable& ac = *d->m_pACTable;
    for (int32_t k = 1; k < 64; ++k) {
        const int32_t rs = d->ReadSymbol(ac);
        if (rs == 0)
            break;
        k += rs >> 4;
        const int32_t size = rs & 15;
        if (size) {
            // Bits past the data end may leave the count below zero; the next
            // fill settles it.
            if (bits.m_BitCount < size)
                bits.EnsureBits(size);
            bits.DropBits(size);
        }
    }
}

void QanBHJHuffmanDecoder::DecodeDcFirst(QanBHJHuffmanDecoder* d, int16_t* block)
{
    int32_t value;
    const int32_t s = d->DecodeDcCategory(&value);
    if (s > 0 && s <= 16)
        d->m_DCPredictor += QanBHJExtend(value, s);
    block[0] = static_cast<int16_t>(ShiftUp(d->m_DCPredictor, d->m_Scan.m_Al));
}

void QanBHJHuffmanDecoder::DecodeDcRefine(QanBHJHuffmanDecoder* d, int16_t* block)
{
    if (d->m_pBits->GetBits(1))
        block[0] = static_cast<int16_t>(block[0] | ShiftUp(1, d->m_Scan.m_Al));
}

void QanBHJHuffmanDecoder::DecodeAcFirst(QanBHJHuffmanDecoder* d, int16_t* block)
{
    if (d->m_EOBRun > 0) {
        --d->m_EOBRun;
        return;
    }
    QanBHJReadBitBuffer& bits = *d->m_pBits;
    const QanBHJHuffDTable& ac = *d->m_pACTable;
    const int32_t al = d->m_Scan.m_Al;
    const int32_t se = d->m_Scan.m_Se;
    for (int32_t k = d->m_Scan.m_Ss; k <= se; ++k) {
        const int32_t rs = d->ReadSymbol(ac);
        const int32_t r = rs >> 4;
        const int32_t s = rs & 15;
        if (s) {
            k += r;
            if (k > 63)
                QanBHError::Throw(QanBHJXPROBLEM(kJpegProblemAcIndex));
            const int32_t v = static_cast<int32_t>(bits.GetBits(s));
            block[g_QanBHJNaturalOrder[k]] = static_cast<int16_t>(ShiftUp(QanBHJExtend(v, s), al));
        } else if (r == 15) {
            k += 15;
        } else {
            d->m_EOBRun = (1 << r) - 1;
            if (r)
                d->m_EOBRun += static_cast<int32_t>(bits.GetBits(r));
            return;
        }
    }
}

void QanBHJHuffmanDecoder::DecodeAcRefine(QanBHJHuffmanDecoder* d, int16_t* block)
{
    QanBHJReadBitBuffer& bits = *d->m_pBits;
    const QanBHJHuffDTable& ac = *d->m_pACTable;
    const int32_t p1 = ShiftUp(1, d->m_Scan.m_Al);
    const int32_t m1 = -p1;
    const int32_t se = d->m_Scan.m_Se;
    int32_t k = d->m_Scan.m_Ss;

    // Moves a coefficient that is already non-zero away from zero by p1 when its
    // correction bit says so.
    auto refine = [&](int16_t* coef) {
        if (bits.GetBits(1) && (*coef & p1) == 0)
            *coef = static_cast<int16_t>(*coef >= 0 ? *coef + p1 : *coef + m1);
    };

    if (d->m_EOBRun == 0) {
        for (; k <= se; ++k) {
            const int32_t rs = d->ReadSymbol(ac);
            int32_t r = rs >> 4;
            int32_t s = rs & 15;
            if (s) {
                s = bits.GetBits(1) ? p1 : m1;
            } else if (r != 15) {
                d->m_EOBRun = 1 << r;
                if (r)
                    d->m_EOBRun += static_cast<int32_t>(bits.GetBits(r));
                break;
            }
            // Pass over the coefficients already non-zero (refining them) and r
            // zero ones; the new coefficient goes at the zero where r runs out.
            do {
                int16_t* coef = block + g_QanBHJNaturalOrder[k];
                if (*coef != 0) {
                    refine(coef);
                } else if (--r < 0) {
                    break;
                }
                ++k;
            } while (k <= se);
            if (s && k < 64)
                block[g_QanBHJNaturalOrder[k]] = static_cast<int16_t>(s);
        }
    }
    if (d->m_EOBRun > 0) {
        for (; k <= se; ++k) {
            int16_t* coef = block + g_QanBHJNaturalOrder[k];
            if (*coef != 0)
                refine(coef);
        }
        --d->m_EOBRun;
    }
}
