// Histogram scan: per-format RGB routines and a Bayer routine per colour phase keep
// the inner loops free of format tests. Bin indexes are computed in 64 bits so that
// (bins - 1) · v cannot wrap for large bin counts.
#include "qane/scan/QanEISScanHist.h"

#include <algorithm>
#include <cstring>

#include "qane/engine/QanE.h"
#include "qanbasiclibs/qanz/core/QanZProgress.h"
#include "qanbasiclibs/qany/debug/QanYPerformanceProfiler.h"

namespace {

inline int32_t MaxOfThree(const _QANZPIXEL64& m)
{
    return std::max<int32_t>(m.B, std::max<int32_t>(m.G, m.R));
}

inline void Widen(int32_t v, int32_t& lo, int32_t& hi)
{
    lo = std::min(lo, v);
    hi = std::max(hi, v);
}

bool AllocHist(QanZBuffer<uint32_t>& hist, int32_t bins)
{
    uint32_t* data = hist.Alloc(bins, true);
    if (!data)
        return false;
    std::memset(data, 0, sizeof(uint32_t) * static_cast<size_t>(bins));
    return true;
}

// Sample layout of the RGB formats: bytes per sample and samples per pixel.
template <int Format>
struct RgbLayout;
template <>
struct RgbLayout<24> {
    using Sample = uint8_t;
    static constexpr int kStride = 3;
};
template <>
struct RgbLayout<32> {
    using Sample = uint8_t;
    static constexpr int kStride = 4;
};
template <>
struct RgbLayout<48> {
    using Sample = uint16_t;
    static constexpr int kStride = 3;
};
template <>
struct RgbLayout<64> {
    using Sample = uint16_t;
    static constexpr int kStride = 4;
};

inline int32_t Luminance(int32_t b, int32_t g, int32_t r)
{
    return static_cast<int32_t>((7471LL * b + 38469LL * g + 19595LL * r) / 65536);
}

} // namespace

bool QanEISScanHistResult::IsEqual(const QanEISScanHistResult& other) const
{
    auto same = [](const QanZBuffer<uint32_t>& a, const QanZBuffer<uint32_t>& b) {
        if (a.GetCount() != b.GetCount())
            return false;
        return a.GetCount() == 0 ||
               std::memcmp(a.GetData(), b.GetData(), sizeof(uint32_t) * static_cast<size_t>(a.GetCount())) == 0;
    };
    for (int i = 0; i < 3; ++i)
        if (m_nCount[i] != other.m_nCount[i] || !same(m_Hist[i], other.m_Hist[i]))
            return false;
    for (int i = 0; i < 4; ++i)
        if (m_Min[i] != other.m_Min[i] || m_Max[i] != other.m_Max[i])
            return false;
    return m_nLumCount == other.m_nLumCount && same(m_LumHist, other.m_LumHist) && m_nLumMin == other.m_nLumMin &&
           m_nLumMax == other.m_nLumMax && m_nLightCount == other.m_nLightCount &&
           same(m_LightHist, other.m_LightHist) && m_nLightMin == other.m_nLightMin &&
           m_nLightMax == other.m_nLightMax;
}

int16_t QanEISScanHist::SetBinCount(int32_t count)
{
    if (count < 2)
        return -1;
    m_nBinCount = count;
    return 0;
}

int16_t QanEISScanHist::GetResult(QanZObjContainer<QanEISScanHistResult>& holder)
{
    if (!m_spResult.Get())
        return -1;
    holder = m_spResult;
    return 0;
}

int16_t QanEISScanHist::StartScanning(const QanZRect&, int32_t pixelFormat)
{
    if (pixelFormat != PF_BAYER && pixelFormat != PF_BGR24 && pixelFormat != PF_BGR32 && pixelFormat != PF_BGR48 &&
        pixelFormat != PF_BGR64)
        return -1;
    QanEISScanHistResult* result = new (std::nothrow) QanEISScanHistResult;
    if (!result)
        return -1;
    m_spResult.Set(result, sizeof(QanEISScanHistResult));
    const int32_t bins = m_nBinCount;
    bool lumOk = true;
    if (m_nMode >= kModeLuminance && m_nMode <= kModeLightness)
        lumOk = AllocHist(result->m_LumHist, bins);
    if (m_nMode == kModeLightness) {
        AllocHist(result->m_LightHist, bins);
        if (m_nCurveIndex != -1) {
            QanZCnvPolyLine encode;
            if (QanE::GetStandardToneCurve(&encode, m_nCurveIndex) != 0) {
                m_nCurveIndex = 1;
                QanE::GetStandardToneCurve(&encode, 1);
            }
            m_DecodeCurve.MakeInverse(encode);
            if (m_nCurveIndex == 0) {
                m_WeightR = 0.2126;
                m_WeightG = 0.7152;
                m_WeightB = 0.0722;
            } else {
                m_WeightR = 0.2973;
                m_WeightG = 0.6274;
                m_WeightB = 0.0753;
            }
            m_LightnessCurve.MakeLStarCurve(512, 1.0);
        }
    }
    if (m_nMode == kModeLuminance && !lumOk)
        return -1;
    for (auto& hist : result->m_Hist)
        if (!AllocHist(hist, bins))
            return -1;
    for (int i = 0; i < 4; ++i) {
        result->m_Min[i] = INT32_MAX;
        result->m_Max[i] = INT32_MIN;
    }
    const _QANZPIXEL64 maxValue = GetPixelMaxValue();
    result->m_MaxValue[0] = maxValue.B;
    result->m_MaxValue[1] = maxValue.G;
    result->m_MaxValue[2] = maxValue.R;
    result->m_MaxValue[3] = maxValue.A;
    if (m_bCollectValues) {
        const int32_t bits = MaxOfThree(maxValue) + 1;
        for (auto& set : result->m_Values)
            set.Alloc(bits);
    }
    return 0;
}

template <int Format>
int16_t QanEISScanHist::ScanRGB(const uint8_t* line, int32_t width, int32_t maximum)
{
    using Layout = RgbLayout<Format>;
    using Sample = typename Layout::Sample;
    QanEISScanHistResult& r = *m_spResult.Get();
    const Sample* p = reinterpret_cast<const Sample*>(line);
    const int32_t bins = m_nBinCount;
    uint32_t* h0 = r.m_Hist[0].GetData();
    uint32_t* h1 = r.m_Hist[1].GetData();
    uint32_t* h2 = r.m_Hist[2].GetData();
    uint32_t* lum = (m_nMode == kModeChannelsLuminance || m_nMode == kModeLightness) && maximum < 65536
                        ? r.m_LumHist.GetData()
                        : nullptr;
    uint32_t* light = m_nMode == kModeLightness && maximum < 65536 ? r.m_LightHist.GetData() : nullptr;
    const bool decode = m_DecodeCurve.GetCount() >= 2;
    const bool lightCurve = m_LightnessCurve.GetCount() >= 2;
    int32_t hint0 = -1, hint1 = -1, hint2 = -1, hint3 = -1;
    for (int32_t i = 0; i < width; ++i, p += Layout::kStride) {
        const int32_t b = p[0], g = p[1], rr = p[2];
        ++h0[BinOf(b, bins, maximum)];
        ++h1[BinOf(g, bins, maximum)];
        ++h2[BinOf(rr, bins, maximum)];
        Widen(b, r.m_Min[0], r.m_Max[0]);
        Widen(g, r.m_Min[1], r.m_Max[1]);
        Widen(rr, r.m_Min[2], r.m_Max[2]);
        if (lum) {
            const int32_t y = Luminance(b, g, rr);
            ++lum[BinOf(y, bins, maximum)];
            Widen(y, r.m_nLumMin, r.m_nLumMax);
        }
        if (light) {
            double fr = static_cast<double>(rr) / maximum;
            double fg = static_cast<double>(g) / maximum;
            double fb = static_cast<double>(b) / maximum;
            if (decode) {
                fr = m_DecodeCurve.Evaluate(fr, false, &hint0);
                fg = m_DecodeCurve.Evaluate(fg, false, &hint1);
                fb = m_DecodeCurve.Evaluate(fb, false, &hint2);
            }
            double l = fr * m_WeightR + fg * m_WeightG + fb * m_WeightB;
            if (lightCurve)
                l = m_LightnessCurve.Evaluate(l, false, &hint3);
            l *= 100.0;
            int32_t bin;
            if (!(l > 0.0))
                bin = 0;  // a negative or undefined lightness counts as black
            else if (l >= 100.0)
                bin = bins - 1;
            else
                bin = static_cast<int32_t>((bins - 1) * l / 100.0);
            ++light[bin];
            const int32_t li = l > -2147483648.0 && l < 2147483647.0 ? static_cast<int32_t>(l) : 0;
            Widen(li, r.m_nLightMin, r.m_nLightMax);
        }
    }
    if (m_bCollectValues) {
        p = reinterpret_cast<const Sample*>(line);
        for (int32_t i = 0; i < width; ++i, p += Layout::kStride)
            for (int c = 0; c < 3; ++c)
                r.m_Values[c].Set(std::min<int32_t>(p[c], maximum));
    }
    for (int c = 0; c < 3; ++c)
        r.m_nCount[c] += width;
    if (lum)
        r.m_nLumCount += width;
    if (light)
        r.m_nLightCount += width;
    return 0;
}

int16_t QanEISScanHist::ScanBayer(const uint16_t* line, int32_t width, int32_t phase, int32_t maximum)
{
    // Histogram, range slot and value set of the even and the odd sites per phase.
    struct Site {
        int hist;
        int slot;
    };
    static constexpr Site kEven[4] = {{2, 2}, {1, 3}, {1, 1}, {0, 0}};
    static constexpr Site kOdd[4] = {{1, 3}, {2, 2}, {0, 0}, {1, 1}};
    QanEISScanHistResult& r = *m_spResult.Get();
    const Site even = kEven[phase];
    const Site odd = kOdd[phase];
    uint32_t* he = r.m_Hist[even.hist].GetData();
    uint32_t* ho = r.m_Hist[odd.hist].GetData();
    const int32_t bins = m_nBinCount;
    for (int32_t i = 0; i < width; ++i) {
        const Site s = (i & 1) ? odd : even;
        const int32_t v = line[i];
        ++((i & 1) ? ho : he)[BinOf(v, bins, maximum)];
        Widen(v, r.m_Min[s.slot], r.m_Max[s.slot]);
        if (m_bCollectValues)
            r.m_Values[s.hist].Set(std::min(v, maximum));
    }
    r.m_nCount[even.hist] += (width + 1) / 2;
    r.m_nCount[odd.hist] += width / 2;
    return 0;
}

int16_t QanEISScanHist::ScanningLine(const void* line, const QanZRect& area, int32_t y, int32_t pixelFormat)
{
    QanEISScanHistResult* r = m_spResult.Get();
    if (!r || !r->m_Hist[0].GetData() || !r->m_Hist[1].GetData() || !r->m_Hist[2].GetData() || !line)
        return -1;
    const int32_t width = area.right - area.left;
    const int32_t maximum = MaxOfThree(GetPixelMaxValue());
    const uint8_t* bytes = static_cast<const uint8_t*>(line);
    switch (pixelFormat) {
    case PF_BGR24:
        return ScanRGB<24>(bytes, width, maximum);
    case PF_BGR32:
        return ScanRGB<32>(bytes, width, maximum);
    case PF_BGR48:
        return ScanRGB<48>(bytes, width, maximum);
    case PF_BGR64:
        return ScanRGB<64>(bytes, width, maximum);
    default:
        break;
    }
    const int32_t pattern = GetBayerPattern();
    if (pattern == -1)
        return -1;
    const int32_t phase = QanEBayerPhaseAt(area.left, y, pattern);
    if (phase < 0 || phase > 3)
        return -1;
    return ScanBayer(static_cast<const uint16_t*>(line), width, phase, maximum);
}

int16_t QanEISScanHist::DoScan(const QanZRect* area, QanZProgress* progress)
{
    static QanYPerformanceProfiler s_Profiler("QanEISScanHist::DoScan()");
    QanYPerformanceProfilerScope timing(QanYPerformanceProfiler::IsProfiling() ? &s_Profiler : nullptr);
    if (m_nMode != kModeLuminance)
        return QanEISScan::DoScan(area, progress);
    return ScanLuminanceOnly(area, progress);
}

int16_t QanEISScanHist::ScanLuminanceOnly(const QanZRect* area, QanZProgress* progress)
{
    QanZSemaphoreX::ScopedExLock guard(&m_ScanLock, QANZ_HERE);
    const int32_t format = GetPixelFormat();
    if (format != PF_BGR24 && format != PF_BGR32 && format != PF_BGR48 && format != PF_BGR64)
        return -1;
    const QanZRect rect = area ? *area : GetValidRect();
    int16_t result = OpenSequentialRead(&rect, progress);
    if (result != 0)
        return result;
    const int32_t width = rect.right - rect.left;
    const int32_t bpp = GetBytesPerPixel();
    QanZBuffer<uint8_t> buffer;
    if (width > 0 && rect.bottom > rect.top && !buffer.Alloc(width * bpp, true))
        result = -1;
    const int32_t maximum = MaxOfThree(GetPixelMaxValue());
    QanEISScanHistResult* r = m_spResult.Get();
    uint32_t* lum = r ? r->m_LumHist.GetData() : nullptr;
    for (int32_t y = rect.top; result == 0 && y < rect.bottom; ++y) {
        if (progress && progress->IsCancelled()) {
            result = 1;
            break;
        }
        result = GetLine(buffer.GetData());
        if (result != 0 || !lum || maximum >= 65536)
            continue;
        const uint8_t* p = buffer.GetData();
        for (int32_t i = 0; i < width; ++i, p += bpp) {
            int32_t b, g, rr;
            if (format == PF_BGR24 || format == PF_BGR32) {
                b = p[0];
                g = p[1];
                rr = p[2];
            } else {
                const uint16_t* w = reinterpret_cast<const uint16_t*>(p);
                b = w[0];
                g = w[1];
                rr = w[2];
            }
            const int32_t yv = Luminance(b, g, rr);
            ++lum[BinOf(yv, m_nBinCount, maximum)];
            Widen(yv, r->m_nLumMin, r->m_nLumMax);
        }
        r->m_nLumCount += width;
    }
    CloseSequentialRead();
    return result;
}

int16_t QanEISScanHist::SetHistograms(const QanZBuffer<uint32_t>& hist0, const QanZBuffer<uint32_t>& hist1,
                                      const QanZBuffer<uint32_t>& hist2, QanZProgress* progress)
{
    QanEISScanHistResult* result = new (std::nothrow) QanEISScanHistResult;
    if (!result)
        return -1;
    const QanZBuffer<uint32_t>* given[3] = {&hist0, &hist1, &hist2};
    for (int c = 0; c < 3; ++c) {
        if (progress && progress->IsCancelled()) {
            delete result;
            return 1;
        }
        const int32_t n = given[c]->GetCount();
        if (n > 0) {
            if (!result->m_Hist[c].Alloc(n, true)) {
                delete result;
                return -1;
            }
            std::memcpy(result->m_Hist[c].GetData(), given[c]->GetData(), sizeof(uint32_t) * static_cast<size_t>(n));
        }
        int64_t sum = 0;
        uint32_t lo = UINT32_MAX, hi = 0;
        for (int32_t i = 0; i < n; ++i) {
            const uint32_t v = given[c]->GetData()[i];
            sum += v;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        result->m_nCount[c] = static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
        result->m_Min[c] = n > 0 ? static_cast<int32_t>(std::min<uint32_t>(lo, INT32_MAX)) : 0;
        result->m_Max[c] = n > 0 ? static_cast<int32_t>(std::min<uint32_t>(hi, INT32_MAX)) : 0;
    }
    m_spResult.Set(result, sizeof(QanEISScanHistResult));
    return 0;
}

int16_t QanEISScanHist::RemapResult(const QanEISScanHistResult* source, QanZObjContainer<QanEISScanHistResult>& target,
                                    const QanZCnvPolyLine* curve0, const QanZCnvPolyLine* curve1,
                                    const QanZCnvPolyLine* curve2)
{
    if (!source)
        return -1;
    QanEISScanHistResult* result = new (std::nothrow) QanEISScanHistResult;
    if (!result)
        return -1;
    const QanZCnvPolyLine* curves[3] = {curve0, curve1, curve2};
    for (int c = 0; c < 3; ++c) {
        if (!AllocHist(result->m_Hist[c], 256)) {
            delete result;
            return -1;
        }
        const int32_t n = source->m_Hist[c].GetCount();
        const uint32_t* in = source->m_Hist[c].GetData();
        uint32_t* out = result->m_Hist[c].GetData();
        for (int32_t j = 0; j < n; ++j) {
            double x = static_cast<double>(j) / n;
            if (curves[c] && curves[c]->GetCount() >= 2)
                x = curves[c]->Evaluate(x, true);
            double t = x * 256.0 + 0.5;
            const int32_t bin = !(t > 0.0) ? 0 : t >= 255.0 ? 255 : static_cast<int32_t>(t);
            out[bin] += in[j];
        }
        result->m_nCount[c] = source->m_nCount[c];
        result->m_Values[c] = source->m_Values[c];
    }
    std::memcpy(result->m_Min, source->m_Min, sizeof result->m_Min);
    std::memcpy(result->m_Max, source->m_Max, sizeof result->m_Max);
    std::memcpy(result->m_MaxValue, source->m_MaxValue, sizeof result->m_MaxValue);
    target.Set(result, sizeof(QanEISScanHistResult));
    return 0;
}
