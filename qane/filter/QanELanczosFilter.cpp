#include "qane/filter/QanELanczosFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

uint16_t Clamp16(int32_t v)
{
    return static_cast<uint16_t>(std::clamp(v, 0, 65535));
}

} // namespace

int32_t QanEResampleTable::RadiusFor(int32_t lobes, double scale)
{
    if (!(scale > 0.0) || !std::isfinite(scale))
        return -1;
    const double r = std::ceil(lobes / scale - 1e-10);
    if (!(r <= kMaxRadius))
        return -1;
    return std::max(static_cast<int32_t>(r), lobes);
}

void QanEResampleTable::Clear()
{
    m_Table.m_Rows.DeleteFunc();
    m_Table.m_Width = 0;
    m_Table.m_Height = 0;
    m_Divisors.DeleteFunc();
    m_Centers.DeleteFunc();
    m_nCount = 0;
    m_nRadius = 0;
    m_Scale = 0.0;
    m_nFirst = 0;
}

int16_t QanEResampleTable::MakeTable(double scale, int32_t count, int32_t first)
{
    Clear();
    if (count <= 0)
        return -10001;
    const int32_t r = RadiusFor(m_nLobes, scale);
    if (r < 0 || m_nLobes > kMaxRadius)
        return -10001;
    const int32_t taps = 2 * r + 1;
    if (!m_Divisors.Alloc(count, true) || !m_Centers.Alloc(count, true) || m_Table.Alloc(count, taps, false) != 0) {
        Clear();
        return -10001;
    }
    std::vector<double> w(static_cast<size_t>(taps));
    m_Scale = scale;
    m_nRadius = r;
    m_nCount = count;
    m_nFirst = first;
    for (int32_t i = 0; i < count; ++i) {
        const double c = (static_cast<double>(first) + i + 0.5) / scale - 0.5;
        const double n = std::floor(c + 0.5);
        m_Centers.GetData()[i] = static_cast<int32_t>(std::clamp(n, -2147483647.0, 2147483647.0));
        RowWeights(c - n, w.data());
        double sum = 0.0;
        for (double v : w)
            sum += v;
        int16_t* row = m_Table.GetRow(i);
        int32_t divisor = 0;
        for (int32_t k = 0; k < taps; ++k) {
            const double q = w[static_cast<size_t>(k)] / sum * 8192.0 + 0.5;
            row[k] = UnitTaps() ? int16_t{1} : static_cast<int16_t>(std::clamp(std::trunc(q), -32768.0, 32767.0));
            divisor += row[k];
        }
        if (divisor == 0 || !std::isfinite(sum)) {
            Clear();
            return -10001;
        }
        m_Divisors.GetData()[i] = divisor;
    }
    return 0;
}

int16_t QanEResampleTable::FilterLineH(const uint16_t* src, int32_t srcCount, uint16_t* dst, int32_t dstCount,
                                       int32_t srcOrigin)
{
    if (!src || !dst || srcCount <= 0 || dstCount > m_nCount || dstCount < 0)
        return -10001;
    const int32_t r = m_nRadius;
    if (m_Scale == 1.0) {
        for (int32_t i = 0; i < dstCount; ++i) {
            const int32_t j = std::clamp(GetCenter(i) - srcOrigin, 0, srcCount - 1);
            std::memcpy(dst + 3 * i, src + 3 * j, 6);
        }
        return 0;
    }
    for (int32_t i = 0; i < dstCount; ++i) {
        const int16_t* w = m_Table.GetRow(i);
        const int32_t n = GetCenter(i) - srcOrigin;
        int32_t s0 = 0, s1 = 0, s2 = 0;
        if (n - r >= 0 && n + r < srcCount) {
            const uint16_t* p = src + 3 * (n - r);
            for (int32_t k = 0; k <= 2 * r; ++k, p += 3) {
                s0 += w[k] * p[0];
                s1 += w[k] * p[1];
                s2 += w[k] * p[2];
            }
        } else {
            for (int32_t k = 0; k <= 2 * r; ++k) {
                const uint16_t* p = src + 3 * std::clamp(n - r + k, 0, srcCount - 1);
                s0 += w[k] * p[0];
                s1 += w[k] * p[1];
                s2 += w[k] * p[2];
            }
        }
        const int32_t d = m_Divisors.GetData()[i];
        dst[3 * i] = Clamp16(s0 / d);
        dst[3 * i + 1] = Clamp16(s1 / d);
        dst[3 * i + 2] = Clamp16(s2 / d);
    }
    return 0;
}

int16_t QanEResampleTable::FilterLineV(const uint16_t* const* rows, uint16_t* dst, int32_t width, int32_t index)
{
    if (!rows || !dst)
        return -10001;
    if (m_Scale == 1.0) {
        if (!rows[0])
            return -10001;
        std::memcpy(dst, rows[0], static_cast<size_t>(width) * 6);
        return 0;
    }
    if (index < 0 || index >= m_nCount)
        return -10001;
    const int32_t r = m_nRadius;
    const int16_t* w = m_Table.GetRow(index);
    const int32_t d = m_Divisors.GetData()[index];
    const int32_t n = 3 * width;
    m_Sums.assign(static_cast<size_t>(n), 0);
    std::vector<int32_t>& sum = m_Sums;
    for (int32_t k = -r; k <= r; ++k) {
        const uint16_t* p = rows[k];
        const int32_t wk = w[k + r];
        if (!p)
            return -10001;
        for (int32_t i = 0; i < n; ++i)
            sum[static_cast<size_t>(i)] += wk * p[i];
    }
    for (int32_t i = 0; i < n; ++i)
        dst[i] = Clamp16(sum[static_cast<size_t>(i)] / d);
    return 0;
}

// --- Lanczos -------------------------------------------------------------------

int16_t QanELanczosFilter::SetLobes(int32_t lobes)
{
    if (lobes < 1 || lobes > kMaxRadius)
        return -10001;
    m_nLobes = lobes;
    return 0;
}

double QanELanczosFilter::Weight(double x) const
{
    if (std::fabs(x) <= 1e-10)
        return 1.0;
    if (std::fabs(x) >= m_nLobes)
        return 0.0;
    const double pi = 4.0 * std::atan(1.0);
    const double d = pi * x;
    const double e = d / m_nLobes;
    return std::sin(e) * std::sin(d) / (e * d);
}

void QanELanczosFilter::RowWeights(double frac, double* w)
{
    const int32_t r = m_nRadius;
    for (int32_t k = -r; k <= r; ++k) {
        double t = k - frac;
        if (m_Scale < 1.0)
            t *= m_Scale;
        w[k + r] = Weight(t);
    }
}

// --- Box ---------------------------------------------------------------------------

int16_t QanEResizeFilter::SetLobes(int32_t lobes)
{
    if (lobes < 0 || lobes > kMaxRadius)
        return -10001;
    m_nLobes = lobes;
    return 0;
}

void QanEResizeFilter::RowWeights(double, double* w)
{
    std::fill_n(w, 2 * m_nRadius + 1, 1.0);
}
