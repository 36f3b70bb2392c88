#pragma once
// The keyed MCU permutation of scrambled JPEG images. From a key text and an
// MCU count it gives a permutation of the MCUs and, read from the same entries,
// a sequence of quarter turns, one per block. Both depend only on the text and
// the count, so a reader that knows the text walks the same sequence and puts
// every MCU and block back; the work is on DCT coefficients and loses nothing.
#include <cstdint>

class QanBHXferTable {
public:
    QanBHXferTable() = default;
    virtual ~QanBHXferTable();
    QanBHXferTable(const QanBHXferTable&) = delete;
    QanBHXferTable& operator=(const QanBHXferTable&) = delete;

    // n entries, the keyed permutation of 0 .. n - 1 (a null text counts as an
    // empty one); false, the table empty, when n < 1 or memory runs out.
    bool Seed(const char* keyText, int32_t n);
    // Entry at the cursor AND 3; the cursor moves on and wraps after the last.
    int32_t NextQuarterTurn();
    // The inverse of the next quarter turn: 1 and 3 exchange.
    int32_t NextInverseQuarterTurn();
    // Turns a block (64 coefficients, natural order) clockwise by code x 90
    // degrees.
    static void ApplyQuarterTurn(int16_t* block, int32_t code);

    int32_t* m_pEntries = nullptr;
    int32_t m_Size = 0;
    int32_t m_Cursor = 0;
};

// The permutation of Seed for count x factor entries, handed to the caller
// (delete[]); null when that is not positive or memory runs out.
int32_t* QanBHXferMakePermutation(const char* keyText, int32_t count, int32_t factor);
