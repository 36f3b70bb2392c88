#include "qanbasiclibs/qanz/colour/QanZColorNonlinear.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <new>
#include <string>

#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qany/storage/QanZIniFileIO.h"

namespace {

constexpr int32_t kEnvCount = 5;

std::string Key(const char* prefix, const char* suffix)
{
    std::string key = prefix ? prefix : "";
    key += suffix;
    return key;
}

// value with a fixed number of decimals, padded on the left to width, in the C
// locale whatever the process's locale.
void AppendFixed(std::string* text, double value, int width, int precision)
{
    char buffer[400];
    const std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, precision);
    const size_t length = r.ec == std::errc() ? static_cast<size_t>(r.ptr - buffer) : 0;
    if (length < static_cast<size_t>(width))
        text->append(static_cast<size_t>(width) - length, ' ');
    text->append(buffer, length);
}

// The normalised copy of one channel's list: x and y / y(max x) · x(max x) both
// scaled by k / full scale, so the point of largest x lands on the diagonal.
void Normalise(_QANZVECTOR2* out, const _QANZVECTOR2* in, int32_t count, double k, double fullScale)
{
    int32_t top = 0;
    for (int32_t i = 1; i < count; ++i)
        if (in[i].x > in[top].x)
            top = i;
    const double xm = in[top].x;
    const double ym = in[top].y;
    for (int32_t i = 0; i < count; ++i) {
        out[i].x = k * in[i].x / fullScale;
        out[i].y = k * (in[i].y / ym) * xm / fullScale;
    }
}

std::unique_ptr<_QANZVECTOR2[]> NewList(int32_t count)
{
    if (count <= 0)
        return nullptr;
    return std::unique_ptr<_QANZVECTOR2[]>(new (std::nothrow) _QANZVECTOR2[static_cast<size_t>(count)]);
}

bool PositiveNumber(double v)
{
    return std::isfinite(v) && v > 0.0;
}

struct Channel {
    const char* countSuffix;
    const char* pointsSuffix;
    QanZCnvPolyLine QanZColorNonlinear::*curve;
};

// Blue, green, red: the order of the INI entries.
constexpr Channel kChannels[3] = {{"_CnvB", "_NumB", &QanZColorNonlinear::CnvB},
                                  {"_CnvG", "_NumG", &QanZColorNonlinear::CnvG},
                                  {"_CnvR", "_NumR", &QanZColorNonlinear::CnvR}};

} // namespace

bool QanZColorNonlinear::IsEqual(const QanZColorNonlinear& other) const
{
    return QanZCnvPolyLine::IsEqual(CnvB, other.CnvB) && QanZCnvPolyLine::IsEqual(CnvG, other.CnvG) &&
           QanZCnvPolyLine::IsEqual(CnvR, other.CnvR) && ISOASA == other.ISOASA && PointxMax == other.PointxMax &&
           WBR == other.WBR && WBB == other.WBB && Brightness == other.Brightness;
}

void QanZColorNonlinear::ResetCurves()
{
    CnvB.Reset();
    CnvG.Reset();
    CnvR.Reset();
}

double* QanZColorNonlinear::Convert(const double in[3], double out[3]) const
{
    const double s = ISOASA * 0.01 * Brightness * PointxMax;
    double r = in[2] / (s * WBR);
    if (CnvR.GetCount() >= 2)
        r = CnvR.Evaluate(r, false);
    double g = in[1] / s;
    if (CnvG.GetCount() >= 2)
        g = CnvG.Evaluate(g, false);
    double b = in[0] / (s * WBB);
    if (CnvB.GetCount() >= 2)
        b = CnvB.Evaluate(b, false);
    out[2] = r * s * WBR;
    out[1] = g * s;
    out[0] = b * s * WBB;
    return out;
}

int16_t QanZColorNonlinear::SetCurves(const _QANZVECTOR2* blue, int32_t blueCount, const _QANZVECTOR2* green,
                                      int32_t greenCount, const _QANZVECTOR2* red, int32_t redCount)
{
    if (!blue || !green || !red)
        return -1;
    std::unique_ptr<_QANZVECTOR2[]> b = NewList(blueCount);
    std::unique_ptr<_QANZVECTOR2[]> g = NewList(greenCount);
    std::unique_ptr<_QANZVECTOR2[]> r = NewList(redCount);
    if (!b || !g || !r)
        return -1;
    const double base = 100.0 / ISOASA;
    Normalise(b.get(), blue, blueCount, base / WBB / Brightness, PointxMax);
    Normalise(g.get(), green, greenCount, base / Brightness, PointxMax);
    Normalise(r.get(), red, redCount, base / WBR / Brightness, PointxMax);
    int16_t result = CnvB.SetPoints(b.get(), blueCount, true);
    if (result == 0)
        result = CnvG.SetPoints(g.get(), greenCount, true);
    if (result == 0)
        result = CnvR.SetPoints(r.get(), redCount, true);
    return result;
}

QanZColorNonlinear* QanZColorNonlinear::Compose(QanZColorNonlinear* out, const QanZColorNonlinear& second) const
{
    if (!out)
        return out;
    // Composed into locals first: out may be this set or second.
    QanZCnvPolyLine b = second.CnvB.Compose(CnvB);
    QanZCnvPolyLine g = second.CnvG.Compose(CnvG);
    QanZCnvPolyLine r = second.CnvR.Compose(CnvR);
    *out = *this;
    out->CnvB = b;
    out->CnvG = g;
    out->CnvR = r;
    return out;
}

int16_t QanZColorNonlinear::Read(QanZIniFileIOSection* section, const char* prefix)
{
    if (!section || !prefix)
        return -1;
    double env[kEnvCount + 1];
    if (section->GetDoubleArray(Key(prefix, "_Env").c_str(), env, kEnvCount) != kEnvCount)
        return -1;
    for (int32_t i = 0; i < kEnvCount; ++i) {
        // Convert divides by each of them.
        if (!PositiveNumber(env[i])) {
            QanZDebug::TracePrintf("QanZColorNonlinear::Read() : %s(%d) : \"%s_Env\" holds a value that is not "
                                   "a positive number.\n",
                                   __FILE__, __LINE__, prefix);
            return -1;
        }
    }
    QanZCnvPolyLine curves[3];
    for (int32_t c = 0; c < 3; ++c) {
        const std::string countKey = Key(prefix, kChannels[c].countSuffix);
        const std::string pointsKey = Key(prefix, kChannels[c].pointsSuffix);
        int32_t count = 0;
        int16_t result = -1;
        // A count from the file is bounded before any buffer is sized by it.
        if (section->GetIntArray(countKey.c_str(), &count, 1) == 1 && count >= 2 && count <= kMaxFilePoints)
            result = curves[c].ReadIni(section, countKey.c_str(), pointsKey.c_str());
        if (result != 0) {
            QanZDebug::TracePrintf("QanZColorNonlinear::Read() : %s(%d) : \"%s\" / \"%s\" were not read (%d).\n",
                                   __FILE__, __LINE__, countKey.c_str(), pointsKey.c_str(),
                                   static_cast<int>(result));
            return result;
        }
    }
    for (int32_t c = 0; c < 3; ++c)
        this->*kChannels[c].curve = curves[c];
    ISOASA = env[0];
    PointxMax = env[1];
    WBR = env[2];
    WBB = env[3];
    Brightness = env[4];
    return 0;
}

int16_t QanZColorNonlinear::Write(QanZIniFileIOSection* section, const char* prefix) const
{
    if (!section || !prefix)
        return -1;
    const double env[kEnvCount] = {ISOASA, PointxMax, WBR, WBB, Brightness};
    const std::string envKey = Key(prefix, "_Env");
    int16_t result = section->SetDoubleArray(envKey.c_str(), env, kEnvCount);
    if (result != 0) {
        QanZDebug::TracePrintf("QanZColorNonlinear::Write() : %s(%d) : \"%s\" was not stored (%d).\n", __FILE__,
                               __LINE__, envKey.c_str(), static_cast<int>(result));
        return result;
    }
    for (const Channel& channel : kChannels) {
        const QanZCnvPolyLine& curve = this->*channel.curve;
        const std::string countKey = Key(prefix, channel.countSuffix);
        const std::string pointsKey = Key(prefix, channel.pointsSuffix);
        // A curve without points is its count 0 alone.
        result = curve.GetCount() > 0 ? curve.WriteIni(section, countKey.c_str(), pointsKey.c_str())
                                      : section->SetInt(countKey.c_str(), 0);
        if (result != 0) {
            QanZDebug::TracePrintf("QanZColorNonlinear::Write() : %s(%d) : \"%s\" was not stored (%d).\n", __FILE__,
                                   __LINE__, countKey.c_str(), static_cast<int>(result));
            return result;
        }
    }
    return 0;
}

int16_t QanZColorNonlinear::WriteText(QanZStorage* storage) const
{
    int16_t result = CnvR.WriteText(storage, "NonLinearR=");
    if (result == 0)
        result = CnvG.WriteText(storage, "NonLinearG=");
    if (result == 0)
        result = CnvB.WriteText(storage, "NonLinearB=");
    return result;
}

int16_t QanZColorNonlinear::ReadText(QanZStorage* storage)
{
    int16_t result = CnvR.ReadText(storage, "NonLinearR=");
    if (result == 0)
        result = CnvG.ReadText(storage, "NonLinearG=");
    if (result == 0)
        result = CnvB.ReadText(storage, "NonLinearB=");
    return result;
}

QanZString QanZColorNonlinear::Dump(const char* name) const
{
    std::string text = "[";
    text += name ? name : "QanZColorNonlinear";
    text += "]\n ISOASA=";
    AppendFixed(&text, ISOASA, 6, 0);
    text += " PointxMax=";
    AppendFixed(&text, PointxMax, 5, 0);
    text += " WBR=";
    AppendFixed(&text, WBR, 8, 6);
    text += " WBB=";
    AppendFixed(&text, WBB, 8, 6);
    text += " Brightness=";
    AppendFixed(&text, Brightness, 8, 6);
    text += '\n';
    QanZString dump(text.c_str());
    dump += CnvB.ToString(" CnvB");
    dump += CnvG.ToString(" CnvG");
    dump += CnvR.ToString(" CnvR");
    return dump;
}
