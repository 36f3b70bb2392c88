#include "qanbasiclibs/qanz/math/QanZNoiseScan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "qanbasiclibs/qanz/colour/QanZColorLCC.h"

QanZNoiseScanResult& QanZNoiseScanResult::operator=(const QanZNoiseScanResult& other)
{
    m_Kind = other.m_Kind;
    m_WhiteLevel = other.m_WhiteLevel;
    for (int32_t k = 0; k < 4; ++k) {
        if (this != &other)
            m_Curves[k] = other.m_Curves[k];
    }
    return *this;
}

namespace {

// Range and maximum of a group of samples.
struct Group {
    int32_t range;
    int32_t max;
};

inline Group Span(int32_t a, int32_t b, int32_t c, int32_t d)
{
    const int32_t hi = std::max(std::max(a, b), std::max(c, d));
    const int32_t lo = std::min(std::min(a, b), std::min(c, d));
    return {hi - lo, hi};
}

inline Group Span(int32_t a, int32_t b)
{
    return {a > b ? a - b : b - a, std::max(a, b)};
}

inline bool Usable(const Group& g, int32_t flatLength, int32_t threshold)
{
    return g.range < flatLength && g.max < threshold;
}

// The site's cell update once its neighbourhood passed.
inline void Accumulate(QanZNoiseScan::Plane& plane, int32_t value, int32_t mean, int32_t flatIndex,
                       const uint8_t* flatTable, const uint16_t* levelTable, int32_t levelLength, int32_t black)
{
    if (mean >= levelLength)
        return;
    const int32_t row = levelTable[mean];
    const int32_t column = flatTable[flatIndex];
    if (row >= plane.GetHeight() || column >= plane.GetWidth())
        return;
    QanZNoiseScanElement& cell = plane.GetRow(row)[column];
    const int64_t deviation = value - mean;
    cell.m_LevelSum += value - black;
    cell.m_DevSum += deviation;
    cell.m_DevSqSum += deviation * deviation;
    ++cell.m_Count;
}

// The phase of the centre row: 0..3 scanned, anything else refused.
int32_t RowPhase(int32_t patternCode, int32_t row)
{
    const int32_t flip = 2 * (row & 1);
    if (patternCode >= 0 && patternCode < 12)
        return ((patternCode & 3) ^ flip) + (patternCode & ~3);
    // Six-by-six and unknown arrangements have no 2 x 2 phase.
    return -1;
}

} // namespace

void QanZNoiseScan::AddSiteCross(Plane& plane, int32_t x, const uint16_t* const* centre, const uint8_t* flatTable,
                                 int32_t flatLength, const uint16_t* levelTable, int32_t levelLength,
                                 int32_t threshold, int32_t black)
{
    const uint16_t* l0 = centre[-2];
    const uint16_t* l1 = centre[-1];
    const uint16_t* l2 = centre[0];
    const uint16_t* l3 = centre[1];
    const uint16_t* l4 = centre[2];
    const Group s = Span(l2[x - 2], l2[x + 2], l0[x], l4[x]);
    if (!Usable(s, flatLength, threshold))
        return;
    const Group d = Span(l2[x - 1], l2[x + 1], l1[x], l3[x]);
    if (!Usable(d, flatLength, threshold))
        return;
    const Group g = Span(l1[x - 1], l1[x + 1], l3[x - 1], l3[x + 1]);
    if (!Usable(g, flatLength, threshold))
        return;
    const int32_t mean = (l2[x - 2] + l2[x + 2] + l0[x] + l4[x]) / 4;
    const int32_t flat = (2 * s.range + g.range + d.range) / 4;
    Accumulate(plane, l2[x], mean, flat, flatTable, levelTable, levelLength, black);
}

void QanZNoiseScan::AddSiteDiagonal(Plane& plane, int32_t x, const uint16_t* const* centre, const uint8_t* flatTable,
                                    int32_t flatLength, const uint16_t* levelTable, int32_t levelLength,
                                    int32_t threshold, int32_t black)
{
    const uint16_t* l1 = centre[-1];
    const uint16_t* l2 = centre[0];
    const uint16_t* l3 = centre[1];
    const Group h = Span(l2[x - 1], l2[x + 1]);
    if (!Usable(h, flatLength, threshold))
        return;
    const Group v = Span(l1[x], l3[x]);
    if (!Usable(v, flatLength, threshold))
        return;
    const Group g = Span(l1[x - 1], l1[x + 1], l3[x - 1], l3[x + 1]);
    if (!Usable(g, flatLength, threshold))
        return;
    const int32_t mean = (l1[x - 1] + l1[x + 1] + l3[x - 1] + l3[x + 1]) / 4;
    const int32_t flat = (2 * g.range + v.range + h.range) / 4;
    Accumulate(plane, l2[x], mean, flat, flatTable, levelTable, levelLength, black);
}

int16_t QanZNoiseScan::Open(int32_t width, int32_t sampleSize, const uint16_t white[3], const int32_t black[4],
                            int32_t kind, const QanZColorLCC* converter, int32_t patternCode)
{
    if (width <= 0 || sampleSize <= 0 || width > INT32_MAX / 5 / std::max(sampleSize, 2))
        return -1;
    int32_t w = 0;
    int32_t t = 0;
    int32_t lineSize = 0;
    if (!converter) {
        w = std::min<int32_t>(white[0], std::min<int32_t>(white[1], white[2]));
        t = (9 * w) / 10;
        lineSize = width * sampleSize;
    } else {
        const uint32_t k0 = converter->m_WeightB;
        const uint32_t k1 = converter->m_WeightG;
        const uint32_t k2 = converter->m_WeightR;
        w = static_cast<int32_t>((k2 * white[2] + k1 * white[1] + k0 * white[0] + 8192u) >> 14);
        t = static_cast<int32_t>((k1 * white[1] + (k0 + k2) * (white[1] >> 3u) + 8192u) >> 14);
        lineSize = 2 * width;
    }
    if (!m_LineBuffer.Alloc(5 * lineSize, true))
        return -1;

    const int32_t h = (w + 511) / 512;
    uint8_t* flat = h > 0 ? m_FlatTable.Alloc(16 * h, true) : nullptr;
    if (!flat)
        return -1;
    for (int32_t i = 0; i < 16 * h; ++i)
        flat[i] = static_cast<uint8_t>(i / h);

    const int32_t levels = w + 1;
    uint16_t* level = m_LevelTable.Alloc(levels, true);
    if (!level)
        return -1;
    const double m = 0.003 * levels;
    const double c = 0.0009 * levels;
    const double k = 1.0 / (std::sqrt(0.000909) - 0.003);
    const double s = 128.0 / levels;
    for (int32_t j = 0; j < levels; ++j)
        level[j] = static_cast<uint16_t>((std::sqrt(c * j + m * m) - m) * k * s);

    for (int32_t p = 0; p < 4; ++p)
        m_Planes[p].Alloc(0, 0, false);
    for (int32_t p = converter ? 3 : 0; p < (converter ? 4 : 3); ++p) {
        const int16_t rc = m_Planes[p].Alloc(kLevelBins, kFlatBins, false);
        if (rc != 0)
            return rc;
        for (int32_t r = 0; r < kLevelBins; ++r)
            std::memset(m_Planes[p].GetRow(r), 0, sizeof(QanZNoiseScanElement) * kFlatBins);
    }

    m_Width = width;
    m_SampleSize = sampleSize;
    m_WhiteLevel = w;
    m_Threshold = t;
    for (int32_t i = 0; i < 4; ++i)
        m_Black[i] = black[i];
    m_Converter.Set(converter ? new QanZColorLCC(*converter) : nullptr, sizeof(QanZColorLCC));
    m_PatternCode = patternCode;
    m_Result.m_Kind = kind;
    for (int32_t i = 0; i < 5; ++i)
        m_Slots[i] = reinterpret_cast<uint16_t*>(m_LineBuffer.m_Data + static_cast<size_t>(i) * lineSize);
    return 0;
}

int16_t QanZNoiseScan::ScanLineBayer(const uint16_t* line)
{
    if (!line || m_SampleSize != 2 || !m_Slots[0])
        return -1;
    const int32_t flatLength = m_FlatTable.GetValidCount();
    const int32_t levelLength = m_LevelTable.GetValidCount();
    if (!m_FlatTable.m_Data || flatLength <= 0 || !m_LevelTable.m_Data || levelLength <= 0)
        return -1;

    uint16_t* oldest = m_Slots[0];
    for (int32_t i = 0; i < 4; ++i)
        m_Slots[i] = m_Slots[i + 1];
    m_Slots[4] = oldest;
    std::memcpy(m_Slots[4], line, sizeof(uint16_t) * static_cast<size_t>(m_Width));

    if (m_LineCounter < 4) {
        ++m_LineCounter;
        return 0;
    }
    const int32_t row = m_LineCounter - 2;
    ++m_LineCounter;
    const int32_t phase = RowPhase(m_PatternCode, row);
    if (phase < 0 || phase > 3)
        return -1;

    // Per phase: the even site's plane, black and kind, then the odd site's.
    struct Site {
        int32_t plane;
        int32_t black;
        bool cross;
    };
    static constexpr Site kSites[4][2] = {
        {{0, 0, true}, {1, 1, false}},
        {{1, 1, false}, {0, 0, true}},
        {{1, 2, false}, {2, 3, true}},
        {{2, 3, true}, {1, 2, false}},
    };
    const uint16_t* const window[5] = {m_Slots[0], m_Slots[1], m_Slots[2], m_Slots[3], m_Slots[4]};
    const uint16_t* const* centre = &window[2];
    const uint8_t* flat = m_FlatTable.m_Data;
    const uint16_t* level = m_LevelTable.m_Data;
    for (int32_t parity = 0; parity < 2; ++parity) {
        const Site& site = kSites[phase][parity];
        Plane& plane = m_Planes[site.plane];
        if (plane.GetHeight() <= 0)
            continue;
        const int32_t black = m_Black[site.black];
        if (site.cross) {
            for (int32_t x = 2 + parity; x <= m_Width - 3; x += 2)
                AddSiteCross(plane, x, centre, flat, flatLength, level, levelLength, m_Threshold, black);
        } else {
            for (int32_t x = 2 + parity; x <= m_Width - 2; x += 2)
                AddSiteDiagonal(plane, x, centre, flat, flatLength, level, levelLength, m_Threshold, black);
        }
    }
    return 0;
}

int16_t QanZNoiseScan::MakeNoiseCurve(QanZCnvPolyLine* curve, Plane& plane, int32_t minimum)
{
    if (!curve || plane.GetHeight() <= 0)
        return -1;
    const int32_t rows = plane.GetHeight();
    const int32_t columns = plane.GetWidth();
    std::vector<_QANZVECTOR2> points;
    int32_t e = 0;
    while (e < rows) {
        int64_t levelSum = 0;
        int64_t devSum = 0;
        int64_t devSqSum = 0;
        int64_t count = 0;
        auto add = [&](int32_t r, int32_t c) {
            const QanZNoiseScanElement& cell = plane.GetRow(r)[c];
            levelSum += cell.m_LevelSum;
            devSum += cell.m_DevSum;
            devSqSum += cell.m_DevSqSum;
            count += cell.m_Count;
        };
        add(e, 0);
        int32_t j = 0;
        bool reached = count >= minimum;
        // The square anchored at (e, 0) grows one row and one column per step.
        while (!reached && j + 1 < columns) {
            ++j;
            if (e + j < rows)
                for (int32_t c = 0; c < j && !reached; ++c) {
                    add(e + j, c);
                    reached = count >= minimum;
                }
            for (int32_t r = e; r <= e + j && r < rows && !reached; ++r) {
                add(r, j);
                reached = count >= minimum;
            }
        }
        if (reached) {
            const double n = static_cast<double>(count);
            // In doubles: the 64-bit product count * squares can overflow.
            const double radicand =
                count > 1 ? (n * static_cast<double>(devSqSum) - static_cast<double>(devSum) * devSum) / ((n - 1.0) * n)
                          : 0.0;
            points.push_back({static_cast<double>(levelSum) / n, radicand > 0.0 ? std::sqrt(radicand) : 0.0});
            e += j + 1;
        } else {
            e += count == 0 ? j + 1 : 1;
        }
    }
    if (points.empty())
        return -1;
    return curve->SetPoints(points.data(), static_cast<int32_t>(points.size()), true);
}

int16_t QanZNoiseScan::MakeResult()
{
    m_LineBuffer.DeleteFunc();
    for (uint16_t*& slot : m_Slots)
        slot = nullptr;
    int16_t result = 0;
    if (m_Converter.Get()) {
        if (m_Planes[3].GetHeight() <= 0)
            return -1;
        QanZCnvPolyLine curve;
        result = MakeNoiseCurve(&curve, m_Planes[3], kMinimumSamples);
        if (result != 0)
            return result;
        m_Result.m_Curves[3] = curve;
    } else {
        if (m_Planes[0].GetHeight() <= 0 || m_Planes[1].GetHeight() <= 0 || m_Planes[2].GetHeight() <= 0)
            return -1;
        // Each plane's curve stands on its own: a plane without enough flat sites
        // does not cost the others theirs.
        for (int32_t p = 0; p < 3; ++p) {
            QanZCnvPolyLine curve;
            const int16_t rc = MakeNoiseCurve(&curve, m_Planes[p], kMinimumSamples);
            if (rc == 0)
                m_Result.m_Curves[p] = curve;
            else if (result == 0)
                result = rc;
        }
    }
    m_Result.m_WhiteLevel = m_WhiteLevel;
    m_Converter.Set(nullptr, 0);
    for (Plane& plane : m_Planes)
        plane.Alloc(0, 0, false);
    return result;
}

int16_t QanZNoiseScan::GetResult(QanZNoiseScanResult* out) const
{
    if (!out)
        return 0;
    bool any = false;
    for (const QanZCnvPolyLine& c : m_Result.m_Curves)
        any = any || c.GetCount() >= 2;
    if (!any)
        return -1;
    *out = m_Result;
    return 0;
}
