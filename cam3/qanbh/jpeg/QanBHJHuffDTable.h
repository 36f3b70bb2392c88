#pragma once
// Huffman lookup table of the JPEG and lossless JPEG decoders, built from a DHT
// specification: one lookup by the next L bits of the stream (L = the longest
// code), and for DC tables a combined lookup that also decodes the category's
// value bits when they lie within the same L bits.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"

class QanBHJHuffDTable {
public:
    // One entry of the combined lookup.
    struct QanBHJHuffDTableElm {
        uint8_t m_Symbol;
        uint8_t m_Length;
        // The extended difference decoded from the same L bits; kNoValue when the
        // value bits do not fit.
        int32_t m_Value;
    };
    static constexpr int32_t kNoValue = 0x7FFFFFFF;
    // Codes of up to this many bits are also found in the short lookup.
    static constexpr int32_t kFastBits = 9;
    static constexpr int32_t kMaxSymbols = 256;

    QanBHJHuffDTable();
    virtual ~QanBHJHuffDTable() = default;

    // From 16 code counts (lengths 1..16) and the symbols in code order; false
    // for more than 256 symbols, for counts that assign more codes of a length
    // than the length holds, or when the lookups cannot be allocated.
    bool Build(const int32_t counts[16], const uint8_t* symbols);
    // From code words whose entry j describes symbol j: the low 4 bits give the
    // length n (0 = absent, at most 12), bits 15 down to 16 - n the code. Only
    // lengths, L, masks and the symbol lookup are built.
    bool BuildFromCodes(const uint16_t* codes, int32_t count);

    bool IsBuilt() const { return m_Symbols.m_Data != nullptr; }

    // Code length per symbol value (0 = absent).
    uint8_t m_CodeLength[256];
    // L: the longest code length (at least 1).
    int32_t m_MaxLength = 1;
    // 2^k - 1 when symbol k's code and its k value bits fit in L bits, else 0.
    uint32_t m_ValueMask[17];
    // Lookup indices at or above this hold no code (a corrupt stream).
    uint32_t m_CoveredEnd = 0;
    QanZBufferINT8U m_Symbols;
    // By the next 9 bits: code length << 8 | symbol for codes of up to 9 bits, 0
    // when the code is longer (then the L-bit lookup decides). A shortcut that
    // gives what the L-bit lookup gives.
    uint16_t m_Fast[1 << kFastBits];
    // By the next 9 bits, for AC symbols whose code and value bits both lie in
    // them: the coefficient, the zero run before it and the bits taken (0 =
    // not in this lookup). End of block has the run kEndOfBlock; the run of
    // sixteen zeros (0xF0) the run 15 and the value 0.
    struct FastAC {
        int16_t m_Value;
        uint8_t m_Run;
        uint8_t m_Length;
    };
    FastAC m_FastAC[1 << kFastBits];
    static constexpr uint8_t kEndOfBlock = 0xFF;
    QanZBuffer<QanBHJHuffDTableElm> m_Combined;

private:
    bool Prepare(int32_t maxLength);
    void ComputeMasks();
};
