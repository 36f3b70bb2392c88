// Lens descriptions, exposure fractions and APEX values (Av, Tv, Sv, Bv, EV)
// derived from what a file stores, and the standard shutter-speed list.
#include "qanbasiclibs/qanz/metadata/QanZTiffExifLensText.h"

#include <climits>
#include <cmath>
#include <iterator>

#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"

namespace {

// 1 / log(2): Sv = log2(S / 3.125).
constexpr double kInvLn2 = 1.4426950408889634;
// ISO 100 is Sv 5; a missing ISO counts as that for Bv.
constexpr double kIsoForSv0 = 3.125;
constexpr double kDefaultSv = 5.0;
// Above this a whole focal length shows no decimal.
constexpr double kWholeAbove = 12.0;

bool Present(double v)
{
    return v != QanZTiffExifBasicFunctions::kAbsentValue;
}

// The standard shutter speeds: 1/d for these denominators, then the long ones.
constexpr int32_t kShortDenominators[] = {16000, 12800, 12000, 10000, 8000, 6400, 6000, 5000, 4000, 3200,
                                          3000,  2500,  2000,  1600,  1500, 1250, 1000, 800,  750,  640,
                                          500,   400,   350,   320,   250,  200,  180,  160,  125,  100,
                                          90,    80,    60,    50,    45,   40,   30,   25,   20,   15,
                                          13,    10,    8,     6,     5,    4};
struct LongSpeed {
    uint32_t numerator;
    uint32_t denominator;
    const char* text;
};
constexpr LongSpeed kLongSpeeds[] = {
    {1, 3, "0.3"}, {2, 5, "0.4"},  {1, 2, "0.5"},  {2, 3, "0.6"},  {7, 10, "0.7"},  {4, 5, "0.8"},
    {1, 1, "1"},   {4, 3, "1.3"},  {3, 2, "1.5"},  {5, 3, "1.6"},  {2, 1, "2"},     {5, 2, "2.5"},
    {3, 1, "3"},   {32, 10, "3.2"}, {4, 1, "4"},   {5, 1, "5"},    {6, 1, "6"},     {8, 1, "8"},
    {10, 1, "10"}, {13, 1, "13"},  {15, 1, "15"},  {20, 1, "20"},  {25, 1, "25"},   {30, 1, "30"},
};

} // namespace

QanZString& QanZFormatExposureFraction(QanZString& out, double seconds, const QanZTiffExifShutterSpeedTables* tables,
                                       bool usePrefix, const QanZString& prefix, const char* decimalSeparator)
{
    QanZTiffExifRational r{0, 0};
    QanZTiffExifBasicFunctions::ExposureTimeToRational(&r, seconds, tables);
    // The fraction's parts fit an int: denominators and whole seconds are small.
    const int32_t n = static_cast<int32_t>(r.numerator);
    const int32_t d = static_cast<int32_t>(r.denominator);
    if (d == 1) {
        out.Format("%d", n);
    } else if (n == 1) {
        if (d == 0)
            out = "Bulb";
        else if (usePrefix)
            out.Format("%s%d", prefix.GetText(), d);
        else
            out.Format("1/%d", d);
    } else if (d == 10) {
        if (decimalSeparator)
            out.Format("%d%s%d", n / 10, decimalSeparator, n % 10);
        else
            out.Format("%d,%d", n / 10, n % 10);
    } else {
        out.Empty();
    }
    return out;
}

QanZString& QanZFormatLensValue(QanZString& out, double value)
{
    const double x = value + 0.005;
    const int32_t whole = static_cast<int32_t>(x);
    const int32_t tenth = static_cast<int32_t>((x - whole) * 10.0);
    if (x > kWholeAbove && tenth == 0)
        out.Format("%d", whole);
    else
        out.Format("%d.%d", whole, tenth);
    return out;
}

int16_t QanZFormatLensSpec(QanZString& out, double minFocal, double maxFocal, double minF, double maxF)
{
    if (!(minFocal > 0.0) || !(maxFocal > 0.0))
        return -1;
    QanZString first;
    QanZString second;
    QanZFormatLensValue(first, minFocal);
    QanZString focal;
    if (minFocal != maxFocal)
        focal.Format("%s-%smm", first.GetText(), QanZFormatLensValue(second, maxFocal).GetText());
    else
        focal.Format("%smm", first.GetText());
    if (minF > 0.0 && maxF > 0.0) {
        QanZString aperture;
        if (minF != maxF)
            aperture.Format("F/%0.1f-%0.1f", minF, maxF);
        else
            aperture.Format("F/%0.1f", minF);
        out.Format("%s %s", focal.GetText(), aperture.GetText());
    } else {
        out = focal;
    }
    return 0;
}

void QanZMakeShutterSpeedTable(QanZBuffer<QanZTiffExifRational>* rationals, QanZBuffer<QanZString>* texts)
{
    if (!rationals || !texts)
        return;
    constexpr int32_t kShort = static_cast<int32_t>(std::size(kShortDenominators));
    constexpr int32_t kTotal = kShort + static_cast<int32_t>(std::size(kLongSpeeds));
    if (!rationals->Alloc(kTotal, true) || !texts->Alloc(kTotal, true))
        return;
    for (int32_t i = 0; i < kShort; ++i) {
        rationals->GetData()[i] = {1, static_cast<uint32_t>(kShortDenominators[i])};
        texts->GetData()[i].Format("1/%d", kShortDenominators[i]);
    }
    for (int32_t i = kShort; i < kTotal; ++i) {
        const LongSpeed& s = kLongSpeeds[i - kShort];
        rationals->GetData()[i] = {s.numerator, s.denominator};
        texts->GetData()[i] = s.text;
    }
}

// --- The model's lens text and APEX values -------------------------------------------------

int16_t QanZTiffExif::GetLensSpecText(QanZString& out, bool flag)
{
    if (QanZTiffExif* makerNote = m_MakerNoteObject.Get()) {
        if (makerNote != this && makerNote->GetLensSpecText(out, flag) == 0)
            return 0;
    }
    return QanZFormatLensSpec(out, m_LensSpec[0], m_LensSpec[1], m_LensSpec[2], m_LensSpec[3]);
}

void QanZTiffExif::CalcExposureApex(double* av, double* tv, double* sv, double* bv, double* ev)
{
    constexpr double kAbsent = kAbsentValue;
    double a = GetApertureValue();
    if (!Present(a)) {
        const double f = GetFNumber();
        if (Present(f) && f > 0.0)
            a = 2.0 * std::log(f) / std::log(2.0);
    }
    if (av)
        *av = a;
    double t = GetShutterSpeedValue();
    if (!Present(t)) {
        const double seconds = GetExposureTime();
        if (Present(seconds) && seconds > 0.0)
            t = -std::log(seconds) / std::log(2.0);
    }
    if (tv)
        *tv = t;
    const int32_t iso = GetISOSpeedRatings();
    // A speed of 0 or less has no logarithm: it counts as missing.
    const double s = iso == INT_MIN || iso <= 0 ? kAbsent : std::log(iso / kIsoForSv0) * kInvLn2;
    if (sv)
        *sv = s;
    const double sForB = Present(s) ? s : kDefaultSv;
    // Without an aperture, a typical one for the shutter speed.
    double aForB = a;
    if (!Present(a) && Present(t))
        aForB = t <= 6.0 ? 4.0 : (t >= 10.0 ? 8.0 : t - 2.0);
    double b = GetBrightnessValue();
    if (!Present(b) && Present(aForB) && Present(t))
        b = aForB + t - sForB;
    if (bv)
        *bv = b;
    if (ev)
        *ev = Present(aForB) && Present(t) ? aForB + t : kAbsent;
}
