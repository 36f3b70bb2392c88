#include "qanbasiclibs/qanz/math/QanZMatrix.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/math/QanZVector.h"

namespace {

constexpr int16_t kErrSingular = -10101;

// One value printed with a caller's printf format, sized to fit.
std::string FormatValue(const char* fmt, double v)
{
    const int n = std::snprintf(nullptr, 0, fmt, v);
    if (n <= 0)
        return std::string();
    std::string s(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(s.data(), s.size(), fmt, v);
    s.resize(static_cast<size_t>(n));
    return s;
}

double g_Scratch = 0.0;

} // namespace

bool QanZVector3::IsNear(const _QANZVECTOR3& a, const _QANZVECTOR3& b)
{
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    const double dz = a.z - b.z;
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z) * 1e-10 >= std::sqrt(dx * dx + dy * dy + dz * dz);
}

const QanZMatrix3& QanZMatrix3::Unit()
{
    static const QanZMatrix3 unit = [] {
        QanZMatrix3 m;
        for (int i = 0; i < 3; ++i)
            m.m[i][i] = 1.0;
        return m;
    }();
    return unit;
}

void QanZMatrix3::SetUnit(double* e)
{
    for (int k = 0; k < 9; ++k)
        e[k] = k % 4 == 0 ? 1.0 : 0.0;
}

void QanZMatrix3::Transpose(double* e)
{
    std::swap(e[1], e[3]);
    std::swap(e[2], e[6]);
    std::swap(e[5], e[7]);
}

QanZMatrix3* QanZMatrix3::MultiplyAssign(QanZMatrix3* out, const QanZMatrix3& other)
{
    const QanZMatrix3 product = *this * other;
    *this = product;
    if (out)
        *out = product;
    return out;
}

int16_t QanZMatrix3::InverseEps(QanZMatrix3* out) const
{
    const double(&a)[3][3] = m;
    const double det = a[0][0] * a[1][1] * a[2][2] + a[0][1] * a[1][2] * a[2][0] + a[0][2] * a[1][0] * a[2][1] -
                       a[0][2] * a[1][1] * a[2][0] - a[0][1] * a[1][0] * a[2][2] - a[0][0] * a[1][2] * a[2][1];
    if (det == 0.0 || !(std::fabs(det) > 1e-10))
        return kErrSingular;
    QanZMatrix3 r;
    const QanZMatrix3& unit = Unit();
    for (int j = 0; j < 3; ++j) {
        // Column j solves M·c = e_j: entry i is det(M with column i replaced by e_j)
        // divided by det.
        for (int i = 0; i < 3; ++i) {
            double t[3][3];
            for (int row = 0; row < 3; ++row) {
                for (int col = 0; col < 3; ++col)
                    t[row][col] = col == i ? unit.m[row][j] : a[row][col];
            }
            const double d = t[0][0] * t[1][1] * t[2][2] + t[0][1] * t[1][2] * t[2][0] + t[0][2] * t[1][0] * t[2][1] -
                             t[0][2] * t[1][1] * t[2][0] - t[0][1] * t[1][0] * t[2][2] - t[0][0] * t[1][2] * t[2][1];
            r.m[i][j] = d / det;
        }
    }
    if (out)
        *out = r;
    return 0;
}

int16_t QanZSetSmooth3Weights(QanZMatrix3* out, double strength)
{
    if (strength < 0.0)
        strength = 0.0;
    const double b = (1.0 - strength) / 3.0;
    const double a = 1.0 - 2.0 * b;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            out->m[i][j] = i == j ? a : b;
    }
    return 0;
}

// QanZVectorN

void QanZVectorN::CopyFrom(const QanZVectorNRow& other)
{
    if (Resize(other.GetCount()) != 0)
        return;
    if (m_Count > 0)
        std::memcpy(m_Data, other.GetData(), static_cast<size_t>(m_Count) * sizeof(double));
}

double& QanZVectorN::operator[](int32_t i)
{
    if (!m_Data || m_Count <= 0)
        return g_Scratch = 0.0;
    return m_Data[i >= 0 && i < m_Count ? i : 0];
}

double QanZVectorN::operator[](int32_t i) const
{
    if (!m_Data || m_Count <= 0)
        return 0.0;
    return m_Data[i >= 0 && i < m_Count ? i : 0];
}

double QanZVectorN::Dot(const QanZVectorNRow& other) const
{
    const int32_t n = m_Count < other.GetCount() ? m_Count : other.GetCount();
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i)
        sum += m_Data[i] * other.GetData()[i];
    return sum;
}

QanZVectorN QanZVectorN::operator*(const QanZMatrixN& m) const
{
    QanZVectorN r;
    const int32_t n = m.GetColumns();
    if (r.Resize(n) != 0) {
        QanZDebug::Assert(0, __FILE__, __LINE__, nullptr, false, 0, nullptr, "QanZVectorN::operator *");
        return r;
    }
    for (int32_t i = 0; i < n; ++i)
        r.m_Data[i] = Dot(m.Row(i));
    return r;
}

QanZString& QanZVectorN::ToString(QanZString& out, const char* fmt) const
{
    const char* f = fmt ? fmt : "%8.3f";
    std::string text = "(";
    for (int32_t i = 0; i < m_Count; ++i) {
        text += FormatValue(f, m_Data[i]);
        if (i + 1 < m_Count)
            text += ", ";
    }
    text += ")";
    out = text.c_str();
    return out;
}

int32_t QanZVectorN::ToText(char* buffer, size_t size) const
{
    if (!buffer || size == 0)
        return 0;
    std::string text = "(";
    for (int32_t i = 0; i < m_Count; ++i) {
        std::string field = FormatValue("%8.3f", m_Data[i]) + ", ";
        field.resize(10, ' ');
        text += field;
    }
    if (m_Count > 0)
        text.resize(text.size() - 2);
    text += ")";
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int32_t>(n);
}

int32_t QanZMatrix4::ToText(char* buffer, size_t size, const char* format) const
{
    if (!buffer || size == 0)
        return 0;
    static const char* const kDefault = "| %8.3f %8.3f %8.3f %8.3f |\n| %8.3f %8.3f %8.3f %8.3f |\n"
                                        "| %8.3f %8.3f %8.3f %8.3f |\n| %8.3f %8.3f %8.3f %8.3f |\n";
    const double* v = m_Values;
    const int n = std::snprintf(buffer, size, format ? format : kDefault, v[0], v[4], v[8], v[12], v[1], v[5], v[9],
                                v[13], v[2], v[6], v[10], v[14], v[3], v[7], v[11], v[15]);
    if (n < 0) {
        buffer[0] = '\0';
        return 0;
    }
    return static_cast<size_t>(n) < size ? n : static_cast<int32_t>(size - 1);
}

QanZString& QanZMatrix4::ToString(QanZString& out, const char* format) const
{
    char text[1024];
    ToText(text, sizeof text, format);
    out = text;
    return out;
}

QanZString& QanZVectorN::ToStringTab(QanZString& out, const char* fmt) const
{
    const char* f = fmt ? fmt : "%.10g";
    std::string text;
    for (int32_t i = 0; i < m_Count; ++i) {
        text += FormatValue(f, m_Data[i]);
        if (i + 1 < m_Count)
            text += "\t";
    }
    text += "\n";
    out = text.c_str();
    return out;
}

// QanZMatrixN

QanZVectorNRow& QanZMatrixN::Row(int32_t r)
{
    static QanZVectorNRow empty;
    if (!m_Data || m_Count <= 0)
        return empty;
    return m_Data[r >= 0 && r < m_Count ? r : 0];
}

const QanZVectorNRow& QanZMatrixN::Row(int32_t r) const
{
    return const_cast<QanZMatrixN*>(this)->Row(r);
}

double& QanZMatrixN::At(int32_t r, int32_t c)
{
    QanZVectorNRow& row = Row(r);
    if (!row.GetData() || row.GetCount() <= 0)
        return g_Scratch = 0.0;
    return row.GetData()[c >= 0 && c < row.GetCount() ? c : 0];
}

double QanZMatrixN::At(int32_t r, int32_t c) const
{
    return const_cast<QanZMatrixN*>(this)->At(r, c);
}

int16_t QanZMatrixN::SetIdentity()
{
    if (!IsSquare())
        return -1;
    for (int32_t r = 0; r < m_Count; ++r) {
        QanZVectorNRow& row = m_Data[r];
        for (int32_t c = 0; c < row.GetCount(); ++c)
            row.GetData()[c] = 0.0;
        if (r < row.GetCount())
            row.GetData()[r] = 1.0;
    }
    return 0;
}

int16_t QanZMatrixN::Inverse(QanZMatrixN& out) const
{
    if (!IsSquare())
        return -1;
    const int32_t n = m_Count;
    QanZMatrixN w(*this);
    if (out.Resize2D(n, n) != 0 || w.GetRows() != n)
        return -1;
    out.SetIdentity();
    for (int32_t i = 0; i < n; ++i) {
        // The largest magnitude in column i from row i down; the earlier row on
        // ties.
        int32_t c = i;
        for (int32_t r = i + 1; r < n; ++r) {
            if (std::fabs(w.At(r, i)) > std::fabs(w.At(c, i)))
                c = r;
        }
        const double b = w.At(c, i);
        if (c != i) {
            for (int32_t m = 0; m < n; ++m) {
                std::swap(w.At(i, m), w.At(c, m));
                std::swap(out.At(i, m), out.At(c, m));
            }
        }
        if (b == 0.0 || !(std::fabs(b) > 1e-100))
            return kErrSingular;
        const double reciprocal = 1.0 / b;
        w.At(i, i) = 1.0;
        for (int32_t m = i + 1; m < n; ++m)
            w.At(i, m) *= reciprocal;
        for (int32_t m = 0; m < n; ++m)
            out.At(i, m) *= reciprocal;
        for (int32_t e = i + 1; e < n; ++e) {
            const double f = w.At(e, i);
            w.At(e, i) = 0.0;
            for (int32_t g = i + 1; g < n; ++g)
                w.At(e, g) -= f * w.At(i, g);
            for (int32_t h = 0; h < n; ++h)
                out.At(e, h) -= f * out.At(i, h);
        }
    }
    for (int32_t c = n - 1; c >= 0; --c) {
        for (int32_t r = c - 1; r >= 0; --r) {
            const double d = w.At(r, c);
            w.At(r, c) = 0.0;
            for (int32_t h = 0; h < n; ++h)
                out.At(r, h) -= d * out.At(c, h);
        }
    }
    return 0;
}

int16_t QanZMatrixN::Transpose(QanZMatrixN& out) const
{
    const int32_t rows = GetRows();
    const int32_t columns = GetColumns();
    QanZMatrixN t;
    if (t.Resize2D(columns, rows) != 0)
        return -1;
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c)
            t.At(c, r) = At(r, c);
    }
    out = t;
    return 0;
}

int16_t QanZMatrixN::Multiply(QanZMatrixN& out, const QanZMatrixN& other) const
{
    if (other.GetColumns() != GetRows())
        return -1;
    const int32_t rows = other.GetRows();
    const int32_t columns = GetColumns();
    const int32_t inner = GetRows();
    QanZMatrixN p;
    if (p.Resize2D(rows, columns) != 0)
        return -1;
    for (int32_t i = 0; i < rows; ++i) {
        for (int32_t j = 0; j < columns; ++j) {
            double sum = 0.0;
            for (int32_t k = 0; k < inner; ++k)
                sum += other.At(i, k) * At(k, j);
            p.At(i, j) = sum;
        }
    }
    out = p;
    return 0;
}

int16_t QanZMatrixN::PseudoInverse(QanZMatrixN& out) const
{
    QanZMatrixN t;
    QanZMatrixN p;
    QanZMatrixN inverse;
    if (Transpose(t) != 0 || Multiply(p, t) != 0)
        return -1;
    const int16_t status = p.Inverse(inverse);
    if (status != 0)
        return status;
    return t.Multiply(out, inverse);
}

QanZString& QanZMatrixN::ToString(QanZString& out, const char* fmt) const
{
    const char* f = fmt ? fmt : "%8.3f";
    std::string text;
    for (int32_t k = 0; k < GetColumns(); ++k) {
        text += "|";
        for (int32_t r = 0; r < m_Count; ++r) {
            text += FormatValue(f, At(r, k));
            if (r + 1 < m_Count)
                text += ", ";
        }
        text += "|\n";
    }
    out = text.c_str();
    return out;
}

QanZString& QanZMatrixN::ToStringTab(QanZString& out, const char* fmt) const
{
    const char* f = fmt ? fmt : "%.10g";
    std::string text;
    for (int32_t k = 0; k < GetColumns(); ++k) {
        for (int32_t r = 0; r < m_Count; ++r) {
            text += FormatValue(f, At(r, k));
            if (r + 1 < m_Count)
                text += "\t";
        }
        text += "\n";
    }
    out = text.c_str();
    return out;
}

void QanZMatrixN::ToText(char* buffer, size_t size) const
{
    if (!buffer || size == 0)
        return;
    std::string text;
    for (int32_t k = 0; k < GetColumns(); ++k) {
        text += "|";
        for (int32_t r = 0; r < m_Count; ++r) {
            // Fixed slots: a wider value is cut to its slot.
            const size_t slot = r + 1 < m_Count ? 10 : 8;
            std::string v = FormatValue("%8.3f, ", At(r, k));
            v.resize(slot, ' ');
            text += v;
        }
        text += "|\n";
    }
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}
