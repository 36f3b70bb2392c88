// Distortion curves in the form SetDistortion takes (normalised radius ->
// relative displacement), and the search for the rotation that levels a line.
#include <cmath>
#include <numbers>

#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbasiclibs/qanz/math/QanZDistortionCnv.h"

namespace {

constexpr int32_t kCurvePoints = 50;
// Width of the bracket steps of the level-angle search: 5 degrees.
constexpr double kBracketStep = 5.0 * std::numbers::pi / 180.0;
constexpr int32_t kSearchSteps = 100;

double LevelAngle(const _QANZVECTOR2& a, const _QANZVECTOR2& b, bool vertical)
{
    QanZVector2 v;
    v.x = a.x - b.x;
    v.y = a.y - b.y;
    return vertical ? v.GetNormalLineAngle() : v.GetLineAngle();
}

} // namespace

int16_t MakeDistortionCurvePow3(QanZCnvPolyLine* curve, double amount, double b, double minimumGrowth)
{
    if (!curve || amount < 0.0)
        return -1;
    const double a = (amount - 0.5) * 0.4;
    b *= 0.4;
    if (a < 0.0 && !QanZMath::IsNearZero(a))
        b = -b;
    _QANZVECTOR2 points[kCurvePoints];
    points[0] = {0.0, 0.0};
    double previous = 0.0; // lens radius (1 + y)·ρ of the point before
    for (int32_t i = 1; i < kCurvePoints; ++i) {
        const double rho = 0.04 * i;
        const double rho2 = rho * rho;
        double y = b * rho2 * rho2 + (a - b) * rho2;
        // The lens radius grows by at least minimumGrowth·ρ from point to point.
        const double floor = previous / rho - 1.0 + minimumGrowth;
        if (y < floor)
            y = floor;
        points[i] = {rho, y};
        previous = (1.0 + y) * rho;
    }
    const int16_t status = curve->SetPoints(points, kCurvePoints, true);
    if (status != 0)
        curve->Reset();
    return status;
}

int16_t QanZCnvPolyLine::MakeProjectionCurve(int32_t type, double fieldOfView)
{
    // At 180 degrees and beyond the rectilinear radius is unbounded.
    if (!(fieldOfView > 0.0 && fieldOfView < 180.0))
        return -1;
    const double alpha = fieldOfView * std::numbers::pi / 180.0 * 0.5;
    double n;
    switch (type) {
    case kProjectionEquidistant:
        n = 1.0 / alpha;
        break;
    case kProjectionOrthographic:
        n = 1.0 / std::sin(alpha);
        break;
    case kProjectionStereographic:
        n = 1.0 / (2.0 * std::tan(alpha / 2.0));
        break;
    case kProjectionEquisolid:
        n = 1.0 / (2.0 * std::sin(alpha / 2.0));
        break;
    default:
        n = 1.0;
        break;
    }
    _QANZVECTOR2 points[kCurvePoints];
    points[0] = {0.0, 0.0};
    for (int32_t i = 1; i < kCurvePoints; ++i) {
        const double theta = i * alpha / (kCurvePoints - 1);
        const double r = n * std::tan(theta);
        double p;
        switch (type) {
        case kProjectionEquidistant:
            p = n * theta;
            break;
        case kProjectionOrthographic:
            p = n * std::sin(theta);
            break;
        case kProjectionStereographic:
            p = n * 2.0 * std::tan(theta / 2.0);
            break;
        case kProjectionEquisolid:
            p = n * 2.0 * std::sin(theta / 2.0);
            break;
        default:
            p = r;
            break;
        }
        points[i] = {r, (p - r) / r};
    }
    return SetPoints(points, kCurvePoints, true);
}

int16_t QanZDistortionCnv::CalcRotateAng(double* out, const _QANZVECTOR2& p1, const _QANZVECTOR2& p2,
                                         double tolerance) const
{
    if (!m_bValidConvert && !m_bValidRotate && !m_bValidAffin) {
        QanZVector2 v;
        v.x = p1.x - p2.x;
        v.y = p1.y - p2.y;
        *out = -v.GetAxisDeviation();
        return 0;
    }
    double horizontal, vertical;
    SearchLevelAngle(&horizontal, p1, p2, tolerance, false);
    SearchLevelAngle(&vertical, p1, p2, tolerance, true);
    *out = std::fabs(vertical) <= std::fabs(horizontal) ? vertical : horizontal;
    return 0;
}

int16_t QanZDistortionCnv::CalcRotateAngH(double* out, const _QANZVECTOR2& p1, const _QANZVECTOR2& p2,
                                          double tolerance) const
{
    SearchLevelAngle(out, p1, p2, tolerance, false);
    return 0;
}

int16_t QanZDistortionCnv::CalcRotateAngV(double* out, const _QANZVECTOR2& p1, const _QANZVECTOR2& p2,
                                          double tolerance) const
{
    SearchLevelAngle(out, p1, p2, tolerance, true);
    return 0;
}

void QanZDistortionCnv::SearchLevelAngle(double* out, const _QANZVECTOR2& p1, const _QANZVECTOR2& p2,
                                         double tolerance, bool vertical) const
{
    // The line in source coordinates.
    const _QANZVECTOR2 q1 = CnvPoint(p1);
    const _QANZVECTOR2 q2 = CnvPoint(p2);
    const double b0 = LevelAngle(q1, q2, vertical);
    if (!m_bValidAffin && !m_bValidConvert) {
        // A pure rotation needs no search.
        *out = -b0;
        return;
    }
    // The residual tilt of the line in the corrected image under a trial
    // rotation; the trial model shares the curves and the map.
    QanZDistortionCnv trial(*this);
    auto residual = [&](double angle) {
        trial.SetRotateAng(angle);
        return LevelAngle(trial.CnvPointReverse(q1), trial.CnvPointReverse(q2), vertical);
    };
    double b = -b0, c = -b0 + kBracketStep;
    double rb = residual(b);
    bool haveC = false;
    double rc = 0.0;
    for (int32_t step = 0; step < kSearchSteps; ++step) {
        if (std::fabs(rb) <= tolerance) {
            *out = b;
            return;
        }
        if (!haveC) {
            rc = residual(c);
            haveC = true;
        }
        if (rb > 0.0 && rc > 0.0) {
            // Both ends tilt the same way: step the bracket down.
            c = b;
            rc = rb;
            b -= kBracketStep;
            rb = residual(b);
        } else if (rb <= 0.0 && rc < 0.0) {
            b = c;
            rb = rc;
            c += kBracketStep;
            haveC = false;
        } else {
            const double m = (b + c) / 2.0;
            const double rm = residual(m);
            const bool keepUpper = rb > 0.0 ? rm > 0.0 : rm <= 0.0;
            if (keepUpper) {
                b = m;
                rb = rm;
            } else {
                c = m;
                rc = rm;
            }
        }
    }
    *out = b;
}
