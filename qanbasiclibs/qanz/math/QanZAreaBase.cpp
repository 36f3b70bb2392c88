#include "qanbasiclibs/qanz/math/QanZAreaBase.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/math/QanZInterpValueCache.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"

namespace {

// The coefficients of QanZRealZoom::CalcSpline; d and f receive the differences
// and elimination values.
void SplineCoefficients(const int32_t* y, int64_t* d, int64_t* f, int64_t* a, int64_t* b, int64_t* c)
{
    for (int k = 1; k <= 5; ++k)
        d[k] = (static_cast<int64_t>(y[k]) - y[k - 1]) * 128;
    f[1] = d[2] - d[1];
    f[2] = d[3] - f[1] / 4 - d[2];
    f[3] = d[4] - (f[2] * 17) / 64 - d[3];
    f[4] = d[5] - (f[3] * 17) / 64 - d[4];
    const int64_t m4 = (f[4] * 64) / 239;
    const int64_t m3 = ((f[3] - m4) * 64) / 239;
    const int64_t m2 = ((f[2] - m3) * 4) / 15;
    *a = m3 - m2;
    *b = m2 * 384;
    *c = (d[3] - 2 * m2 - m3) * 128;
}

int64_t EvaluateSpline(int64_t a, int64_t b, int64_t c, int64_t y2, int32_t fraction)
{
    const int64_t w = fraction / 8;
    const int64_t v = (((a * w + b) * w) / 128 + c) * w / 2097152 + y2;
    return v < 0 ? 0 : v;
}

int32_t SaturateInt32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Spline of QanZRealZoom, for the 8-bit and 64-bit samplers.
struct RealZoomSpline {
    QanZRealZoom zoom;
    int64_t operator()(const int64_t* s, int32_t fraction)
    {
        int32_t y[6];
        for (int k = 0; k < 6; ++k)
            y[k] = SaturateInt32(s[k]);
        zoom.m_pSamples = y;
        zoom.CalcSpline();
        const int64_t v = zoom.Evaluate(fraction);
        zoom.m_pSamples = nullptr;
        return v;
    }
};

// The four-pivot form of the full-range 16-bit sampler.
struct FourPivotSpline {
    int64_t operator()(const int64_t* s, int32_t fraction) const
    {
        int64_t d[6];
        for (int k = 1; k <= 5; ++k)
            d[k] = (s[k] - s[k - 1]) * 128;
        const int64_t f1 = d[2] - d[1];
        const int64_t f2 = d[3] - f1 / 4 - d[2];
        const int64_t f3 = d[4] - f2 / 4 - d[3];
        const int64_t f4 = d[5] - f3 / 4 - d[4];
        const int64_t m4 = f4 / 4;
        const int64_t m3 = (f3 - m4) / 4;
        const int64_t m2 = (f2 - m3) / 4;
        const int64_t big = d[3] - 2 * m2 - m3;
        const int64_t w = fraction / 8;
        const int64_t v = s[2] + w * (big + w * (3 * m2 + (m3 - m2) * w / 128) / 128) / 16384;
        return v < 0 ? 0 : v;
    }
};

bool Smooth(const int64_t* s, int64_t threshold)
{
    for (int k = 0; k < 5; ++k) {
        if (std::llabs(s[k] - s[k + 1]) > threshold)
            return false;
    }
    for (int k = 0; k < 4; ++k) {
        if (std::llabs(s[k] - s[k + 2]) > threshold)
            return false;
    }
    return true;
}

int64_t Linear(int64_t p, int64_t q, int32_t f)
{
    return p == q ? p : (f * q + (1024 - f) * p) / 1024;
}

// One interpolation step over n samples (2 bilinear, 6 cubic) between the samples
// p = s[n / 2 - 1] and q = s[n / 2], for channel ch. alpha holds the alpha samples
// of the same step.
template <class Spline>
int64_t Step(const int64_t* s, const int64_t* alpha, int n, int ch, int32_t f, int64_t threshold, Spline& spline)
{
    const int64_t p = s[n / 2 - 1];
    const int64_t q = s[n / 2];
    bool plain = ch == 3;
    if (!plain) {
        plain = std::all_of(alpha, alpha + n, [&](int64_t a) { return a == alpha[0]; });
        if (!plain) {
            if (p == q)
                return p;
            const int64_t wp = (1024 - f) * alpha[n / 2 - 1];
            const int64_t wq = f * alpha[n / 2];
            if (wp == 0)
                return q;
            if (wq == 0)
                return p;
            return (wp * p + wq * q) / (wp + wq);
        }
    }
    if (n == 2 || Smooth(s, threshold))
        return Linear(p, q, f);
    return spline(s, f);
}

template <class T, class Spline>
int16_t Sample(double x, double y, T* out, QanZTccb* image, int32_t mode, int32_t pixelSize, int64_t threshold,
               int64_t maxValue)
{
    if (!image || !out || image->GetPixelSize() != pixelSize || !std::isfinite(x) || !std::isfinite(y))
        return 1;
    const double fx0 = std::floor(x);
    const double fy0 = std::floor(y);
    // The 6 × 6 block must stay inside the int32 plane.
    if (fx0 < INT32_MIN + 2.0 || fx0 > INT32_MAX - 4.0 || fy0 < INT32_MIN + 2.0 || fy0 > INT32_MAX - 4.0)
        return 1;
    const int32_t ix = static_cast<int32_t>(fx0);
    const int32_t iy = static_cast<int32_t>(fy0);
    const int32_t fx = static_cast<int32_t>((x - fx0) * 1024.0);
    const int32_t fy = static_cast<int32_t>((y - fy0) * 1024.0);
    const bool cubic = mode == 1;
    const int n = cubic ? 6 : 2;
    const int32_t ox = cubic ? ix - 2 : ix;
    const int32_t oy = cubic ? iy - 2 : iy;
    std::array<T, 6 * 6 * 4> block{};
    if (image->ReadRect(QanZRect(ox, oy, ox + n, oy + n), QanZRect(0, 0, n, n), block.data(), n, n) != 0)
        return 1;
    Spline spline;
    // Vertical pass: one value per column and channel.
    int64_t column[6][4];
    for (int c = 0; c < n; ++c) {
        int64_t s[4][6];
        for (int r = 0; r < n; ++r) {
            for (int ch = 0; ch < 4; ++ch)
                s[ch][r] = block[static_cast<size_t>((r * n + c) * 4 + ch)];
        }
        for (int ch = 3; ch >= 0; --ch)
            column[c][ch] = Step(s[ch], s[3], n, ch, fy, threshold, spline);
    }
    // Horizontal pass over the column values.
    int64_t s[4][6];
    for (int c = 0; c < n; ++c) {
        for (int ch = 0; ch < 4; ++ch)
            s[ch][c] = column[c][ch];
    }
    for (int ch = 3; ch >= 0; --ch) {
        const int64_t v = Step(s[ch], s[3], n, ch, fx, threshold, spline);
        out[ch] = static_cast<T>(std::clamp<int64_t>(v, 0, maxValue));
    }
    return 0;
}

// Lattice in-fill ------------------------------------------------------------------

// Reads and writes one byte channel of a 4-byte image.
struct ByteChannel {
    QanZTccb* image;
    int32_t offset;

    int32_t Get(int32_t x, int32_t y) const
    {
        uint8_t p[4] = {0, 0, 0, 0};
        image->GetPixel(x, y, p);
        return p[offset];
    }
    void Put(int32_t x, int32_t y, int32_t value) const
    {
        uint8_t p[4] = {0, 0, 0, 0};
        if (image->GetPixel(x, y, p) != 0)
            return;
        p[offset] = static_cast<uint8_t>(std::clamp(value, 0, 255));
        image->PutPixel(x, y, p);
    }
};

// The six known values around the gap after known value j of a line of count known
// values, indices clamped to the line: the first value repeats at the start, the
// last at the end.
template <class Known>
void SixAround(const Known& known, int32_t j, int32_t count, int32_t s[6])
{
    for (int k = 0; k < 6; ++k)
        s[k] = known(std::clamp(j - 2 + k, 0, count - 1));
}

// The fraction of a missing value: the midpoint, or with edge moving, nearer the
// flatter side when the two middle samples form an edge.
int32_t Fraction(const int32_t s[6], bool edgeMove)
{
    if (!edgeMove || !QanZInterpEdge::IsEdge(s))
        return 512;
    switch (QanZInterpEdge::Classify(s[1], s[2], s[3])) {
    case 1:
    case 2:
        return 640;
    case 3:
    case 6:
        return 384;
    default:
        return 512;
    }
}

} // namespace

QanZRealZoom::~QanZRealZoom()
{
    Free();
}

void QanZRealZoom::Free()
{
    delete[] m_pDiff;
    delete[] m_pWork;
    m_pDiff = nullptr;
    m_pWork = nullptr;
    m_pSamples = nullptr;
    m_bAllocated = false;
}

void QanZRealZoom::CalcSpline()
{
    if (!m_bAllocated) {
        const int32_t* samples = m_pSamples;
        Free();
        m_pSamples = samples;
        m_pDiff = new (std::nothrow) int64_t[6]();
        m_pWork = new (std::nothrow) int64_t[6]();
        m_bAllocated = m_pDiff && m_pWork;
    }
    if (!m_pSamples) {
        m_A = m_B = m_C = 0;
        return;
    }
    int64_t d[6] = {};
    int64_t f[6] = {};
    SplineCoefficients(m_pSamples, m_bAllocated ? m_pDiff : d, m_bAllocated ? m_pWork : f, &m_A, &m_B, &m_C);
}

int64_t QanZRealZoom::Evaluate(int32_t fraction) const
{
    return EvaluateSpline(m_A, m_B, m_C, m_pSamples ? m_pSamples[2] : 0, fraction);
}

int32_t QanZAreaBase::RealZoom(const int32_t samples[6], int32_t fraction)
{
    m_RealZoom.m_pSamples = samples;
    m_RealZoom.CalcSpline();
    const int64_t v = m_RealZoom.Evaluate(fraction);
    return SaturateInt32(v);
}

int16_t QanZAreaBase::GetRealPixel(double x, double y, void* out, QanZTccb* image, int32_t mode)
{
    if (!image)
        return 1;
    if (image->GetPixelSize() == QanZTccb::kPixelBytesBGRA64)
        return GetRealPixel64(x, y, static_cast<uint16_t*>(out), image, mode);
    return Sample<uint8_t, RealZoomSpline>(x, y, static_cast<uint8_t*>(out), image, mode,
                                           QanZTccb::kPixelBytesBGRA32, 32, 255);
}

int16_t QanZAreaBase::GetRealPixel64(double x, double y, uint16_t out[4], QanZTccb* image, int32_t mode)
{
    return Sample<uint16_t, RealZoomSpline>(x, y, out, image, mode, QanZTccb::kPixelBytesBGRA64, 512, 65535);
}

int16_t QanZAreaBase::GetRealPixel16(double x, double y, uint16_t out[4], QanZTccb* image, int32_t mode)
{
    return Sample<uint16_t, FourPivotSpline>(x, y, out, image, mode, QanZTccb::kPixelBytesBGRA64, 512, 65535);
}

void QanZAreaBase::FillLattice(QanZTccb* image, int32_t byteOffset, int32_t pattern)
{
    if (!image || image->GetPixelSize() != QanZTccb::kPixelBytesBGRA32 || byteOffset < 0 || byteOffset > 3)
        return;
    bool edgeMove = false;
    switch (pattern) {
    case 10:
    case 12:
    case 14:
    case 15:
        edgeMove = true;
        pattern -= 8;
        break;
    default:
        if (pattern < 0 || pattern > 7)
            return;
        break;
    }
    QanZRect rect;
    image->GetImageRect(&rect);
    const int64_t width64 = static_cast<int64_t>(rect.right) - rect.left;
    const int64_t height64 = static_cast<int64_t>(rect.bottom) - rect.top;
    if (width64 < 1 || height64 < 1 || width64 > INT32_MAX / 2 || height64 > INT32_MAX / 2)
        return;
    const int32_t width = static_cast<int32_t>(width64);
    const int32_t height = static_cast<int32_t>(height64);
    const ByteChannel channel{image, byteOffset};
    const int32_t left = rect.left;
    const int32_t top = rect.top;

    // Interpolates along one line of length cells whose known cells have the parity
    // first (0 or 1); at(i) maps a cell index to image coordinates. Writes every
    // other cell, or with store, hands the value to it instead.
    auto fillLine = [&](int32_t length, int32_t first, auto at, auto store) {
        const int32_t count = (length - first + 1) / 2; // known cells first, first + 2, ...
        if (count < 1)
            return;
        auto known = [&](int32_t j) {
            const auto [x, y] = at(first + 2 * j);
            return channel.Get(x, y);
        };
        for (int32_t i = 1 - first; i < length; i += 2) {
            // Gap after known value j = (i - first - 1) / 2 (before the first: j = -1).
            const int32_t j = (i - first - 1) >= 0 ? (i - first - 1) / 2 : -1;
            int32_t s[6];
            SixAround(known, j, count, s);
            const int32_t v = std::clamp(RealZoom(s, Fraction(s, edgeMove)), 0, 255);
            const auto [x, y] = at(i);
            store(x, y, v);
        }
    };
    auto put = [&](int32_t x, int32_t y, int32_t v) { channel.Put(x, y, v); };
    auto column = [&](int32_t x) { return [=](int32_t i) { return std::pair<int32_t, int32_t>(x, top + i); }; };
    auto row = [&](int32_t y) { return [=](int32_t i) { return std::pair<int32_t, int32_t>(left + i, y); }; };

    if (pattern <= 3) {
        // Known site of each 2 × 2 cell: (ox, oy).
        const int32_t ox = pattern == 1 || pattern == 2 ? 1 : 0;
        const int32_t oy = pattern == 1 || pattern == 3 ? 1 : 0;
        for (int32_t x = ox; x < width; x += 2)
            fillLine(height, oy, column(left + x), put);
        for (int32_t y = 0; y < height; ++y)
            fillLine(width, ox, row(top + y), put);
        return;
    }
    // Checkerboards: the known cells are those with (x + y + phase) even.
    const int32_t phase = pattern % 2;
    if (pattern <= 5) {
        for (int32_t y = 0; y < height; y += 2)
            fillLine(width, (y + phase) % 2, row(top + y), put);
        // The even rows are complete now; the odd rows get their missing cells from
        // the columns.
        for (int32_t x = 0; x < width; ++x) {
            fillLine(height, 0, column(left + x), [&](int32_t xx, int32_t yy, int32_t v) {
                if ((xx - left + yy - top + phase) % 2 != 0)
                    channel.Put(xx, yy, v);
            });
        }
        return;
    }
    // The row estimate of every missing cell is kept in the work table (rows y and
    // y + 1 miss complementary cells, so they share an entry row); the column pass
    // writes the mean of both estimates.
    QanZInterpValueCache cache;
    if (cache.Init(width, height) != 0)
        return;
    for (int32_t y = 0; y < height; ++y) {
        fillLine(width, (y + phase) % 2, row(top + y),
                 [&](int32_t x, int32_t yy, int32_t v) { cache.Set(cache.Index(x - left, yy - top), v); });
    }
    for (int32_t x = 0; x < width; ++x) {
        fillLine(height, (x + phase) % 2, column(left + x), [&](int32_t xx, int32_t yy, int32_t v) {
            const int32_t h = cache.Get(cache.Index(xx - left, yy - top));
            channel.Put(xx, yy, h == QanZInterpValueCache::kNotComputed ? v : (h + v + 1) / 2);
        });
    }
}
