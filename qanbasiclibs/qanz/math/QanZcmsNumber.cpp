#include "qanbasiclibs/qanz/math/QanZcmsNumber.h"

#include <cmath>
#include <cstring>

#include "qanbasiclibs/qanz/core/QanZByteOrder.h"

double QanZcmsNumber::ReadU16Fixed16(const void* bytes)
{
    const uint32_t v = QanZGetBE32(bytes);
    return static_cast<double>(v >> 16) + static_cast<double>(v & 0xFFFFu) / 65536.0;
}

double QanZcmsNumber::GetU16Fixed16(uint32_t stored)
{
    return ReadU16Fixed16(&stored);
}

uint32_t QanZcmsNumber::MakeU16Fixed16(double x)
{
    const double i = std::floor(x);
    const double f = std::floor((x - i) * 65536.0);
    // Integer bits beyond 16 (and a NaN) are dropped rather than overflowing.
    const uint32_t whole = std::isfinite(i) ? static_cast<uint32_t>(static_cast<int64_t>(std::fmod(i, 65536.0))) : 0;
    const uint32_t v = (whole << 16) | (std::isfinite(f) ? static_cast<uint32_t>(f) & 0xFFFFu : 0);
    uint32_t stored;
    QanZSetBE32(&stored, v);
    return stored;
}

double QanZcmsNumber::SetU16Fixed16(void* bytes, double x)
{
    const uint32_t stored = MakeU16Fixed16(x);
    std::memcpy(bytes, &stored, sizeof(stored));
    return ReadU16Fixed16(bytes);
}

double QanZcmsNumber::ReadU8Fixed8(const void* bytes)
{
    const uint16_t v = QanZGetBE16(bytes);
    return static_cast<double>(v >> 8) + static_cast<double>(v & 0xFFu) / 256.0;
}

double QanZcmsNumber::GetU8Fixed8(uint16_t stored)
{
    return ReadU8Fixed8(&stored);
}

uint16_t QanZcmsNumber::MakeU8Fixed8(double x)
{
    uint16_t v;
    if (x > 255.99609375)
        v = 0xFFFF;
    else if (!(x >= 0.0))
        v = 0;
    else {
        const double i = std::floor(x);
        const uint32_t whole = static_cast<uint32_t>(i) & 0xFFu;
        const uint32_t fraction = static_cast<uint32_t>(std::floor((x - i) * 256.0)) & 0xFFu;
        v = static_cast<uint16_t>((whole << 8) | fraction);
    }
    uint16_t stored;
    QanZSetBE16(&stored, v);
    return stored;
}

double QanZcmsNumber::SetU8Fixed8(void* bytes, double x)
{
    const uint16_t stored = MakeU8Fixed8(x);
    std::memcpy(bytes, &stored, sizeof(stored));
    return ReadU8Fixed8(bytes);
}
