#pragma once
// One lens for the lens-profile distortion correction: maker, lens name, mount,
// the crop factor, aspect ratio and image centre of its calibration, a
// projection type and the distortion calibration data. Here: the parsing of the
// lens database's texts, the keyword table of projection types, equality, the
// two factors that fit the calibration to an image, and the "LENS_PROFILE" INI
// section.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/formats/QanZLensProfileDataDistortion.h"
#include "qanbasiclibs/qanz/math/QanZVector.h"
#include "qanbasiclibs/qany/storage/QanZIniFileIO.h"

class QanZCnvPolyLine;
class QanZStorage;

class QanZLensProfile : public QanZObjContents {
public:
    // Projection types.
    enum : int32_t {
        LT_UNKNOWN = -1,
        LT_RECTILINEAR = 0,
        LT_FISHEYE = 1,
        LT_PANORAMIC = 2,
        LT_EQUIRECTANGULAR = 3,
        LT_FISHEYE_ORTHOGRAPHIC = 4,
        LT_FISHEYE_STEREOGRAPHIC = 5,
        LT_FISHEYE_EQUISOLID = 6,
        LT_FISHEYE_THOBY = 7,
    };
    static constexpr const char* kSectionName = "LENS_PROFILE";

    QanZLensProfile();
    QanZLensProfile(const QanZLensProfile& other) = default;
    QanZLensProfile& operator=(const QanZLensProfile& other) = default;
    ~QanZLensProfile() override = default;

    // The projection types by name, ended by a null name with the value -1.
    static const QanZKeyword* GetLensTypeTable();
    // The projection type of a lens database text ("rectilinear", "fisheye", ...,
    // in any letter case); -1 for an empty or unknown text.
    static int32_t ParseLensType(const QanZString& text);
    // "3:2" gives 1.5; a text without a colon is read as one number; numbers
    // read as the C library's atof reads them.
    static double ParseAspectRatio(const QanZString& text);

    // The texts, the reals (exactly; NaN never equals), the type and the
    // distortion data equal.
    bool operator==(const QanZLensProfile& other) const;
    bool operator!=(const QanZLensProfile& other) const { return !(*this == other); }

    // The rectangle's diagonal over its shorter side; 1 when a side is not
    // positive.
    static double GetDiagonalRatio(const QanZRect& rect);
    // How the calibration's image circle scales to the rectangle of an image of
    // imageCropFactor; 1 when a side or the crop factor is not positive.
    double GetCropScale(double imageCropFactor, const QanZRect& rect) const;
    // The distortion curve of model at focal, fitted to the rectangle of an image
    // of imageCropFactor (QanZLensProfileDataDistortion::GetDistortionCurve).
    int16_t CalcDistortion(QanZCnvPolyLine& out, int32_t model, double focal, const QanZRect& rect,
                           double imageCropFactor) const;

    // Reads a "LENS_PROFILE" section (name compared without regard to case). -1
    // for another name or a missing or bad "CropFactor"; the lookup's code for a
    // missing "Maker" or "LensName"; else the distortion data's code.
    int16_t ReadSection(QanZIniFileIOSection& section);
    // Writes the profile as an INI document of one "LENS_PROFILE" section to the
    // holder's storage; -1 for an empty holder, else the first failing step's code.
    int16_t WriteFile(QanZObjContainer<QanZStorage>& holder) const;
    // The section WriteFile writes.
    int16_t WriteSection(QanZIniFileIOSection& section) const;

    QanZString m_Maker;
    QanZString m_LensName;
    QanZString m_LensMount;
    double m_CropFactor = 1.0;
    double m_AspectRatio = 1.5;
    _QANZVECTOR2 m_Center = {0.5, 0.5};
    // Four further values of the calibration; they take part in equality only.
    double m_Extra[4] = {0.0, 0.0, 0.1, 0.1};
    int32_t m_LensType = LT_RECTILINEAR;
    QanZLensProfileDataDistortion m_Distortion;
};
