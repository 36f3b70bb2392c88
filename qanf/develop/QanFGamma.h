#pragma once
// Gamma tables between the 12-bit linear working range (0 .. 4087) of the image
// functions and gamma-encoded 8-bit or 12-bit samples. Each holds one table per
// sample index 0, 1, 2, built from a per-channel exponent and maximum.
#include <cstdint>

// Linear 12-bit to gamma 8-bit.
class QanFGammaEncode8 {
public:
    QanFGammaEncode8() { Make(1.8, 1.8, 1.8, 255, 255, 255, false); }
    int16_t Make(double g0, double g1, double g2, uint8_t m0, uint8_t m1, uint8_t m2, bool clamp);

    uint8_t m_Table[3][4088];
};

// Gamma 8-bit to linear 12-bit.
class QanFGammaDecode8 {
public:
    QanFGammaDecode8() { Make(1.8, 1.8, 1.8, 255, 255, 255, false); }
    int16_t Make(double g0, double g1, double g2, uint8_t m0, uint8_t m1, uint8_t m2, bool clamp);

    uint16_t m_Table[3][256];
};

// Gamma 12-bit to linear 12-bit.
class QanFGammaDecode12 {
public:
    QanFGammaDecode12() { Make(1.8, 1.8, 1.8, 255, 255, 255, false); }
    int16_t Make(double g0, double g1, double g2, uint8_t m0, uint8_t m1, uint8_t m2, bool clamp);

    uint16_t m_Table[3][4088];
};

// Linear 12-bit to gamma 12-bit.
class QanFGammaEncode12 {
public:
    QanFGammaEncode12() { Make(1.8, 1.8, 1.8, 255, 255, 255); }
    int16_t Make(double g0, double g1, double g2, uint8_t m0, uint8_t m1, uint8_t m2);

    uint16_t m_Table[3][4088];
};
