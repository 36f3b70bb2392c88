#include "qanbasiclibs/qanz/makernote/QanZLensProfile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"

namespace {

// The projection types with the texts of the lens database files.
struct LensType {
    const char* text;
    int32_t value;
};
constexpr LensType kDatabaseTexts[] = {
    {"rectilinear", QanZLensProfile::LT_RECTILINEAR},
    {"fisheye", QanZLensProfile::LT_FISHEYE},
    {"panoramic", QanZLensProfile::LT_PANORAMIC},
    {"equirectangular", QanZLensProfile::LT_EQUIRECTANGULAR},
    {"orthographic", QanZLensProfile::LT_FISHEYE_ORTHOGRAPHIC},
    {"stereographic", QanZLensProfile::LT_FISHEYE_STEREOGRAPHIC},
    {"equisolid", QanZLensProfile::LT_FISHEYE_EQUISOLID},
    {"fisheye_thoby", QanZLensProfile::LT_FISHEYE_THOBY},
};

constexpr QanZKeyword kLensTypes[] = {
    {"LT_UNKNOWN", QanZLensProfile::LT_UNKNOWN},
    {"LT_RECTILINEAR", QanZLensProfile::LT_RECTILINEAR},
    {"LT_FISHEYE", QanZLensProfile::LT_FISHEYE},
    {"LT_PANORAMIC", QanZLensProfile::LT_PANORAMIC},
    {"LT_EQUIRECTANGULAR", QanZLensProfile::LT_EQUIRECTANGULAR},
    {"LT_FISHEYE_ORTHOGRAPHIC", QanZLensProfile::LT_FISHEYE_ORTHOGRAPHIC},
    {"LT_FISHEYE_STEREOGRAPHIC", QanZLensProfile::LT_FISHEYE_STEREOGRAPHIC},
    {"LT_FISHEYE_EQUISOLID", QanZLensProfile::LT_FISHEYE_EQUISOLID},
    {"LT_FISHEYE_THOBY", QanZLensProfile::LT_FISHEYE_THOBY},
    {nullptr, -1},
};

// A text of the profile in the system's code page, as the section stores it.
int16_t SetText(QanZIniFileIOSection& section, const char* key, const QanZString& text)
{
    int16_t error = 0;
    const QanZString converted = text.ConvertCodePage(QanZString::kCodePageAnsi, text.GetCodePage(), &error);
    if (error != 0)
        return error;
    return section.SetValue(key, converted.GetText(), -1, true, QanZString::kCodePageAnsi);
}

} // namespace

QanZLensProfile::QanZLensProfile() = default;

const QanZKeyword* QanZLensProfile::GetLensTypeTable()
{
    return kLensTypes;
}

int32_t QanZLensProfile::ParseLensType(const QanZString& text)
{
    const QanZString copy(text);
    std::string lower = copy.GetText();
    if (lower.empty())
        return LT_UNKNOWN;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    for (const LensType& t : kDatabaseTexts) {
        if (t.text[0] == lower[0] && lower == t.text)
            return t.value;
    }
    return LT_UNKNOWN;
}

double QanZLensProfile::ParseAspectRatio(const QanZString& text)
{
    const QanZString copy(text);
    const char* p = copy.GetText();
    if (const char* colon = std::strchr(p, ':')) {
        const std::string before(p, static_cast<size_t>(colon - p));
        return std::atof(before.c_str()) / std::atof(colon + 1);
    }
    return std::atof(p);
}

bool QanZLensProfile::operator==(const QanZLensProfile& other) const
{
    if (!(m_Maker == other.m_Maker) || !(m_LensName == other.m_LensName) || !(m_LensMount == other.m_LensMount))
        return false;
    if (!(m_CropFactor == other.m_CropFactor && m_AspectRatio == other.m_AspectRatio &&
          m_Center.x == other.m_Center.x && m_Center.y == other.m_Center.y))
        return false;
    for (int32_t i = 0; i < 4; ++i) {
        if (!(m_Extra[i] == other.m_Extra[i]))
            return false;
    }
    return m_LensType == other.m_LensType && m_Distortion.IsEqual(other.m_Distortion);
}

double QanZLensProfile::GetDiagonalRatio(const QanZRect& rect)
{
    const double w = static_cast<double>(rect.right) - rect.left;
    const double h = static_cast<double>(rect.bottom) - rect.top;
    if (w <= 0 || h <= 0)
        return 1.0;
    return std::sqrt(w * w + h * h) / std::min(w, h);
}

double QanZLensProfile::GetCropScale(double imageCropFactor, const QanZRect& rect) const
{
    const double w = static_cast<double>(rect.right) - rect.left;
    const double h = static_cast<double>(rect.bottom) - rect.top;
    if (w <= 0 || h <= 0 || !(imageCropFactor > 0))
        return 1.0;
    const double a = m_AspectRatio;
    return std::min(w, h) * std::sqrt((a * a + 1) / (w * w + h * h)) * (m_CropFactor / imageCropFactor);
}

int16_t QanZLensProfile::CalcDistortion(QanZCnvPolyLine& out, int32_t model, double focal, const QanZRect& rect,
                                        double imageCropFactor) const
{
    return m_Distortion.GetDistortionCurve(out, model, focal, GetDiagonalRatio(rect),
                                           GetCropScale(imageCropFactor, rect));
}

int16_t QanZLensProfile::ReadSection(QanZIniFileIOSection& section)
{
    QanZString name;
    const int16_t named = section.GetName(&name);
    if (named != 0)
        return named;
    if (!section.MatchName(kSectionName, false, true))
        return -1;
    int16_t code = section.FindKey("Maker", &m_Maker, nullptr);
    if (code != 0)
        return code;
    code = section.FindKey("LensName", &m_LensName, nullptr);
    if (code != 0)
        return code;
    if (section.FindKey("LensMount", &m_LensMount, nullptr) != 0)
        m_LensMount.Empty();
    double cropFactor = 0.0;
    if (section.GetDoubleArray("CropFactor", &cropFactor, 1) != 1)
        return -1;
    m_CropFactor = cropFactor;
    double aspectRatio = 0.0;
    m_AspectRatio = section.GetDoubleArray("AspectRatio", &aspectRatio, 1) == 1 ? aspectRatio : 1.5;
    _QANZVECTOR2 center = {0.5, 0.5};
    if (section.GetPointArray("Center", &center, 1) != 1)
        center = {0.5, 0.5};
    m_Center = center;
    return m_Distortion.Read(section);
}

int16_t QanZLensProfile::WriteSection(QanZIniFileIOSection& section) const
{
    int16_t code = section.SetName(kSectionName);
    if (code == 0)
        code = SetText(section, "Maker", m_Maker);
    if (code == 0)
        code = SetText(section, "LensName", m_LensName);
    if (code == 0 && !m_LensMount.IsEmpty())
        code = SetText(section, "LensMount", m_LensMount);
    if (code == 0)
        code = section.SetDouble("CropFactor", m_CropFactor);
    if (code == 0)
        code = section.SetDouble("AspectRatio", m_AspectRatio);
    if (code == 0)
        code = section.SetPoint("Center", m_Center);
    if (code == 0)
        code = m_Distortion.Write(section);
    return code;
}

int16_t QanZLensProfile::WriteFile(QanZObjContainer<QanZStorage>& holder) const
{
    QanZStorage* storage = holder.Get();
    if (!storage)
        return -1;
    QanZIniFileIOSection section;
    int16_t code = WriteSection(section);
    if (code != 0)
        return code;
    QanZIniFileIO document;
    code = document.PutSection(&section, -1, true);
    if (code != 0)
        return code;
    return document.Write(storage, false);
}
