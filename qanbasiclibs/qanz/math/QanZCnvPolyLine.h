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

class QanZIniFileIO;
class QanZIniFileIOSection;
class QanZObjContainerLock;
class QanZStorage;
class QanZString;
template <class T>
class QanZObjContainer;
template <class T>
class QanZCacheMan;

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
    double Evaluate(double x, bool clamp) const { return Evaluate(x, clamp, &m_CachedSegment); }
    // The same with the caller's segment hint in place of the curve's own cursor,
    // so that threads sharing one curve never write to it. *hint may start at -1.
    double Evaluate(double x, bool clamp, int32_t* hint) const;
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

    // Derived curves. Each goes through the process-wide curve cache when its
    // sources carry recipe keys; derivations of plain curves are computed every
    // time and carry no recipe key.
    //
    // This curve becomes the inverse of source (exchanged points, sorted).
    int16_t MakeInverse(const QanZCnvPolyLine& source);
    // Drops points within tolerance (vertically) of the chord that skips them; the
    // first two and last three points stay.
    int16_t Thin(double tolerance);
    // Mean of five taps across width, sampled every step and thinned; -1 for a step
    // that is not positive.
    int16_t Smooth(double width, double step, double tolerance);
    // x -> this(inner(x)), with a point wherever either curve has one.
    QanZCnvPolyLine Compose(const QanZCnvPolyLine& inner) const;
    // destination = base⁻¹ ∘ target, so that base(destination(x)) = target(x).
    static int16_t ComposeWithInverse(QanZCnvPolyLine* destination, const QanZCnvPolyLine& target,
                                      const QanZCnvPolyLine& base);
    // Composition of curves in relative form (output x · (1 + g)).
    static int16_t ComposeRelative(QanZCnvPolyLine* destination, const QanZCnvPolyLine& outer,
                                   const QanZCnvPolyLine& inner);
    // a's recipe key mixed with b's and tag; empty unless both have one.
    static QanZCacheManKey MakePairKey(const QanZCnvPolyLine& a, const QanZCnvPolyLine& b, int32_t tag);
    // True when the cache holds a finished curve for key (container and handle
    // then hold it locked). False for an empty key or a disabled cache; on a miss
    // the handle holds a new (or unfinished) element that the caller fills.
    static bool LookUpCache(const QanZCacheManKey& key, QanZObjContainer<QanZCnvPolyLine>* container,
                            QanZObjContainerLock* handle);
    // The process-wide curve cache and its limit (0, the start value, disables it).
    static QanZCacheMan<QanZCnvPolyLine>& GetCurveCache();
    static void SetCacheLimit(int32_t limit);
    static int32_t GetCacheLimit();

    // Curves from formulas: count samples at t = i / (n - 1) (1024 and thinned to
    // 1e-4 of the scale for count <= 0); scale multiplies both coordinates.
    int16_t MakeSCurve(int32_t count, double power, double pivot, double scale);
    int16_t MakeBT709Curve(int32_t count, double scale);
    int16_t MakeBT2020Curve(int32_t count, double scale);
    int16_t MakeSRGBCurve(int32_t count, double scale);
    // y = x^gamma; limit > 0 bounds the slope at black (gamma < 1: y = min(x^g,
    // limit · x); gamma > 1 its inverse).
    int16_t MakeGammaCurve(int32_t count, double gamma, double limit, double scale);
    // Compresses 0 .. inputMax · scale onto 0 .. scale above a knee. gain and knee
    // (optional) receive the gain and the knee in output units; a count of 1..15
    // asks for them only (result 1, or -1 without outputs). An input maximum below
    // 1 leaves the curve as it is.
    int16_t MakeHighlightCurve(int32_t count, double inputMax, double* gain, double* knee, double scale);
    // CIE lightness L*(v) / 100 over v = t · scale (only x scaled).
    int16_t MakeLStarCurve(int32_t count, double scale);
    // (0, 0), (1, gain).
    int16_t MakeLinear(double gain);
    // The fixed 17-point curve of kinds 10 and 11; -1 for other kinds.
    int16_t MakePresetCurve(int32_t kind);
    // count samples over [0, range] of the spline through the given points.
    int16_t MakeFromSpline(int32_t count, const double* xs, const double* ys, int32_t given, double range);
    // Composite tone curves.
    int16_t MakeGammaSCurve(int32_t count, double gamma, double power, double pivot, double limit, double scale);
    int16_t MakeInverseGammaSCurve(int32_t count, double gamma, double power, double pivot, double limit,
                                   double scale);
    int16_t MakeToneCurve(double gamma, double power, double pivot);
    int16_t MakeInverseToneCurve(double gamma, double power, double pivot);
    int16_t MakeGamma22ToneCurve(double gamma, double power, double pivot);
    int16_t MakeInverseGamma22ToneCurve(double gamma, double power, double pivot);
    // Values encoded with tone 2 re-encoded with tone 1; the identity for equal
    // tones.
    int16_t MakeToneConversion(double power1, double pivot1, double gamma1, double power2, double pivot2,
                               double gamma2);

    // Projection types of MakeProjectionCurve; any other is rectilinear.
    static constexpr int32_t kProjectionEquidistant = 2;
    static constexpr int32_t kProjectionOrthographic = 3;
    static constexpr int32_t kProjectionStereographic = 4;
    static constexpr int32_t kProjectionEquisolid = 5;
    // The distortion curve (normalised radius -> relative displacement) that maps
    // a rectilinear image onto a fisheye one of that projection and field of view
    // (degrees): 50 points (r, (p - r) / r) over the rectilinear radius r, with
    // the fisheye radius p at the edge of the view scaled to 1 and r scaled alike.
    // -1, with the curve unchanged, for a field of view not within (0, 180).
    int16_t MakeProjectionCurve(int32_t type, double fieldOfView);

    // Text forms; numbers are written and read in the C locale.
    //
    // Debug dump: the label (default "QanZCnvPolyLine"), "=\n", then one line
    // "\t%2d)\t%f\t%f\n" per point.
    QanZString ToString(const char* label = nullptr) const;
    // The text block of curve files: a header "QanZCnvPolyLine=\t<count>" (or
    // "<label>\t<count>"), then "x\ty" with six decimals per point, each line
    // ending in CR LF.
    QanZString MakeTextBlock(const char* label = nullptr) const;
    // Reads a text block (empty lines skipped): the header must begin with label
    // (default "QanZCnvPolyLine=", any case) and give the count; each point line
    // gives x, one or more of ", \t", y. A count above 32767, a malformed line
    // or too few lines give -1 (the curve unchanged); a count below 2 empties the
    // curve. Lines after the block are not read.
    int16_t ReadTextBlock(const char* text, const char* label = nullptr);
    // The text block into a storage open for writing: 0, or the storage's code
    // when it does not take the whole text (-1 without a storage).
    int16_t WriteText(QanZStorage* storage, const char* label = nullptr) const;
    // The text block as the whole of a new or rewritten file. 0, -1 when no file
    // object is made, or the file's code of the open, the writes or the close; on
    // failure an old file stays as it was.
    int16_t WriteTextFile(const char* path, const char* label = nullptr) const;
    // ReadTextBlock over the lines of a storage open for reading, read through a
    // 10 KiB line reader; the storage is left behind the last line of the block.
    int16_t ReadText(QanZStorage* storage, const char* label = nullptr);

    // INI form: the point count under countKey, and x0,y0,x1,y1,... ("%.15g")
    // under pointsKey. Reading needs exactly one count and 2 · count reals (-1
    // otherwise, the curve unchanged) and sorts the points; a count of 1 is
    // refused by SetPoints.
    int16_t ReadIni(QanZIniFileIOSection* section, const char* countKey, const char* pointsKey);
    // The section named (ASCII case ignored); -1 for a null argument or a missing
    // section.
    int16_t ReadIni(QanZIniFileIO* document, const char* sectionName, const char* countKey, const char* pointsKey);
    // 0, or the section's code: a points entry that is refused leaves the count
    // entry as it was before.
    int16_t WriteIni(QanZIniFileIOSection* section, const char* countKey, const char* pointsKey) const;
    // The section named, created when missing.
    int16_t WriteIni(QanZIniFileIO* document, const char* sectionName, const char* countKey,
                     const char* pointsKey) const;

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
