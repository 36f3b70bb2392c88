// The row routines that rescale every channel from a source maximum to a destination
// maximum and repack the pixel record (front and back ends, outputs, scans).
#include <algorithm>
#include <cstring>

#include "qane/server/QanEConvTable32.h"
#include "qane/server/QanEExactDivider.h"
#include "qane/server/QanEImageBasicFunctions.h"

namespace {

uint32_t Channel(uint64_t packed, int32_t c)
{
    return static_cast<uint32_t>(packed >> (16 * c)) & 0xFFFFu;
}

// min(D, v × D / S), exact; S == D reduces to min(D, v).
struct ChannelScale {
    ChannelScale(uint32_t s, uint32_t d, bool copy) : m_D(d), m_Copy(copy || s == d), m_Div(s) {}
    uint32_t operator()(uint32_t v) const { return m_Copy ? std::min(v, m_D) : std::min(m_D, m_Div.Divide(v * m_D)); }

    uint32_t m_D;
    bool m_Copy;
    QanEExactDivider m_Div;
};

struct Scales {
    Scales(uint64_t srcMax, uint64_t dstMax, bool copyAlpha = false)
        : b(Channel(srcMax, 0), Channel(dstMax, 0), false), g(Channel(srcMax, 1), Channel(dstMax, 1), false),
          r(Channel(srcMax, 2), Channel(dstMax, 2), false), a(Channel(srcMax, 3), Channel(dstMax, 3), copyAlpha)
    {
    }
    ChannelScale b, g, r, a;
};

bool SameBGR(uint64_t srcMax, uint64_t dstMax)
{
    return (srcMax & 0xFFFFFFFFFFFFull) == (dstMax & 0xFFFFFFFFFFFFull);
}

uint16_t Get16(const uint8_t* p, int32_t word)
{
    uint16_t v;
    std::memcpy(&v, p + 2 * word, 2);
    return v;
}

void Put16(uint8_t* p, int32_t word, uint32_t v)
{
    const uint16_t w = static_cast<uint16_t>(v);
    std::memcpy(p + 2 * word, &w, 2);
}

// 16-bit B, G, R (and A when srcAlpha) records of srcStep bytes into 8-bit or
// 16-bit B, G, R (and A) records; without a source alpha the destination alpha is
// its maximum.
template <int SrcStep, bool SrcAlpha, bool Dst8, bool DstAlpha>
void Scale16(const void* src, void* dst, int32_t count, const Scales& s, uint32_t dstAlpha)
{
    const uint8_t* in = static_cast<const uint8_t*>(src);
    uint8_t* out = static_cast<uint8_t*>(dst);
    for (int32_t i = 0; i < count; ++i, in += SrcStep) {
        const uint32_t b = s.b(Get16(in, 0)), g = s.g(Get16(in, 1)), r = s.r(Get16(in, 2));
        const uint32_t a = SrcAlpha ? s.a(Get16(in, 3)) : dstAlpha;
        if constexpr (Dst8) {
            out[0] = static_cast<uint8_t>(b);
            out[1] = static_cast<uint8_t>(g);
            out[2] = static_cast<uint8_t>(r);
            if constexpr (DstAlpha)
                out[3] = static_cast<uint8_t>(a);
            out += DstAlpha ? 4 : 3;
        } else {
            Put16(out, 0, b);
            Put16(out, 1, g);
            Put16(out, 2, r);
            if constexpr (DstAlpha)
                Put16(out, 3, a);
            out += DstAlpha ? 8 : 6;
        }
    }
}

// 8-bit sources go through a 256-entry table per channel built for the call.
template <int SrcStep, bool SrcAlpha, bool DstAlpha, bool RFirst>
void Scale8(const void* src, void* dst, int32_t count, const Scales& s, uint32_t dstAlpha)
{
    if (count <= 0)
        return;
    uint16_t tb[256], tg[256], tr[256], ta[256];
    for (uint32_t i = 0; i < 256; ++i) {
        tb[i] = static_cast<uint16_t>(s.b(i));
        tg[i] = static_cast<uint16_t>(s.g(i));
        tr[i] = static_cast<uint16_t>(s.r(i));
        ta[i] = static_cast<uint16_t>(s.a(i));
    }
    const uint8_t* in = static_cast<const uint8_t*>(src);
    uint8_t* out = static_cast<uint8_t*>(dst);
    for (int32_t i = 0; i < count; ++i, in += SrcStep) {
        Put16(out, RFirst ? 2 : 0, tb[in[0]]);
        Put16(out, 1, tg[in[1]]);
        Put16(out, RFirst ? 0 : 2, tr[in[2]]);
        if constexpr (DstAlpha)
            Put16(out, 3, SrcAlpha ? ta[in[3]] : dstAlpha);
        out += DstAlpha ? 8 : 6;
    }
}

void ByTable(const void* src, void* dst, int32_t count, uint64_t srcMax, uint64_t dstMax, QanEConvTable32* table,
             int32_t srcStep)
{
    const uint8_t* in = static_cast<const uint8_t*>(src);
    uint8_t* out = static_cast<uint8_t*>(dst);
    const uint8_t alpha = static_cast<uint8_t>(Channel(dstMax, 3));
    if (SameBGR(srcMax, dstMax)) {
        // Equal maxima: the values themselves, saturated at the maximum.
        const Scales s(srcMax, dstMax);
        for (int32_t i = 0; i < count; ++i, in += srcStep, out += 4) {
            out[0] = static_cast<uint8_t>(s.b(Get16(in, 0)));
            out[1] = static_cast<uint8_t>(s.g(Get16(in, 1)));
            out[2] = static_cast<uint8_t>(s.r(Get16(in, 2)));
            out[3] = alpha;
        }
        return;
    }
    uint32_t S[3], D[3];
    for (int32_t c = 0; c < 3; ++c) {
        S[c] = std::max<uint32_t>(1, Channel(srcMax, c));
        D[c] = Channel(dstMax, c);
    }
    const uint32_t top = std::max({S[0], S[1], S[2]});
    if (top >= static_cast<uint32_t>(QanEConvTable32::kEntries)) {
        // Rounded quotient computed directly; values above the maximum saturate.
        QanEExactDivider div[3] = {QanEExactDivider(S[0]), QanEExactDivider(S[1]), QanEExactDivider(S[2])};
        for (int32_t i = 0; i < count; ++i, in += srcStep, out += 4) {
            for (int32_t c = 0; c < 3; ++c) {
                const uint32_t v = std::min<uint32_t>(Get16(in, c), S[c]);
                out[c] = static_cast<uint8_t>(div[c].Divide((S[c] - 1) / 2 + v * D[c]));
            }
            out[3] = alpha;
        }
        return;
    }
    QanZSemaphoreX::ScopedLock lock(&table->m_Lock, QANZ_HERE);
    if (table->m_SrcMaxB != S[0] || table->m_SrcMaxG != S[1] || table->m_SrcMaxR != S[2] ||
        table->m_DstMaxB != D[0] || table->m_DstMaxG != D[1] || table->m_DstMaxR != D[2]) {
        for (int32_t c = 0; c < 3; ++c) {
            const QanEExactDivider div(S[c]);
            for (uint32_t i = 0; i < static_cast<uint32_t>(QanEConvTable32::kEntries); ++i)
                table->m_Entries[i][c] =
                    static_cast<uint8_t>(i <= S[c] ? div.Divide((S[c] - 1) / 2 + i * D[c]) : D[c]);
        }
        table->m_SrcMaxB = static_cast<uint16_t>(S[0]);
        table->m_SrcMaxG = static_cast<uint16_t>(S[1]);
        table->m_SrcMaxR = static_cast<uint16_t>(S[2]);
        table->m_DstMaxB = static_cast<uint16_t>(D[0]);
        table->m_DstMaxG = static_cast<uint16_t>(D[1]);
        table->m_DstMaxR = static_cast<uint16_t>(D[2]);
    }
    // Indexes above a channel's maximum read its maximum's entry.
    for (int32_t i = 0; i < count; ++i, in += srcStep, out += 4) {
        out[0] = table->m_Entries[std::min<uint32_t>(Get16(in, 0), S[0])][0];
        out[1] = table->m_Entries[std::min<uint32_t>(Get16(in, 1), S[1])][1];
        out[2] = table->m_Entries[std::min<uint32_t>(Get16(in, 2), S[2])][2];
        out[3] = alpha;
    }
}

} // namespace

void QanEImageBasicFunctions::ScaleBGR48ToBGR32(const void* src, void* dst, int32_t count, uint64_t srcMax,
                                                uint64_t dstMax)
{
    Scale16<6, false, true, true>(src, dst, count, Scales(srcMax, dstMax), Channel(dstMax, 3));
}

void QanEImageBasicFunctions::ScaleBGR96ToBGR32(const void* src, void* dst, int32_t count, uint64_t srcMax,
                                                uint64_t dstMax)
{
    Scale16<12, false, true, true>(src, dst, count, Scales(srcMax, dstMax), Channel(dstMax, 3));
}

void QanEImageBasicFunctions::ScaleBGR64ToBGR32(const void* src, void* dst, int32_t count, uint64_t srcMax,
                                                uint64_t dstMax)
{
    // With equal B, G, R maxima every channel, alpha too, is only saturated.
    Scale16<8, true, true, true>(src, dst, count, Scales(srcMax, dstMax, SameBGR(srcMax, dstMax)), 0);
}

void QanEImageBasicFunctions::ScaleBGR48ToBGR48(const void* src, void* dst, int32_t count, uint64_t srcMax,
                                                uint64_t dstMax)
{
    Scale16<6, false, false, false>(src, dst, count, Scales(srcMax, dstMax), 0);
}

void QanEImageBasicFunctions::ScaleBGR96ToBGR48(const void* src, void* dst, int32_t count, uint64_t srcMax,
                                                uint64_t dstMax)
{
    Scale16<12, false, false, false>(src, dst, count, Scales(srcMax, dstMax), 0);
}

void QanEImageBasicFunctions::ScaleBGR48ToBGR64(const void* src, void* dst, int32_t count, uint64_t srcMax,
                                                uint64_t dstMax)
{
    Scale16<6, false, false, true>(src, dst, count, Scales(srcMax, dstMax), Channel(dstMax, 3));
}

void QanEImageBasicFunctions::ScaleBGR96ToBGR64(const void* src, void* dst, int32_t count, uint64_t srcMax,
                                                uint64_t dstMax)
{
    Scale16<12, false, false, true>(src, dst, count, Scales(srcMax, dstMax), Channel(dstMax, 3));
}

void QanEImageBasicFunctions::ScaleBGR32ToBGR48(const void* src, void* dst, int32_t count, uint64_t srcMax,
                                                uint64_t dstMax)
{
    Scale8<4, false, false, false>(src, dst, count, Scales(srcMax, dstMax), 0);
}

void QanEImageBasicFunctions::ScaleBGR32ToRGB48(const void* src, void* dst, int32_t count, uint64_t srcMax,
                                                uint64_t dstMax)
{
    Scale8<4, false, false, true>(src, dst, count, Scales(srcMax, dstMax), 0);
}

void QanEImageBasicFunctions::ScaleBGR32ToBGR64(const void* src, void* dst, int32_t count, uint64_t srcMax,
                                                uint64_t dstMax)
{
    Scale8<4, true, true, false>(src, dst, count, Scales(srcMax, dstMax), 0);
}

void QanEImageBasicFunctions::ScaleBGR64ToBGR48(const void* src, void* dst, int32_t count, uint64_t srcMax,
                                                uint64_t dstMax)
{
    Scale16<8, false, false, false>(src, dst, count, Scales(srcMax, dstMax), 0);
}

void QanEImageBasicFunctions::ScaleBGR64ToBGR64(const void* src, void* dst, int32_t count, uint64_t srcMax,
                                                uint64_t dstMax)
{
    Scale16<8, true, false, true>(src, dst, count, Scales(srcMax, dstMax), 0);
}

void QanEImageBasicFunctions::ScaleBGR24ToBGR48(const void* src, void* dst, int32_t count, uint64_t srcMax,
                                                uint64_t dstMax)
{
    Scale8<3, false, false, false>(src, dst, count, Scales(srcMax, dstMax), 0);
}

void QanEImageBasicFunctions::ScaleBGR24ToBGR64(const void* src, void* dst, int32_t count, uint64_t srcMax,
                                                uint64_t dstMax)
{
    Scale8<3, false, true, false>(src, dst, count, Scales(srcMax, dstMax), Channel(dstMax, 3));
}

void QanEImageBasicFunctions::ScaleBGR48ToBGR32ByTable(const void* src, void* dst, int32_t count, uint64_t srcMax,
                                                       uint64_t dstMax, QanEConvTable32* table)
{
    static QanEConvTable32 s_Table;
    if (count > 0)
        ByTable(src, dst, count, srcMax, dstMax, table ? table : &s_Table, 6);
}

void QanEImageBasicFunctions::ScaleBGR96ToBGR32ByTable(const void* src, void* dst, int32_t count, uint64_t srcMax,
                                                       uint64_t dstMax, QanEConvTable32* table)
{
    static QanEConvTable32 s_Table;
    if (count > 0)
        ByTable(src, dst, count, srcMax, dstMax, table ? table : &s_Table, 12);
}

int16_t QanEImageBasicFunctions::SwapBGR48ToRGB48(void* dst, const void* src, int32_t count)
{
    const uint8_t* in = static_cast<const uint8_t*>(src);
    uint8_t* out = static_cast<uint8_t*>(dst);
    for (int32_t i = 0; i < count; ++i, in += 6, out += 6) {
        const uint16_t b = Get16(in, 0), g = Get16(in, 1), r = Get16(in, 2);
        Put16(out, 0, r);
        Put16(out, 1, g);
        Put16(out, 2, b);
    }
    return 0;
}

int16_t QanEImageBasicFunctions::ApplyGainsBGR48ToRGB48(void* dst, const void* src, int32_t count, int32_t gainR,
                                                        int32_t gainG, int32_t gainB)
{
    const uint8_t* in = static_cast<const uint8_t*>(src);
    uint8_t* out = static_cast<uint8_t*>(dst);
    auto gain = [](uint16_t v, int32_t g) {
        const int64_t x = static_cast<int64_t>(v) * g / 32768;
        return static_cast<uint32_t>(std::clamp<int64_t>(x, 0, 65535));
    };
    for (int32_t i = 0; i < count; ++i, in += 6, out += 6) {
        const uint16_t b = Get16(in, 0), g = Get16(in, 1), r = Get16(in, 2);
        Put16(out, 0, gain(r, gainR));
        Put16(out, 1, gain(g, gainG));
        Put16(out, 2, gain(b, gainB));
    }
    return 0;
}
