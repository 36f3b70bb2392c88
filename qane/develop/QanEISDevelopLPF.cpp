#include "qane/develop/QanEISDevelopLPF.h"

#include <algorithm>
#include <cmath>

#include "qane/develop/QanEDevelopStageKey.h"
#include "qanbasiclibs/qany/debug/QanYPerformanceProfiler.h"

namespace {

constexpr int32_t c0 = QanEISDevelopLPFH::kTaps[0], c1 = QanEISDevelopLPFH::kTaps[1],
                  c2 = QanEISDevelopLPFH::kTaps[2], c3 = QanEISDevelopLPFH::kTaps[3],
                  c4 = QanEISDevelopLPFH::kTaps[4];

uint16_t Clamp16(int32_t v)
{
    return static_cast<uint16_t>(std::clamp(v, 0, 65535));
}

// Byte of a side line: v × 255 / max limited to 0..255 (0 for a zero maximum).
uint32_t SideByte(int32_t v, int32_t max)
{
    return max > 0 ? static_cast<uint32_t>(std::clamp(v * 255 / max, 0, 255)) : 0u;
}

// Red or blue at the first pixel; the kernels alternate from there. Every other
// class, the four-colour and 6×6 codes included, starts with green.
bool StartsRedOrBlue(const QanEFilterPosition& p, int32_t pattern)
{
    const int32_t c = QanEBayerPhaseAt(p.x, p.y, pattern);
    return c == 0 || c == 3;
}

int16_t StageKey(QanEImageServerFilter* stage, QanZCacheManKey* key, QanZCacheManKey* areaKey, QanZRect* rect,
                 const QanZCacheManKey& own)
{
    const int16_t result = stage->GetSrcCacheManKey(key, areaKey, rect);
    if (result != 0 || !key)
        return result;
    if (QanEAddStageKey(key, areaKey, rect, own))
        QanEGrowRect(rect, 4, 4);
    return 0;
}

} // namespace

// --- LPFH ----------------------------------------------------------------------------

int16_t QanEISDevelopLPFH::StartFiltering(int32_t* rx, int32_t* ry, int32_t)
{
    *rx = 4;
    *ry = 0;
    return 0;
}

int16_t QanEISDevelopLPFH::FilteringLine(uint8_t* dst, RowTable rows, int32_t width, int32_t* side, int32_t worker,
                                         int32_t count, const QanEFilterPosition& position)
{
    static QanYPerformanceProfiler s_Profiler("QanEISDevelopLPFH::FilteringLine() : 処理時間");
    QanYPerformanceProfilerScope scope(QanYPerformanceProfiler::IsProfiling() ? &s_Profiler : nullptr);
    if (QanEImageServerFilter::GetPixelFormat() != PF_BAYER)
        return -1;
    const uint16_t* s = reinterpret_cast<const uint16_t*>(rows[0]);
    _QANEPIXEL_LPFH* out = reinterpret_cast<_QANEPIXEL_LPFH*>(dst);
    const bool rbFirst = StartsRedOrBlue(position, QanEImageServerFilter::GetBayerPattern());
    ForEachJobItem(worker, count, width, [&](int32_t x) {
        const int32_t e = (2 * c0 * s[x] + c2 * (s[x - 2] + s[x + 2]) + c4 * (s[x - 4] + s[x + 4])) / 4096;
        const bool rb = rbFirst == ((x & 1) == 0);
        if (rb) {
            const int32_t o = (c1 * (s[x - 1] + s[x + 1]) + c3 * (s[x - 3] + s[x + 3])) / 4096;
            out[x] = _QANEPIXEL_LPFH{s[x], Clamp16(e), Clamp16(o)};
        } else {
            out[x] = _QANEPIXEL_LPFH{s[x], 0, Clamp16(e)};
        }
    });
    if (side && worker == 0) {
        const _QANZPIXEL64 max = GetPixelMaxValue();
        for (int32_t x = 0; x < width; ++x)
            side[x] = static_cast<int32_t>(SideByte(out[x].V, max.B) | SideByte(out[x].G, max.G) << 8 | 255u << 24);
    }
    return 0;
}

int16_t QanEISDevelopLPFH::GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* areaKey, QanZRect* rect)
{
    QanZCacheManKey own;
    own.AddInt(kClassId);
    return StageKey(this, key, areaKey, rect, own);
}

// --- LPFV ----------------------------------------------------------------------------

int16_t QanEISDevelopLPFV::SetLevel(int32_t level, double ratio)
{
    m_LPFLevel = std::clamp(level, 0, 256);
    m_LimitRatio = ratio >= 0.0 ? ratio : m_LPFLevel * 0.05 / 256.0;
    return 0;
}

int32_t QanEISDevelopLPFV::CalcLimit()
{
    const _QANZPIXEL64 max = QanEImageServerFilter::GetPixelMaxValue();
    const int32_t m = std::min({static_cast<int32_t>(max.B), static_cast<int32_t>(max.G), static_cast<int32_t>(max.R)});
    return static_cast<int32_t>(std::clamp(std::floor(m * m_LimitRatio + 0.5), -32768.0, 32767.0));
}

int16_t QanEISDevelopLPFV::OpenSequentialRead(const QanZRect* area, QanZProgress* progress)
{
    const int16_t result = QanEISFilterNxNBase::OpenSequentialRead(area, progress);
    if (result != 0)
        return QANE_REPORT(result, "QanEISDevelopLPFV::OpenSequentialRead");
    m_Limit = CalcLimit();
    return 0;
}

int16_t QanEISDevelopLPFV::StartFiltering(int32_t* rx, int32_t* ry, int32_t)
{
    *rx = 0;
    *ry = 4;
    return 0;
}

int16_t QanEISDevelopLPFV::FilteringLine(uint8_t* dst, RowTable rows, int32_t width, int32_t* side, int32_t worker,
                                         int32_t count, const QanEFilterPosition& position)
{
    static QanYPerformanceProfiler s_Profiler("QanEISDevelopLPFV::FilteringLine() : 処理時間");
    QanYPerformanceProfilerScope scope(QanYPerformanceProfiler::IsProfiling() ? &s_Profiler : nullptr);
    if (QanEImageServerFilter::GetPixelFormat() != 4035)
        return -1;
    const _QANEPIXEL_LPFH* r[9];
    for (int32_t k = -4; k <= 4; ++k)
        r[k + 4] = reinterpret_cast<const _QANEPIXEL_LPFH*>(rows[k]);
    auto R = [&](int32_t k) { return r[k + 4]; };
    uint16_t* out = reinterpret_cast<uint16_t*>(dst);
    const bool rbFirst = StartsRedOrBlue(position, QanEImageServerFilter::GetBayerPattern());
    const int32_t level = m_LPFLevel, limit = m_Limit;
    ForEachJobItem(worker, count, width, [&](int32_t x) {
        int32_t lp;
        if (rbFirst == ((x & 1) == 0)) {
            lp = (2 * c0 * R(0)[x].RB + c2 * (R(-2)[x].RB + R(2)[x].RB) + c4 * (R(-4)[x].RB + R(4)[x].RB)) / 4096;
        } else {
            lp = (2 * c0 * R(0)[x].G + c1 * (R(-1)[x].G + R(1)[x].G) + c2 * (R(-2)[x].G + R(2)[x].G) +
                  c3 * (R(-3)[x].G + R(3)[x].G) + c4 * (R(-4)[x].G + R(4)[x].G)) /
                 8192;
        }
        const int32_t o = R(0)[x].V;
        const int32_t v = lp < o - limit ? o - limit : std::min(lp, o + limit);
        out[x] = Clamp16((v * level + o * (256 - level)) / 256);
    });
    if (side && worker == 0) {
        const int32_t max = GetPixelMaxValue().B;
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t g = SideByte(out[x], max);
            side[x] = static_cast<int32_t>(g | g << 8 | g << 16 | 255u << 24);
        }
    }
    return 0;
}

int16_t QanEISDevelopLPFV::GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* areaKey, QanZRect* rect)
{
    QanZCacheManKey own;
    own.AddInt(kClassId);
    own.AddInt(m_LPFLevel);
    own.AddInt(CalcLimit());
    return StageKey(this, key, areaKey, rect, own);
}
