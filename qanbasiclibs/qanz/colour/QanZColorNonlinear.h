#pragma once
// A camera's per-channel nonlinear response: one curve each for blue, green and
// red, with the exposure at which they were recorded (ISO speed, full-scale
// input, red and blue white-balance gains, brightness). Converting divides a
// colour by that exposure, runs each channel through its curve and multiplies
// the exposure back, so one set of curves serves every exposure. A plain value;
// colours are three reals in the order blue, green, red.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"

class QanZIniFileIOSection;
class QanZStorage;

class QanZColorNonlinear {
public:
    // Most points one curve of a set read from a file may hold.
    static constexpr int32_t kMaxFilePoints = 32767;

    QanZColorNonlinear() = default;
    QanZColorNonlinear(const QanZColorNonlinear& other) = default;
    QanZColorNonlinear& operator=(const QanZColorNonlinear& other) = default;
    ~QanZColorNonlinear() = default;

    // Equal curves and five reals that compare equal (a NaN never does).
    bool IsEqual(const QanZColorNonlinear& other) const;
    // The three curves emptied; the five reals stay.
    void ResetCurves();
    // out = in through the curves at this set's exposure; in may be out. A curve
    // of fewer than two points leaves its channel unchanged. Returns out.
    double* Convert(const double in[3], double out[3]) const;
    // The three point lists (x, y), blue, green, red, scaled into the units
    // Convert works in (the point of largest x lands on the diagonal) and set as
    // the curves. -1, nothing changed, for a count below 1; else the first
    // failing curve's code (one point is refused), earlier curves staying set.
    int16_t SetCurves(const _QANZVECTOR2* blue, int32_t blueCount, const _QANZVECTOR2* green, int32_t greenCount,
                      const _QANZVECTOR2* red, int32_t redCount);
    // out = this set with each curve followed by second's curve of the channel;
    // the five reals are this set's. Returns out.
    QanZColorNonlinear* Compose(QanZColorNonlinear* out, const QanZColorNonlinear& second) const;

    // INI entries "<prefix>_Env" (the five reals) and "<prefix>_CnvB" /
    // "<prefix>_NumB" (count and points) for each channel. Read takes all or
    // nothing: -1 with the set unchanged when an entry is missing or short, a
    // count is not within 2..32767 or an exposure value is not a positive number.
    int16_t Read(QanZIniFileIOSection* section, const char* prefix);
    // 0, or the code of the first entry refused (entries before it stay).
    int16_t Write(QanZIniFileIOSection* section, const char* prefix) const;
    // Curve text blocks "NonLinearR=", "NonLinearG=", "NonLinearB=" in that
    // order; the five reals are not part of it. Both stop at the first failure.
    int16_t WriteText(QanZStorage* storage) const;
    int16_t ReadText(QanZStorage* storage);
    // Debug text: the name (default "QanZColorNonlinear") in brackets, the five
    // reals, then the three curves.
    QanZString Dump(const char* name = nullptr) const;

    QanZCnvPolyLine CnvB;
    QanZCnvPolyLine CnvG;
    QanZCnvPolyLine CnvR;
    double ISOASA = 100.0;
    // Input value of full scale.
    double PointxMax = 65535.0;
    // Red and blue gains relative to green.
    double WBR = 1.0;
    double WBB = 1.0;
    double Brightness = 1.0;
};
