#pragma once
// Cubic splines: the natural spline y(x) through points of rising x, the open
// parametric curve (x(t), y(t)) over normalised chord length t in [0, 1], and the
// closed parametric curve. QanZSpline2 adds a straight line for exactly two points.
//
// Tables hold y''/6 at each knot ("z"). Consecutive coincident points are dropped
// when a curve is set (they would give a zero-width parameter interval); a failed
// set leaves no curve and no tables behind.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/math/QanZVector.h"

class QanZPolygon2;

class QanZSpline {
public:
    // Curve modes.
    static constexpr int32_t kModeNone = 0;
    static constexpr int32_t kModeOpen = 1;
    static constexpr int32_t kModeClosed = 2;

    QanZSpline() = default;
    QanZSpline(const QanZSpline&) = delete;
    QanZSpline& operator=(const QanZSpline&) = delete;
    virtual ~QanZSpline();

    // Tables for n points (n + 1 entries each); n < 3 fails. The same n keeps them.
    bool Alloc(int32_t n);
    // Frees the tables; no curve remains.
    void Free();

    // Natural spline table of n = m_N knots (x rising); false for fewer than 3 knots
    // or a knot interval that is not positive (z untouched then).
    bool MakeTable(const double* x, const double* y, double* z);
    // Periodic table over knots 0..n with y[n] = y[0]; always true.
    bool MakeTablePeriodic(const double* x, const double* y, double* z);
    // Parameter and second-derivative tables of the open curve; false when fewer
    // than 2 segments move or the length is 0.
    bool MakeTableParametric(double* t, const double* x, const double* y, double* zx, double* zy);
    // The same over the n + 1 points of a closed curve (at least 3 moving segments).
    bool MakeTableParametricClosed(double* t, const double* x, const double* y, double* zx, double* zy);

    // Value at v of the spline with n = m_N knots; extrapolates with the end cubics.
    double Interpolate(double v, const double* x, const double* y, const double* z, double* derivative = nullptr) const;
    // Value at v of the periodic spline over knots 0..n; the derivative out gets 0.
    double InterpolatePeriodic(double v, const double* x, const double* y, const double* z,
                               double* derivative = nullptr) const;

    // Natural spline of the stored m_X, m_Y (filled by the caller after Alloc).
    bool MakeUpTable();
    double Calc(double x) const;
    // Periodic spline of the stored m_X, m_Y with m_X[n], m_Y[n] closing the period.
    double CalcPeriodic(double x) const;
    // Parametric tables of the stored points.
    bool MakeUpCurveTable();
    bool MakeUpLoopTable();

    // Open curve through n points: the number of walk points, 0 on failure.
    // stepLength 0 walks divisionCount points at even parameter steps.
    int32_t SetCurve(int32_t n, const double* x, const double* y, double stepLength, int32_t divisionCount);
    int32_t SetCurve(QanZPolygon2& points, double stepLength, int32_t divisionCount);
    // Closed curve: the number of distinct walk points, 0 on failure.
    int32_t SetLoop(int32_t n, const double* x, const double* y, double stepLength, int32_t divisionCount);
    int32_t SetLoop(QanZPolygon2& points, double stepLength, int32_t divisionCount);

    // Point at t by mode without range test; every out may be null. Closed curves
    // give derivatives 0; no curve gives (0, 0).
    void CalcCurve(double t, double* x, double* y, double* dxdt, double* dydt) const;

    // Point at t; false for t outside [0, 1] or no curve.
    bool GetPoint(double t, _QANZVECTOR2* point, double* dxdt = nullptr, double* dydt = nullptr) const;
    bool GetPoint(double t, double* x, double* y, double* dxdt = nullptr, double* dydt = nullptr) const;
    // Walk: the first point (t = 0), then each step to t = 1.
    bool GetFirst(_QANZVECTOR2* point, double* dxdt = nullptr, double* dydt = nullptr);
    bool GetFirst(double* x, double* y, double* dxdt = nullptr, double* dydt = nullptr);
    bool GetNext(_QANZVECTOR2* point, double* dxdt = nullptr, double* dydt = nullptr);
    bool GetNext(double* x, double* y, double* dxdt = nullptr, double* dydt = nullptr);

    // y of the open curve at x (points of rising x). False outside the points or
    // when bisection does not converge; then lowEnd and highEnd (two doubles each,
    // written only when both are given) bracket x for a straight-line fallback.
    bool GetY(double x, double* y, double* dxdt = nullptr, double* dydt = nullptr, double* lowEnd = nullptr,
              double* highEnd = nullptr) const;
    // Parameter of point i; -1 outside 0..n-1.
    double GetT(int32_t i) const;
    // Smallest rectangle holding the curve (the extremes of every cubic).
    QanZRectW GetBoundRect() const;

    int32_t GetCount() const { return m_N; }
    int32_t GetMode() const { return m_Mode; }
    double GetTotalLength() const { return m_TotalLength; }
    double GetStep() const { return m_Step; }
    int32_t GetWalkCount() const { return m_DivisionCount; }

    int32_t m_N = 0;
    double* m_H = nullptr;
    double* m_D = nullptr;
    double* m_W = nullptr;
    double* m_T = nullptr;
    double* m_ZX = nullptr;
    double* m_ZY = nullptr;
    double* m_X = nullptr;
    double* m_Y = nullptr;
    double* m_Z = nullptr;
    double m_StepLength = 0.0;
    double m_TotalLength = 0.0;
    double m_Step = 0.0;
    double m_Cursor = 0.0;
    // Requested division count on entry, number of walk points after a set.
    int32_t m_DivisionCount = 0;
    int32_t m_Mode = kModeNone;

protected:
    // Shared body of both setters; closed selects the loop.
    int32_t SetPoints(int32_t n, const double* x, const double* y, double stepLength, int32_t divisionCount,
                      bool closed);
    // The same from a point list.
    int32_t SetPoints(QanZPolygon2& points, double stepLength, int32_t divisionCount, bool closed);
    // Walk step: the parameter of the next walk point, false when the walk is over.
    bool Advance(double* t);
    // Leaves the object without curve and tables.
    void Fail();

    // Index of the last walked point; -1 right after a set.
    int32_t m_WalkIndex = -1;
    // Entries each table holds (at least m_N + 1).
    int32_t m_Capacity = 0;
    double* m_Block = nullptr;
};

class QanZSpline2 : public QanZSpline {
public:
    QanZSpline2() = default;
    ~QanZSpline2() override = default;

    // Two points make line mode (result 2); other counts go to the base.
    int32_t SetCurve(int32_t n, const double* x, const double* y, double stepLength, int32_t divisionCount);
    int32_t SetCurve(QanZPolygon2& points, double stepLength, int32_t divisionCount);
    int32_t SetLoop(int32_t n, const double* x, const double* y, double stepLength, int32_t divisionCount);
    int32_t SetLoop(QanZPolygon2& points, double stepLength, int32_t divisionCount);
    bool Alloc(int32_t n);

    bool GetFirst(_QANZVECTOR2* point, double* dxdt = nullptr, double* dydt = nullptr);
    bool GetFirst(double* x, double* y, double* dxdt = nullptr, double* dydt = nullptr);
    bool GetNext(_QANZVECTOR2* point, double* dxdt = nullptr, double* dydt = nullptr);
    bool GetNext(double* x, double* y, double* dxdt = nullptr, double* dydt = nullptr);
    bool GetPoint(double t, _QANZVECTOR2* point, double* dxdt = nullptr, double* dydt = nullptr) const;
    bool GetPoint(double t, double* x, double* y, double* dxdt = nullptr, double* dydt = nullptr) const;
    double GetT(int32_t i) const;

    // 2 in line mode, else the walk count of the step.
    int32_t GetStepCount() const;
    // End minus start of the line; each out may be null.
    void GetLineDelta(double* dx, double* dy) const;
    double GetLineLength() const;

    bool m_LineMode = false;
    double m_StartX = 0.0;
    double m_StartY = 0.0;
    double m_EndX = 0.0;
    double m_EndY = 0.0;
    bool m_EndPending = false;

private:
    void SetLine(double x0, double y0, double x1, double y1);
};
