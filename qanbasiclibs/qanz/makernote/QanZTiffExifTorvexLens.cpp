// Lens identification, the maker note's texts and the curve helpers of the lens
// corrections: distortion and lateral-colour curves, the optical centre and the
// process-wide tangent table.
#include <atomic>
#include <cmath>
#include <mutex>

#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvex.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvexData.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Tangents of min, min + step, ... up to max (degrees); built once per process.
struct TangentTable {
    std::mutex lock;
    std::atomic<bool> built{false};
    QanZBufferFLT64 values;
    int32_t count = 0;
    double minimum = 0.0;
    double maximum = 0.0;
    double step = 0.0;
};

TangentTable& Tangents()
{
    static TangentTable table;
    return table;
}

// Series whose lenses the lens-name table lists (0, 9 and 20 with no entry).
bool CoveredSeries(int32_t series)
{
    return (series >= 0 && series <= 13) || (series >= 19 && series <= 22);
}

} // namespace

// --- Lens identification ------------------------------------------------------------------

int16_t QanZTiffExifTorvex::GetLensID(int32_t* series, uint16_t* number, int32_t* extra)
{
    if (!series || !number || !extra)
        return -1;
    *series = 0;
    *number = 0;
    *extra = -1;
    QanZBufferINT8U v;
    if (FetchBytes(63, kTypeBYTE, v) != 0 || !v.GetData() || v.GetValidCount() < 2)
        return 0;
    const uint8_t* b = v.GetData();
    const int32_t n = v.GetValidCount();
    *number = n == 2 ? b[1] : static_cast<uint16_t>(b[1] + 256 * b[2]);
    *extra = n == 4 ? b[3] : -1;
    *series = RefineLensSeries(b[0]);
    return 0;
}

int32_t QanZTiffExifTorvex::RefineLensSeries(int32_t series)
{
    QanZBufferINT8U record;
    if (FetchBytes(519, kTypeUNDEFINED, record) != 0 || !record.GetData())
        return series;
    int32_t at = -1;
    switch (record.GetValidCount()) {
    case 36: case 44: at = 24; break;
    case 69: case 45: case 67: at = 25; break;
    case 91: at = 34; break;
    case 80: case 128: at = 36; break;
    case 168: at = 20; break;
    default: return series;
    }
    const uint8_t flags = record.GetData()[at];
    const bool bit4 = (flags & 0x10) != 0;
    const bool bit6 = (flags & 0x40) != 0;
    if (bit4 && bit6)
        return 17;
    if (bit4)
        return 19;
    if (bit6)
        return 18;
    return series;
}

int16_t QanZTiffExifTorvex::LookupLensName(QanZString* text, int32_t series, uint16_t number)
{
    if (!text)
        return -1;
    if (!CoveredSeries(series))
        return 0;
    const char* name = QanZTiffExifTorvexData::FindLensName(series, number);
    if (!name)
        return -2;
    *text = name;
    return 0;
}

int16_t QanZTiffExifTorvex::GetLensName(QanZString* text, bool raw)
{
    if (!text)
        return -1;
    int32_t series = 0;
    uint16_t number = 0;
    int32_t extra = -1;
    GetLensID(&series, &number, &extra);
    if (raw) {
        text->Format("<TORVEX>LensID=%d, %d", series, number);
        return 0;
    }
    return LookupLensName(text, series, number);
}

QanZString QanZTiffExifTorvex::GetArtistMovie()
{
    return FetchText(558);
}

QanZString QanZTiffExifTorvex::GetCopyrightMovie()
{
    return FetchText(559);
}

QanZString QanZTiffExifTorvex::GetSoftwareMovie()
{
    return FetchText(560);
}

int16_t QanZTiffExifTorvex::GetText575(QanZString* text)
{
    QanZTiffExifTag tag;
    if (!text || GetMakerNoteTag(&tag, 575) != 0)
        return -1;
    return tag.GetASCII(*text);
}

// --- Curves -------------------------------------------------------------------------------

int16_t QanZTiffExifTorvex::MakeDistortionCurve(QanZCnvPolyLine* curve, double k7, double k5, double k3, double scale)
{
    if (!curve)
        return -1;
    _QANZVECTOR2 points[11];
    for (int32_t i = 0; i <= 10; ++i) {
        const double x = i / 10.0;
        const double r = x * scale;
        const double r3 = r * r * r;
        points[i] = {x, k7 * r3 * r3 * r + k5 * r3 * r * r + k3 * r3};
    }
    curve->SetPoints(points, 11, true);
    return 0;
}

int16_t QanZTiffExifTorvex::MakeLateralColourCurves(QanZCnvPolyLine* curve1, QanZCnvPolyLine* curve2, double a3,
                                                    double a2, double a1, double c3, double c2, double c1,
                                                    double scale, const double matrix[9])
{
    if (!curve1 || !curve2 || !matrix)
        return -1;
    _QANZVECTOR2 red[11];
    _QANZVECTOR2 blue[11];
    for (int32_t i = 0; i <= 10; ++i) {
        const double x = i / 10.0;
        const double u = x * scale;
        const double p = 1 + a1 * u + a2 * u * u + a3 * u * u * u;
        const double q = 1 + c1 * u + c2 * u * u + c3 * u * u * u;
        double o[3];
        for (int32_t j = 0; j < 3; ++j)
            o[j] = p * matrix[j] + matrix[3 + j] + q * matrix[6 + j];
        red[i] = {x, o[0] / o[1] - 1.0};
        blue[i] = {x, o[2] / o[1] - 1.0};
        // A matrix without a green output gives no curve at all.
        if (!std::isfinite(red[i].y) || !std::isfinite(blue[i].y))
            return -1;
    }
    curve1->SetPoints(red, 11, true);
    curve2->SetPoints(blue, 11, true);
    return 0;
}

int16_t QanZTiffExifTorvex::GetOpticalCentre(double* x, double* y, double shiftX, double shiftY, double angle,
                                             double scale, const int32_t rect[4])
{
    if (!x || !y || !rect)
        return -1;
    *x = 0.5;
    *y = 0.5;
    const double length = std::sqrt(shiftX * shiftX + shiftY * shiftY);
    if (length == 0.0)
        return 0;
    const double w = static_cast<double>(rect[2]) - rect[0];
    const double h = static_cast<double>(rect[3]) - rect[1];
    // Without an image size or a scale the shift means nothing: no correction.
    if (w <= 0.0 || h <= 0.0 || scale == 0.0 || !std::isfinite(scale))
        return -1;
    const double halfDiagonal = std::sqrt((w / 2) * (w / 2) + (h / 2) * (h / 2));
    const double theta = angle * kPi / 180.0 + std::atan2(shiftY, shiftX);
    *x = (w / 2 - std::cos(theta) * length * halfDiagonal / scale) / w;
    *y = (h / 2 - std::sin(theta) * length * halfDiagonal / scale) / h;
    return 0;
}

// --- Tangent table ------------------------------------------------------------------------

int16_t QanZTiffExifTorvex::BuildTangentTable(double minimum, double maximum, double step)
{
    TangentTable& table = Tangents();
    std::lock_guard<std::mutex> guard(table.lock);
    if (table.built.load(std::memory_order_relaxed)) {
        // The table is the process's: a request for another range is refused
        // rather than answered with the first range's values.
        return minimum == table.minimum && maximum == table.maximum && step == table.step ? 0 : -1;
    }
    if (!(step > 0.0) || !(maximum >= minimum) || !std::isfinite(maximum - minimum))
        return -1;
    double n = std::ceil((maximum - minimum) / step - 1e-10);
    if (n > INT32_MAX - 1)
        n = INT32_MAX - 1;
    const int32_t last = static_cast<int32_t>(n);
    if (!table.values.Alloc(last + 1, true))
        return -1;
    int32_t count = 0;
    for (int32_t i = 0; i <= last; ++i) {
        const double g = minimum + i * step;
        if (g > maximum + step * 1e-9)
            break;
        table.values.GetData()[count++] = std::tan(g * kPi / 180.0);
    }
    table.count = count;
    table.minimum = minimum;
    table.maximum = maximum;
    table.step = step;
    table.built.store(true, std::memory_order_release);
    return 0;
}

double QanZTiffExifTorvex::TangentFromTable(double angle)
{
    TangentTable& table = Tangents();
    if (!table.built.load(std::memory_order_acquire) || !(angle >= table.minimum) || angle > table.maximum)
        return -1.0;
    int32_t index = static_cast<int32_t>(std::floor((angle - table.minimum) / table.step + 1e-10));
    if (index >= table.count)
        index = table.count - 1;
    return table.values.GetData()[index];
}

double QanZTiffExifTorvex::AngleFromTangent(double value)
{
    TangentTable& table = Tangents();
    if (!table.built.load(std::memory_order_acquire))
        return 0.0;
    const double* t = table.values.GetData();
    const int32_t k = table.count;
    if (value < t[0])
        return table.minimum;
    if (value > t[k - 1])
        return table.maximum;
    int32_t lo = 0;
    int32_t hi = k - 1;
    if (k >= 3) {
        while (hi - lo > 1) {
            const int32_t mid = lo + (hi - lo + 1) / 2;
            if (std::fabs(t[mid] - value) <= 1e-10 * std::fabs(value))
                return mid * table.step + table.minimum;
            if (value > t[mid])
                lo = mid + 1;
            else
                hi = mid;
        }
    }
    int32_t best = lo;
    if (lo >= 1 && std::fabs(t[lo - 1] - value) <= std::fabs(t[best] - value))
        best = lo - 1;
    if (std::fabs(t[hi] - value) < std::fabs(t[best] - value))
        best = hi;
    return best * table.step + table.minimum;
}
