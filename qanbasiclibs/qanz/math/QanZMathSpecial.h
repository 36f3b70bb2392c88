#pragma once
// Special functions and random numbers of the engine's numeric helpers: the error
// function and its inverse, the normal distribution, normal random numbers, the
// cached power function of gamma curves, and tolerance and rounding helpers.
//
// Random draws come from the calling thread's generator (QanZRand, 0..32767), so a
// seeded thread repeats its numbers; the Box–Muller spare value and the power
// cache are per thread as well.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZMath.h"

namespace QanZMath {

// erf(x) by its Maclaurin series; -1 below -4.4 and 1 above 4.3 (0 terms). terms
// receives the number of series terms used (1024 when it did not converge, which
// is also reported as an assertion).
double Erf(double x, int32_t* terms = nullptr);
// exp(-((x - mean) / sigma)² / 2) / (√(2π) · sigma).
double NormalPdf(double x, double mean, double sigma);
// (Erf((x - mean) / (sigma · √2)) + 1) / 2.
double NormalCdf(double x, double mean, double sigma);
// Inverse error function: 0, or -10007 (result untouched) unless -1 < z < 1.
int16_t ErfInv(double* result, double z, int32_t* terms = nullptr);
// Quantile of the normal distribution: mean + ErfInv(2p - 1) · √2 · sigma.
int16_t CdfInv(double* result, double p, double mean, double sigma);
// Normal distribution whose cumulative distribution passes through (x1, p1) and
// (x2, p2): 0, or -10007 for probabilities outside (0, 1) or p1 near p2.
int16_t FitNormal(double* mean, double* sigma, double x1, double p1, double x2, double p2);

// Uniform in [lo, hi]; lo when hi - lo <= 0.
double GetRandFLT64(double lo, double hi);
// Mean of 12 uniform integers in [lo, hi]: bell-shaped in [lo, hi].
int32_t GetSumRandINT32(int32_t lo, int32_t hi);
// Normal numbers by the Box–Muller transform.
double GetBoxMullerRandFLT64(double mean, double sigma);
int32_t GetBoxMullerRandINT32(double mean, double sigma);
// Normal numbers by the inverse cumulative distribution of a uniform number in
// [0.0001, 0.9999] (within about 3.72 sigma of the mean).
double GetNDCIRandFLT64(double mean, double sigma);
int32_t GetNDCIRandINT32(double mean, double sigma);

// x^g for gamma curves: x itself for g near 1, pow outside [0, 1], else linear
// interpolation in a 512-point table of the exponent, kept in the calling thread's
// 8-slot cache of recent exponents.
double Pow(double x, double g);

// a = b, or within eps of b below |b| = 1 and within eps · |b| from 1 on; a
// negative eps selects the default tolerance.
bool IsNearScaled(double a, double b, double eps);
// floor(x + 0.5) limited to 0..65535 (NaN gives 0).
uint16_t RoundToUInt16(double x);
// floor(x + 1e-10) limited to 0..65535 (NaN gives 0).
uint16_t FloorEpsToUInt16(double x);

} // namespace QanZMath

// x truncated toward 0 and saturated to the int32 range.
int32_t QanZClampToInt32(double x);

// Sample standard deviation of n values from their sum and sum of squares: 0 for n
// below 2; a radicand that rounding made negative gives 0.
double QanZCalcStdDeviation(const double* sum, const double* sumOfSquares, int32_t n);
