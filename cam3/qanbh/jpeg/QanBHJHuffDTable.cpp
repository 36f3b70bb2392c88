#include "cam3/qanbh/jpeg/QanBHJHuffDTable.h"

#include <cstring>

QanBHJHuffDTable::QanBHJHuffDTable()
{
    std::memset(m_CodeLength, 0, sizeof m_CodeLength);
    std::memset(m_ValueMask, 0, sizeof m_ValueMask);
    std::memset(m_Fast, 0, sizeof m_Fast);
    std::memset(m_FastAC, 0, sizeof m_FastAC);
}

bool QanBHJHuffDTable::Prepare(int32_t maxLength)
{
    m_MaxLength = maxLength < 1 ? 1 : maxLength;
    ComputeMasks();
    return m_Symbols.Alloc(1 << m_MaxLength, true) != nullptr;
}

void QanBHJHuffDTable::ComputeMasks()
{
    for (int32_t k = 0; k <= 16; ++k) {
        const int32_t length = m_CodeLength[k];
        m_ValueMask[k] =
            (length > 0 && k < m_MaxLength && length + k <= m_MaxLength) ? (1u << k) - 1 : 0;
    }
}

bool QanBHJHuffDTable::Build(const int32_t counts[16], const uint8_t* symbols)
{
    std::memset(m_CodeLength, 0, sizeof m_CodeLength);
    int32_t total = 0;
    int32_t longest = 0;
    for (int32_t n = 1; n <= 16; ++n) {
        const int32_t count = counts[n - 1];
        if (count < 0 || count > kMaxSymbols - total)
            return false;
        for (int32_t i = 0; i < count; ++i)
            m_CodeLength[symbols[total + i]] = static_cast<uint8_t>(n);
        total += count;
        if (count > 0)
            longest = n;
    }
    if (!Prepare(longest))
        return false;
    const int32_t L = m_MaxLength;
    uint8_t* lookup = m_Symbols.m_Data;

    // Canonical codes in increasing length fill the lookup from index 0 upward.
    std::memset(m_Fast, 0, sizeof m_Fast);
    uint32_t code = 0;
    int32_t k = 0;
    uint32_t end = 0;
    for (int32_t n = 1; n <= 16; ++n) {
        for (int32_t i = 0; i < counts[n - 1]; ++i, ++k) {
            if (code >= (1u << n))
                return false; // more codes than the length holds
            const uint32_t first = code << (L - n);
            const uint32_t span = 1u << (L - n);
            std::memset(lookup + first, symbols[k], span);
            end = first + span;
            if (n <= kFastBits) {
                const uint16_t entry = static_cast<uint16_t>((n << 8) | symbols[k]);
                const uint32_t fastFirst = code << (kFastBits - n);
                for (uint32_t j = 0; j < (1u << (kFastBits - n)); ++j)
                    m_Fast[fastFirst + j] = entry;
            }
            ++code;
        }
        code <<= 1;
    }
    m_CoveredEnd = end;
    for (uint32_t index = 0; index < (1u << kFastBits); ++index) {
        FastAC& entry = m_FastAC[index];
        entry = FastAC{0, 0, 0};
        const uint32_t fast = m_Fast[index];
        const int32_t n = static_cast<int32_t>(fast >> 8);
        const int32_t rs = static_cast<int32_t>(fast & 0xFF);
        const int32_t s = rs & 15;
        if (n != 0 && (rs == 0x00 || rs == 0xF0)) {
            entry.m_Run = rs == 0 ? kEndOfBlock : 15;
            entry.m_Length = static_cast<uint8_t>(n);
            continue;
        }
        if (n == 0 || s == 0 || n + s > kFastBits)
            continue;
        const int32_t bits = static_cast<int32_t>((index >> (kFastBits - n - s)) & ((1u << s) - 1));
        entry.m_Value = static_cast<int16_t>(bits < (1 << (s - 1)) ? bits - (1 << s) + 1 : bits);
        entry.m_Run = static_cast<uint8_t>(rs >> 4);
        entry.m_Length = static_cast<uint8_t>(n + s);
    }
    const uint32_t size = 1u << L;
    if (end < size)
        std::memset(lookup + end, 0, size - end);

    if (!m_Combined.Alloc(static_cast<int32_t>(size), true))
        return false;
    for (uint32_t index = 0; index < size; ++index) {
        QanBHJHuffDTableElm& elm = m_Combined.m_Data[index];
        if (index >= end) {
            elm = {0, static_cast<uint8_t>(L), 0};
            continue;
        }
        const uint8_t s = lookup[index];
        const int32_t length = m_CodeLength[s];
        elm.m_Symbol = s;
        elm.m_Length = static_cast<uint8_t>(length);
        if (s == 0) {
            elm.m_Value = 0;
        } else if (s > 15 || m_ValueMask[s] == 0) {
            elm.m_Value = kNoValue;
        } else {
            const int32_t bits = static_cast<int32_t>((index >> (L - length - s)) & m_ValueMask[s]);
            elm.m_Value = bits < (1 << (s - 1)) ? bits - (1 << s) + 1 : bits;
        }
    }
    return true;
}

bool QanBHJHuffDTable::BuildFromCodes(const uint16_t* codes, int32_t count)
{
    std::memset(m_CodeLength, 0, sizeof m_CodeLength);
    if (count > kMaxSymbols)
        count = kMaxSymbols;
    int32_t longest = 0;
    for (int32_t j = 0; j < count; ++j) {
        int32_t n = codes[j] & 15;
        if (n > 12)
            n = 0;
        m_CodeLength[j] = static_cast<uint8_t>(n);
        if (n > longest)
            longest = n;
    }
    if (!Prepare(longest))
        return false;
    const int32_t L = m_MaxLength;
    std::memset(m_Symbols.m_Data, 0, static_cast<size_t>(1) << L);
    uint32_t end = 0;
    for (int32_t j = 0; j < count; ++j) {
        const int32_t n = m_CodeLength[j];
        if (n == 0)
            continue;
        const uint32_t code = static_cast<uint32_t>(codes[j]) >> (16 - n);
        const uint32_t first = code << (L - n);
        const uint32_t span = 1u << (L - n);
        std::memset(m_Symbols.m_Data + first, j, span);
        if (first + span > end)
            end = first + span;
    }
    m_CoveredEnd = end;
    m_Combined.DeleteFunc();
    std::memset(m_Fast, 0, sizeof m_Fast);
    std::memset(m_FastAC, 0, sizeof m_FastAC);
    return true;
}
