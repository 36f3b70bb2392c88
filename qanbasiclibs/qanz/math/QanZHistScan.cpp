#include "qanbasiclibs/qanz/math/QanZHistScan.h"

#include <cmath>
#include <new>

int16_t QanZHistScan::SetRange(int32_t min, int32_t max, int32_t binCount)
{
    if (min >= max || binCount <= 0 || binCount > (1 << 24))
        return -1;
    FreeBins();
    m_pBins = new (std::nothrow) QanZHistScanBin[static_cast<size_t>(binCount) + 2];
    if (!m_pBins)
        return -1;
    for (int i = 0; i < 4; ++i) {
        m_Sum[i] = 0;
        m_Square[i] = 0;
        m_Count[i] = 0;
    }
    m_Min = min;
    m_Max = max;
    m_BinCount = binCount;
    return 0;
}

int16_t QanZHistScan::Add(const QanZHistScan& other)
{
    for (int i = 0; i < 4; ++i) {
        m_Sum[i] += other.m_Sum[i];
        m_Square[i] += other.m_Square[i];
        m_Count[i] += other.m_Count[i];
    }
    if (!other.m_pBins)
        return 0;
    if (!m_pBins) {
        m_pBins = new (std::nothrow) QanZHistScanBin[static_cast<size_t>(other.m_BinCount) + 2];
        if (!m_pBins)
            return -1;
        for (int32_t i = 0; i < other.m_BinCount + 2; ++i)
            m_pBins[i] = other.m_pBins[i];
        m_Min = other.m_Min;
        m_Max = other.m_Max;
        m_BinCount = other.m_BinCount;
        return 0;
    }
    if (m_BinCount != other.m_BinCount)
        return -1;
    for (int32_t i = 0; i < m_BinCount + 2; ++i) {
        m_pBins[i].sumB += other.m_pBins[i].sumB;
        m_pBins[i].sumG += other.m_pBins[i].sumG;
        m_pBins[i].sumR += other.m_pBins[i].sumR;
        m_pBins[i].count += other.m_pBins[i].count;
    }
    return 0;
}

bool QanZHistScan::HasEqualCounts(int32_t* n) const
{
    if (m_Count[0] != m_Count[1] || m_Count[0] != m_Count[2] || m_Count[0] <= 0)
        return false;
    *n = m_Count[0];
    return true;
}

int16_t QanZHistScan::GetBandMean(int32_t out[3], double fromPercent, double toPercent) const
{
    int32_t n = 0;
    if (!m_pBins || !HasEqualCounts(&n))
        return -1;
    const double lo = fromPercent * n / 100.0;
    const double hi = toPercent * n / 100.0;
    if (!(lo < hi))
        return -1;
    int64_t cumulative = m_pBins[0].count;
    int64_t b = 0, g = 0, r = 0, count = 0;
    for (int32_t i = 1; i <= m_BinCount; ++i) {
        const QanZHistScanBin& bin = m_pBins[i];
        cumulative += bin.count;
        if (cumulative > hi) {
            if (count == 0) {
                b = bin.sumB;
                g = bin.sumG;
                r = bin.sumR;
                count = bin.count;
            }
            break;
        }
        if (cumulative >= lo) {
            b += bin.sumB;
            g += bin.sumG;
            r += bin.sumR;
            count += bin.count;
        }
    }
    if (count <= 0)
        return -1;
    out[0] = static_cast<int32_t>(b / count);
    out[1] = static_cast<int32_t>(g / count);
    out[2] = static_cast<int32_t>(r / count);
    return 0;
}

int16_t QanZHistScan::GetBrightMeans(double percent, double out1[3], double out2[3], double out3[3],
                                     bool* third) const
{
    if (third)
        *third = false;
    int32_t n = 0;
    if (!m_pBins || !HasEqualCounts(&n))
        return -1;
    int64_t k = static_cast<int64_t>(std::floor(n * percent / 100.0 + 0.5));
    if (k < 1)
        k = 1;
    int32_t index = m_BinCount - 1;
    auto group = [&](double out[3]) {
        int64_t b = 0, g = 0, r = 0, count = 0;
        for (; index >= 1; --index) {
            const QanZHistScanBin& bin = m_pBins[index];
            if (count > 0 && count + bin.count > k)
                break;
            b += bin.sumB;
            g += bin.sumG;
            r += bin.sumR;
            count += bin.count;
        }
        if (count <= 0)
            return false;
        out[0] = static_cast<double>(b) / count;
        out[1] = static_cast<double>(g) / count;
        out[2] = static_cast<double>(r) / count;
        return true;
    };
    if (!group(out1) || !group(out2))
        return -1;
    if (out3 && third)
        *third = group(out3);
    return 0;
}

int32_t QanZHistScan::GetPercentileBin(double percent) const
{
    int32_t n = 0;
    if (!m_pBins || !(percent >= 0.0 && percent <= 100.0) || !HasEqualCounts(&n))
        return -1;
    const int64_t target = static_cast<int64_t>(percent * n / 100.0);
    int64_t sum = 0;
    for (int32_t i = 0; i <= m_BinCount + 1; ++i) {
        sum += m_pBins[i].count;
        if (i >= 1 && sum >= target)
            return i - 1 < m_BinCount - 1 ? i - 1 : m_BinCount - 1;
    }
    return m_BinCount - 1;
}

void QanZHistScan::GetStdDev(double out[3]) const
{
    for (int c = 0; c < 3; ++c) {
        out[c] = 0.0;
        const int64_t n = m_Count[c];
        if (n < 2)
            continue;
        const double sum = static_cast<double>(m_Sum[c]);
        const double variance =
            (static_cast<double>(m_Square[c] + n / 2) * 256.0 * static_cast<double>(n) - sum * sum) /
            (static_cast<double>(n) * static_cast<double>(n - 1));
        if (variance > 0.0)
            out[c] = std::sqrt(variance);
    }
}
