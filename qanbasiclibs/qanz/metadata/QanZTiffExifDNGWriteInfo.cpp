#include "qanbasiclibs/qanz/metadata/QanZTiffExifDNGWriteInfo.h"

#include <cmath>
#include <cstring>

#include "qanbasiclibs/qanz/colour/QanZColorCIE.h"

namespace {

constexpr double kDenominator = 65536.0;

using Matrix = double[3][3];

void Multiply(const Matrix& a, const Matrix& b, Matrix& out)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
}

bool Invert(const Matrix& m, Matrix& out)
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (det == 0.0)
        return false;
    out[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    out[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    out[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    out[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    out[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    out[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    out[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    out[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    out[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return true;
}

// The RGB-to-XYZ matrix of the sRGB primaries with the D65 white, unnormalised,
// primary i scaled in row i.
bool SRGBToXYZ(Matrix& out)
{
    QanZMatrix3 m;
    if (QanZColorCIE::Primaries2XYZMatrix(&m, QanZColorCIE::kSRGBPrimaries, QanZColorCIE::kD65, 0) != 0)
        return false;
    // The colour library scales primary k in column k: element (r, k) is E(3k + r).
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c)
            out[i][c] = m.E(3 * i + c);
    return true;
}

template <typename R>
bool Fill(QanZBuffer<R>& out, int32_t n)
{
    return out.Alloc(n, true) != nullptr;
}

// n rationals of the values; -1 when any of them has none, the others still set.
int16_t RationalsOf(QanZBuffer<QanZTiffExifRational>& out, const double* values, int32_t n)
{
    if (!Fill(out, n))
        return -1;
    int16_t result = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (QanZTiffExifRationalFromDouble(&out.GetData()[i], &values[i]) != 0)
            result = -1;
    }
    return result;
}

// A colour matrix as given, the identity for none.
void SetMatrixOrIdentity(double (&to)[9], const double* matrix)
{
    static constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(to, matrix ? matrix : kIdentity, sizeof to);
}

} // namespace

int16_t QanZTiffExifRationalFromDouble(QanZTiffExifRational* out, const double* value)
{
    if (!out || !value)
        return -1;
    if (std::isnan(*value) || *value < 0.0) {
        *out = {0, 0};
        return -1;
    }
    const double n = std::floor(*value * kDenominator + 0.5);
    out->numerator = n > 4294967295.0 ? 4294967295u : static_cast<uint32_t>(n);
    out->denominator = 65536;
    return 0;
}

int16_t QanZTiffExifSrationalFromDouble(QanZTiffExifSrational* out, const double* value)
{
    if (!out || !value)
        return -1;
    double n = std::isnan(*value) ? 0.0 : std::floor(*value * kDenominator + 0.5);
    if (n < -2147483648.0)
        n = -2147483648.0;
    if (n > 2147483647.0)
        n = 2147483647.0;
    out->numerator = static_cast<int32_t>(n);
    out->denominator = 65536;
    return 0;
}

int16_t QanZTiffExifSrationalMatrix3x3(QanZBuffer<QanZTiffExifSrational>* out, const double matrix[9])
{
    if (!out || !matrix || !Fill(*out, 9))
        return -1;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            QanZTiffExifSrationalFromDouble(&out->GetData()[3 * r + c], &matrix[3 * c + r]);
    return 0;
}

int16_t QanZTiffExifFourColorMatrix(QanZBuffer<QanZTiffExifSrational>* out)
{
    if (!out)
        return -1;
    // Camera-to-XYZ responses of the two calibration illuminants.
    static constexpr Matrix kA = {{-0.522051487617468, -3.66452241812443, 5.1865739057419},
                                  {-0.641616079520269, 1.46006719333802, 0.18154888618225},
                                  {1.96258376912967, 1.7755406588019, -2.73812442793157}};
    static constexpr Matrix kB = {{1.7877530558323, -3.45449034431816, 2.66673728848586},
                                  {-1.47416121156415, 1.24494708459139, 1.22921412697276},
                                  {0.998020889850945, 1.51604854832672, -1.51406943817767}};
    Matrix s;
    if (!SRGBToXYZ(s))
        return -1;
    Matrix at;
    Matrix bt;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            at[r][c] = kA[c][r];
            bt[r][c] = kB[c][r];
        }
    Matrix m1;
    Matrix m2;
    Matrix i1;
    Matrix i2;
    Multiply(at, s, m1);
    Multiply(bt, s, m2);
    if (!Invert(m1, i1) || !Invert(m2, i2) || !Fill(*out, 12))
        return -1;
    // Rows: columns 1 and 0 of the second inverse, columns 1 and 2 of the first.
    const Matrix* sources[4] = {&i2, &i2, &i1, &i1};
    const int columns[4] = {1, 0, 1, 2};
    for (int row = 0; row < 4; ++row)
        for (int k = 0; k < 3; ++k)
            QanZTiffExifSrationalFromDouble(&out->GetData()[3 * row + k], &(*sources[row])[k][columns[row]]);
    return 0;
}

// --- The description ---------------------------------------------------------------

QanZTiffExifDNGWriteInfo::QanZTiffExifDNGWriteInfo()
{
    m_AsShotWhiteXY[0] = QanZColorCIE::kD65.x;
    m_AsShotWhiteXY[1] = QanZColorCIE::kD65.y;
    if (m_BlackLevel.Alloc(2, true)) {
        m_BlackLevel.GetData()[0] = 0;
        m_BlackLevel.GetData()[1] = 0;
    }
}

void QanZTiffExifDNGWriteInfo::SetColorMatrix1(const double* matrix)
{
    SetMatrixOrIdentity(m_ColorMatrix1, matrix);
}

void QanZTiffExifDNGWriteInfo::SetColorMatrix2(const double* matrix)
{
    SetMatrixOrIdentity(m_ColorMatrix2, matrix);
}

void QanZTiffExifDNGWriteInfo::SetAsShotNeutral(const double* redBlue)
{
    m_AsShotNeutral[0] = redBlue ? redBlue[0] : 1.0;
    m_AsShotNeutral[1] = 1.0;
    m_AsShotNeutral[2] = redBlue ? redBlue[1] : 1.0;
    m_bHasAsShotNeutral = redBlue != nullptr;
}

void QanZTiffExifDNGWriteInfo::SetAsShotWhiteXY(const double* xy)
{
    m_AsShotWhiteXY[0] = xy ? xy[0] : QanZColorCIE::kD65.x;
    m_AsShotWhiteXY[1] = xy ? xy[1] : QanZColorCIE::kD65.y;
}

int16_t QanZTiffExifDNGWriteInfo::GetAnalogBalance(QanZBuffer<QanZTiffExifRational>& out)
{
    if (m_nCFAPatternCode < 0 || m_nCFAPatternCode > kLastFourColorPattern)
        return -1;
    // A four-colour pattern has no balance of its own: all four are 1.
    static constexpr double kOnes[4] = {1.0, 1.0, 1.0, 1.0};
    if (m_nCFAPatternCode <= kLastThreeColorPattern)
        return RationalsOf(out, m_AnalogBalance, 3);
    return RationalsOf(out, kOnes, 4);
}

int16_t QanZTiffExifDNGWriteInfo::GetAsShotNeutral(QanZBuffer<QanZTiffExifRational>& out)
{
    if (!m_bHasAsShotNeutral || m_nCFAPatternCode < 0 || m_nCFAPatternCode > kLastThreeColorPattern)
        return -1;
    return RationalsOf(out, m_AsShotNeutral, 3);
}

int16_t QanZTiffExifDNGWriteInfo::GetAsShotWhiteXY(QanZBuffer<QanZTiffExifRational>& out)
{
    return RationalsOf(out, m_AsShotWhiteXY, 2);
}

int16_t QanZTiffExifDNGWriteInfo::GetBaselineExposure(QanZBuffer<QanZTiffExifSrational>& out)
{
    if (!Fill(out, 1))
        return -1;
    const double exposure = m_dBaselineExposure - 0.5;
    return QanZTiffExifSrationalFromDouble(&out.GetData()[0], &exposure);
}

int16_t QanZTiffExifDNGWriteInfo::GetActiveArea(uint16_t area[4])
{
    if (!area || m_ActiveArea[0] >= m_ActiveArea[2] || m_ActiveArea[1] >= m_ActiveArea[3])
        return -1;
    std::memcpy(area, m_ActiveArea, sizeof m_ActiveArea);
    return 0;
}
