// Which colour space a file's pixels are in, as its tags tell: sRGB or Adobe RGB
// (1998), by the Interoperability index of a JPEG, by ColorSpace, or by the white
// point and primaries; and the identity tags an output's IFD is given.
#include <cmath>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"

namespace {

constexpr uint16_t kTagWhitePoint = 318;
constexpr uint16_t kTagPrimaryChromaticities = 319;
constexpr int32_t kSRGB = 1;
constexpr int32_t kAdobeRGB = 2;

// A reference chromaticity value and its tolerance (1 % of it).
struct Reference {
    double value;
    double tolerance;
};
// The D65 white point: x, y.
constexpr Reference kWhite[2] = {{0.3127, 0.003127}, {0.329, 0.00329}};
// The Adobe RGB (1998) primaries: red x, y, green x, y, blue x, y.
constexpr Reference kPrimaries[6] = {{0.64, 0.0064}, {0.33, 0.0033}, {0.21, 0.0021},
                                     {0.71, 0.0071}, {0.15, 0.0015}, {0.06, 0.0006}};

bool Matches(double v, const Reference& r)
{
    return v == r.value || (v >= r.value - r.tolerance && v <= r.value + r.tolerance);
}

// The first n values of tag id of IFD0 as doubles, when it holds at least n.
bool FirstValues(QanZTiffExif& model, uint16_t id, int32_t n, QanZBuffer<double>& values)
{
    QanZTiffExifTag tag;
    return model.GetTag(&tag, 0, id, nullptr) == 0 && tag.GetValuesAsDouble(values) == 0 &&
           values.GetValidCount() >= n;
}

} // namespace

int32_t QanZTiffExif::DetectColorSpace()
{
    if (!IsTiff()) {
        const QanZString index = GetInteroperabilityIndex();
        if (index == "R98")
            return kSRGB;
        if (index == "R03")
            return kAdobeRGB;
    }
    if (GetColorSpace() == 1)
        return kSRGB;
    QanZBufferFLT64 white;
    if (!FirstValues(*this, kTagWhitePoint, 2, white) || !Matches(white.GetData()[0], kWhite[0]) ||
        !Matches(white.GetData()[1], kWhite[1]))
        return -1;
    QanZBufferFLT64 primaries;
    if (!FirstValues(*this, kTagPrimaryChromaticities, 6, primaries))
        return -1;
    for (int32_t i = 0; i < 6; ++i) {
        if (!Matches(primaries.GetData()[i], kPrimaries[i]))
            return -1;
    }
    return kAdobeRGB;
}

int32_t QanZTiffExif::GetColorSpaceKind()
{
    return DetectColorSpace();
}

// --- Identity tags of output files ------------------------------------------------------

int16_t QanZTiffExif::SetMake(const char* text, int32_t n)
{
    return SetTextTag(kTagMake, text, n);
}

int16_t QanZTiffExif::SetModel(const char* text, int32_t n)
{
    return SetTextTag(kTagModel, text, n);
}

int16_t QanZTiffExif::SetOrientationTag(uint16_t value, int32_t n)
{
    QanZTiffExifTag tag;
    if (tag.SetSHORT(kTagOrientation, static_cast<int32_t>(value)) != 0)
        return -1;
    return SetTag(tag, n);
}
