// Automatic exposure from the cells of an automatic scan. The weighted histogram
// sums are 64-bit: weights up to 256 times 16-bit levels over many cells pass 32
// bits.
#include "qane/scan/QanEAutoExposureCalc0.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "qane/scan/QanEISScanAuto.h"
#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbasiclibs/qanz/core/QanZProgress.h"
#include "qanbasiclibs/qanz/math/QanZHistScan.h"
#include "qanbasiclibs/qany/debug/QanYPerformanceProfiler.h"

namespace {

struct CellEntry {
    int32_t q[3];
    int32_t weight;
};

// Adds (q0, q1, q2) with weight u at bin b.
void AddWeighted(QanZHistScan& acc, int32_t b, const int32_t q[3], int64_t u)
{
    int32_t entry;
    if (b < acc.m_Min)
        entry = 0;
    else if (b > acc.m_Max)
        entry = acc.m_BinCount + 1;
    else
        entry = static_cast<int32_t>(static_cast<int64_t>(b - acc.m_Min) * acc.m_BinCount /
                                     (static_cast<int64_t>(acc.m_Max) - acc.m_Min + 1)) +
                1;
    QanZHistScanBin& bin = acc.m_pBins[entry];
    bin.sumB += u * q[0];
    bin.sumG += u * q[1];
    bin.sumR += u * q[2];
    bin.count += static_cast<int32_t>(u);
    for (int c = 0; c < 3; ++c) {
        acc.m_Sum[c] += u * q[c];
        acc.m_Square[c] += static_cast<int64_t>(q[c]) * q[c] / 256 * u;
        acc.m_Count[c] += static_cast<int32_t>(u);
    }
}

int64_t ChannelSum(const QanZHistScanBin& bin, int k)
{
    return k == 0 ? bin.sumB : k == 1 ? bin.sumG : bin.sumR;
}

} // namespace

QanEAutoExposureCalc0::QanEAutoExposureCalc0()
{
    SetParam(1.0, 1.0, nullptr);
}

int16_t QanEAutoExposureCalc0::SetParam(double gainR, double gainB, const double* matrix)
{
    m_GainR = gainR;
    m_GainB = gainB;
    static constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(m_Matrix, matrix ? matrix : kIdentity, sizeof m_Matrix);
    return 0;
}

int16_t QanEAutoExposureCalc0::CalcAE(double* ev, const QanEISScanAutoResult* result, QanEAutoExposureDetail* detail,
                                      double lower, double upper, QanZProgress* progress)
{
    static QanYPerformanceProfiler s_Profiler("QanEAutoExposureCalc0::CalcAE() : かかる時間");
    QanYPerformanceProfilerScope timing(QanYPerformanceProfiler::IsProfiling() ? &s_Profiler : nullptr);
    if (!ev || !result || result->m_PixelFormat == PF_BAYER)
        return -1;
    const int32_t halfBins = m_HalfBins;
    if (halfBins <= 0 || !(m_TargetLevel > 0.0) || !(m_HighlightLevel > 0.0) || !(result->m_RawGain > 0.0))
        return -1;
    double full = 1e300;
    for (int c = 0; c < 3; ++c)
        full = std::min(full, static_cast<double>(result->m_MaxValue[c]) - result->m_BlackLevel[c]);
    full /= result->m_RawGain;
    // A full scale that is not positive gives no brightness scale at all.
    if (!(full > 0.0))
        return -1;
    const double t = m_TargetLevel;
    const double l1 = std::log2(1.0 / t);
    const double floorLevel = std::exp2(-l1) * t * full;
    const double highlight = std::log2(m_HighlightLevel / t);
    const QanZRect& cells = result->m_CellRect;
    std::vector<CellEntry> list;
    try {
        list.reserve(static_cast<size_t>(std::max(0, cells.right - cells.left)) *
                     static_cast<size_t>(std::max(0, cells.bottom - cells.top)));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    int32_t maxWeight = 0;
    for (int32_t y = cells.top; y < cells.bottom; ++y)
        for (int32_t x = cells.left; x < cells.right; ++x) {
            if (progress && progress->IsCancelled())
                return -1;
            const QanEISScanAutoCell& cell = result->Cell(x, y);
            if (!cell.m_bMidValid)
                continue;
            const double m[3] = {static_cast<double>(cell.m_MidMean[0]) - result->m_BlackLevel[0],
                                 static_cast<double>(cell.m_MidMean[1]) - result->m_BlackLevel[1],
                                 static_cast<double>(cell.m_MidMean[2]) - result->m_BlackLevel[2]};
            const double v[3] = {std::min(full, m[0] * m_GainB), std::min(full, m[1]), std::min(full, m[2] * m_GainR)};
            CellEntry e;
            for (int c = 0; c < 3; ++c)
                e.q[c] = QanZMath::SaturateToInt32(v[0] * m_Matrix[c] + v[1] * m_Matrix[3 + c] + v[2] * m_Matrix[6 + c]);
            double w = 0.0;
            for (int c = 0; c < 3; ++c)
                w += cell.m_Count[c] * (cell.m_StdDev[c] / std::max(m[c], floorLevel) + m_ContrastFloor);
            e.weight = QanZMath::SaturateToInt32(std::floor(w + 0.5));
            maxWeight = std::max(maxWeight, e.weight);
            list.push_back(e);
        }
    const double scale = halfBins / (2.0 * l1);
    auto evOf = [&](double q) { return q / full >= t / 32.0 ? std::log2((q / full) / t) : -5.0; };
    auto binOf = [&](double e) { return QanZMath::SaturateToInt32(std::floor((e + l1) * scale + 0.5)); };
    QanZHistScan mean[3], high[3];
    for (int k = 0; k < 3; ++k)
        if (mean[k].SetRange(0, 2 * halfBins, 2 * halfBins) != 0 || high[k].SetRange(0, 2 * halfBins, 2 * halfBins) != 0)
            return -1;
    for (const CellEntry& e : list) {
        const int64_t u = maxWeight > 0 ? static_cast<int64_t>(e.weight) * 256 / maxWeight : 1;
        const int32_t smallest = std::min(e.q[0], std::min(e.q[1], e.q[2]));
        const int32_t largest = std::max(e.q[0], std::max(e.q[1], e.q[2]));
        const int32_t saturation = QanZMath::SaturateToInt32(
            std::floor((static_cast<double>(largest) - smallest) / full * 256.0 + 0.5));
        for (int k = 0; k < 3; ++k) {
            const int32_t b = binOf(evOf(e.q[k]));
            AddWeighted(mean[k], b, e.q, u);
            AddWeighted(high[k], b, e.q, e.q[k] == smallest ? 1 : saturation);
        }
    }
    double meanEV[3] = {0, 0, 0}, highEV[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        const int32_t lo = mean[k].GetPercentileBin(m_LowPercent);
        const int32_t hi = mean[k].GetPercentileBin(m_HighPercent);
        double sumW = 0.0, sumEV = 0.0;
        auto take = [&](const QanZHistScanBin& bin) {
            if (bin.count <= 0)
                return;
            const double weight = std::sqrt(static_cast<double>(bin.count));
            sumW += weight;
            sumEV += weight * evOf(static_cast<double>(ChannelSum(bin, k) / bin.count));
        };
        if (lo == 0)
            take(mean[k].m_pBins[0]);
        for (int32_t j = std::max(lo, 0); j <= hi && j < 2 * halfBins; ++j)
            take(mean[k].m_pBins[j + 1]);
        meanEV[k] = sumW > 0.0 ? sumEV / sumW : 0.0;
        const int32_t p = high[k].GetPercentileBin(m_HighlightPercent);
        if (p >= 0 && p < 2 * halfBins && high[k].m_pBins[p + 1].count > 0) {
            const QanZHistScanBin& bin = high[k].m_pBins[p + 1];
            highEV[k] = evOf(static_cast<double>(ChannelSum(bin, k) / bin.count));
        }
    }
    double candidates[6] = {-meanEV[0], -meanEV[1], -meanEV[2], highlight - highEV[0], highlight - highEV[1],
                            highlight - highEV[2]};
    std::sort(candidates, candidates + 6);
    const double correction = (candidates[1] + candidates[2]) / 2.0;
    *ev = correction < lower ? lower : correction > upper ? upper : correction;
    if (detail) {
        std::memcpy(detail->m_MeanEV, meanEV, sizeof meanEV);
        std::memcpy(detail->m_HighlightEV, highEV, sizeof highEV);
        detail->m_Correction = correction;
        detail->m_bFilled = 1;
    }
    return 0;
}
