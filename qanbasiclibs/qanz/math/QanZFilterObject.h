#pragma once
// Integer convolution kernels of the image filters, and the builders that compute
// them (sampled Gaussians, least-squares inverses, products and mixtures). A filter
// computes each output as the sum of tap × pixel divided by m_nDiv. Kernels built
// from real weights are quantised to taps that sum exactly to
// QANZFILTERCALC_NORMALIZE_DIV, or to a smaller power of two (down to 256) when the
// absolute taps would not fit under 32768 × (32768 / divisor).
//
// A kernel object is either empty (no taps, divisor 0) or holds taps whose sum, the
// divisor, is positive: every consumer divides by it.
#include <cstddef>
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"

class QanZStringEx2;
class QanZFilterObject1D;
class QanZFilterObject2D;

inline constexpr int32_t QANZFILTERCALC_NORMALIZE_DIV = 32768;

// Home of the helpers both kernel kinds share; no fields.
class QanZFilterObjectBasicFunctions : public QanZObjContents {
public:
    // Quantises count weights to integer taps summing to 32768, or to the largest
    // smaller power of two (at least 256) that keeps the sum of absolute taps within
    // 32768 × (32768 / target). 0, or -1 (out undefined) when the weights cannot be
    // brought under that limit or do not have a usable sum.
    static int16_t Quantize(int32_t* out, const double* weights, int32_t count, int32_t residualIndex);
    // Taps floor(c × w + 0.5) whose total is as near the target as a bisection of the
    // scale c finds, then target − total added to the tap at residualIndex, so the
    // taps sum exactly to target. -1 when the weights sum to 0 (or to no number) or
    // the residual tap leaves the int32 range.
    static int16_t QuantizeToSum(int32_t* out, const double* weights, int32_t count, int32_t residualIndex,
                                 int32_t target);

    // The odd tap count that keeps the Gaussian of sigma above the cutoff (cutoff
    // >= 0: relative to the running weight total; < 0: absolute, -cutoff). -1 for a
    // sigma that is not positive, a relative cutoff of 0, a base of 1 or less (the
    // weights would never fall under the cutoff) or a count beyond the int32 range.
    static int32_t CalcGaussianCount(double sigma, double cutoff, double base, bool halfOffset);
    // The largest sigma in 0.1 .. 100 whose count is the given one, or -1.0.
    static double CalcGaussianSigma(int32_t count, double cutoff, double base, bool halfOffset);

    // Self-test routines without a caller in the program (cutoff 0.005, base e).
    // Only TestCodeSankaku prints: the dumps of a triangle kernel, its inverse and
    // the inverse of that, to the standard output. The 2-D inverse tests answer 0
    // when every inverse was built and brings its kernel nearer to the impulse
    // than the kernel is alone, else the failing step's code or -1.
    static void TestCodeGaussian();
    static void TestCodeGaussian2D();
    static int16_t TestCodeInverse2D();
    static int16_t TestCodeSharpen2D();
    static void TestCodeSankaku();
};

class QanZFilterObject1D : public QanZFilterObjectBasicFunctions {
public:
    QanZFilterObject1D() = default;
    QanZFilterObject1D(const QanZFilterObject1D&) = delete;
    QanZFilterObject1D& operator=(const QanZFilterObject1D&) = delete;

    // From integer taps (null: zeros). centre < 0 selects count / 2. count <= 0
    // releases the kernel (0). -1, previous kernel kept, for a centre >= count; -1
    // with the kernel left empty when the taps cannot be allocated or their sum is
    // not a positive int32.
    int16_t SetKernel(const int32_t* taps, int32_t count, int32_t centre);
    // From real weights quantised with the residual on the centre tap; null or
    // count < 1 goes to the integer form with no taps.
    int16_t SetKernel(const double* weights, int32_t count, int32_t centre);
    // SetKernel(nullptr, 0, -1) is the usual way to empty a kernel.
    int16_t SetKernel(std::nullptr_t, int32_t count, int32_t centre)
    {
        return SetKernel(static_cast<const int32_t*>(nullptr), count, centre);
    }

    int32_t GetLength() const { return m_Buff.m_Data ? m_Buff.GetValidCount() : 0; }
    const int32_t* GetTaps() const { return m_Buff.m_Data; }

    // "nDiv=…", "Center=…", the index row and the taps (as tap / divisor when
    // asReal), cells separated by a tab or "|"; an empty kernel gives "".
    QanZStringEx2& ToString(QanZStringEx2& out, bool asReal, bool tabSeparated) const;

    // Sampled Gaussian of count taps (count < 1: from sigma and cutoff; sigma <= 0:
    // from an odd count >= 3); halfOffset samples each non-centre tap half a tap
    // nearer the centre.
    static int16_t SetGaussian(QanZFilterObject1D* target, double sigma, int32_t count, double cutoff, double base,
                               bool halfOffset);
    // Sum of the squared differences of the normalised taps, centres aligned.
    static double CalcDistance(const QanZFilterObject1D& a, const QanZFilterObject1D& b);
    // Least-squares inverse of an odd source of at least 3 taps, with margin taps on
    // each side; margin < 0 searches the margin whose inverse inverts back nearest
    // to the source (stopping once within tolerance).
    static int16_t SetInverse(QanZFilterObject1D* target, const QanZFilterObject1D& source, int32_t margin,
                              double tolerance);

    QanZBufferINT32S m_Buff;
    int32_t m_nDiv = 0;
    int32_t m_nCenter = 0;

private:
    void Clear();
};

class QanZFilterObject2D : public QanZFilterObjectBasicFunctions {
public:
    QanZFilterObject2D() = default;
    QanZFilterObject2D(const QanZFilterObject2D&) = delete;
    QanZFilterObject2D& operator=(const QanZFilterObject2D&) = delete;

    // As the 1-D form; tap (x, y) is element x + y × width. A size <= 0 releases the
    // kernel, clearing width and height too.
    int16_t SetKernel(const int32_t* taps, int32_t width, int32_t height, int32_t centreX, int32_t centreY);
    int16_t SetKernel(const double* weights, int32_t width, int32_t height, int32_t centreX, int32_t centreY);
    int16_t SetKernel(std::nullptr_t, int32_t width, int32_t height, int32_t centreX, int32_t centreY)
    {
        return SetKernel(static_cast<const int32_t*>(nullptr), width, height, centreX, centreY);
    }

    bool IsEmpty() const { return m_Buff.m_Data == nullptr || m_nWidth < 1 || m_nHeight < 1; }
    const int32_t* GetTaps() const { return m_Buff.m_Data; }

    // "Size", "nDiv" and "Center" lines, a header row of column indices and one
    // labelled line per row.
    QanZStringEx2& ToString(QanZStringEx2& out, bool asReal, bool tabSeparated) const;

    // Square sampled Gaussian, count and sigma found as in the 1-D form.
    static int16_t SetGaussian(QanZFilterObject2D* target, double sigma, int32_t count, double cutoff, double base,
                               bool halfOffset);
    // Least-squares inverse of a centred source with odd sides of at least 3.
    static int16_t SetInverse(QanZFilterObject2D* target, const QanZFilterObject2D& source, double tolerance);
    // Outer product: tap (x, y) = h[x] × v[y].
    static int16_t SetSeparable(QanZFilterObject2D* target, const QanZFilterObject1D& h, const QanZFilterObject1D& v);
    // Full convolution a ∗ b.
    static int16_t SetConvolution(QanZFilterObject2D* target, const QanZFilterObject2D& a, const QanZFilterObject2D& b);
    // a × impulse + b × k / k's divisor, k's size and centre.
    static int16_t SetImpulseMix(QanZFilterObject2D* target, double a, const QanZFilterObject2D& k, double b);
    // ga × a / a's divisor + gb × b / b's divisor, laid over each other at the centres.
    static int16_t SetMix(QanZFilterObject2D* target, const QanZFilterObject2D& a, const QanZFilterObject2D& b,
                          double ga, double gb);

    QanZBufferINT32S m_Buff;
    int32_t m_nDiv = 0;
    int32_t m_nCenterX = 0;
    int32_t m_nCenterY = 0;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;

private:
    void Clear();
};
