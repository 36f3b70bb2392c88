#pragma once
// Fits the 3 x 3 colour matrix that carries measured colours onto target
// colours under a chosen colour-difference measure. Candidates are seeded with
// the exact solutions of every triple of colour pairs, then improved by a
// deterministic evolutionary search (the best survive, the weaker half mutates,
// pairs are averaged). Colours are three reals in the order blue, green, red;
// matrices follow QanZMatrix3 (element (r, c) at index 3c + r, A applied to a
// column vector).
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZTypes.h"
#include "qanbasiclibs/qanz/math/QanZMatrix.h"
#include "qanbasiclibs/qanz/math/QanZVector.h"

// One colour pair.
struct _QANZCOLORMATRIX_COLORS {
    double ScanColor[3];   // measured colour
    double TargetColor[3]; // colour the matrix should produce
    double Fact;           // weight of the pair in the mean error
};

// One candidate and its weighted mean error.
struct _QANZCOLORMATRIX_CELL {
    _QANZMATRIX3 Matrix;
    double Error;
};

class QanZColorMatrix {
public:
    // Colour-difference measures.
    enum : int32_t {
        EM_RGB = 0,
        EM_HUEDIFF = 1,
        EM_EQUAL_ENERGY = 2,
        EM_CIE_UV = 3,
        EM_CIE_LUV = 4,
        EM_CIE_LUV_LCH = 5,
        EM_CIE_LAB = 6,
        EM_CIE_LAB_LCH = 7,
        EM_CIE_UV_L = 8,
        EM_CIE_UV_LSH = 9,
    };

    // The seeding pool holds at most this many triples (the first ones in
    // lexicographic order): the triple count grows with the cube of the pairs.
    static constexpr int64_t kMaxSeedCells = 1 << 18;

    QanZColorMatrix();
    QanZColorMatrix(const QanZColorMatrix& other);
    QanZColorMatrix& operator=(const QanZColorMatrix&) = delete;

    // --- Virtual operations, in slot order ------------------------------------
    // The measure of the current method for one pair (s mapped, t target).
    // Methods 3 to 9 need the white (XYZ) and the to-XYZ matrix and give 0
    // without them, as does a method outside 0 to 9.
    virtual double ColorError(const double s[3], const double t[3], const _QANZVECTOR3* white,
                              const QanZMatrix3* toXYZ) const;
    // Copies every field, the colour list included.
    virtual int16_t CopyFrom(const QanZColorMatrix& other);
    // A new copy, or null when memory is lacking.
    virtual QanZColorMatrix* Clone() const;
    virtual ~QanZColorMatrix();

    // The keyword of a method ("RGB" ... "CIE_LAB_LCH"), "Unknown" for others.
    static const char* GetEstimateMethodName(int32_t method);

    // Stores the method and, unless they lie within 1e-10 of their length of
    // the current ones, the weights (null: 1, 1, 1). Returns 0.
    int16_t SetEstimateMethod(int32_t method, const double* weights = nullptr);
    int32_t GetEstimateMethod(double* weights = nullptr) const;
    void SetNormalizeMode(int32_t mode);
    int32_t GetNormalizeMode() const { return m_NormalizeMode; }
    // -1 for a value not above 0.
    int16_t SetMaxValue(double value);
    double GetMaxValue() const { return m_MaxValue; }
    void SetMutationAmplitude(double amplitude);
    double GetMutationAmplitude() const { return m_MutationAmplitude; }
    void SetMaxGeneration(int32_t generations);
    int32_t GetMaxGeneration() const { return m_MaxGeneration; }
    void SetPopulation(int32_t population);
    int32_t GetPopulation() const { return m_Population; }
    // Seconds after which the search stops; negative: none.
    void SetTimeLimit(int32_t seconds);
    int32_t GetTimeLimit() const { return m_TimeLimit; }
    int32_t GetLastImprovement() const { return m_LastImprovement; }

    // Replaces the list by a copy of count pairs; -1 (list empty) when memory is
    // lacking.
    int16_t SetColors(const _QANZCOLORMATRIX_COLORS* colors, int32_t count);
    int32_t GetColorCount() const;
    // Copies the list into destination (room for GetColorCount pairs); -1 when
    // it is empty.
    int16_t GetColors(_QANZCOLORMATRIX_COLORS* destination) const;

    // The weighted absolute difference of methods 0 and 1, before squaring.
    double ColorDifference(const double s[3], const double t[3]) const;
    // Modes 1 to 3 need every row sum above 0 (-1, out untouched): 1 gives all
    // rows the mean sum, 2 divides by the mean sum, 3 makes every row sum 1.
    // Any other mode copies.
    static int16_t Normalize(_QANZMATRIX3* out, const _QANZMATRIX3& in, int32_t mode);
    // Weighted mean error of a candidate over the pairs (mapped colours clamped
    // to 0..maximum value). A NaN error counts as infinitely bad.
    double EvaluateCost(const _QANZMATRIX3& matrix, const _QANZCOLORMATRIX_COLORS* colors, int32_t count,
                        const _QANZVECTOR3* white, const QanZMatrix3* toXYZ) const;
    // Exact matrix T S^-1 of three pairs, normalised; -10101 for dependent scans.
    int16_t SolveFromTriple(_QANZCOLORMATRIX_CELL* cell, const _QANZCOLORMATRIX_COLORS& a,
                            const _QANZCOLORMATRIX_COLORS& b, const _QANZCOLORMATRIX_COLORS& c) const;
    int16_t Mutate(_QANZCOLORMATRIX_CELL* cell);
    // out = the normalised mean of u and v; out unchanged when that fails.
    int16_t Crossover(_QANZCOLORMATRIX_CELL* out, const _QANZCOLORMATRIX_CELL& u,
                      const _QANZCOLORMATRIX_CELL& v) const;
    // Next value of the search's own generator over 32767.
    double RandomUnit();
    // The search; the generator restarts from seed 0, so equal inputs give equal
    // results. -1 for fewer than 3 pairs or no usable triple.
    int16_t Solve(const _QANZVECTOR3* white, const QanZMatrix3* toXYZ);
    // Solves unless solved, then out = the fitted matrix, followed (with a
    // to-XYZ matrix) by the conversion from XYZ into the output primaries
    // (sRGB when null) at the output white (the chart white when null), reversed
    // into blue-green-red order. rms receives the root of the mean error.
    int16_t GetMatrix(_QANZMATRIX3* out, double* rms, const _QANZVECTOR3* white, const QanZMatrix3* toXYZ,
                      const double* primaries, const _QANZVECTOR2* outputWhite);

    const _QANZCOLORMATRIX_CELL& GetResult() const { return m_Result; }
    bool IsSolved() const { return m_bSolved; }

private:
    int32_t m_EstimateMethod = EM_RGB;
    double m_Weights[3];
    QanZBuffer<_QANZCOLORMATRIX_COLORS> m_Colors;
    int32_t m_NormalizeMode = 3;
    double m_MaxValue = 255.0;
    double m_MutationAmplitude = 0.004;
    int32_t m_MaxGeneration = 20000;
    int32_t m_Population = 7;
    int32_t m_TimeLimit = -1;
    _QANZCOLORMATRIX_CELL m_Result;
    bool m_bSolved = false;
    int32_t m_LastImprovement = 0;
    // State of the classic 15-bit linear congruential generator of the search.
    uint32_t m_RandomState = 0;
};
