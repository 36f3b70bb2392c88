// Kernel builders: every one computes real weights and stores them through the
// real-weight SetKernel, so the results are quantised like any other real kernel.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbasiclibs/qanz/core/QanZStringEx2.h"
#include "qanbasiclibs/qanz/math/QanZFilterObject.h"
#include "qanbasiclibs/qanz/math/QanZMatrix.h"

namespace {

constexpr double kE = 2.718281828459045;
constexpr double kTestCutoff = 0.005;

// Real weight array of count elements; null when it cannot be had.
double* AllocWeights(QanZBufferFLT64& buffer, int64_t count)
{
    if (count < 1 || count > INT32_MAX)
        return nullptr;
    double* data = buffer.Allocate(static_cast<int32_t>(count), true, -1);
    if (data)
        std::fill(data, data + count, 0.0);
    return data;
}

// The inverse kernel of a convolution matrix m: column `column` of its
// pseudo-inverse, count weights, in buffer; PseudoInverse's code, or -1 without
// memory.
int16_t InverseColumn(const QanZMatrixN& m, int32_t column, int32_t count, QanZBufferFLT64& buffer, double** weights)
{
    QanZMatrixN p;
    const int16_t status = m.PseudoInverse(p);
    if (status != 0)
        return status;
    double* w = AllocWeights(buffer, count);
    if (!w)
        return -1;
    for (int32_t i = 0; i < count; ++i)
        w[i] = p.At(i, column);
    *weights = w;
    return 0;
}

double GaussWeight(double base, double d2, double sigma)
{
    return std::pow(base, -d2 / (2.0 * sigma * sigma));
}

// Offset p of a tap from the centre, moved half a tap towards it when asked.
double TapOffset(int32_t p, bool halfOffset)
{
    if (halfOffset && p != 0)
        return std::abs(p) - 0.5;
    return p;
}

// Resolves sigma and count of a Gaussian as both dimensions do: -1 unless both end
// up positive.
int16_t ResolveGaussian(double* sigma, int32_t* count, double cutoff, double base, bool halfOffset)
{
    if (!(*sigma > 0.0))
        *sigma = QanZFilterObjectBasicFunctions::CalcGaussianSigma(*count, cutoff, base, false);
    if (*count < 1)
        *count = QanZFilterObjectBasicFunctions::CalcGaussianCount(*sigma, cutoff, base, halfOffset);
    if (!(*sigma > 0.0) || *count <= 0)
        return -1;
    return 0;
}

int32_t Tap2D(const QanZFilterObject2D& k, int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= k.m_nWidth || y >= k.m_nHeight)
        return 0;
    return k.m_Buff.m_Data[x + static_cast<size_t>(y) * k.m_nWidth];
}

int16_t CopyKernel(QanZFilterObject1D* target, const QanZFilterObject1D& source)
{
    return target->SetKernel(source.GetTaps(), source.GetLength(), source.m_nCenter);
}

} // namespace

int32_t QanZFilterObjectBasicFunctions::CalcGaussianCount(double sigma, double cutoff, double base, bool halfOffset)
{
    // Weights that never fall under the cutoff would make the search endless.
    if (!(sigma > 0.0) || !(base > 1.0) || !(cutoff > 0.0 || cutoff < 0.0) || !std::isfinite(sigma)) {
        QanZDebug::Assert(0, __FILE__, __LINE__, "no tap count for these Gaussian parameters", true, 0, nullptr,
                          "QanZFilterObjectBasicFunctions::CalcGaussianCount");
        return -1;
    }
    const double e = 1.0 / (2.0 * sigma * sigma);
    auto weight = [&](int32_t f) {
        const double d = halfOffset ? f - 0.5 : f;
        return std::pow(base, -d * d * e);
    };
    // 2f - 1 must stay an int32.
    constexpr int32_t kMaxOffset = 1 << 30;
    int32_t f = 1;
    if (cutoff >= 0.0) {
        double total = 1.0;
        for (;;) {
            const double w = weight(f);
            if (w < total * cutoff)
                break;
            if (f >= kMaxOffset)
                return -1;
            ++f;
            total += 2.0 * w;
        }
    } else {
        while (!(weight(f) < -cutoff)) {
            if (f >= kMaxOffset)
                return -1;
            ++f;
        }
    }
    return 2 * f - 1;
}

double QanZFilterObjectBasicFunctions::CalcGaussianSigma(int32_t count, double cutoff, double base, bool halfOffset)
{
    if (count < 3 || count % 2 == 0)
        return -1.0;
    double lo = 0.1;
    double hi = 100.0;
    int32_t nLo = CalcGaussianCount(lo, cutoff, base, halfOffset);
    int32_t nHi = CalcGaussianCount(hi, cutoff, base, halfOffset);
    if (nLo < 0 || nHi < 0 || count < nLo || count > nHi)
        return -1.0;
    for (int i = 0; i < 32; ++i) {
        if (lo == hi || std::fabs(hi - lo) <= std::fabs(QanZMath::DefaultTolerance * hi))
            break;
        const double mid = (lo + hi) * 0.5;
        const int32_t n = CalcGaussianCount(mid, cutoff, base, halfOffset);
        if (n <= count) {
            lo = mid;
            nLo = n;
        } else {
            hi = mid;
            nHi = n;
        }
    }
    if (nLo == count)
        return nHi == count ? (lo + hi) * 0.5 : lo;
    if (nHi == count)
        return hi;
    return -1.0;
}

int16_t QanZFilterObject1D::SetGaussian(QanZFilterObject1D* target, double sigma, int32_t count, double cutoff,
                                        double base, bool halfOffset)
{
    if (!target || ResolveGaussian(&sigma, &count, cutoff, base, halfOffset) != 0)
        return -1;
    QanZBufferFLT64 buffer;
    double* w = AllocWeights(buffer, count);
    if (!w)
        return -1;
    for (int32_t i = 0; i < count; ++i) {
        const double p = TapOffset(i - count / 2, halfOffset);
        w[i] = GaussWeight(base, p * p, sigma);
    }
    return target->SetKernel(w, count, count / 2);
}

int16_t QanZFilterObject2D::SetGaussian(QanZFilterObject2D* target, double sigma, int32_t count, double cutoff,
                                        double base, bool halfOffset)
{
    if (!target || ResolveGaussian(&sigma, &count, cutoff, base, halfOffset) != 0)
        return -1;
    QanZBufferFLT64 buffer;
    double* w = AllocWeights(buffer, static_cast<int64_t>(count) * count);
    if (!w)
        return -1;
    for (int32_t y = 0; y < count; ++y) {
        const double py = TapOffset(y - count / 2, halfOffset);
        for (int32_t x = 0; x < count; ++x) {
            const double px = TapOffset(x - count / 2, halfOffset);
            w[x + static_cast<size_t>(y) * count] = GaussWeight(base, px * px + py * py, sigma);
        }
    }
    return target->SetKernel(w, count, count, count / 2, count / 2);
}

double QanZFilterObject1D::CalcDistance(const QanZFilterObject1D& a, const QanZFilterObject1D& b)
{
    const int32_t la = a.GetLength();
    const int32_t lb = b.GetLength();
    const int32_t shift = a.m_nCenter - b.m_nCenter; // i of a meets j = i - shift of b
    double sum = 0.0;
    for (int32_t i = std::min(0, shift); i <= std::max(la - 1, shift + lb - 1); ++i) {
        const double va = i >= 0 && i < la ? static_cast<double>(a.m_Buff.m_Data[i]) / a.m_nDiv : 0.0;
        const int32_t j = i - shift;
        const double vb = j >= 0 && j < lb ? static_cast<double>(b.m_Buff.m_Data[j]) / b.m_nDiv : 0.0;
        sum += (va - vb) * (va - vb);
    }
    return sum;
}

int16_t QanZFilterObject1D::SetInverse(QanZFilterObject1D* target, const QanZFilterObject1D& source, int32_t margin,
                                       double tolerance)
{
    const int32_t length = source.GetLength();
    if (!target || length < 3 || length % 2 == 0)
        return -1;
    if (margin >= 0) {
        const int64_t n64 = static_cast<int64_t>(length) + 2 * static_cast<int64_t>(margin);
        if (n64 > INT32_MAX / 2)
            return -1;
        const int32_t n = static_cast<int32_t>(n64);
        QanZMatrixN m;
        if (m.Resize2D(2 * n - 1, n) != 0)
            return -1;
        for (int32_t i = 0; i < n; ++i) {
            for (int32_t j = 0; j < length; ++j)
                m.At(margin + i + j, i) = source.m_Buff.m_Data[j];
        }
        QanZBufferFLT64 buffer;
        double* w = nullptr;
        const int16_t status = InverseColumn(m, n - 1, n, buffer, &w);
        if (status != 0)
            return status;
        return target->SetKernel(w, n, n / 2);
    }
    double best = 1e10;
    bool stored = false;
    for (int32_t m = 0; m <= 2 * length; ++m) {
        QanZFilterObject1D inverse;
        if (SetInverse(&inverse, source, m, 0.01) != 0)
            break;
        QanZFilterObject1D back;
        if (SetInverse(&back, inverse, 0, 0.01) != 0) {
            if (!stored)
                stored = CopyKernel(target, inverse) == 0;
            break;
        }
        const double e = std::sqrt(CalcDistance(source, back));
        if (e < best) {
            if (CopyKernel(target, inverse) != 0)
                break;
            stored = true;
            if (tolerance >= e)
                break;
            best = e;
        }
    }
    return stored ? 0 : -1;
}

int16_t QanZFilterObject2D::SetInverse(QanZFilterObject2D* target, const QanZFilterObject2D& source, double)
{
    const int32_t w = source.m_nWidth;
    const int32_t h = source.m_nHeight;
    if (!target || source.IsEmpty() || w < 3 || h < 3 || w % 2 == 0 || h % 2 == 0 || source.m_nCenterX != w / 2 ||
        source.m_nCenterY != h / 2)
        return -1;
    if ((2 * static_cast<int64_t>(w) - 1) * (2 * static_cast<int64_t>(h) - 1) > INT32_MAX)
        return -1;
    const int32_t ow = 2 * w - 1;
    const int32_t rows = ow * (2 * h - 1);
    const int32_t columns = w * h;
    QanZMatrixN m;
    if (m.Resize2D(rows, columns) != 0)
        return -1;
    for (int32_t r = 0; r < rows; ++r) {
        const int32_t rx = r % ow;
        const int32_t ry = r / ow;
        for (int32_t g = 0; g < columns; ++g)
            m.At(r, g) = Tap2D(source, rx - g % w, ry - g / w);
    }
    QanZBufferFLT64 buffer;
    double* weights = nullptr;
    const int16_t status = InverseColumn(m, rows / 2, columns, buffer, &weights);
    if (status != 0)
        return status;
    return target->SetKernel(weights, w, h, w / 2, h / 2);
}

int16_t QanZFilterObject2D::SetSeparable(QanZFilterObject2D* target, const QanZFilterObject1D& h,
                                         const QanZFilterObject1D& v)
{
    const int32_t lh = h.GetLength();
    const int32_t lv = v.GetLength();
    if (!target || lh < 1 || lv < 1)
        return -1;
    QanZBufferFLT64 buffer;
    double* w = AllocWeights(buffer, static_cast<int64_t>(lh) * lv);
    if (!w)
        return -1;
    for (int32_t y = 0; y < lv; ++y) {
        for (int32_t x = 0; x < lh; ++x)
            w[x + static_cast<size_t>(y) * lh] = static_cast<double>(h.m_Buff.m_Data[x]) * v.m_Buff.m_Data[y];
    }
    return target->SetKernel(w, lh, lv, h.m_nCenter, v.m_nCenter);
}

int16_t QanZFilterObject2D::SetConvolution(QanZFilterObject2D* target, const QanZFilterObject2D& a,
                                           const QanZFilterObject2D& b)
{
    if (!target || a.IsEmpty() || b.IsEmpty())
        return -1;
    const int32_t wa = a.m_nWidth;
    const int32_t ha = a.m_nHeight;
    const int32_t wb = b.m_nWidth;
    const int32_t hb = b.m_nHeight;
    const int64_t width = static_cast<int64_t>(wa) + wb - 1;
    const int64_t height = static_cast<int64_t>(ha) + hb - 1;
    if (width > INT32_MAX || height > INT32_MAX)
        return -1;
    QanZBufferFLT64 buffer;
    double* w = AllocWeights(buffer, width * height);
    if (!w)
        return -1;
    for (int32_t ya = 0; ya < ha; ++ya) {
        for (int32_t xa = 0; xa < wa; ++xa) {
            const double ta = Tap2D(a, xa, ya);
            if (ta == 0.0)
                continue;
            for (int32_t yb = 0; yb < hb; ++yb) {
                for (int32_t xb = 0; xb < wb; ++xb)
                    w[(xa + xb) + static_cast<size_t>(ya + yb) * width] += ta * Tap2D(b, xb, yb);
            }
        }
    }
    return target->SetKernel(w, static_cast<int32_t>(width), static_cast<int32_t>(height), a.m_nCenterX + b.m_nCenterX,
                             a.m_nCenterY + b.m_nCenterY);
}

int16_t QanZFilterObject2D::SetImpulseMix(QanZFilterObject2D* target, double a, const QanZFilterObject2D& k, double b)
{
    if (!target || k.IsEmpty() || QanZMath::IsNearZero(k.m_nDiv))
        return -1;
    const int64_t count = static_cast<int64_t>(k.m_nWidth) * k.m_nHeight;
    QanZBufferFLT64 buffer;
    double* w = AllocWeights(buffer, count);
    if (!w)
        return -1;
    for (int64_t i = 0; i < count; ++i)
        w[i] = k.m_Buff.m_Data[i] * b / k.m_nDiv;
    w[k.m_nCenterX + static_cast<size_t>(k.m_nCenterY) * k.m_nWidth] += a;
    return target->SetKernel(w, k.m_nWidth, k.m_nHeight, k.m_nCenterX, k.m_nCenterY);
}

int16_t QanZFilterObject2D::SetMix(QanZFilterObject2D* target, const QanZFilterObject2D& a, const QanZFilterObject2D& b,
                                   double ga, double gb)
{
    if (!target || a.IsEmpty() || b.IsEmpty() || QanZMath::IsNearZero(a.m_nDiv) || QanZMath::IsNearZero(b.m_nDiv))
        return -1;
    const int32_t dx = a.m_nCenterX - b.m_nCenterX;
    const int32_t dy = a.m_nCenterY - b.m_nCenterY;
    const int32_t x0 = std::min(0, dx);
    const int32_t y0 = std::min(0, dy);
    const int32_t x1 = std::max(a.m_nWidth - 1, dx + b.m_nWidth - 1);
    const int32_t y1 = std::max(a.m_nHeight - 1, dy + b.m_nHeight - 1);
    const int32_t width = x1 - x0 + 1;
    const int32_t height = y1 - y0 + 1;
    QanZBufferFLT64 buffer;
    double* w = AllocWeights(buffer, static_cast<int64_t>(width) * height);
    if (!w)
        return -1;
    for (int32_t y = y0; y <= y1; ++y) {
        for (int32_t x = x0; x <= x1; ++x) {
            w[(x - x0) + static_cast<size_t>(y - y0) * width] =
                ga * Tap2D(a, x, y) / a.m_nDiv + gb * Tap2D(b, x - dx, y - dy) / b.m_nDiv;
        }
    }
    return target->SetKernel(w, width, height, a.m_nCenterX - x0, a.m_nCenterY - y0);
}

void QanZFilterObjectBasicFunctions::TestCodeGaussian()
{
    for (int32_t i = 1; i <= 19; ++i) {
        QanZFilterObject1D k;
        QanZFilterObject1D::SetGaussian(&k, i <= 9 ? i * 0.1 : i - 9, -1, kTestCutoff, kE, false);
    }
    for (int32_t i = 1; i <= 13; ++i) {
        QanZFilterObject2D k;
        QanZFilterObject2D inverse;
        if (QanZFilterObject2D::SetGaussian(&k, i <= 9 ? i * 0.1 : i - 9, -1, kTestCutoff, kE, false) == 0)
            QanZFilterObject2D::SetInverse(&inverse, k, 0.01);
    }
    for (int32_t count = 3; count <= 19; count += 2) {
        const double sigma = CalcGaussianSigma(count, kTestCutoff, kE, false);
        QanZFilterObject1D k;
        if (QanZFilterObject1D::SetGaussian(&k, sigma, count, kTestCutoff, kE, false) != 0)
            continue;
        for (int32_t margin = -1; margin <= 19; ++margin) {
            QanZFilterObject1D inverse;
            if (QanZFilterObject1D::SetInverse(&inverse, k, margin, 0.01) != 0)
                break;
        }
    }
    const int32_t taps[3] = {1, 2, 1};
    QanZFilterObject1D k;
    QanZFilterObject1D inverse;
    QanZFilterObject1D back;
    if (k.SetKernel(taps, 3, -1) == 0 && QanZFilterObject1D::SetInverse(&inverse, k, -1, 0.01) == 0)
        QanZFilterObject1D::SetInverse(&back, inverse, 0, 0.01);
}

void QanZFilterObjectBasicFunctions::TestCodeGaussian2D()
{
    for (double base = 1.0; base <= 3.0; base += 0.5) {
        QanZFilterObject2D g;
        if (QanZFilterObject2D::SetGaussian(&g, 3.0, -1, kTestCutoff, base, false) != 0)
            continue;
        const int32_t n = g.m_nWidth * g.m_nHeight;
        QanZBufferINT32S taps;
        int32_t* t = taps.Allocate(n, true, -1);
        if (!t)
            continue;
        for (int32_t i = 0; i < n; ++i)
            t[i] = static_cast<int32_t>(std::floor(0.5 - 0.95 * g.m_Buff.m_Data[i]));
        t[g.m_nCenterX + g.m_nCenterY * g.m_nWidth] += g.m_nDiv;
        QanZFilterObject2D k;
        QanZFilterObject2D inverse;
        if (k.SetKernel(t, g.m_nWidth, g.m_nHeight, g.m_nCenterX, g.m_nCenterY) == 0)
            QanZFilterObject2D::SetInverse(&inverse, k, 0.01);
    }
}

namespace {

// Squared distance of the kernel, scaled to a total of 1, from the impulse at its
// centre; -1 for an empty kernel or one whose taps add up to 0.
double DistanceFromImpulse(const QanZFilterObject2D& k)
{
    if (k.IsEmpty())
        return -1.0;
    const int64_t n = static_cast<int64_t>(k.m_nWidth) * k.m_nHeight;
    double total = 0.0;
    for (int64_t i = 0; i < n; ++i)
        total += k.GetTaps()[i];
    if (total == 0.0)
        return -1.0;
    const int64_t centre = k.m_nCenterX + static_cast<int64_t>(k.m_nCenterY) * k.m_nWidth;
    double distance = 0.0;
    for (int64_t i = 0; i < n; ++i) {
        const double d = k.GetTaps()[i] / total - (i == centre ? 1.0 : 0.0);
        distance += d * d;
    }
    return distance;
}

// The inverse of k (tolerance 0.01) into inverse: 0 when it could be built and
// brings k nearer to the impulse than k is by itself; the failing code, or -1.
int16_t CheckInverse2D(const QanZFilterObject2D& k, QanZFilterObject2D& inverse)
{
    const int16_t built = QanZFilterObject2D::SetInverse(&inverse, k, 0.01);
    if (built != 0)
        return built;
    QanZFilterObject2D undone;
    const int16_t convolved = QanZFilterObject2D::SetConvolution(&undone, k, inverse);
    if (convolved != 0)
        return convolved;
    const double before = DistanceFromImpulse(k);
    const double after = DistanceFromImpulse(undone);
    return before >= 0.0 && after >= 0.0 && after < before ? 0 : -1;
}

} // namespace

int16_t QanZFilterObjectBasicFunctions::TestCodeInverse2D()
{
    const int32_t middles[2][9] = {{10, 14, 10, 14, 99, 14, 10, 14, 10}, {11, 14, 11, 14, 79, 14, 11, 14, 11}};
    for (const int32_t* middle : middles) {
        int32_t taps[49] = {};
        for (int32_t y = 0; y < 3; ++y) {
            for (int32_t x = 0; x < 3; ++x)
                taps[(x + 2) + (y + 2) * 7] = middle[x + y * 3];
        }
        QanZFilterObject2D k;
        QanZFilterObject2D inverse;
        int16_t status = k.SetKernel(taps, 7, 7, 3, 3);
        if (status == 0)
            status = CheckInverse2D(k, inverse);
        if (status != 0)
            return status;
    }
    return 0;
}

int16_t QanZFilterObjectBasicFunctions::TestCodeSharpen2D()
{
    QanZFilterObject2D g;
    QanZFilterObject2D inverse;
    QanZFilterObject2D k3;
    QanZFilterObject2D blur;
    QanZFilterObject2D k4;
    QanZFilterObject2D k5;
    QanZFilterObject2D k5Inverse;
    int32_t taps[49] = {};
    const int32_t middle[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 3; ++x)
            taps[(x + 2) + (y + 2) * 7] = middle[x + y * 3];
    }
    int16_t status = QanZFilterObject2D::SetGaussian(&g, 0.8, -1, kTestCutoff, kE, false);
    if (status == 0)
        status = CheckInverse2D(g, inverse);
    if (status == 0)
        status = QanZFilterObject2D::SetImpulseMix(&k3, 2.0, inverse, -1.0);
    if (status == 0)
        status = blur.SetKernel(taps, 7, 7, 3, 3);
    if (status == 0)
        status = QanZFilterObject2D::SetConvolution(&k4, k3, blur);
    if (status == 0)
        status = QanZFilterObject2D::SetImpulseMix(&k5, 26.0, k4, -25.0);
    if (status == 0)
        status = CheckInverse2D(k5, k5Inverse);
    return status;
}

void QanZFilterObjectBasicFunctions::TestCodeSankaku()
{
    const double weights[7] = {0.0625, 0.125, 0.1875, 0.25, 0.1875, 0.125, 0.0625};
    QanZFilterObject1D triangle;
    QanZFilterObject1D inverse;
    QanZFilterObject1D back;
    QanZStringEx2 text;
    if (triangle.SetKernel(weights, 7, 3) != 0)
        return;
    std::printf("Sankaku\n%s", static_cast<const char*>(triangle.ToString(text, false, false)));
    if (QanZFilterObject1D::SetInverse(&inverse, triangle, -1, 0.01) != 0)
        return;
    std::printf("SankakuInv\n%s", static_cast<const char*>(inverse.ToString(text, false, false)));
    if (QanZFilterObject1D::SetInverse(&back, inverse, -1, 0.01) != 0)
        return;
    std::printf("SankakuInvInv\n%s", static_cast<const char*>(back.ToString(text, false, false)));
}
