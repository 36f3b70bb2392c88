#pragma once
// Spectra sampled over wavelength in nanometres: the power of a light
// (QanZColorSpectreLight) or the reflectance of an object
// (QanZColorSpectreObject). Sample i lies at m_dWaveLengthStart + i step; the
// first and the last sample are guards holding 0, so a spectrum falls to 0
// within one step outside its inner range. Producers hand over the inner range
// (inner start, inner end, step) and SetSpectre adds the guards.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZInlineArray.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/math/QanZVector.h"

class QanZColorSpectreTypeDefine {
public:
    // Standard illuminants; B has no table.
    enum : int32_t {
        STD_ILLUMINANT_A = 0,
        STD_ILLUMINANT_B = 1,
        STD_ILLUMINANT_C = 2,
        STD_ILLUMINANT_D50 = 3,
        STD_ILLUMINANT_D55 = 4,
        STD_ILLUMINANT_D65 = 5,
        STD_ILLUMINANT_D75 = 6,
    };
};

class QanZColorSpectreBasicFunctions {
public:
    // x, y, z of the CIE 1931 2-degree observer, linear between the 5 nm rows
    // of 360 .. 830 nm, 0 outside.
    static void GetColorMatchingFunction(double wavelength, double out[3]);
    // Table value at the wavelength (linear between 5 nm rows of 380 .. 780 nm,
    // 0 outside); name receives the table's name. 0 and no name for a code or
    // index without a column.
    static double GetStandardIlluminant(double wavelength, int32_t code, QanZString* name);
    // 0 also for a patch whose reflectances the table lacks (its name is given).
    static double GetMacbethPatch(double wavelength, int32_t index, QanZString* name);
    // Whether the table holds the patch's reflectances.
    static bool HasMacbethPatch(int32_t index);
    static double GetHbValue(double wavelength);
};

class QanZColorSpectreBase : public QanZObjContents,
                             public QanZColorSpectreBasicFunctions,
                             public QanZColorSpectreTypeDefine {
public:
    // Three samples (375, 380, 385 nm), all 0, no name.
    QanZColorSpectreBase();
    QanZColorSpectreBase(const QanZColorSpectreBase& other);
    QanZColorSpectreBase& operator=(const QanZColorSpectreBase& other);
    ~QanZColorSpectreBase() override;

    // The grid from the inner range and step, the inner samples from values
    // (zeros when null). -1 when the samples cannot be had (the record then
    // keeps the new grid and no samples), or for a step not above 0.
    int16_t SetSpectre(double innerStart, double innerEnd, double step, const double* values);
    // Linear between samples; 0 at and outside the first and last sample.
    double GetValue(double wavelength) const;
    void SetName(const char* name);
    QanZString GetName() const;
    // Mean over the inner wavelengths of the value times the colour-matching
    // functions; no normalisation.
    QanZVector3 GetXYZ() const;
    // result = a x b on the union grid (finer step, wider range); result may be
    // a or b.
    static int16_t Multiply(QanZColorSpectreBase* result, const QanZColorSpectreBase& a,
                            const QanZColorSpectreBase& b);
    // result = a x k on a's grid.
    static int16_t Scale(QanZColorSpectreBase* result, const QanZColorSpectreBase& a, double k);

    // Producers over an inner grid; each names the record on success.
    int16_t SetStandardIlluminant(int32_t code, double innerStart, double innerEnd, double step);
    // -1 for an index above 23 and for a patch the table lacks.
    int16_t SetMacbethPatch(int32_t index, double innerStart, double innerEnd, double step);
    // The grid must lie within 380 .. 780 nm.
    int16_t SetHbSpectre(double innerStart, double innerEnd, double step);

    double m_dWaveLengthStart = 375.0;
    double m_dWaveLengthEnd = 385.0;
    double m_dWaveLengthStep = 5.0;
    QanZInlineArray<double, 4> m_Spectre;
    QanZString m_strName;

private:
    // The K + 1 wavelengths innerStart, innerStart + step, ... (repeated
    // addition) with K = ceil((innerEnd - innerStart) / step - 1e-10).
    template <class F>
    int16_t Fill(double innerStart, double innerEnd, double step, F valueAt);
};

class QanZColorSpectreLight : public QanZColorSpectreBase {
public:
    // A standard illuminant (kind 0 A, 2 C, 3 D50, 4 D55, 5 D65, 6 D75) over
    // the inner grid first .. last.
    static int16_t MakeStandard(QanZColorSpectreLight* light, int32_t kind, double first, double last,
                                double step);
    // light = source x factor; -1 for a null light or lacking memory.
    static int16_t MultiplyFrom(QanZColorSpectreLight* light, const QanZColorSpectreBase& source, double factor);
    // A new light: every sample times the factor.
    static QanZColorSpectreLight Scaled(const QanZColorSpectreLight& light, double factor);
};

class QanZColorSpectreObject : public QanZColorSpectreBase {
public:
    static int16_t MakeColorChecker(QanZColorSpectreObject* object, int32_t index, double first, double last,
                                    double step);
    static int16_t MakeHaemoglobin(QanZColorSpectreObject* object, double first, double last, double step);
    // The light the object reflects: the product of the two on their union grid.
    static QanZColorSpectreLight Reflect(const QanZColorSpectreObject& object, const QanZColorSpectreLight& light);
};
