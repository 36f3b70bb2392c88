// Charts synthesised from spectra: each patch's target is the colour of an
// object reflectance lit by an illuminant, optionally adapted to D65, with the
// skin patches pulled towards the hue of haemoglobin and per-patch offsets in
// CIE 1960 uvY. The targets are normalised like xyY chart targets.
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "qanbasiclibs/qanz/colour/QanZColorCIE.h"
#include "qanbasiclibs/qanz/colour/QanZColorChart.h"
#include "qanbasiclibs/qanz/spectral/QanZColorSpectre.h"

namespace {

constexpr double kFirstWavelength = 380.0;
constexpr double kLastWavelength = 780.0;
constexpr double kStep = 5.0;
constexpr int32_t kKindColour = 0;
constexpr int32_t kKindSkin = 1;
constexpr int32_t kKindGrey = 2;

// Patch weights of the colour checker: the first set stresses the skin, sky
// and foliage patches, the second evens out the patches' visual importance.
constexpr double kMacbethWeights[2][24] = {
    {5, 5, 20, 5, 5, 5, 20, 0.01, 0.01, 0.01, 0.01, 10, 0.01, 0.01, 0.01, 1, 0.01, 0.01, 1, 1, 1, 1, 1, 1},
    {0.7785, 1, 0.6944, 1, 0.8789, 0.5625, 0.8789, 0.5102, 0.6973, 0.8789, 1, 0.8789, 0.4305, 0.5625, 1.3946,
     0.8789, 0.5102, 0.6973, 1, 1, 1, 1, 1, 1},
};

_QANZVECTOR3 Scaled(const _QANZVECTOR3& v, double k)
{
    return _QANZVECTOR3{v.x * k, v.y * k, v.z * k};
}

bool Within(double v, double low, double high)
{
    return v >= low - std::fabs(low) * 1e-10 && v <= high + std::fabs(high) * 1e-10;
}

} // namespace

struct QanZColorChart::SpectralChart {
    const char* prefix;
    const QanZColorSpectreLight* light;
    int32_t columns;
    int32_t rows;
    bool adapt;
    bool whiteAdaptationStops;
    const double* adjustments;
    double skinBlend, skinSaturation, skinLuminance, skinWeight;
    std::function<int16_t(QanZColorSpectreObject*)> white;
    std::function<int16_t(int32_t, QanZColorSpectreObject*)> object;
    std::function<int32_t(int32_t)> kind;
    std::function<double(int32_t)> weight;
    std::function<bool(int32_t)> adjustable;
};

int16_t QanZColorChart::Synthesise(const SpectralChart& spec)
{
    const QanZColorSpectreLight& light = *spec.light;
    const _QANZVECTOR3 lightXYZ = light.GetXYZ();
    _QANZVECTOR2 lightXY, lightUV;
    int16_t ret = QanZColorCIE::XYZ2xy(&lightXY, lightXYZ);
    if (ret == 0)
        ret = QanZColorCIE::xy2uv(&lightUV, lightXY);
    if (ret != 0)
        return ret;
    double kelvin = 0.0, delta = 0.0;
    const int16_t temperature = QanZColorCIE::xy2Kelvin(&kelvin, lightXY, &delta);
    char name[96];
    if (temperature == 0 && Within(kelvin, 2000.0, 99999.0) && Within(delta, -0.15, 0.15))
        std::snprintf(name, sizeof name, "%s - %5.0fK%+6.4fC", spec.prefix, kelvin, delta);
    else
        std::snprintf(name, sizeof name, "%s - xy=%8.6f,%8.6f", spec.prefix, lightXY.x, lightXY.y);
    ChartName = name;

    // Only a light with a luminance can be normalised to Y = 100.
    if (!(lightXYZ.y > 0.0))
        return -1;
    const int32_t count = spec.columns * spec.rows;
    m_Patches.DeleteFunc();
    if (count > 0) {
        QanZColorPatch* patches = m_Patches.Alloc(count, true);
        if (!patches)
            return -1;
        for (int32_t k = 0; k < count; ++k)
            patches[k] = QanZColorPatch();
    }
    bCIExyY = true;

    QanZColorSpectreLight d65;
    if ((ret = QanZColorSpectreLight::MakeStandard(&d65, QanZColorSpectreTypeDefine::STD_ILLUMINANT_D65,
                                                   kFirstWavelength, kLastWavelength, kStep)) != 0)
        return ret;
    const _QANZVECTOR3 d65XYZ = d65.GetXYZ();
    const _QANZVECTOR3 d65White = Scaled(d65XYZ, 100.0 / d65XYZ.y);
    ChartRect = QanZColorRect{1606, 1588, 2494, 2197};
    const double toPercent = 100.0 / lightXYZ.y;
    const _QANZVECTOR3 lightNormal = Scaled(lightXYZ, toPercent);

    QanZColorSpectreObject whiteObject;
    if ((ret = spec.white(&whiteObject)) != 0)
        return ret;
    const _QANZVECTOR3 reflectedWhite = QanZColorSpectreObject::Reflect(whiteObject, light).GetXYZ();
    if (!(reflectedWhite.y > 0.0))
        return -1;
    WhiteXYZ = Scaled(reflectedWhite, 100.0 / reflectedWhite.y);
    if (spec.adapt) {
        _QANZVECTOR3 adapted;
        ret = QanZColorCIE::AdaptBradford(&adapted, WhiteXYZ, d65White, lightNormal);
        if (ret == 0)
            WhiteXYZ = adapted;
        else if (spec.whiteAdaptationStops)
            return ret;
    }
    if (!(WhiteXYZ.x > 0.0) || !(WhiteXYZ.z > 0.0))
        return -1;
    QanZMatrix3 d;
    d.E(6) = 2.55 * WhiteXYZ.y / WhiteXYZ.z;
    d.E(4) = 2.55;
    d.E(2) = 2.55 * WhiteXYZ.y / WhiteXYZ.x;

    // The hue the skin patches are pulled towards.
    double hbRadius = 0.0, hbAngle = 0.0;
    bool haveHb = false;
    auto skinHue = [&]() -> int16_t {
        if (haveHb)
            return 0;
        QanZColorSpectreObject hb;
        int16_t r = QanZColorSpectreObject::MakeHaemoglobin(&hb, kFirstWavelength, kLastWavelength, kStep);
        _QANZVECTOR3 xyY;
        if (r == 0)
            r = QanZColorCIE::XYZ2xyY(&xyY, QanZColorSpectreObject::Reflect(hb, light).GetXYZ());
        if (r == 0) {
            _QANZVECTOR2 uv;
            r = QanZColorCIE::xy2uv(&uv, _QANZVECTOR2{xyY.x, xyY.y});
            if (r == 0)
                r = QanZColorCIE::uv2Polar(&hbRadius, &hbAngle, uv, lightUV);
        }
        haveHb = r == 0;
        return r;
    };

    QanZColorPatch* patches = m_Patches.GetData();
    for (int32_t k = 0; k < count; ++k) {
        QanZColorPatch& patch = patches[k];
        const int32_t i = k % spec.columns, j = k / spec.columns;
        const int32_t x = spec.columns > 1 ? i * 758 / (spec.columns - 1) : 0;
        const int32_t y = spec.rows > 1 ? j * 448 / (spec.rows - 1) : 0;
        patch.Rect = QanZColorRect{1644 + x, 1625 + y, 1704 + x, 1685 + y};

        QanZColorSpectreObject object;
        if ((ret = spec.object(k, &object)) != 0)
            return ret;
        _QANZVECTOR3 c = Scaled(QanZColorSpectreObject::Reflect(object, light).GetXYZ(), toPercent);
        const int32_t kind = spec.kind(k);
        if (kind == kKindSkin &&
            (spec.skinBlend > 0.0 || spec.skinSaturation != 1.0 || spec.skinLuminance != 1.0)) {
            _QANZVECTOR3 p;
            _QANZVECTOR2 uv, pulled, q;
            double radius, angle;
            if ((ret = QanZColorCIE::XYZ2xyY(&p, c)) != 0 || (ret = QanZColorCIE::xy2uv(&uv, {p.x, p.y})) != 0 ||
                (ret = QanZColorCIE::uv2Polar(&radius, &angle, uv, lightUV)) != 0 || (ret = skinHue()) != 0 ||
                (ret = QanZColorCIE::Polar2uv(&pulled, radius * spec.skinSaturation, hbAngle, lightUV)) != 0 ||
                (ret = QanZColorCIE::UV1976ToXY(&q, pulled)) != 0)
                return ret;
            p.x = (1.0 - spec.skinBlend) * p.x + spec.skinBlend * q.x;
            p.y = (1.0 - spec.skinBlend) * p.y + spec.skinBlend * q.y;
            p.z *= spec.skinLuminance;
            if ((ret = QanZColorCIE::xyY2XYZ(&c, p)) != 0)
                return ret;
        }
        if (spec.adapt) {
            _QANZVECTOR3 adapted;
            if ((ret = QanZColorCIE::AdaptBradford(&adapted, c, d65White, lightNormal)) != 0)
                return ret;
            c = adapted;
        }
        double weight = spec.weight(k);
        if (spec.adjustments && spec.adjustable(k)) {
            const double* a = spec.adjustments + 4 * k;
            _QANZVECTOR3 uvY;
            if ((ret = QanZColorCIE::XYZ2uvY1960(&uvY, c)) != 0)
                return ret;
            uvY = _QANZVECTOR3{uvY.x + a[0], uvY.y + a[1], uvY.z + a[2]};
            if ((ret = QanZColorCIE::UVY1960ToXYZ(&c, uvY)) != 0)
                return ret;
            weight *= a[3];
        }
        if (kind == kKindSkin)
            weight *= spec.skinWeight;
        patch.Fact = weight;
        patch.TargetColor[0] = d.E(6) * c.z;
        patch.TargetColor[1] = d.E(4) * c.y;
        patch.TargetColor[2] = d.E(2) * c.x;
        patch.Gray = kind == kKindGrey;
    }
    return d.Inverse(&ToXYZ);
}

int16_t QanZColorChart::MakeMacbeth(const QanZColorSpectreLight& illuminant, bool adapt, bool firstWeights,
                                    const double* adjustments, double skinBlend, double skinSaturation,
                                    double skinLuminance, double skinWeight)
{
    const double* weights = kMacbethWeights[firstWeights ? 0 : 1];
    SpectralChart spec{"Macbeth", &illuminant, 6, 4, adapt, true, adjustments, skinBlend, skinSaturation,
                       skinLuminance, skinWeight,
                       // The white is 'neutral 8'.
                       [](QanZColorSpectreObject* o) {
                           return QanZColorSpectreObject::MakeColorChecker(o, 19, kFirstWavelength, kLastWavelength,
                                                                           kStep);
                       },
                       [](int32_t k, QanZColorSpectreObject* o) {
                           return QanZColorSpectreObject::MakeColorChecker(o, k, kFirstWavelength, kLastWavelength,
                                                                           kStep);
                       },
                       [](int32_t k) { return k < 2 ? kKindSkin : k >= 18 ? kKindGrey : kKindColour; },
                       [weights](int32_t k) { return weights[k]; }, [](int32_t k) { return k < 18; }};
    return Synthesise(spec);
}

int16_t QanZColorChart::MakeFromSpectra(const QanZColorSpectreObject* objects, const QanZColorSpectreLight& illuminant,
                                        const double* weights, const QanZColorSpectreObject& white, bool adapt,
                                        const double* adjustments, double skinBlend, double skinSaturation,
                                        double skinLuminance, double skinWeight, int32_t columns, int32_t rows,
                                        const int32_t* kinds)
{
    if (columns < 0 || rows < 0 || static_cast<int64_t>(columns) * rows > kMaxPatches)
        return -1;
    if (static_cast<int64_t>(columns) * rows > 0 && (!objects || !weights || !kinds))
        return -1;
    SpectralChart spec{"ColorChart", &illuminant, columns, rows, adapt, false, adjustments, skinBlend,
                       skinSaturation, skinLuminance, skinWeight,
                       [&white](QanZColorSpectreObject* o) {
                           *o = white;
                           return static_cast<int16_t>(0);
                       },
                       [objects](int32_t k, QanZColorSpectreObject* o) {
                           *o = objects[k];
                           return static_cast<int16_t>(0);
                       },
                       [kinds](int32_t k) { return kinds[k]; }, [weights](int32_t k) { return weights[k]; },
                       [kinds](int32_t k) { return kinds[k] == kKindColour || kinds[k] == kKindSkin; }};
    return Synthesise(spec);
}
