#pragma once
// The conversion curve: y = f(x) through control points, evaluated piecewise
// linearly or along a smooth spline. It carries every tone, gain and radial curve
// of the engine. A curve is a value (copied, assigned, compared) with two keys: a
// content key of its points and a recipe key naming how it was made, under which
// the process-wide curve cache keeps it. Curves with fewer than two points act as
// the identity through Calc.
//
// A curve object serves one thread at a time: evaluation remembers the last
// segment, and the smooth form and the content key are built on first use.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZCacheManKey.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/math/QanZSpline.h"
#include "qanbasiclibs/qanz/math/QanZVector.h"

class QanZCnvPolyLine : public QanZObjContents {
public:
    // Curves of at most this many points live inside the object.
    static constexpr int32_t kInlinePoints = 16;

    QanZCnvPolyLine();
    QanZCnvPolyLine(const QanZCnvPolyLine& other);
    QanZCnvPolyLine& operator=(const QanZCnvPolyLine& other);
    ~QanZCnvPolyLine() override;

    // Content key of the points, computed on first use; empty for no points.
    virtual QanZCacheManKey GetCacheManKey() const;
    // Sets the control points: 0, or -1 for count 1 or below 0 (nothing changes, as
    // also when the storage cannot be had). Count 0 empties the curve. sort orders
    // the points by rising x. Both keys are emptied.
    virtual int16_t SetPoints(const _QANZVECTOR2* points, int32_t count, bool sort);
    // Empties the curve.
    virtual int16_t Reset();

    // x itself for fewer than 2 points, else the linear value.
    double Calc(double x, bool clamp = false) const { return m_Count < 2 ? x : Evaluate(x, clamp); }
    // Linear value; needs 2 points. clamp: the end values outside the points and
    // interpolated values limited to [0, 1].
    double Evaluate(double x, bool clamp) const;
    // Smooth value along the spline through the points; x itself for fewer than 2
    // points, the linear value when the points give no spline.
    double EvaluateSpline(double x, bool clamp) const;
    // Builds the spline of the points: 0, or -1 when they give none.
    int16_t PrepareSpline() const;

    // Same count and every point within a relative 1e-10 of a's.
    static bool IsEqual(const QanZCnvPolyLine& a, const QanZCnvPolyLine& b);
    // y strictly rising, or never rising.
    bool IsMonotone() const;
    // Both curves give the same values at each other's points (and, with
    // checkOutside, one unit beyond the ends).
    bool IsSameCurve(const QanZCnvPolyLine& other, bool checkOutside) const;
    // Appends points and sorts; -1 on an empty curve.
    int16_t AddPoints(const _QANZVECTOR2* points, int32_t count);
    // Copy of source with x scaled by a and y by b.
    int16_t MakeScaled(const QanZCnvPolyLine& source, double a, double b);
    // Copy of source with the odds y / (1 - y) of every value divided by k.
    int16_t MakeOddsCurve(const QanZCnvPolyLine& source, double k);

    int32_t GetCount() const { return m_Count; }
    const _QANZVECTOR2* GetPoints() const { return m_Points; }
    const QanZCacheManKey& GetRecipeKey() const { return m_RecipeKey; }
    void SetRecipeKey(const QanZCacheManKey& key) { m_RecipeKey.Assign(key); }

    // Sort order of SetPoints: by x, NaN last.
    static bool ComparePointX(const _QANZVECTOR2& a, const _QANZVECTOR2& b);

    int32_t m_Count = 0;
    _QANZVECTOR2* m_Points = nullptr;
    _QANZVECTOR2 m_Inline[kInlinePoints];
    mutable int32_t m_CachedSegment = -1;
    mutable bool m_SplineReady = false;
    mutable QanZSpline m_Spline;
    mutable QanZCacheManKey m_Key;
    QanZCacheManKey m_RecipeKey;

protected:
    // Where count points go (count > 0): the current storage when the count is
    // unchanged, else the inline buffer or a new heap array; null when that cannot
    // be had. The old points stay readable until InstallPoints.
    _QANZVECTOR2* AllocPoints(int32_t count);
    // Makes storage from AllocPoints hold the curve's count points, freeing an old
    // heap array.
    void InstallPoints(_QANZVECTOR2* storage, int32_t count);
    // SetPoints without its count check.
    int16_t SetPointsInternal(const _QANZVECTOR2* points, int32_t count, bool sort);
    void FreePoints();
    void ClearDerived();
};
