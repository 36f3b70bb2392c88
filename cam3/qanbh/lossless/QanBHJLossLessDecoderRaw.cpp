// Line decoding of headerless RAW payloads: modes 5, 8, 10, 14, 16 and 17.
// Modes 5, 8, 10, 14 and 16 decode a pair of image rows at a time (component
// 0 the even row, component 1 the odd one) and hand them out over two calls;
// samples are predicted from the same colour of the mosaic, two positions to
// the left and two rows up.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "cam3/qanbh/lossless/QanBHJLossLessDecoder.h"

namespace {

uint16_t Clamp16(int32_t value)
{
    return static_cast<uint16_t>(value < 0 ? 0 : (value > 65535 ? 65535 : value));
}

// The 32-bit two's complement form of a wider result.
int32_t Wrap32(int64_t value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// Leading zero bits of each 12-bit value; 12 for 0.
void BuildLeadingZeros(uint8_t* table)
{
    table[0] = 12;
    for (int32_t v = 1; v < 4096; ++v) {
        int32_t zeros = 0;
        while (!(v & (0x800 >> zeros)))
            ++zeros;
        table[v] = static_cast<uint8_t>(zeros);
    }
}

} // namespace

bool QanBHJLossLessDecoder::DecodeLineRaw(uint16_t* destination, int32_t start, int32_t count)
{
    const int32_t across = m_Stream->GetMCUsAcross();
    if (count < 0)
        count = 0;
    if (destination)
        CheckLineRange(start, count, across);
    const int32_t* line;
    if (m_bDecodeNext) {
        bool ok = false;
        switch (m_Mode) {
        case 5: ok = DecodeRowsMode5(true); break;
        case 14: ok = DecodeRowsMode5(false); break;
        case 8: ok = DecodeRowsMode8(); break;
        case 10: ok = DecodeRowsMode10(); break;
        default: ok = DecodeRowsMode16(); break;
        }
        if (!ok)
            return false;
        line = m_pLines[0];
        m_bDecodeNext = false;
    } else {
        line = m_pLines[1];
        m_bDecodeNext = true;
    }
    if (destination) {
        for (int32_t i = 0; i < count; ++i)
            destination[i] = Clamp16(line[start + i]);
    }
    return true;
}

bool QanBHJLossLessDecoder::DecodeRowsMode5(bool storageCheck)
{
    QanBHJLosslessHaffmanDecoder& s = *m_Stream.Get();
    const int32_t across = s.GetMCUsAcross();
    s.PrepareLines(across, 2);
    s.m_bFirstSample = false;
    if (s.m_RowCounter >= s.GetMCURows())
        return false;
    if (s.m_Scratch.m_Count != 4096) {
        if (!s.m_Scratch.Alloc(4096, true))
            QanBHError::Throw(QanBHJXERR(kJpegErrNoMemory));
        BuildLeadingZeros(s.m_Scratch.m_Data);
    }
    const uint8_t* leadingZeros = s.m_Scratch.m_Data;

    // Per line and sample parity: the last value, the carry and the run of
    // small values, which widen or narrow the next value's low part.
    struct ParityState {
        uint32_t value;
        int32_t carry;
        int32_t run;
    };
    for (int32_t c = 0; c < 2; ++c) {
        ParityState states[2] = {};
        int32_t* current = s.m_pCurrent[c];
        const int32_t* above = s.m_pPrevious[c];
        for (int32_t x = 0; x < across; ++x) {
            ParityState& p = states[x & 1];
            const int32_t i = p.run < 3 ? 2 : 0;
            int32_t nbits = 2 + i;
            while ((static_cast<uint16_t>(p.value) >> (nbits + i)) != 0)
                ++nbits;
            const uint32_t sign = s.GetRawBits(1);
            const uint32_t low = s.GetRawBits(2);
            if (s.m_BitCount < 16)
                s.FillRawBits();
            const int32_t zeros = leadingZeros[s.PeekBits(12)];
            s.DropBits(zeros == 12 ? 12 : zeros + 1);
            // Twelve zero bits escape to a high part read as a number.
            const uint32_t high = zeros == 12 ? s.GetRawBits(16 - nbits) >> 1 : static_cast<uint32_t>(zeros);
            const uint32_t value = (high << nbits) | s.GetRawBits(nbits);
            p.value = value;
            const int32_t diff = static_cast<int32_t>((value ^ (0u - sign)) + static_cast<uint32_t>(p.carry));
            p.carry = static_cast<int32_t>((int64_t{p.carry} + 3 * int64_t{diff}) >> 5);
            p.run = value < 17 ? p.run + 1 : 0;

            int64_t prediction;
            if (!above) {
                prediction = x < 2 ? 0 : current[x - 2];
            } else if (x < 2) {
                prediction = above[x];
            } else {
                const int64_t w = current[x - 2];
                const int64_t n = above[x];
                const int64_t nw = above[x - 2];
                if ((w < nw && nw < n) || (n < nw && nw < w)) {
                    if (std::llabs(w - nw) <= 32 && std::llabs(n - nw) <= 32)
                        prediction = (w + n) >> 1;
                    else
                        prediction = w + n - nw;
                } else {
                    prediction = std::llabs(n - nw) < std::llabs(w - nw) ? w : n;
                }
            }
            const uint32_t coded = (static_cast<uint32_t>(diff) << 2) | low;
            current[x] = Wrap32(static_cast<int64_t>(static_cast<int32_t>(coded)) + prediction);
            if (storageCheck && !s.CheckStorage())
                return false;
        }
    }
    s.FinishRow(2, m_pLines);
    return true;
}

bool QanBHJLossLessDecoder::DecodeRowsMode8()
{
    QanBHJLosslessHaffmanDecoder& s = *m_Stream.Get();
    const int32_t across = s.GetMCUsAcross();
    s.PrepareLines(across, 2);
    s.m_bFirstSample = false;
    if (s.m_RowCounter >= s.GetMCURows())
        return false;
    s.CheckTables(2, false);
    for (int32_t c = 0; c < 2; ++c) {
        int32_t* current = s.m_pCurrent[c];
        const int32_t* above = s.m_pPrevious[c];
        const QanBHJHuffDTable& table = *s.m_pTables[c];
        for (int32_t x = 0; x < across; ++x) {
            const int32_t diff = s.DecodeRawDifference(table);
            const int32_t prediction = x < 2 ? (above ? above[x] : s.m_InitialPrediction) : current[x - 2];
            current[x] = static_cast<int32_t>(static_cast<uint32_t>(diff + prediction) & 0xFFFF);
            if (!s.CheckStorage())
                return false;
        }
    }
    s.FinishRow(2, m_pLines);
    return true;
}

bool QanBHJLossLessDecoder::DecodeRowsMode10()
{
    const int32_t precision = m_Frame.m_Precision;
    if (precision < 2 || precision > 16)
        return false;
    QanBHJLosslessHaffmanDecoder& s = *m_Stream.Get();
    const int32_t across = s.GetMCUsAcross();
    s.PrepareLines(across, 2);
    s.m_bFirstSample = false;
    // The counter counts image rows here, two per pair.
    if (s.m_RowCounter >= s.GetMCURows())
        return false;
    s.CheckTables(2, false);
    bool failed = false;
    for (int32_t c = 0; c < 2; ++c) {
        int32_t* current = s.m_pCurrent[c];
        const int32_t* above = s.m_pPrevious[c];
        const QanBHJHuffDTable& table = *s.m_pTables[c];
        for (int32_t x = 0; x < across; ++x) {
            try {
                const int32_t diff = s.DecodeRawDifference(table);
                const int32_t prediction = x < 2 ? (above ? above[x] : s.m_InitialPrediction) : current[x - 2];
                current[x] = static_cast<int32_t>(static_cast<uint32_t>(diff + prediction) & 0xFFFF);
            } catch (const QanBHError& error) {
                s.m_ErrorCode = static_cast<int16_t>(error.m_Code);
                failed = true;
            }
        }
    }
    s.FinishRow(2, m_pLines, 2);
    return !failed;
}

bool QanBHJLossLessDecoder::DecodeRowsMode16()
{
    QanBHJLosslessHaffmanDecoder& s = *m_Stream.Get();
    const int32_t across = s.GetMCUsAcross();
    // Samples come in pairs: an odd width decodes one more, which stays in
    // the line buffer.
    s.PrepareLines(across + (across & 1), 2);
    s.m_bFirstSample = false;
    if (s.m_RowCounter >= s.GetMCURows())
        return false;
    if (!s.m_CodeLookup.m_Data) {
        const QanBHJHuffmanSpec& spec = m_Frame.m_DCSpecs[0];
        int32_t k = 0;
        for (int32_t n = 1; n <= 16; ++n) {
            if (spec.m_Counts[n - 1] != 0)
                k = n;
        }
        const int32_t size = (1 << k) + 1;
        if (!s.m_CodeLookup.Alloc(size, true))
            QanBHError::Throw(QanBHJXERR(kJpegErrNoMemory));
        uint16_t* lookup = s.m_CodeLookup.m_Data;
        std::memset(lookup, 0, static_cast<size_t>(size) * sizeof(uint16_t));
        lookup[0] = static_cast<uint16_t>(k);
        int32_t position = 1;
        int32_t symbol = 0;
        for (int32_t n = 1; n <= k; ++n) {
            for (int32_t j = 0; j < spec.m_Counts[n - 1] && symbol < 256; ++j, ++symbol) {
                const uint16_t entry = static_cast<uint16_t>(spec.m_Symbols[symbol] | (n << 8));
                for (int32_t e = 0; e < (1 << (k - n)) && position < size; ++e)
                    lookup[position++] = entry;
            }
        }
    }
    const uint16_t* lookup = s.m_CodeLookup.m_Data;
    const int32_t k = lookup[0];

    // The second bit buffer takes 32 bits at a time, their bytes reversed.
    auto need = [&s](int32_t n) {
        if (s.m_SecondCount < n) {
            const uint32_t word = __builtin_bswap32(s.GetRawBits(32));
            s.m_SecondBuffer |= static_cast<uint64_t>(word) << (32 - s.m_SecondCount);
            s.m_SecondCount += 32;
        }
    };
    auto take = [&s, &need](int32_t n) -> uint32_t {
        if (n == 0)
            return 0;
        need(n);
        const uint32_t bits = static_cast<uint32_t>(s.m_SecondBuffer >> (64 - n));
        s.m_SecondBuffer <<= n;
        s.m_SecondCount -= n;
        return bits;
    };
    for (int32_t c = 0; c < 2; ++c) {
        int32_t* current = s.m_pCurrent[c];
        uint32_t accumulators[2] = {0x8000, 0x8000};
        for (int32_t x = 0; x < across; x += 2) {
            int32_t counts[2] = {0, 0};
            for (int32_t t = 0; t < 2; ++t) {
                if (k == 0)
                    continue;
                need(k);
                const uint16_t entry = lookup[1 + (s.m_SecondBuffer >> (64 - k))];
                take(entry >> 8);
                counts[t] = entry & 0xFF;
                // A value of more than 16 bits has no place in a 16-bit sample.
                if (counts[t] > 16)
                    QanBHError::Throw(QanBHJXERR(kJpegErrFrame));
            }
            for (int32_t t = 0; t < 2; ++t) {
                const int32_t n = counts[t];
                int32_t v = static_cast<int32_t>(take(n));
                if (n > 0 && !(v & (1 << (n - 1))))
                    v = v + 1 - (1 << n);
                if (v == 65535)
                    v = -32768;
                accumulators[t] += static_cast<uint32_t>(v);
                current[x + t] = static_cast<int32_t>((accumulators[t] & 0xFFFF) >> 2);
            }
        }
    }
    s.FinishRow(2, m_pLines);
    return true;
}

bool QanBHJLossLessDecoder::DecodeLineMode17(uint16_t* destination, int32_t start, int32_t count)
{
    const int32_t precision = m_Frame.m_Precision;
    if (precision < 2 || precision > 14)
        return false;
    QanBHJLosslessHaffmanDecoder& s = *m_Stream.Get();
    const int32_t across = s.GetMCUsAcross();
    const int32_t rows = s.GetMCURows();
    // A single-row image may be decoded in pieces; otherwise whole rows.
    const int32_t decodeCount = count >= 0 && rows < 2 ? count : across;
    const bool valid = rows == 1 || decodeCount == across;
    const int32_t outputCount = count < 0 ? 0 : count;
    if (destination)
        CheckLineRange(start, outputCount, decodeCount);

    if (s.m_bLinesNotAllocated) {
        s.CheckTables(1, false);
        if (!s.m_Scratch.Alloc(14, true))
            QanBHError::Throw(QanBHJXERR(kJpegErrNoMemory));
        for (int32_t k = 0; k < 14; ++k)
            s.m_Scratch.m_Data[k] = static_cast<uint8_t>((m_Frame.m_DCSpecs[0].m_Counts[k] >> 8) & 0xFF);
        s.m_bLinesNotAllocated = false;
        s.m_Column = 0;
        s.m_RowCounter = 0;
        s.m_RowParity = 0;
    }
    if (decodeCount > s.m_LineLength || !s.m_Lines[0].m_Data) {
        const int32_t length = std::max(decodeCount, 1);
        if (!s.m_Lines[0].Alloc(length, true))
            QanBHError::Throw(QanBHJXERR(kJpegErrNoMemory));
        std::memset(s.m_Lines[0].m_Data, 0, static_cast<size_t>(length) * sizeof(int32_t));
        s.m_LineLength = length;
    }
    int32_t* line = s.m_Lines[0].m_Data;
    m_pLines[0] = line;
    auto output = [&]() {
        if (destination) {
            for (int32_t i = 0; i < outputCount; ++i)
                destination[i] = Clamp16(line[start + i]);
        }
    };

    // The last row of a multi-row image is handed out as zeros.
    if (rows != 1 && s.m_RowCounter >= rows - 1) {
        std::fill(line, line + decodeCount, 0);
        if (valid)
            output();
        return valid;
    }
    if (!valid)
        return false;

    const uint8_t* prefixes = s.m_Scratch.m_Data;
    const QanBHJHuffDTable& table = *s.m_pTables[0];
    const bool singleRow = rows < 2;
    const int32_t n = std::min(decodeCount, std::max(across - s.m_Column, 0));
    bool ok = true;
    for (int32_t i = 0; i < n; ++i) {
        if (s.m_BitCount < 32)
            s.FillRawBits();
        const uint32_t word = s.PeekBits(32);
        // The first of symbols 0..13 whose code (at most 8 bits) starts the
        // word; else symbol 14. The symbol is also the number of value bits.
        int32_t k = 0;
        for (; k < 14; ++k) {
            const int32_t bits = std::min<int32_t>(table.m_CodeLength[k], 8);
            const uint32_t mask = (0xFF00u >> bits) & 0xFF;
            if (((word >> 24) & mask) == prefixes[k])
                break;
        }
        const int32_t length = table.m_CodeLength[k];
        int32_t diff = 0;
        if (k > 0) {
            const int32_t bits = static_cast<int32_t>((word << length) >> (32 - k));
            diff = (bits & (1 << (k - 1))) ? bits : bits - (1 << k) + 1;
        }
        const int32_t column = s.m_Column + i;
        int64_t prediction;
        if (singleRow)
            prediction = column == 0 ? s.m_InitialPrediction : s.m_LastValue;
        else if (column < 2 || i < 2)
            prediction = s.m_RowCounter < 2 ? s.m_InitialPrediction : s.m_FirstSamples[s.m_RowParity][column & 1];
        else
            prediction = line[i - 2];
        int64_t value = prediction + diff;
        if (!singleRow && (value > 16383 || value < 0)) {
            value = 0;
            ok = false;
        }
        line[i] = Wrap32(value);
        if (!singleRow && column < 2)
            s.m_FirstSamples[s.m_RowParity][column] = line[i];
        s.m_LastValue = line[i];
        s.DropBits(length + k);
    }
    std::fill(line + n, line + decodeCount, 0);
    s.m_Column += n;
    if (s.m_Column >= across) {
        s.m_Column = 0;
        ++s.m_RowCounter;
        s.m_RowParity ^= 1;
    }
    if (!ok)
        return false;
    output();
    return true;
}
