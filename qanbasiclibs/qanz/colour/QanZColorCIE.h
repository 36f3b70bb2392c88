#pragma once
// Colorimetric conversions of the engine's colour library: free functions over
// built-in constant tables. Chromaticities are _QANZVECTOR2 (x, y), colour
// triples _QANZVECTOR3; results go through out pointers; 0 success, -1 failure,
// or the matrix inverse's -10101. A denominator within 1e-10 of 0 is a failure
// unless a function says otherwise, and a failure leaves the outputs untouched.
//
// Gains of an RGB space are its linear RGB relative to the space's white, in
// the order r, g, b (x, y, z of the vector). Primaries are six doubles: red x, y,
// green x, y, blue x, y. uv without a year is CIE 1960, u'v' is CIE 1976.
// Colour temperatures carry a delta: the signed distance in CIE 1960 uv from the
// black-body locus, positive toward higher v.
#include <cstdint>

#include "qanbasiclibs/qanz/math/QanZMatrix.h"
#include "qanbasiclibs/qanz/math/QanZVector.h"

namespace QanZColorCIE {

// --- Built-in tables -----------------------------------------------------------------

// Primaries of sRGB (red, green, blue x and y) and its white, D65.
inline constexpr double kSRGBPrimaries[6] = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
inline constexpr double kAdobeRGBPrimaries[6] = {0.64, 0.33, 0.21, 0.71, 0.15, 0.06};
// A wide space of the engine's own; green and blue lie outside the spectral locus.
inline constexpr double kWideRGBPrimaries[6] = {0.71, 0.28, 0.07, 0.92, 0.12, 0.02};
inline constexpr double kRec2020Primaries[6] = {0.708, 0.292, 0.170, 0.797, 0.131, 0.046};
inline constexpr _QANZVECTOR2 kD65 = {0.3127, 0.3290};
inline constexpr _QANZVECTOR2 kD50 = {0.345703, 0.358538};

// Standard illuminants A, B, C, D50, D55, D65, D75 (index 0 to 6).
inline constexpr int32_t kStandardIlluminantCount = 7;
int16_t GetStandardIlluminantXY(_QANZVECTOR2* out, int32_t index);
// The sRGB primaries and, when white is given, its white. Returns 0.
int16_t GetSRGBPrimaries(double out[6], _QANZVECTOR2* white);

// --- Chromaticity conversions -------------------------------------------------------

// x = X / (X + Y + Z), y likewise; (1/3, 1/3) for a sum near 0. Never fails.
int16_t XYZ2xy(_QANZVECTOR2* out, const _QANZVECTOR3& xyz);
// (x, y, Y); (1/3, 1/3, Y) for a sum near 0. Never fails.
int16_t XYZ2xyY(_QANZVECTOR3* out, const _QANZVECTOR3& xyz);
// (x, y, Y) to XYZ: X = Y/y x, Y, Z = (1 - x - y) Y/y. With y within 1e-10 of
// 0: zeros and 0 when Y is too, else -1.
int16_t xyY2XYZ(_QANZVECTOR3* out, const _QANZVECTOR3& xyY);
// xy to CIE 1976 u'v'.
int16_t xy2uv(_QANZVECTOR2* out, const _QANZVECTOR2& xy);
// CIE 1976 u'v' to xy.
int16_t UV1976ToXY(_QANZVECTOR2* out, const _QANZVECTOR2& uv);
// xy to CIE 1960 uv and back.
int16_t xy2uv1960(_QANZVECTOR2* out, const _QANZVECTOR2& xy);
int16_t UV1960ToXY(_QANZVECTOR2* out, const _QANZVECTOR2& uv);
// XYZ to (u, v, Y) in CIE 1960 and back.
int16_t XYZ2uvY1960(_QANZVECTOR3* out, const _QANZVECTOR3& xyz);
int16_t UVY1960ToXYZ(_QANZVECTOR3* out, const _QANZVECTOR3& uvY);
// XYZ to (u', v', Y) in CIE 1976 and back.
int16_t XYZ2uvY(_QANZVECTOR3* out, const _QANZVECTOR3& xyz);
int16_t UVY1976ToXYZ(_QANZVECTOR3* out, const _QANZVECTOR3& uvY);
// Radius and angle (0 to 2 pi) of a point around a centre, and back.
int16_t uv2Polar(double* radius, double* angle, const _QANZVECTOR2& uv, const _QANZVECTOR2& centre);
int16_t Polar2uv(_QANZVECTOR2* out, double radius, double angle, const _QANZVECTOR2& centre);

// --- CIELAB and CIELUV --------------------------------------------------------------

double Y2L(double t);
double L2Y(double lightness);
double LabF(double t);
double LabFInv(double f);
// Relative to the white XYZ; the white's components are not tested for zero.
int16_t XYZ2Lab(_QANZVECTOR3* out, const _QANZVECTOR3& xyz, const _QANZVECTOR3& white);
int16_t Lab2XYZ(_QANZVECTOR3* out, const _QANZVECTOR3& lab, const _QANZVECTOR3& white);
int16_t XYZ2Luv(_QANZVECTOR3* out, const _QANZVECTOR3& xyz, const _QANZVECTOR3& white);
// L* not above 0 gives black.
int16_t Luv2XYZ(_QANZVECTOR3* out, const _QANZVECTOR3& luv, const _QANZVECTOR3& white);

// --- sRGB transfer function (linear segment up to 0.0034, no clamping) ---------------

double LinearToSRGB(double v);
double SRGBToLinear(double v);
_QANZVECTOR3* LinearToSRGB3(_QANZVECTOR3* out, const _QANZVECTOR3& in);
_QANZVECTOR3* SRGBToLinear3(_QANZVECTOR3* out, const _QANZVECTOR3& in);

// --- Gains of an RGB space ----------------------------------------------------------

// Linear RGB of xy relative to the white's; the white gives (1/3, 1/3, 1/3).
// checkSign: -1 for a negative weight.
int16_t xy2Gain(_QANZVECTOR3* out, const _QANZVECTOR2& xy, const double primaries[6], const _QANZVECTOR2& white,
                uint8_t checkSign);
// Chromaticity of gains; (1, 1, 1) gives the white. -1 also for an XYZ sum near 0.
int16_t Gain2xy(_QANZVECTOR2* out, const _QANZVECTOR3& gains, const double primaries[6], const _QANZVECTOR2& white,
                uint8_t checkSign);
int16_t xy2GainSRGB(_QANZVECTOR3* out, const _QANZVECTOR2& xy);
int16_t xy2GainAdobeRGB(_QANZVECTOR3* out, const _QANZVECTOR2& xy);
int16_t xy2GainRec2020(_QANZVECTOR3* out, const _QANZVECTOR2& xy);
int16_t Gain2xySRGB(_QANZVECTOR2* out, const _QANZVECTOR3& gains);
// Three triples in order; the first failure stops.
int16_t Gain2xy3Primaries(_QANZVECTOR2 out[3], const _QANZVECTOR3 gains[3], const double primaries[6],
                          const _QANZVECTOR2& white);
int16_t Gain2xy3(_QANZVECTOR2 out[3], const _QANZVECTOR3 gains[3]);

// --- RGB-space matrices -------------------------------------------------------------

// The RGB-to-XYZ matrix of three primaries and a white: column k is primary k's
// (x, y, 1 - x - y) scaled so that RGB (1, 1, 1) gives 3 (xw, yw, 1 - xw - yw);
// with normalise, scaled so that the white has Y = 1. The inverse's code for
// degenerate primaries.
int16_t Primaries2XYZMatrix(QanZMatrix3* out, const double primaries[6], const _QANZVECTOR2& white, uint8_t normalise);
// Its inverse: XYZ to RGB.
int16_t Primaries2RGBMatrix(QanZMatrix3* out, const double primaries[6], const _QANZVECTOR2& white, uint8_t normalise);
// Linear RGB of space A to linear RGB of space B (both unnormalised).
int16_t Primaries2PrimariesMatrix(QanZMatrix3* out, const double primariesA[6], const _QANZVECTOR2& whiteA,
                                  const double primariesB[6], const _QANZVECTOR2& whiteB);
// out = m with every row divided by its row sum (-1 for a sum near 0). diagonal
// and correction (either may be null): T = out^-1 m, diagonal = T's diagonal,
// correction = m diag(diagonal)^-1 out^-1.
int16_t NormalizeMatrixRows(QanZMatrix3* out, const QanZMatrix3& m, _QANZVECTOR3* diagonal, QanZMatrix3* correction);

// Matrices of the built-in spaces, computed once; each copies into out and
// returns it.
QanZMatrix3* GetSRGB2WideRGBMatrix(QanZMatrix3* out);
QanZMatrix3* GetWideRGB2SRGBMatrix(QanZMatrix3* out);
QanZMatrix3* GetAdobeRGB2WideRGBMatrix(QanZMatrix3* out);
QanZMatrix3* GetWideRGB2AdobeRGBMatrix(QanZMatrix3* out);
QanZMatrix3* GetRec2020ToWideRGBMatrix(QanZMatrix3* out);
QanZMatrix3* GetWideRGB2Rec2020Matrix(QanZMatrix3* out);
QanZMatrix3* GetSRGB2XYZMatrix(QanZMatrix3* out, uint8_t normalised);
QanZMatrix3* GetXYZ2SRGBMatrix(QanZMatrix3* out, uint8_t normalised);
QanZMatrix3* GetAdobeRGB2XYZMatrix(QanZMatrix3* out, uint8_t normalised);
QanZMatrix3* GetXYZ2AdobeRGBMatrix(QanZMatrix3* out, uint8_t normalised);
QanZMatrix3* GetWideRGB2XYZMatrix(QanZMatrix3* out, uint8_t normalised);
QanZMatrix3* GetXYZ2WideRGBMatrix(QanZMatrix3* out, uint8_t normalised);
QanZMatrix3* GetRec2020ToXYZMatrix(QanZMatrix3* out, uint8_t normalised);
QanZMatrix3* GetXYZ2Rec2020Matrix(QanZMatrix3* out, uint8_t normalised);

// --- Chromatic adaptation (Bradford) ------------------------------------------------

// out may be null (the matrix is then only checked).
int16_t AdaptD65ToD50(_QANZVECTOR3* out, const _QANZVECTOR3& in);
int16_t AdaptD50ToD65(_QANZVECTOR3* out, const _QANZVECTOR3& in);
int16_t AdaptD65ToD50x3(_QANZVECTOR3 out[3], const _QANZVECTOR3 in[3]);
int16_t AdaptD50ToD65x3(_QANZVECTOR3 out[3], const _QANZVECTOR3 in[3]);
// From the source white to the destination white, the destination scaled to the
// source's luminance.
int16_t AdaptBradford(_QANZVECTOR3* out, const _QANZVECTOR3& in, const _QANZVECTOR3& destinationWhite,
                      const _QANZVECTOR3& sourceWhite);

// --- Single colours in sRGB and wide RGB --------------------------------------------

// rgb relative to the white's rgb; encoded with the sRGB curve when encode.
_QANZVECTOR3* XYZ2SRGB(_QANZVECTOR3* out, const _QANZVECTOR3& xyz, const _QANZVECTOR3& white, uint8_t encode);
_QANZVECTOR3* SRGB2XYZ(_QANZVECTOR3* out, const _QANZVECTOR3& rgb, const _QANZVECTOR3& white, uint8_t decode);
// No channel below 0 (within 1e-10); no upper bound.
bool IsInSRGBGamut(const _QANZVECTOR3& xyz);
// Bytes blue, green, red, 255.
uint8_t* XYZ2BGRA8(uint8_t out[4], const _QANZVECTOR3& xyz, const _QANZVECTOR3& white);
_QANZVECTOR3* BGR82XYZ(_QANZVECTOR3* out, const uint8_t bgr[3], const _QANZVECTOR3& white);
_QANZVECTOR3* XYZ2WideRGB(_QANZVECTOR3* out, const _QANZVECTOR3& xyz, const _QANZVECTOR3& white);
_QANZVECTOR3* WideRGB2XYZ(_QANZVECTOR3* out, const _QANZVECTOR3& rgb, const _QANZVECTOR3& white);

// --- Geometric helpers --------------------------------------------------------------

// points: P1, P2, P3, P4. The point X of segment P3-P4 in the plane through the
// origin, P1 and P2, with X = lambda P1 + (1 - s) P2 = (1 - r) P4 + r P3:
// r4 = (s, 1 - s, r, 1 - r) (written even on failure), scale = lambda / s. -1
// when X lies outside the segment or the wedge.
int16_t IntersectSegmentPlane(double r4[4], double* scale, _QANZVECTOR3* x, const _QANZVECTOR3 points[4]);
// The XYZ transform from develop setting B to setting A: S A~ diag(g1A, 1, g2A)
// (S B~ diag(g1B, 1, g2B))^-1, with C~ the colour matrix C rewritten from
// blue-green-red to red-green-blue. -1 for a null out.
int16_t GetDevelopXYZTransform(QanZMatrix3* out, const QanZMatrix3& a, double gain1A, double gain2A,
                               const QanZMatrix3& b, double gain1B, double gain2B);

// --- Colour temperature and the black-body locus ------------------------------------

// Builds the black-body locus once per process; later calls return at once. The
// temperature functions build it themselves on first use.
int16_t InitBlackBodyLocus();
// Nodes of the locus (65, every 10 mired from 0 to 640) and pivots built.
int32_t GetBlackBodyNodeCount();
int32_t GetBlackBodyPivotCount();

// 1e6 / x; -1 when x is not positive.
int16_t Kelvin2Mired(double* out, double x);
int16_t Mired2Kelvin(double* out, double x);
// -1 outside 0..640 mired.
int16_t MiredDelta2uv(_QANZVECTOR2* out, double mired, double delta);
int16_t MiredDelta2xy(_QANZVECTOR2* out, double mired, double delta);
int16_t Kelvin2uv(_QANZVECTOR2* out, double kelvin, double delta);
int16_t Kelvin2xy(_QANZVECTOR2* out, double kelvin, double delta);
// Band search; either output may be null. -1 when no band holds the point.
int16_t uv2MiredDelta(double* mired, const _QANZVECTOR2& uv, double* delta);
int16_t xy2MiredDelta(double* mired, const _QANZVECTOR2& xy, double* delta);
int16_t uv2Kelvin(double* kelvin, const _QANZVECTOR2& uv, double* delta);
// A null kelvin returns after the delta is written.
int16_t xy2Kelvin(double* kelvin, const _QANZVECTOR2& xy, double* delta);
// The chromaticity of light at water depth d (metres) with factor g: the CIE
// 1960 u grows with depth and v falls with depth and (1 - g); at depth 0 the
// shift is nil. -1 when a denominator lies within the tolerance of 0.
int16_t UnderwaterShift(_QANZVECTOR2* out, const _QANZVECTOR2& xy, double d, double g);
// CIE daylight locus, accepted from 3000 to 25000 K.
int16_t DaylightKelvin2xy(_QANZVECTOR2* out, double kelvin);
// Delta of daylight; 0 below 3000 K.
int16_t GetDaylightDelta(double* out, double kelvin);
// "A", "B", "C" (whole text), "D50" ... "D75" (prefix), "D:<K>[K][delta]"
// (daylight), "[B:]<K>[K][delta]" (black body); case is ignored in the names.
int16_t ParseIlluminant(double* kelvin, double* delta, const char* text);

// The white-balance plane: (mired 0.219590162, delta 662.3207097).
int16_t MiredDelta2WBPlane(_QANZVECTOR2* out, double mired, double delta);
int16_t KelvinDelta2WBPlane(_QANZVECTOR2* out, double kelvin, double delta);
int16_t WBPlane2MiredDelta(double* mired, const _QANZVECTOR2& plane, double* delta);
int16_t WBPlane2KelvinDelta(double* kelvin, const _QANZVECTOR2& plane, double* delta);
int16_t UVDiff2WBPlane(_QANZVECTOR2* out, const _QANZVECTOR2& pair);
int16_t WBPlane2UVDiff(_QANZVECTOR2* out, const _QANZVECTOR2& pair);

// Gains of a temperature in an RGB space, and back.
int16_t Kelvin2Gain(_QANZVECTOR3* out, const double primaries[6], const _QANZVECTOR2& white, double kelvin,
                    double delta);
int16_t Gain2Kelvin(double* kelvin, const _QANZVECTOR3& gains, const double primaries[6], const _QANZVECTOR2& white,
                    double* delta);

// --- Underwater white balance -------------------------------------------------------

// The shift in CIE 1960 uv of water parameter w and tint t.
int16_t Water2uvShift(_QANZVECTOR2* out, double water, double tint);
// Inverse of the shift; a du near 0 gives w = t = 0.
int16_t uvShift2Water(double* water, double* tint, const _QANZVECTOR2& shift);
int16_t ApplyWater2xy(_QANZVECTOR2* out, const _QANZVECTOR2& base, double water, double tint);
int16_t xyPair2Water(double* water, double* tint, const _QANZVECTOR2& target, const _QANZVECTOR2& base);
// Splits a white point into a colour temperature near the locus, or daylight of
// some temperature plus a water shift. Outputs may be null.
int16_t uv2UnderwaterWB(double* water, double* tint, double* kelvin, double* delta, const _QANZVECTOR2& uv,
                        int32_t maxIter);
int16_t xy2UnderwaterWB(double* water, double* tint, double* kelvin, double* delta, const _QANZVECTOR2& xy,
                        int32_t maxIter);

} // namespace QanZColorCIE
