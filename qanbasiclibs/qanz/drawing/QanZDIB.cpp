#include "qanbasiclibs/qanz/drawing/QanZDIB.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr int32_t kHeaderBytes = 40;

bool SupportedDepth(int32_t bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32 || bits == 48 || bits == 64;
}

uint16_t Get16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void Put16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

uint32_t Get32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

} // namespace

QanZDIB::QanZDIB(int32_t width, int32_t height, int32_t bitCount, int32_t spare) : m_Spare(spare > 0 ? spare : 0)
{
    Create(width, height, bitCount);
}

QanZDIB::~QanZDIB()
{
    Free();
}

void QanZDIB::Free()
{
    std::free(m_pBlock);
    m_pBlock = nullptr;
    m_pHeader = nullptr;
    m_pMasks = nullptr;
    m_pColorTable = nullptr;
    m_pBits = nullptr;
    m_Stride = 0;
    m_ImageSize = 0;
    m_ColorCount = 0;
}

int64_t QanZDIB::CalcStride(int32_t width, int32_t bits)
{
    return (static_cast<int64_t>(width) * bits + 31) / 32 * 4;
}

int32_t QanZDIB::GetMaxColorCount(int32_t bits)
{
    switch (bits & ~kNoBitFields) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    case 16:
    case 24:
    case 32:
    case 48:
    case 64:
        return 0;
    default:
        return -1;
    }
}

bool QanZDIB::Create(int32_t width, int32_t height, int32_t bitCount)
{
    Free();
    const bool noFields = (bitCount & kNoBitFields) != 0;
    const int32_t bits = bitCount & ~kNoBitFields;
    // 16-bit pixels always carry masks.
    if (!SupportedDepth(bits) || (bits == 16 && noFields) || width < 0)
        return false;
    const bool masks = !noFields && (bits == 16 || bits == 32);
    const int32_t colours = GetMaxColorCount(bits);
    const int64_t stride = CalcStride(width, bits);
    const int64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
    const int64_t image = stride * rows;
    const int64_t total = kHeaderBytes + (masks ? 12 : 0) + int64_t{colours} * 4 + image + m_Spare;
    if (stride > INT32_MAX || image > INT32_MAX || total > INT32_MAX)
        return false;
    auto* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(total)));
    if (!block)
        return false;
    std::memset(block, 0, kHeaderBytes + (masks ? 12 : 0) + static_cast<size_t>(colours) * 4);
    m_pBlock = block;
    m_pHeader = new (block) platform::BitmapInfoHeader;
    m_pHeader->biWidth = width;
    m_pHeader->biHeight = height;
    m_pHeader->biBitCount = static_cast<uint16_t>(bits);
    m_pHeader->biCompression = masks ? 3 : 0;
    m_pHeader->biSizeImage = static_cast<uint32_t>(image);
    m_pHeader->biXPelsPerMeter = kDefaultResolution;
    m_pHeader->biYPelsPerMeter = kDefaultResolution;
    m_pHeader->biClrUsed = static_cast<uint32_t>(colours);
    uint8_t* next = block + kHeaderBytes;
    if (masks) {
        m_pMasks = reinterpret_cast<uint32_t*>(next);
        const uint32_t fields[3] = {bits == 16 ? 0xF800u : 0xFF0000u, bits == 16 ? 0x07E0u : 0xFF00u,
                                    bits == 16 ? 0x001Fu : 0xFFu};
        std::memcpy(next, fields, sizeof fields);
        DeriveChannels();
        next += 12;
    }
    m_pColorTable = next;
    m_ColorCount = colours;
    m_pBits = next + static_cast<size_t>(colours) * 4;
    m_Stride = static_cast<int32_t>(stride);
    m_ImageSize = image;
    return true;
}

void QanZDIB::DeriveChannels()
{
    if (!m_pMasks || !m_pHeader)
        return;
    uint32_t fields[3];
    std::memcpy(fields, m_pMasks, sizeof fields);
    // Red, green, blue, then the bits no colour mask covers (alpha).
    const uint32_t alpha = ~(fields[0] | fields[1] | fields[2]) & (m_pHeader->biBitCount == 16 ? 0xFFFFu : 0xFFFFFFFFu);
    const uint32_t all[4] = {fields[0], fields[1], fields[2], alpha};
    for (int32_t c = 0; c < 4; ++c) {
        m_ChannelWidth[c] = std::popcount(all[c]);
        m_ChannelShift[c] = all[c] ? std::countr_zero(all[c]) : 0;
    }
}

uint32_t QanZDIB::GetMask(int32_t index) const
{
    if (!m_pMasks || index < 0 || index > 2)
        return 0;
    uint32_t mask;
    std::memcpy(&mask, reinterpret_cast<const uint8_t*>(m_pMasks) + 4 * index, 4);
    return mask;
}

bool QanZDIB::SetMask(int32_t index, uint32_t mask)
{
    if (!m_pMasks || index < 0 || index > 2)
        return false;
    std::memcpy(reinterpret_cast<uint8_t*>(m_pMasks) + 4 * index, &mask, 4);
    DeriveChannels();
    return true;
}

uint8_t* QanZDIB::GetLine(int32_t y)
{
    if (!m_pHeader || y < 0 || y >= GetAbsHeight())
        return nullptr;
    const int64_t row = m_pHeader->biHeight < 0 ? y : m_pHeader->biHeight - 1 - y;
    return m_pBits + row * m_Stride;
}

uint8_t* QanZDIB::GetPixelAddress(int32_t x, int32_t y)
{
    uint8_t* line = GetLine(y);
    if (!line || x < 0 || x >= GetWidth())
        return nullptr;
    return line + static_cast<int64_t>(x) * GetBitCount() / 8;
}

bool QanZDIB::GetPixelRaw(int32_t x, int32_t y, void* out)
{
    const uint8_t* p = GetPixelAddress(x, y);
    if (!p || !out)
        return false;
    auto* o = static_cast<uint8_t*>(out);
    switch (GetBitCount()) {
    case 1:
        *o = (*p >> (7 - x % 8)) & 1;
        return true;
    case 4:
        *o = x % 2 ? (*p & 0x0F) : (*p >> 4);
        return true;
    default:
        std::memcpy(o, p, static_cast<size_t>(GetBitCount() / 8));
        return true;
    }
}

bool QanZDIB::SetPixelRaw(int32_t x, int32_t y, const void* bytes)
{
    uint8_t* p = GetPixelAddress(x, y);
    if (!p || !bytes)
        return false;
    const auto* b = static_cast<const uint8_t*>(bytes);
    switch (GetBitCount()) {
    case 1:
        return false;
    case 4:
        *p = x % 2 ? static_cast<uint8_t>((*p & 0xF0) | (*b & 0x0F)) : static_cast<uint8_t>((*p & 0x0F) | (*b << 4));
        return true;
    default:
        std::memcpy(p, b, static_cast<size_t>(GetBitCount() / 8));
        return true;
    }
}

bool QanZDIB::GetPaletteEntry(int32_t index, uint32_t* colour) const
{
    if (!m_pHeader || !colour || index < 0 || index >= m_ColorCount)
        return false;
    *colour = Get32(m_pColorTable + static_cast<size_t>(index) * 4);
    return true;
}

bool QanZDIB::SetPaletteEntry(int32_t index, uint32_t colour)
{
    if (!m_pHeader || index < 0 || index >= m_ColorCount)
        return false;
    std::memcpy(m_pColorTable + static_cast<size_t>(index) * 4, &colour, 4);
    return true;
}

bool QanZDIB::GetPixel(int32_t x, int32_t y, uint32_t* colour)
{
    const uint8_t* p = GetPixelAddress(x, y);
    if (!p || !colour)
        return false;
    const int32_t bits = GetBitCount();
    auto field = [&](uint32_t v, int32_t c) -> uint32_t {
        if (m_ChannelWidth[c] == 0)
            return 0;
        return ((v >> m_ChannelShift[c]) << (8 - m_ChannelWidth[c])) & 0xFF;
    };
    switch (bits) {
    case 1:
    case 4:
    case 8: {
        uint8_t index = 0;
        GetPixelRaw(x, y, &index);
        if (!GetPaletteEntry(index, colour))
            *colour = 0;
        return true;
    }
    case 16:
    case 32:
        if (m_pMasks) {
            const uint32_t v = bits == 16 ? Get16(p) : Get32(p);
            *colour = field(v, 2) | (field(v, 1) << 8) | (field(v, 0) << 16) | (field(v, 3) << 24);
        } else {
            *colour = Get32(p);
        }
        return true;
    case 24:
        *colour = p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16);
        return true;
    case 48:
    case 64: {
        uint32_t out = 0;
        for (int32_t c = 0; c < bits / 16; ++c) {
            const uint32_t s = Get16(p + 2 * c);
            out |= (s >= 4096 ? 255u : s >> 4) << (8 * c);
        }
        *colour = out;
        return true;
    }
    default:
        return false;
    }
}

bool QanZDIB::SetPixel(int32_t x, int32_t y, uint32_t colour)
{
    uint8_t* p = GetPixelAddress(x, y);
    if (!p)
        return false;
    const uint32_t blue = colour & 0xFF, green = (colour >> 8) & 0xFF, red = (colour >> 16) & 0xFF;
    switch (GetBitCount()) {
    case 16:
        Put16(p, ((red & 0xF8) << 8) | ((green & 0xFC) << 3) | (blue >> 3));
        return true;
    case 24:
        p[0] = static_cast<uint8_t>(blue);
        p[1] = static_cast<uint8_t>(green);
        p[2] = static_cast<uint8_t>(red);
        return true;
    case 32:
        std::memcpy(p, &colour, 4);
        return true;
    case 48:
    case 64:
        for (int32_t c = 0; c < GetBitCount() / 16; ++c)
            Put16(p + 2 * c, ((colour >> (8 * c)) & 0xFF) << 4);
        return true;
    default:
        return false;
    }
}
