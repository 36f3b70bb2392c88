#include "qanbasiclibs/qanz/math/QanZFilterCalc.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <cstddef>
#include <cstdio>

#include "qanbasiclibs/qanz/core/QanZMath.h"

namespace {

constexpr int32_t kSoftLimit = 80;   // radii up to this get a soft edge
constexpr int32_t kSnapAbove = 159;  // radii above this are snapped to whole pixels
constexpr int32_t kTableLimit = 2048;
constexpr int32_t kFixedSlideRows = 256; // the fixed-radius routine slides up to R = 256

// Channel sums and divisor of one disc. 64-bit: the largest table disc holds 51,433
// pixels, whose sum leaves the int32 range above channel value 41,753.
struct Sums {
    int64_t c[3] = {0, 0, 0};
    int64_t n = 0;

    void Add(const uint16_t* p, int64_t weight)
    {
        c[0] += weight * p[0];
        c[1] += weight * p[1];
        c[2] += weight * p[2];
        n += weight;
    }
    void Sub(const uint16_t* p)
    {
        c[0] -= p[0];
        c[1] -= p[1];
        c[2] -= p[2];
        n -= 1;
    }
};

// Line access of one pixel layout: three channels (stride 3) or three channels and
// a radius word (stride 4); the masked form counts only pixels whose radius word is
// above 0.
template <int kStride, bool kMasked>
struct Lines {
    const uint16_t* const* lines;

    const uint16_t* At(int64_t x, int64_t dy) const { return lines[dy] + x * kStride; }
    static bool Valid(const uint16_t* p)
    {
        if constexpr (kMasked)
            return static_cast<int16_t>(p[3]) > 0;
        else
            return true;
    }
    void Add(Sums& s, int64_t x, int64_t dy) const
    {
        const uint16_t* p = At(x, dy);
        if (Valid(p))
            s.Add(p, 1);
    }
    void Sub(Sums& s, int64_t x, int64_t dy) const
    {
        const uint16_t* p = At(x, dy);
        if (Valid(p))
            s.Sub(p);
    }
    void AddSpan(Sums& s, int64_t x0, int64_t x1, int64_t dy) const
    {
        for (int64_t x = x0; x <= x1; ++x)
            Add(s, x, dy);
    }
    void SubSpan(Sums& s, int64_t x0, int64_t x1, int64_t dy) const
    {
        for (int64_t x = x0; x <= x1; ++x)
            Sub(s, x, dy);
    }
};

void CopyPixel(uint16_t* out, const uint16_t* in)
{
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
}

// (sum × q) >> 31 with q = floor(2^31 / n) (2^31 - 1 for n = 1); an empty
// neighbourhood copies the centre pixel.
void Emit(uint16_t* out, const Sums& s, const uint16_t* centre)
{
    if (s.n <= 0) {
        CopyPixel(out, centre);
        return;
    }
    int64_t q;
    if (s.n <= INT32_MAX) {
        QanZFixedDivider divider;
        divider.Set(static_cast<int32_t>(s.n));
        q = divider.m_Reciprocal;
    } else {
        q = (INT64_C(1) << 31) / s.n;
    }
    for (int i = 0; i < 3; ++i)
        out[i] = static_cast<uint16_t>((s.c[i] * q) >> 31);
}

// Soft disc of radius r (1 .. 80): weight 16 inside r, falling linearly to 0 at the
// outer radius o; extent limited to maxExtent when that is not negative.
template <int kStride, bool kMasked>
Sums SoftDisc(const Lines<kStride, kMasked>& in, int64_t x, int64_t r, int64_t maxExtent)
{
    const int64_t o = r + ((81 - r) * 16) / 80;
    int64_t e = (o + 15) / 16;
    if (maxExtent >= 0)
        e = std::min(e, maxExtent);
    const int64_t r2 = r * r;
    const int64_t o2 = o * o;
    Sums s;
    for (int64_t dy = -e; dy <= e; ++dy) {
        for (int64_t dx = -e; dx <= e; ++dx) {
            const int64_t d = (dx * dx + dy * dy) * 256;
            int64_t weight;
            if (d <= r2)
                weight = 16;
            else if (d < o2)
                weight = ((o2 - d) * 16) / (o2 - r2);
            else
                continue;
            if (weight <= 0)
                continue;
            const uint16_t* p = in.At(x + dx, dy);
            if (in.Valid(p))
                s.Add(p, weight);
        }
    }
    return s;
}

// Hard disc of radius r cut to the square of extent e, every pixel weight 1.
template <int kStride, bool kMasked>
Sums HardDisc(const Lines<kStride, kMasked>& in, int64_t x, int64_t r, int64_t e)
{
    const int64_t r2 = r * r;
    Sums s;
    for (int64_t dy = -e; dy <= e; ++dy) {
        for (int64_t dx = -e; dx <= e; ++dx) {
            if ((dx * dx + dy * dy) * 256 <= r2)
                in.Add(s, x + dx, dy);
        }
    }
    return s;
}

template <int kStride, bool kMasked>
void AddDisc(const Lines<kStride, kMasked>& in, Sums& s, int64_t x, const QANZFILTERCALC_CIRCLE_AVG* disc)
{
    for (const QANZFILTERCALC_CIRCLE_AVG* row = disc; row->dy != INT16S_MIN; ++row)
        in.AddSpan(s, x - row->w, x + row->w, row->dy);
}

// The disc at x - 1 slid one column to the right.
template <int kStride, bool kMasked>
void SlideDisc(const Lines<kStride, kMasked>& in, Sums& s, int64_t x, const QANZFILTERCALC_CIRCLE_AVG* disc)
{
    for (const QANZFILTERCALC_CIRCLE_AVG* row = disc; row->dy != INT16S_MIN; ++row) {
        in.Add(s, x + row->w, row->dy);
        in.Sub(s, x - row->w - 1, row->dy);
    }
}

// Moves the sums of the old disc centred at x - 1 to the new disc centred at x, row
// by row in ascending dy.
template <int kStride, bool kMasked>
void MoveDisc(const Lines<kStride, kMasked>& in, Sums& s, int64_t x, const QANZFILTERCALC_CIRCLE_AVG* oldRow,
              const QANZFILTERCALC_CIRCLE_AVG* newRow)
{
    for (;;) {
        const bool oldEnd = oldRow->dy == INT16S_MIN;
        const bool newEnd = newRow->dy == INT16S_MIN;
        if (oldEnd && newEnd)
            return;
        if (newEnd || (!oldEnd && oldRow->dy < newRow->dy)) {
            in.SubSpan(s, x - 1 - oldRow->w, x - 1 + oldRow->w, oldRow->dy);
            ++oldRow;
        } else if (oldEnd || newRow->dy < oldRow->dy) {
            in.AddSpan(s, x - newRow->w, x + newRow->w, newRow->dy);
            ++newRow;
        } else {
            const int64_t dy = newRow->dy;
            const int64_t oldLeft = x - 1 - oldRow->w;
            const int64_t newLeft = x - newRow->w;
            const int64_t oldRight = x - 1 + oldRow->w;
            const int64_t newRight = x + newRow->w;
            if (oldLeft < newLeft)
                in.SubSpan(s, oldLeft, newLeft - 1, dy);
            else if (newLeft < oldLeft)
                in.AddSpan(s, newLeft, oldLeft - 1, dy);
            if (newRight > oldRight)
                in.AddSpan(s, oldRight + 1, newRight, dy);
            else if (newRight < oldRight)
                in.SubSpan(s, newRight + 1, oldRight, dy);
            ++oldRow;
            ++newRow;
        }
    }
}

// Per-pixel radius routine shared by the radius-array and radius-plane forms.
template <int kStride, bool kMasked, class RadiusOf>
void CircleAvgLine(const uint16_t* const* lines, uint16_t* out, int32_t width, int32_t maxExtent, RadiusOf radiusOf)
{
    const QanZFilterCalcCircleTables& tables = QanZFilterCalc::GetCircleAvgTables();
    const Lines<kStride, kMasked> in{lines};
    maxExtent = std::max(maxExtent, 0);
    // The sliding state: the disc of the previous pixel when it took the table path.
    const QANZFILTERCALC_CIRCLE_AVG* previous = nullptr;
    Sums s;
    for (int32_t x = 0; x < width; ++x) {
        int64_t r = radiusOf(x);
        const uint16_t* centre = in.At(x, 0);
        uint16_t* o = out + static_cast<ptrdiff_t>(x) * 3;
        if (r <= 0) {
            CopyPixel(o, centre);
            previous = nullptr;
            continue;
        }
        if (r <= kSoftLimit) {
            Emit(o, SoftDisc(in, x, r, maxExtent), centre);
            previous = nullptr;
            continue;
        }
        const int64_t whole = (r + 15) / 16;
        if (r > kSnapAbove)
            r = whole * 16;
        if (whole > maxExtent || r > kTableLimit) {
            Emit(o, HardDisc(in, x, r, std::min<int64_t>(whole, maxExtent)), centre);
            previous = nullptr;
            continue;
        }
        const QANZFILTERCALC_CIRCLE_AVG* disc = tables.s_pCirclePos[r];
        if (previous == disc) {
            SlideDisc(in, s, x, disc);
        } else if (previous) {
            MoveDisc(in, s, x, previous, disc);
        } else {
            s = Sums();
            AddDisc(in, s, x, disc);
        }
        previous = disc;
        Sums result = s;
        if constexpr (!kMasked)
            result.n = tables.s_SumCnt[r];
        Emit(o, result, centre);
    }
}

} // namespace

int64_t QanZFilterCalc::MakeCircleDisc(int64_t r, QANZFILTERCALC_CIRCLE_AVG* rows)
{
    const int64_t whole = (r + 15) / 16;
    const int64_t a = r < 160 ? r : whole * 16;
    const int64_t a2 = a * a;
    int64_t count = 0;
    int32_t k = 0;
    for (int64_t dy = -whole; dy <= whole; ++dy) {
        // The largest w with (w² + dy²) × 256 <= a²; none when dy itself is outside.
        if (dy * dy * 256 > a2)
            continue;
        int64_t w = static_cast<int64_t>(std::sqrt(static_cast<double>(a2 / 256 - dy * dy)));
        while (w > 0 && (w * w + dy * dy) * 256 > a2)
            --w;
        while (((w + 1) * (w + 1) + dy * dy) * 256 <= a2)
            ++w;
        rows[k].w = static_cast<int16_t>(w);
        rows[k].dy = static_cast<int16_t>(dy);
        ++k;
        count += 2 * w + 1;
    }
    rows[k].w = INT16S_MIN;
    rows[k].dy = INT16S_MIN;
    return count;
}

const QanZFilterCalcCircleTables& QanZFilterCalc::GetCircleAvgTables()
{
    static const QanZFilterCalcCircleTables tables = [] {
        QanZFilterCalcCircleTables t{};
        std::vector<size_t> starts(QanZFilterCalcCircleTables::kRadiusCount);
        std::array<QANZFILTERCALC_CIRCLE_AVG, 2 * 128 + 2> rows{};
        int64_t previousCount = -1;
        size_t start = 0;
        for (int32_t r = 0; r < QanZFilterCalcCircleTables::kRadiusCount; ++r) {
            const int64_t count = MakeCircleDisc(r, rows.data());
            t.s_SumCnt[r] = static_cast<int32_t>(count);
            if (count != previousCount) {
                start = t.m_Pool.size();
                for (const QANZFILTERCALC_CIRCLE_AVG& row : rows) {
                    t.m_Pool.push_back(row);
                    if (row.dy == INT16S_MIN)
                        break;
                }
                previousCount = count;
            }
            starts[static_cast<size_t>(r)] = start;
        }
        // The pool no longer grows: its addresses can be handed out.
        for (int32_t r = 0; r < QanZFilterCalcCircleTables::kRadiusCount; ++r)
            t.s_pCirclePos[r] = t.m_Pool.data() + starts[static_cast<size_t>(r)];
        return t;
    }();
    return tables;
}

int16_t QanZFilterCalc::CircleAvgFixed(const uint16_t* const* lines, uint16_t* out, int32_t width, int32_t radius)
{
    const Lines<3, false> in{lines};
    int64_t r = radius;
    if (r <= 0) {
        for (int32_t x = 0; x < width; ++x)
            CopyPixel(out + static_cast<ptrdiff_t>(x) * 3, in.At(x, 0));
        return 0;
    }
    if (r <= kSoftLimit) {
        for (int32_t x = 0; x < width; ++x)
            Emit(out + static_cast<ptrdiff_t>(x) * 3, SoftDisc(in, x, r, -1), in.At(x, 0));
        return 0;
    }
    const int64_t whole = (r + 15) / 16;
    if (r > kSnapAbove)
        r = whole * 16;
    if (whole > kFixedSlideRows) {
        for (int32_t x = 0; x < width; ++x)
            Emit(out + static_cast<ptrdiff_t>(x) * 3, HardDisc(in, x, r, whole), in.At(x, 0));
        return 0;
    }
    std::array<QANZFILTERCALC_CIRCLE_AVG, 2 * kFixedSlideRows + 2> disc{};
    const int64_t count = MakeCircleDisc(r, disc.data());
    Sums s;
    for (int32_t x = 0; x < width; ++x) {
        if (x == 0)
            AddDisc(in, s, x, disc.data());
        else
            SlideDisc(in, s, x, disc.data());
        Sums result = s;
        result.n = count;
        Emit(out + static_cast<ptrdiff_t>(x) * 3, result, in.At(x, 0));
    }
    return 0;
}

int16_t QanZFilterCalc::CircleAvgRadiusArray(const uint16_t* const* lines, uint16_t* out, int32_t width,
                                             int32_t maxExtent, const int32_t* radii)
{
    CircleAvgLine<3, false>(lines, out, width, maxExtent, [radii](int32_t x) { return radii[x]; });
    return 0;
}

int16_t QanZFilterCalc::CircleAvgRadiusPlane(const uint16_t* const* lines, uint16_t* out, int32_t width,
                                             int32_t maxExtent)
{
    const uint16_t* centre = lines[0];
    CircleAvgLine<4, false>(lines, out, width, maxExtent,
                            [centre](int32_t x) { return static_cast<int16_t>(centre[x * 4 + 3]); });
    return 0;
}

int16_t QanZFilterCalc::CircleAvgRadiusPlaneMasked(const uint16_t* const* lines, uint16_t* out, int32_t width,
                                                   int32_t maxExtent)
{
    const uint16_t* centre = lines[0];
    CircleAvgLine<4, true>(lines, out, width, maxExtent,
                           [centre](int32_t x) { return static_cast<int16_t>(centre[x * 4 + 3]); });
    return 0;
}

int16_t QanZFilterCalc::PrintCircleAvgTables()
{
    constexpr int32_t n = QanZFilterCalcCircleTables::kRadiusCount;
    std::vector<int32_t> counts(n);
    std::array<QANZFILTERCALC_CIRCLE_AVG, 2 * 128 + 2> rows{};
    for (int32_t r = 0; r < n; ++r)
        counts[static_cast<size_t>(r)] = static_cast<int32_t>(MakeCircleDisc(r, rows.data()));
    std::printf("static INT32S s_SumCnt[] = {\t/* Bokeh -> SumCnt(合計するピクセル数) テーブル */\n");
    for (int32_t r = 0; r < n; ++r)
        std::printf("%d,", counts[static_cast<size_t>(r)]);
    std::printf("\n};\n");
    for (int32_t r = 0; r < n; ++r) {
        if (r > 0 && counts[static_cast<size_t>(r)] == counts[static_cast<size_t>(r) - 1])
            continue;
        std::printf("static QANZFILTERCALC_CIRCLE_AVG s_CirclePos%04d[] = {\n", counts[static_cast<size_t>(r)]);
        MakeCircleDisc(r, rows.data());
        for (const QANZFILTERCALC_CIRCLE_AVG* row = rows.data(); row->dy != INT16S_MIN; ++row)
            std::printf("\t{%3d,%3d},\n", row->w, row->dy);
        std::printf("\t{INT16S_MIN,INT16S_MIN}\n};\n");
    }
    std::printf("static QANZFILTERCALC_CIRCLE_AVG *s_pCirclePos[] = {\n");
    for (int32_t r = 0; r < n; ++r)
        std::printf("\ts_CirclePos%04d,\t/* %4d */\n", counts[static_cast<size_t>(r)], r);
    std::printf("};\n");
    std::fflush(stdout);
    return 0;
}
