// The scan-max stage: global-cache rendezvous, the scanning pass (maximum, noise,
// dark shields), the clipped line read and the hand-over between stages.
#include "qane/scan/QanEISFilterScanMax.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbasiclibs/qanz/math/QanZMathSpecial.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbPixelsIO.h"
#include "qanbasiclibs/qany/debug/QanYPerformanceProfiler.h"
#include "qanbasiclibs/qany/system/QanYCancelPoll.h"

namespace {

// Member of m_ScanMax (B, G, R, G2) for the colour phases 0..3 (R, G, G2, B).
constexpr int kMaxSlotOfPhase[4] = {2, 1, 3, 0};

void Report(const char* function, const char* message)
{
    QanZDebug::Assert(0, __FILE__, __LINE__, message, true, 0, nullptr, function);
}

QanYPerformanceProfiler* Timed(QanYPerformanceProfiler& profiler)
{
    return QanYPerformanceProfiler::IsProfiling() ? &profiler : nullptr;
}

} // namespace

QanEISFilterScanMax::QanEISFilterScanMax()
{
    m_NoiseCalc.Init();
    QanZSemaphoreX::DisConnectList(&m_ScanLock);
    QanZSemaphoreX::ConnectList(&m_ScanLock, 2, nullptr);
}

QanEISFilterScanMax::~QanEISFilterScanMax()
{
    ReleaseCacheElements();
}

void QanEISFilterScanMax::ReleaseCacheElements()
{
    if (m_spMaxCacheElement.Get()) {
        m_spMaxCacheElement->EndClaim();
        m_spMaxCacheElement.Set(nullptr, 0);
    }
    if (m_spNoiseCacheElement.Get()) {
        m_spNoiseCacheElement->EndClaim();
        m_spNoiseCacheElement.Set(nullptr, 0);
    }
}

// --- Support routines ----------------------------------------------------------------

QanEISFilterScanMax::BlockSums* QanEISFilterScanMax::AddBlockSums(const BlockSums& a, const BlockSums& b,
                                                                  BlockSums* out)
{
    out->sumB = a.sumB + b.sumB;
    out->sumG = a.sumG + b.sumG;
    out->sumR = a.sumR + b.sumR;
    out->count = a.count + b.count;
    return out;
}

double* QanEISFilterScanMax::GetBlockMean(double out[3], const BlockSums& sums)
{
    if (sums.count == 0) {
        out[0] = out[1] = out[2] = 0.0;
        return out;
    }
    const double k = 1.0 / sums.count;
    out[0] = sums.sumB * k;
    out[1] = sums.sumG * k;
    out[2] = sums.sumR * k;
    return out;
}

void QanEISFilterScanMax::DestroyNoiseCurves(QanZNoiseScanResult& curves)
{
    for (int i = 3; i >= 0; --i)
        curves.m_Curves[i].Reset();
}

int16_t QanEISFilterScanMax::SetApproximate(QanZNoiseCalc& calc, const QanZNoiseScanResult& scan)
{
    if (scan.m_Curves[1].GetCount() < 2)
        return -1;
    const QanZCnvPolyLine curve = scan.m_Curves[1];
    const double white = scan.m_WhiteLevel;
    return calc.CalcBestNdNs(curve, &white, scan.m_Kind & 0xff02);
}

// --- Properties and lines ------------------------------------------------------------

_QANZPIXEL64 QanEISFilterScanMax::GetPixelMaxValue()
{
    _QANZPIXEL64 value = QanEImageServerFilterCache::GetPixelMaxValue();
    if (!m_bScanMaxValid)
        return value;
    int32_t e = std::max<int32_t>(std::max<int32_t>(m_ScanMax[0], m_ScanMax[2]), std::min(m_ScanMax[1], m_ScanMax[3]));
    if (QanZMath::IsNotNear(m_MaxScale, 1.0)) {
        const double scaled = std::floor(m_MaxScale * e + QanZMath::DefaultTolerance);
        e = scaled < 0.0 ? 0 : scaled > 65535.0 ? 65535 : static_cast<int32_t>(scaled);
        if (GetPixelFormat() == PF_BAYER) {
            const int32_t smallest =
                std::min(std::min<int32_t>(m_ScanMax[0], m_ScanMax[1]), std::min<int32_t>(m_ScanMax[2], m_ScanMax[3]));
            e = std::max(e, smallest * 95 / 100);
        }
    }
    const uint16_t level = static_cast<uint16_t>(e);
    value.B = std::max(value.B, level);
    value.G = std::max(value.G, level);
    value.R = std::max(value.R, level);
    return value;
}

int16_t QanEISFilterScanMax::GetLine(void* line)
{
    const int32_t y = GetCurrentLine();
    const int16_t result = QanEImageServerFilterCache::GetLine(line);
    if (result != 0 || !m_bClipToMax || !line)
        return result;
    const int32_t width = m_ReadRect.right - m_ReadRect.left;
    uint16_t* p = static_cast<uint16_t*>(line);
    if (m_ReadPixelFormat == PF_BGR48) {
        for (int32_t i = 0; i < width; ++i, p += 3) {
            p[0] = std::min(p[0], m_ClipValue[0]);
            p[1] = std::min(p[1], m_ClipValue[1]);
            p[2] = std::min(p[2], m_ClipValue[2]);
        }
    } else if (m_ReadPixelFormat == PF_BAYER) {
        // Each site is clipped to the level of its own colour; sites without a
        // phase 0..3 take the smallest of the three levels.
        static constexpr int kClipOfPhase[4] = {2, 1, 1, 0};
        const uint16_t smallest = std::min(m_ClipValue[0], std::min(m_ClipValue[1], m_ClipValue[2]));
        const int32_t pattern = GetBayerPattern();
        for (int32_t i = 0; i < width; ++i) {
            const int32_t phase = QanEBayerPhaseAt(m_ReadRect.left + i, y, pattern);
            const uint16_t level = phase >= 0 && phase <= 3 ? m_ClipValue[kClipOfPhase[phase]] : smallest;
            p[i] = std::min(p[i], level);
        }
    }
    return result;
}

int16_t QanEISFilterScanMax::CloseSequentialRead()
{
    const int16_t result = QanEImageServerFilterCache::CloseSequentialRead();
    m_ScanLock.ExUnlock();
    return result;
}

int16_t QanEISFilterScanMax::InheritCache(QanEImageServer* other, bool flag)
{
    if (QanEISFilterScanMax* from = FromImageServer(other)) {
        if (!m_bScanMaxValid && from->m_bScanMaxValid) {
            std::memcpy(m_ScanMax, from->m_ScanMax, sizeof m_ScanMax);
            m_bScanMaxValid = true;
        }
        if (!m_bSRSensValid && from->m_bSRSensValid) {
            std::memcpy(m_SRSens, from->m_SRSens, sizeof m_SRSens);
            std::memcpy(m_SRLevel, from->m_SRLevel, sizeof m_SRLevel);
            m_bSRSensValid = true;
        }
        if (!m_bDarkShieldValid && from->m_bDarkShieldValid) {
            std::memcpy(m_DarkShield, from->m_DarkShield, sizeof m_DarkShield);
            m_bDarkShieldValid = true;
        }
        if (!m_bScanNoiseValid && from->m_bScanNoiseValid) {
            m_NoiseScan = from->m_NoiseScan;
            m_NoiseCalc = from->m_NoiseCalc;
            m_bScanNoiseValid = true;
        }
    }
    return QanEImageServerFilterCache::InheritCache(other, flag);
}

// --- Global caches -------------------------------------------------------------------

namespace {

// Claims the element of the stage's key in cache into holder: the claim's code,
// with the failures logged under the operation's name. A stage without a key
// claims nothing (-1).
template <class T>
int16_t ClaimForStage(QanEISFilterScanMax& stage, QanZCacheMan<T>& cache, QanZObjContainer<T>& holder,
                      QanZProgress* progress, const char* function)
{
    char text[320];
    QanZCacheManKey key;
    if (stage.GetCacheManKey(&key, nullptr, nullptr) != 0 || key.IsEmpty()) {
        std::snprintf(text, sizeof text,
                      "%s()[%s] : キャッシュキーが得られないため、グローバルキャッシュを行うことはできません。", function,
                      stage.GetClassName() ? stage.GetClassName() : "");
        Report(function, text);
        return -1;
    }
    const int16_t claimed = QanEClaimScanCacheElement(cache, key, holder, progress, QanEScanCacheElement::kMaxWaits);
    if (claimed == -10003) {
        std::snprintf(text, sizeof text, "%s() : キャッシュエレメントの new に失敗しました。", function);
        Report(function, text);
    } else if (claimed < -1) {
        std::snprintf(text, sizeof text, "%s() : グローバルキャッシュへのセットに失敗しました。", function);
        Report(function, text);
    }
    return claimed;
}

} // namespace

int16_t QanEISFilterScanMax::GetScanMaxFromGlobalCache(QanZProgress* progress)
{
    if (!m_pScanMaxCache || m_bScanMaxValid || m_bSRSensValid || m_bDarkShieldValid)
        return 0;
    const int16_t claimed = ClaimForStage(*this, *m_pScanMaxCache, m_spMaxCacheElement, progress,
                                          "QanEISFilterScanMax::GetScanMaxFromGlobalCache");
    if (claimed != 0)
        return claimed == 1 ? 1 : 0;
    const QanEGlobalScanMaxCacheElement& e = *m_spMaxCacheElement.Get();
    if (e.m_bScanMaxValid) {
        std::memcpy(m_ScanMax, e.m_ScanMax, sizeof m_ScanMax);
        m_bScanMaxValid = true;
    }
    if (e.m_bSRSensValid) {
        std::memcpy(m_SRSens, e.m_SRSens, sizeof m_SRSens);
        std::memcpy(m_SRLevel, e.m_SRLevel, sizeof m_SRLevel);
        m_bSRSensValid = true;
    }
    if (e.m_bDarkShieldValid) {
        std::memcpy(m_DarkShield, e.m_DarkShield, sizeof m_DarkShield);
        m_bDarkShieldValid = true;
    }
    return 0;
}

int16_t QanEISFilterScanMax::GetScanNoiseFromGlobalCache(QanZProgress* progress)
{
    if (!m_pScanNoiseCache || m_bScanNoiseValid)
        return 0;
    const int16_t claimed = ClaimForStage(*this, *m_pScanNoiseCache, m_spNoiseCacheElement, progress,
                                          "QanEISFilterScanMax::GetScanNoiseFromGlobalCache");
    if (claimed != 0)
        return claimed == 1 ? 1 : 0;
    if (m_spNoiseCacheElement->m_bScanNoiseValid) {
        m_NoiseCalc = m_spNoiseCacheElement->m_NoiseCalc;
        m_bScanNoiseValid = true;
    }
    return 0;
}

void QanEISFilterScanMax::StoreScanMaxToGlobalCache()
{
    QanEGlobalScanMaxCacheElement* e = m_spMaxCacheElement.Get();
    if (!e)
        return;
    if (m_bScanMaxValid && !e->m_bScanMaxValid) {
        std::memcpy(e->m_ScanMax, m_ScanMax, sizeof m_ScanMax);
        e->m_bScanMaxValid = true;
    }
    if (m_bSRSensValid && !e->m_bSRSensValid) {
        e->m_bSRSensValid = true;
        std::memcpy(e->m_SRSens, m_SRSens, sizeof m_SRSens);
        std::memcpy(e->m_SRLevel, m_SRLevel, sizeof m_SRLevel);
    }
    if (m_bDarkShieldValid && !e->m_bDarkShieldValid) {
        e->m_bDarkShieldValid = true;
        std::memcpy(e->m_DarkShield, m_DarkShield, sizeof m_DarkShield);
    }
}

void QanEISFilterScanMax::StoreScanNoiseToGlobalCache()
{
    QanEGlobalScanNoiseCacheElement2* e = m_spNoiseCacheElement.Get();
    if (e && m_bScanNoiseValid && !e->m_bScanNoiseValid) {
        e->m_NoiseCalc = m_NoiseCalc;
        e->m_bScanNoiseValid = true;
    }
}

// --- The scanning pass ---------------------------------------------------------------

int16_t QanEISFilterScanMax::OpenSequentialRead(const QanZRect* area, QanZProgress* progress)
{
    static constexpr const char* kFunction = "QanEISFilterScanMax::OpenSequentialRead";
    m_ScanLock.ExLock(QANZ_HERE);
    bool opened = false;
    int16_t result = GetScanMaxFromGlobalCache(progress);
    if (result == 0)
        result = GetScanNoiseFromGlobalCache(progress);
    const QanZRect rect = ResolveArea(area, false);
    const int32_t format = GetPixelFormat();
    if (result == 0 && format != PF_BAYER && format != PF_BGR48)
        result = -1;
    if (result == 0) {
        const bool maxWanted = !m_bScanMaxValid && m_bScanMaxRequested;
        const bool darkWanted = !m_bDarkShieldValid && m_DarkShieldRects.GetCount() > 0;
        const bool noiseWanted = !m_bScanNoiseValid && m_bScanNoise && format == PF_BAYER;
        if (!maxWanted && !darkWanted && !noiseWanted) {
            if (m_bReadThroughWhenIdle)
                m_bThroughWhenEmpty = true;
            result = QanEImageServerFilterCache::OpenSequentialRead(&rect, progress);
            opened = result == 0;
        } else {
            m_bWholeImage = true;
            result = QanEImageServerFilterCache::OpenSequentialRead(&rect, progress);
            opened = result == 0;
            static QanYPerformanceProfiler s_Profiler(
                "QanEISFilterScanMax::OpenSequentialRead() : 最大値/ダークシールド/ノイズ量の算出");
            QanYPerformanceProfilerScope timing(Timed(s_Profiler));
            QanZTccb* image = opened ? m_spCacheTccb.Get() : nullptr;
            if (opened && !image)
                result = -1;
            const int32_t pattern = GetBayerPattern();
            if (result == 0 && (maxWanted || noiseWanted))
                result = ScanMaxAndNoise(image, m_CacheRectList, format, pattern, maxWanted || format == PF_BGR48,
                                         noiseWanted, progress);
            if (result == 0 && darkWanted) {
                const _QANZPIXEL64 m = GetPixelMaxValue();
                const uint16_t maximum[3] = {m.B, m.G, m.R};
                double out[8];
                result = ScanDarkShields(out, image, maximum, m_DarkShieldRects, format, pattern, &m_CacheRectList,
                                         progress, nullptr, nullptr, nullptr, nullptr);
                if (result == 0) {
                    std::memcpy(m_DarkShield, out, sizeof out);
                    m_bDarkShieldValid = true;
                }
            }
            if (result != 0 && opened) {
                QanEImageServerFilterCache::CloseSequentialRead();
                opened = false;
            }
        }
    }
    if (result == 0) {
        StoreScanMaxToGlobalCache();
        StoreScanNoiseToGlobalCache();
        if (m_bClipToMax) {
            const _QANZPIXEL64 m = GetPixelMaxValue();
            m_ClipValue[0] = m.B;
            m_ClipValue[1] = m.G;
            m_ClipValue[2] = m.R;
            m_ClipValue[3] = m.A;
        }
        m_ReadRect = rect;
        m_ReadPixelFormat = format;
    }
    ReleaseCacheElements();
    if (result != 0) {
        if (opened)
            QanEImageServerFilterCache::CloseSequentialRead();
        m_ScanLock.ExUnlock();
        return QANE_REPORT(result, kFunction);
    }
    return 0;
}

int16_t QanEISFilterScanMax::ScanMaxAndNoise(QanZTccb* image, QanZRectList& cached, int32_t pixelFormat,
                                             int32_t pattern, bool maxWanted, bool noiseWanted,
                                             QanZProgress* progress)
{
    const QanZRect valid = GetValidRect();
    if (!QanZRectList::Covers(cached, valid))
        return -1;
    QanZTccbPixelsIO reader;
    int16_t result = reader.Open(image, 1, false, &valid);
    if (result != 0)
        return result;
    const int32_t width = valid.right - valid.left;
    QanYCancelPoll poll;
    poll.Reset(progress);
    if (pixelFormat == PF_BGR48) {
        std::vector<uint16_t> row;
        try {
            row.resize(static_cast<size_t>(width) * 3);
        } catch (const std::bad_alloc&) {
            reader.Close();
            return -1;
        }
        uint16_t green = 0;
        for (int32_t y = valid.top; y < valid.bottom && result == 0; ++y) {
            if (poll.Poll()) {
                result = 1;
                break;
            }
            result = reader.ReadRun(row.data());
            if (result != 0)
                break;
            for (int32_t x = 1; x < width - 1; x += 3) {
                const uint16_t v = std::min(row[(x - 1) * 3 + 1], std::min(row[x * 3 + 1], row[(x + 1) * 3 + 1]));
                green = std::max(green, v);
            }
        }
        reader.Close();
        if (result == 0) {
            for (uint16_t& level : m_ScanMax)
                level = green;
            m_bScanMaxValid = true;
        }
        return result;
    }
    std::vector<uint16_t> row;
    try {
        row.resize(static_cast<size_t>(std::max(width, 1)));
    } catch (const std::bad_alloc&) {
        reader.Close();
        return -1;
    }
    static QanYPerformanceProfiler s_Pass("QanEISFilterScanMax::OpenSequentialRead() : 最大値/ノイズ量の算出");
    static QanYPerformanceProfiler s_Noise(
        "QanEISFilterScanMax::OpenSequentialRead() : QanZNoiseScan::ScanLineBayer() かかる時間");
    static QanYPerformanceProfiler s_Line("QanEISFilterScanMax::OpenSequentialRead() : ScanMaxライン処理");
    static QanYPerformanceProfiler s_Fit(
        "QanEISFilterScanMax::OpenSequentialRead() : QanZNoiseCalc::SetApproximate() の時間");
    QanYPerformanceProfilerScope timing(Timed(s_Pass));
    QanZNoiseScan noise;
    bool noiseOpen = false;
    if (noiseWanted) {
        const _QANZPIXEL64 m = QanEImageServerFilterCache::GetPixelMaxValue();
        const uint16_t white[3] = {m.B, m.G, m.R};
        // The RAW digest of this branch carries no black levels: the noise scanner
        // measures from 0.
        const int32_t black[4] = {0, 0, 0, 0};
        noiseOpen = noise.Open(width, 2, white, black, 7, nullptr, QanEBayerPhaseAt(valid.left, valid.top, pattern)) == 0;
    }
    uint16_t scanMax[4] = {0, 0, 0, 0};
    for (int32_t y = valid.top; y < valid.bottom && result == 0; ++y) {
        if (poll.Poll()) {
            result = 1;
            break;
        }
        result = reader.ReadRun(row.data());
        if (result != 0)
            break;
        if (noiseOpen) {
            QanYPerformanceProfilerScope t(Timed(s_Noise));
            noise.ScanLineBayer(row.data());
        }
        if (maxWanted) {
            QanYPerformanceProfilerScope t(Timed(s_Line));
            for (int32_t x = 4; x < width - 4; x += 5) {
                const uint16_t* s = row.data() + x;
                const uint16_t v = std::min({s[-4], s[-2], s[0], s[2], s[4]});
                const int32_t phase = QanEBayerPhaseAt(valid.left + x, y, pattern);
                if (phase < 0 || phase > 3)
                    continue;
                uint16_t& level = scanMax[kMaxSlotOfPhase[phase]];
                level = std::max(level, v);
            }
        }
    }
    if (noiseOpen)
        noise.MakeResult();
    reader.Close();
    if (result != 0)
        return result;
    if (maxWanted) {
        std::memcpy(m_ScanMax, scanMax, sizeof scanMax);
        m_bScanMaxValid = true;
    }
    if (noiseOpen && noise.GetResult(&m_NoiseScan) == 0) {
        QanYPerformanceProfilerScope t(Timed(s_Fit));
        if (SetApproximate(m_NoiseCalc, m_NoiseScan) == 0)
            m_bScanNoiseValid = true;
    }
    return 0;
}

// --- Dark shields --------------------------------------------------------------------

int16_t QanEISFilterScanMax::ScanDarkShields(double out[8], QanZTccb* image, const uint16_t maximum[3],
                                             QanZRectList& rects, int32_t pixelFormat, int32_t pattern,
                                             QanZRectList* cached, QanZProgress* progress, double* errorR,
                                             double* errorG, double* errorG2, double* errorB)
{
    const int32_t count = rects.GetCount();
    if (count <= 0 || !image)
        return -1;
    if (pixelFormat != PF_BAYER && pixelFormat != PF_BGR48)
        return -1;
    // Four-colour and 6 × 6 arrangements have no R-G / G-B rows to file the sites
    // by.
    if (pixelFormat == PF_BAYER && (pattern < 0 || pattern > 3))
        return -1;
    const int32_t cap = std::min<int32_t>(maximum[0], std::min<int32_t>(maximum[1], maximum[2]));
    const int32_t bins = cap + 1;
    // Colours R, G, G2, B.
    std::vector<int32_t> hist[4];
    int64_t samples[4] = {0, 0, 0, 0};
    try {
        for (int c = 0; c < 4; ++c)
            if (c != 2 || pixelFormat == PF_BAYER)
                hist[c].assign(static_cast<size_t>(bins), 0);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    auto add = [&](int c, int32_t v) {
        ++hist[c][static_cast<size_t>(std::min(v, cap))];
        ++samples[c];
    };
    QanYCancelPoll poll;
    poll.Reset(progress);
    const int32_t bpp = pixelFormat == PF_BAYER ? 1 : 3;
    for (int32_t k = 0; k < count; ++k) {
        const QanZRect r = rects.GetRect(k);
        if (r.IsEmpty())
            return -1;
        if (cached && !QanZRectList::Covers(*cached, r)) {
            Report("QanEISFilterScanMax::ScanDarkShields",
                   "QanEISFilterScanMax::ScanDarkShields() : ダークシールド部分が読み込まれていません。");
            return -1;
        }
        QanZTccbPixelsIO reader;
        int16_t result = reader.Open(image, 1, false, &r);
        if (result != 0)
            return result;
        std::vector<uint16_t> row(static_cast<size_t>(r.right - r.left) * bpp);
        for (int32_t y = r.top; y < r.bottom; ++y) {
            if (poll.Poll()) {
                reader.Close();
                return 1;
            }
            result = reader.ReadRun(row.data());
            if (result != 0) {
                reader.Close();
                return result;
            }
            const int32_t w = r.right - r.left;
            if (pixelFormat == PF_BGR48) {
                for (int32_t i = 0; i < w; ++i) {
                    add(3, row[i * 3]);
                    add(1, row[i * 3 + 1]);
                    add(0, row[i * 3 + 2]);
                }
            } else {
                const int c = pattern ^ (2 * (y & 1) + (r.left & 1));
                for (int32_t i = 0; i < w; ++i)
                    add((i & 1) ? (c ^ 1) : c, row[i]);
            }
        }
        reader.Close();
    }
    double* errors[4] = {errorR, errorG, errorG2, errorB};
    for (int c = 0; c < 4; ++c) {
        if (c == 2 && pixelFormat != PF_BAYER) {
            out[2] = out[1];
            out[6] = out[5];
            if (errorG2 && errorG)
                *errorG2 = *errorG;
            continue;
        }
        const int16_t fit = FitDarkShieldHistogram(&out[c], &out[4 + c], hist[c].data(), bins, samples[c], errors[c]);
        if (fit != 0)
            return fit;
    }
    return 0;
}

int16_t QanEISFilterScanMax::FitDarkShieldHistogram(double* mean, double* deviation, const int32_t* h, int32_t n,
                                                    int64_t total, double* error)
{
    if (!h || n <= 0)
        return -1;
    const int64_t low = total * 20 / 100;
    const int64_t high = total * 80 / 100;
    int64_t sum = 0;
    int32_t i = 0;
    int32_t c = n, e = n;
    int64_t d = 0, b = 0;
    for (; i < n; ++i) {
        sum += h[i];
        if (sum >= low) {
            c = i + 1;
            d = sum;
            break;
        }
    }
    for (i = c; i < n; ++i) {
        sum += h[i];
        if (sum >= high) {
            e = i + 1;
            b = sum;
            break;
        }
    }
    if (d >= b) {
        *mean = c - 1;
        *deviation = 0.0;
        return 0;
    }
    double t1 = 0.0, t2 = 0.0;
    if (QanZMath::ErfInv(&t1, 2.0 * d / total - 1.0) != 0 || QanZMath::ErfInv(&t2, 2.0 * b / total - 1.0) != 0 ||
        QanZMath::IsNearZero(t1 - t2))
        return -10007;
    const double sigma = (c - e) / (std::sqrt(2.0) * (t1 - t2));
    const double mu = c - std::sqrt(2.0) * t1 * sigma;
    *mean = mu;
    *deviation = sigma;
    if (error) {
        std::vector<double> s(static_cast<size_t>(n), 0.0);
        double sumH = 0.0, sumS = 0.0;
        for (int32_t k = 1; k < n; ++k) {
            s[k] = QanZMath::NormalPdf(k, mu, sigma);
            sumH += h[k];
            sumS += s[k];
        }
        if (sumH <= 0.0 || sumS <= 0.0) {
            *error = 1e100;
        } else {
            const double ratio = sumH / sumS;
            double g2 = 0.0;
            for (int32_t k = 1; k < n - 1; k += 2) {
                const double g = (ratio * s[k + 1] - h[k + 1] + ratio * s[k] - h[k]) * 0.5;
                g2 += g * g;
            }
            *error = std::sqrt(g2) / sumH;
        }
    }
    return 0;
}
