#pragma once
// Linear algebra: the 3 x 3 matrix of colour work and the variable-size vectors
// and matrices of fitting code. A QanZMatrixN is rows of doubles (the column
// count is the length of row 0); products compose as out = other × this.
#include <cstddef>
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZInlineArray.h"
#include "qanbasiclibs/qanz/core/QanZTypes.h"

class QanZString;
class QanZMatrixN;

// 3 x 3 matrix of doubles, row by row.
class QanZMatrix3 : public _QANZMATRIX3 {
public:
    QanZMatrix3() : _QANZMATRIX3{{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}} {}

    // Inverse by Cramer's rule: 0, or -10101 (out untouched) when the determinant
    // is 0 or within 1e-10 of 0 (absolute, whatever the entries' size).
    int16_t InverseEps(QanZMatrix3* out) const;

    static const QanZMatrix3& Unit();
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
    // e0 TAB e1 … LF (default "%.10g").
    QanZString& ToStringTab(QanZString& out, const char* fmt = nullptr) const;

private:
    void CopyFrom(const QanZVectorNRow& other);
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
