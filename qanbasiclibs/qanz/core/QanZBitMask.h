#pragma once
// A two-dimensional one-bit mask with an origin, indexed with signed coordinates
// centred on it (colour-plane regions of the fringe scan), and the word checksum
// that the paged backing store uses as a block hash.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"

class QanZBitMask {
public:
    QanZBitMask() = default;
    ~QanZBitMask() = default;

    // The bit at column x + origin x, row y + origin y; false outside the mask.
    bool Test(int32_t x, int32_t y) const;
    // Takes the other's size, origin and bits; 0 without change when the other
    // holds no bits, -1 when the buffer cannot be had.
    int16_t Copy(const QanZBitMask& other);
    bool IsEqual(const QanZBitMask& other) const;
    // Writes "width height 0 0" to the header file and width x height RGB
    // triples to the data file: white for set bits, red on the cross through the
    // origin, black elsewhere. -1 no storage object, -2 header file failed,
    // -3 data failed, 0 success.
    int16_t DumpToFiles(const char* headerPath, const char* dataPath, bool bottomUp) const;

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_OriginX = 0;
    int32_t m_OriginY = 0;
    // Bytes per row; the bit for column c of row r is bit (c mod 8), least
    // significant first, of byte r * stride + c / 8.
    int32_t m_Stride = 0;
    QanZBufferINT8U m_Bits;
};

// Exclusive-or of the first bytes / 4 native 32-bit words of block; 0 below 4 bytes.
uint32_t QanZXorChecksum(const void* block, int32_t bytes);
