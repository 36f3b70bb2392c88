#pragma once
// The lens shading model of the maker's lenses. From the lens shading record of
// the maker note and the sensor's size it models the relative illumination at
// seven radii as a function of the aperture, adjusts it by a correction type,
// keeps the adjusted falloff consistent over the lens's aperture range, reduces
// it at high sensitivity, limits its depth and delivers it as a curve: x the
// distance from the centre over the half diagonal of the sensor, y the relative
// illumination (1 at the centre).
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"

// The fields of the lens shading record (maker-note tag 566) the model uses.
struct QanZTorvexShadingRecord {
    // -1 .. 4; curves are made for kinds 1 to 4.
    int32_t m_Kind = -1;
    // Reference image-circle radius in mm.
    double m_Radius = 0.0;
    // T0 .. T4, seven values each: open-aperture falloff (T0), its cap (T1) and
    // the recovery per stop in three aperture ranges (T2, T3, T4).
    double m_Tables[5][7] = {};
    // Aperture ranges in stops of APEX Av: start a, widths b1, b2, b3; the start
    // aperture c.
    double m_RangeStart = 0.0;
    double m_RangeWidth[3] = {};
    double m_StartAperture = 0.0;
};

// The sensor record (maker-note tag 573): pixels across and down and the pixel
// pitch in units of 0.0001 um.
struct QanZTorvexSensorRecord {
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Pitch = 0;
};

// The angle of a slope from a table of tangents.
class QanZTorvexAngleTable {
public:
    QanZTorvexAngleTable(double start, double end, double step) : m_Start(start), m_End(end), m_Step(step) {}
    // 0; -1 when the table cannot be allocated.
    int16_t Build();
    // The angle (degrees) of the entry whose tangent is nearest the slope; the
    // start and end angles below and above the table.
    double FindAngle(double slope) const;
    // The process-wide table of 0 to 89.5 degrees in steps of 0.5.
    static const QanZTorvexAngleTable& Shared();

    double m_Start;
    double m_End;
    double m_Step;
    QanZBufferFLT64 m_Tangents;
};

// The relative illumination at the model's radii for one aperture.
class QanZTorvexShadingIllumination {
public:
    // Empty: no profile, aperture 0, not valid.
    QanZTorvexShadingIllumination() = default;
    // The profile at aperture av (stops) for the correction type; a failure is
    // reported and leaves the object not valid.
    QanZTorvexShadingIllumination(const QanZBufferFLT64& radii, double av, const QanZTorvexShadingRecord& record,
                                  int32_t correctionType);
    QanZTorvexShadingIllumination(const QanZTorvexShadingIllumination& other) = default;
    QanZTorvexShadingIllumination& operator=(const QanZTorvexShadingIllumination& other) = default;
    virtual ~QanZTorvexShadingIllumination() = default;

    // The profile from the record's tables at the aperture; -1 when it cannot
    // be allocated.
    int16_t MakeIllumination();
    // The adjusted copy of this profile and the knee index (the radius of the
    // sharpest bend); 0, or the first failing step's code.
    int16_t MakeAdjustedIllumination(QanZTorvexShadingIllumination* adjusted, int32_t* kneeIndex) const;
    // Falloff strengths p0 and p1 in percent for the correction type; -1 (outputs
    // untouched) for a type outside 2 to 5.
    int16_t GetAdjustPercentages(double* p0, double* p1) const;
    // The bend angle at every radius (180 at the last), the smallest and its first
    // index; -1 without profile or radii.
    int16_t GetBendAngles(QanZBufferFLT64* angles, double* smallest, int32_t* index) const;
    // min(1, (P'/Q' - P) / (P/Q - P)) over the radii from first on; 1 when first
    // is past them; -1 when a profile is missing.
    static double GetLiftRatio(const QanZTorvexShadingIllumination& p, const QanZTorvexShadingIllumination& q,
                               const QanZTorvexShadingIllumination& p2, const QanZTorvexShadingIllumination& q2,
                               int32_t first);
    // The smallest profile value; -1 without a profile.
    double GetMinimum() const;
    // Values below limit pulled up so that the smallest becomes limit; 0, -1
    // without a profile.
    int16_t LimitMinimum(double limit);
    // Every value v becomes 1 / ((1/v - 1) x factor + 1); 0, -1 without a profile.
    int16_t ScaleFalloff(double factor);
    int32_t GetCount() const { return m_Profile.m_Data ? m_Profile.m_Count : 0; }

    QanZBufferFLT64 m_Profile;
    QanZBufferFLT64 m_Radii;
    QanZBufferFLT64 m_NormalisedRadii;
    double m_Aperture = 0.0;
    QanZTorvexShadingRecord m_Record;
    int32_t m_CorrectionType = 0;
    int32_t m_Valid = 0;
};

// The model of one image: its radii and the sensor's half diagonal.
class QanZTorvexShading : public QanZTorvexShadingIllumination {
public:
    // The reference radii of the maker's lenses and their radius tables.
    static constexpr int32_t kRadii = 7;

    // A failure of the radius table is reported and leaves the radii empty.
    QanZTorvexShading(const QanZTorvexShadingRecord& record, const QanZTorvexSensorRecord& sensor, int32_t iso);
    ~QanZTorvexShading() override = default;

    // The curve for the correction type (2 to 5); 0, or the first failing step's
    // code (-1 also without radii or sensor size).
    int16_t MakeCurve(QanZCnvPolyLine* curve, int32_t correctionType);
    // availability: the record allows curves (kinds 1 to 4); true for kinds 2
    // and 3.
    bool IsAvailable(bool* availability) const;
    // Above ISO 6400, the falloff reduced towards remainingPercent of it at the
    // top sensitivity; 0 or the scaling's result.
    int16_t AttenuateForSensitivity(int32_t topSensitivity, double remainingPercent);

    QanZTorvexShadingRecord m_LensRecord;
    QanZBufferFLT64 m_ModelRadii;
    QanZBufferFLT64 m_ModelNormalisedRadii;
    // Half the sensor diagonal in mm.
    double m_CircleRadius = 0.0;
    int32_t m_ISO = 0;
};

// Named copies of illuminations, written to a text file for inspection.
class QanZTorvexShadingDebugInfo {
public:
    struct _DEBUG_INFO_ELEM {
        QanZTorvexShadingIllumination m_Illumination;
        QanZString m_Name;
    };

    // Appends a copy; -1 when memory runs out.
    int16_t Add(const QanZTorvexShadingIllumination& illumination, const char* name);
    // Per entry the name, a tab and each profile value as "%f\t" (none for an
    // illumination that is not valid), then a line end; the file is replaced.
    // 0, or -1 when it cannot be written.
    int16_t Write(const char* path);

    QanZListTemplate<_DEBUG_INFO_ELEM> m_List;
};
