#include "qanbasiclibs/qanz/colour/QanZColorHistStat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "qanbasiclibs/qanz/core/QanZMath.h"

QanZColorHistStat& QanZColorHistStat::operator=(const QanZColorHistStat& other)
{
    if (this == &other)
        return *this;
    std::memcpy(m_Sum, other.m_Sum, sizeof m_Sum);
    std::memcpy(m_SumSq, other.m_SumSq, sizeof m_SumSq);
    std::memcpy(m_N, other.m_N, sizeof m_N);
    m_Bins.reset();
    if (other.m_Bins && other.m_BinCount > 0) {
        m_Bins.reset(new (std::nothrow) QanZColorHistStatBin[static_cast<size_t>(other.m_BinCount) + 2]);
        if (m_Bins)
            std::memcpy(m_Bins.get(), other.m_Bins.get(),
                        sizeof(QanZColorHistStatBin) * (static_cast<size_t>(other.m_BinCount) + 2));
    }
    m_LevelMin = other.m_LevelMin;
    m_LevelMax = other.m_LevelMax;
    m_BinCount = m_Bins ? other.m_BinCount : 0;
    return *this;
}

int16_t QanZColorHistStat::Init(int32_t levelMin, int32_t levelMax, int32_t binCount)
{
    if (!(levelMin < levelMax) || binCount <= 0 || binCount > (1 << 24))
        return -1;
    m_Bins.reset(new (std::nothrow) QanZColorHistStatBin[static_cast<size_t>(binCount) + 2]());
    if (!m_Bins)
        return -1;
    std::memset(m_Sum, 0, sizeof m_Sum);
    std::memset(m_SumSq, 0, sizeof m_SumSq);
    std::memset(m_N, 0, sizeof m_N);
    m_LevelMin = levelMin;
    m_LevelMax = levelMax;
    m_BinCount = binCount;
    return 0;
}

int64_t QanZColorHistStat::PixelCount() const
{
    if (m_N[0] != m_N[1] || m_N[0] != m_N[2] || m_N[0] <= 0)
        return 0;
    return m_N[0];
}

int16_t QanZColorHistStat::GetStdDev(double out[3]) const
{
    for (int32_t k = 0; k < 3; ++k) {
        const double n = static_cast<double>(m_N[k]);
        if (m_N[k] < 2) {
            out[k] = 0.0;
            continue;
        }
        const double s = static_cast<double>(m_Sum[k]);
        const double v = ((static_cast<double>(m_SumSq[k]) + 0.5 * n) * n * 256.0 - s * s) / ((n - 1.0) * n);
        out[k] = v > 0.0 ? std::sqrt(v) : 0.0;
    }
    return 0;
}

int16_t QanZColorHistStat::GetTopMeans(double percentage, double out1[3], double out2[3], double out3[3],
                                       bool* flag) const
{
    const int64_t n = PixelCount();
    if (!m_Bins || n == 0)
        return -1;
    const int64_t c = std::max<int64_t>(1, QanZMath::Ceil(static_cast<double>(n) * percentage / 100.0));
    int32_t next = m_BinCount - 1;
    // One group of whole bins walking down from next; its sums and count.
    auto group = [&](int64_t sums[3], int64_t& count) {
        sums[0] = sums[1] = sums[2] = 0;
        count = 0;
        for (; next >= 1; --next) {
            const QanZColorHistStatBin& b = m_Bins[static_cast<size_t>(next)];
            if (b.m_Count <= 0)
                continue;
            if (count + b.m_Count > c && count > 0)
                break;
            for (int32_t k = 0; k < 3; ++k)
                sums[k] += b.m_Sum[k];
            count += b.m_Count;
            if (count >= c) {
                --next;
                break;
            }
        }
    };
    int64_t s1[3], s2[3], s3[3];
    int64_t n1 = 0, n2 = 0, n3 = 0;
    group(s1, n1);
    group(s2, n2);
    if (out3)
        group(s3, n3);
    if (n1 == 0 || n2 == 0)
        return -1;
    for (int32_t k = 0; k < 3; ++k) {
        if (out1)
            out1[k] = static_cast<double>(s1[k]) / static_cast<double>(n1);
        if (out2)
            out2[k] = static_cast<double>(s2[k]) / static_cast<double>(n2);
    }
    const bool third = out3 && n3 > 0;
    if (third)
        for (int32_t k = 0; k < 3; ++k)
            out3[k] = static_cast<double>(s3[k]) / static_cast<double>(n3);
    if (flag)
        *flag = third;
    return 0;
}

int32_t QanZColorHistStat::GetLevelAtPercent(int32_t percentage) const
{
    const int64_t n = PixelCount();
    if (!m_Bins || percentage < 0 || percentage > 100 || n == 0)
        return -1;
    const int64_t target = percentage * n / 100;
    int64_t cumulative = m_Bins[0].m_Count;
    int32_t i = 1;
    for (; i <= m_BinCount; ++i) {
        cumulative += m_Bins[static_cast<size_t>(i)].m_Count;
        if (cumulative >= target)
            break;
    }
    return std::min(i - 1, m_BinCount - 1);
}

int16_t QanZColorHistStat::GetMeanInBand(int32_t out[3], int32_t lo, int32_t hi) const
{
    const int64_t n = PixelCount();
    if (!m_Bins || n == 0 || m_BinCount <= 0)
        return -1;
    const int64_t low = lo * n / 100;
    const int64_t high = hi * n / 100;
    if (low >= high)
        return -1;
    int64_t cumulative = m_Bins[0].m_Count;
    int64_t sums[3] = {0, 0, 0};
    int64_t taken = 0;
    for (int32_t i = 1; i <= m_BinCount; ++i) {
        const QanZColorHistStatBin& b = m_Bins[static_cast<size_t>(i)];
        if (b.m_Count <= 0)
            continue;
        cumulative += b.m_Count;
        if (cumulative < low)
            continue;
        if (cumulative > high) {
            if (taken == 0) {
                for (int32_t k = 0; k < 3; ++k)
                    sums[k] += b.m_Sum[k];
                taken += b.m_Count;
            }
            break;
        }
        for (int32_t k = 0; k < 3; ++k)
            sums[k] += b.m_Sum[k];
        taken += b.m_Count;
    }
    if (taken == 0)
        return -1;
    for (int32_t k = 0; k < 3; ++k)
        out[k] = static_cast<int32_t>(sums[k] / taken);
    return 0;
}

int16_t QanZColorHistStat::Add(const QanZColorHistStat& other)
{
    const bool otherBins = other.m_Bins && other.m_BinCount > 0;
    if (otherBins && m_Bins &&
        (m_BinCount != other.m_BinCount || m_LevelMin != other.m_LevelMin || m_LevelMax != other.m_LevelMax))
        return -1;
    if (otherBins && !m_Bins) {
        m_Bins.reset(new (std::nothrow) QanZColorHistStatBin[static_cast<size_t>(other.m_BinCount) + 2]);
        if (!m_Bins)
            return -1;
        std::memcpy(m_Bins.get(), other.m_Bins.get(),
                    sizeof(QanZColorHistStatBin) * (static_cast<size_t>(other.m_BinCount) + 2));
        m_LevelMin = other.m_LevelMin;
        m_LevelMax = other.m_LevelMax;
        m_BinCount = other.m_BinCount;
    } else if (otherBins) {
        for (int32_t i = 0; i < m_BinCount + 2; ++i) {
            for (int32_t k = 0; k < 3; ++k)
                m_Bins[static_cast<size_t>(i)].m_Sum[k] += other.m_Bins[static_cast<size_t>(i)].m_Sum[k];
            m_Bins[static_cast<size_t>(i)].m_Count += other.m_Bins[static_cast<size_t>(i)].m_Count;
        }
    }
    for (int32_t k = 0; k < 4; ++k) {
        m_Sum[k] += other.m_Sum[k];
        m_SumSq[k] += other.m_SumSq[k];
        m_N[k] += other.m_N[k];
    }
    return 0;
}
