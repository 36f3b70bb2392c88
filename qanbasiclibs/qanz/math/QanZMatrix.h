#pragma once
// Linear algebra: the 3 x 3 matrix of colour work and the variable-size vectors
// and matrices of fitting code. A QanZMatrixN is rows of doubles (the column
// count is the length of row 0); products compose as out = other × this.
#include <cstddef>
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZInlineArray.h"
#include "qanbasiclibs/qanz/core/QanZTypes.h"
#include "qanbasiclibs/qanz/math/QanZVector.h"

class QanZString;
class QanZRectW;
class QanZMatrixN;
class QanZIniFileIO;

// 3 x 3 matrix of doubles. Its nine reals e0 ... e8 (in memory order) form the
// rows (e0 e3 e6), (e1 e4 e7), (e2 e5 e8): element (r, c) is e[3c + r]. As an
// affine map of the plane, (e0 e3 / e1 e4) is the linear part and (e6, e7) the
// translation.
class QanZMatrix3 : public _QANZMATRIX3 {
public:
    QanZMatrix3() : _QANZMATRIX3{{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}} {}

    // Element k in memory order.
    double& E(int32_t k) { return m[k / 3][k % 3]; }
    double E(int32_t k) const { return m[k / 3][k % 3]; }

    // this x other (other applied first).
    QanZMatrix3 operator*(const QanZMatrix3& other) const;
    // out = a + b, element by element; out may be a or b.
    static void Add(_QANZMATRIX3* out, const _QANZMATRIX3& a, const _QANZMATRIX3& b);
    // Inverse by cofactors: 0, or -10101 (out untouched) when the determinant is
    // exactly 0.
    int16_t Inverse(QanZMatrix3* out) const;
    // The rotation by c about the third axis, then by b about the second, then
    // by a about the first (each angle within 1e-10 of 0 skipped), composed as
    // current x rotation.
    void SetRotation(double a, double b, double c);
    // The nine elements row by row with format (null: three lines "| %8.3f %8.3f
    // %8.3f |") into buffer of size bytes, cut to fit; the characters written.
    int32_t Format(char* buffer, size_t size, const char* format) const;
    // The rows from keys "Matrix0", "Matrix1" and "Matrix2" of the section (found
    // with letter case ignored), three reals each: 0; -1, with the matrix
    // unchanged, when the section is missing or a key gives fewer.
    int16_t ReadIni(QanZIniFileIO& ini, const char* section);
    // Stores a section of that name with the three row keys in the document; the
    // first failing code.
    int16_t WriteIni(QanZIniFileIO& ini, const char* section) const;
    // The point p with p = L p + t of the affine map: 0, or -10101 when the map
    // has no fixed point (a translation); (0, 0) for a map without translation
    // and without single fixed point.
    int16_t GetFixedPoint(double out[2]) const;
    // White-balance gain ratios of chromaticity xy between two colour matrices:
    // out = (G2 R1 / (R2 G1), G2 B1 / (B2 G1)) with RGB_i = m_i^-1 XYZ(x, y, 100).
    static int16_t GetGainRatios(double out[2], const QanZMatrix3& m1, const QanZMatrix3& m2, const _QANZVECTOR2& xy);
    // The same for the products S x m1 and S x m2, S the unnormalised sRGB
    // primaries matrix with the D65 white.
    static int16_t GetGainRatiosStd(double out[2], const QanZMatrix3& m1, const QanZMatrix3& m2,
                                    const _QANZVECTOR2& xy);

    // Inverse by Cramer's rule: 0, or -10101 (out untouched) when the determinant
    // is 0 or within 1e-10 of 0 (absolute, whatever the entries' size).
    int16_t InverseEps(QanZMatrix3* out) const;

    // Scales all nine elements by one factor so that the 16.16 fixed-point form
    // of a projective map stays within 32 bits for offsets up to 32768 pixels:
    // elements 0..5 at most 32000, 6..8 at most 2097152000, and
    // 32768 |e2| + 32768 |e5| + |e8| at most 32000. A projective map keeps its
    // mapping. A zero matrix stays as it is.
    void NormalizeForFixed();

    static const QanZMatrix3& Unit();
    // Nine doubles in memory order: the unit matrix (elements 0, 4 and 8 are 1).
    static void SetUnit(double* e);
    // Nine doubles in memory order, transposed in place.
    static void Transpose(double* e);
    // this = this x other; the product is also copied to *out (which may be
    // this), and out is returned.
    QanZMatrix3* MultiplyAssign(QanZMatrix3* out, const QanZMatrix3& other);
    // The unit normal v x u of the plane of the first two stored rows (elements
    // 0..2 and 3..5), u and v, with their third elements multiplied by factor; a
    // zero vector as it is.
    QanZVector3 PlaneNormal(double factor) const;

    // All nine elements exactly 0 (-0.0 counts as 0, a NaN does not).
    bool IsZero() const;
    // The nine elements row by row formatted with format (null: the three-line
    // form of Format).
    QanZString ToString(const char* format = nullptr) const;
    // The largest factor by which this affine map's image of frame, scaled about
    // the image of the frame's centre, keeps every corner inside frame; 0, with
    // an assertion report, when the centre leaves the frame or a corner lands on
    // it.
    double CalcTrimmingZoomFactAffin(const QanZRectW& frame) const;
    // out = the mean of the count matrices weighted by the inverse squared
    // distance of their points to query; the matrix of a point on the query
    // itself (the first such) when there is one. -1, out untouched, for a count
    // below 1 or when memory runs out.
    static int16_t InterpolateByDistance(QanZMatrix3* out, const _QANZVECTOR2& query, const QanZMatrix3* matrices,
                                         const _QANZVECTOR2* points, int32_t count);
};

// Equal-mix weights: a = 1 - 2b on the diagonal and b = (1 - s) / 3 elsewhere
// (s below 0 taken as 0); every row sums to 1. Returns 0.
int16_t QanZSetSmooth3Weights(QanZMatrix3* out, double strength);

using QanZVectorNRow = QanZInlineArray<double, 4>;

// Variable-size vector with room for four elements inside.
class QanZVectorN : public QanZInlineArray<double, 4> {
public:
    QanZVectorN() = default;
    explicit QanZVectorN(int32_t count) { Resize(count); }
    QanZVectorN(const QanZVectorN& other) { CopyFrom(other); }
    QanZVectorN& operator=(const QanZVectorN& other)
    {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }

    // Element i; an index outside the vector selects element 0 (null data: a
    // scratch zero).
    double& operator[](int32_t i);
    double operator[](int32_t i) const;

    // Sum of element products over the shorter length.
    double Dot(const QanZVectorNRow& other) const;
    // r[i] = Σ_k v[k] · M[i][k]: for a square M this is M·v. A failed resize is
    // reported and r left as it stands.
    QanZVectorN operator*(const QanZMatrixN& m) const;
    // "(" e0, e1, … ")" with each element formatted by fmt (default "%8.3f").
    QanZString& ToString(QanZString& out, const char* fmt = nullptr) const;
    // "(" and each element as "%8.3f, " in a field of 10 characters, the last
    // ", " replaced by ")"; "()" when empty. Into buffer of size bytes, cut to
    // fit; the characters written.
    int32_t ToText(char* buffer, size_t size) const;
    // e0 TAB e1 … LF (default "%.10g").
    QanZString& ToStringTab(QanZString& out, const char* fmt = nullptr) const;

private:
    void CopyFrom(const QanZVectorNRow& other);
};

// 4 x 4 matrix of doubles, 16 stored values.
class QanZMatrix4 {
public:
    // The matrix printed with format (null: four lines "| %8.3f %8.3f %8.3f
    // %8.3f |"), the stored values handed over in the order 0, 4, 8, 12, 1, 5, …,
    // so that a line holds one value of every group of four; into buffer of size
    // bytes, cut to fit; the characters written.
    int32_t ToText(char* buffer, size_t size, const char* format = nullptr) const;
    // The same text into out; returns out.
    QanZString& ToString(QanZString& out, const char* format = nullptr) const;

    double m_Values[16] = {};
};

class QanZMatrixN : public QanZInlineArray<QanZInlineArray<double, 4>, 4> {
public:
    QanZMatrixN() = default;
    QanZMatrixN(int32_t rows, int32_t columns) { Resize2D(rows, columns); }
    QanZMatrixN(const QanZMatrixN& other) = default;
    QanZMatrixN& operator=(const QanZMatrixN& other) = default;

    int32_t GetRows() const { return m_Count; }
    int32_t GetColumns() const { return m_Count > 0 && m_Data ? m_Data[0].GetCount() : 0; }
    bool IsSquare() const { return GetColumns() == GetRows(); }
    // Row r; a row outside selects row 0.
    QanZVectorNRow& Row(int32_t r);
    const QanZVectorNRow& Row(int32_t r) const;
    // Element (r, c); outside the row selects its element 0.
    double& At(int32_t r, int32_t c);
    double At(int32_t r, int32_t c) const;

    // -1 when not square; else the unit matrix (1 where a row reaches its
    // diagonal), 0.
    int16_t SetIdentity();
    // Gauss–Jordan with partial pivoting: 0; -1 when not square; -10101 when a
    // pivot is 0 or within 1e-100 of 0 (out then unfinished).
    int16_t Inverse(QanZMatrixN& out) const;
    // out = the transpose.
    int16_t Transpose(QanZMatrixN& out) const;
    // out = other × this: -1 when other's columns differ from this's rows.
    int16_t Multiply(QanZMatrixN& out, const QanZMatrixN& other) const;
    // Left pseudo-inverse (AᵀA)⁻¹Aᵀ: the status of the inversion.
    int16_t PseudoInverse(QanZMatrixN& out) const;

    // One text line per column k, listing element k of every row.
    QanZString& ToString(QanZString& out, const char* fmt = nullptr) const;
    QanZString& ToStringTab(QanZString& out, const char* fmt = nullptr) const;
    // Fixed 10-character slots ("%8.3f, ", the last cut to 8) into buffer, at most
    // size bytes with the terminating zero.
    void ToText(char* buffer, size_t size) const;
};
