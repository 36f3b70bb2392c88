#pragma once
// The geometric distortion of one lens: sets of model coefficients measured at
// several focal lengths, one list per distortion model. They are read from and
// written to keys of a lens-profile INI section, looked up or interpolated for
// any focal length, and turned into the 202-point curve of relative radial
// distortion that the develop chain's distortion correction uses.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZString.h"

class QanZCnvPolyLine;
class QanZIniFileIOSection;

// Distortion models; -1 stands for none.
enum _LENS_PROFILE_DISTORTION_MODEL : int32_t {
    LPDM_NONE = 0,
    LPDM_PTLens = 1,
    LPDM_Poly3 = 2,
    LPDM_Poly5 = 3,
    LPDM_Tamron = 4,
};

// The model's text: "None", "PTLens", "Poly3", "Poly5", "Tamron"; empty for any
// other value.
const char* QanZLensDistModelToText(int32_t model);
// The model named by the text's last character (3, 5, E, N, S in either case);
// -1 for an empty text or another character.
int32_t QanZLensDistModelFromText(const char* text);

class QanZLensProfileDataDistortion {
public:
    static constexpr int32_t kModelCount = 5;
    // Points of a distortion curve.
    static constexpr int32_t kCurvePoints = 202;

    // One coefficient set.
    class QanZLensProfileDataDistortionElm {
    public:
        QanZLensProfileDataDistortionElm() = default;
        QanZLensProfileDataDistortionElm(const QanZLensProfileDataDistortionElm& other);
        QanZLensProfileDataDistortionElm& operator=(const QanZLensProfileDataDistortionElm& other);

        // Same model, exactly the same focal length, as many coefficients, each
        // within 1e-10 (relative from a magnitude of 1 on).
        bool IsEqual(const QanZLensProfileDataDistortionElm& other) const;
        // The key's value "N,focal,c1,...,cN" (C-library number reading: a
        // non-number reads as 0); on success the set takes model. The section's
        // code for a missing key, -1 for a missing field or a negative count.
        int16_t ReadIni(QanZIniFileIOSection& section, const char* key, int32_t model);
        // "%d,%.15g" with the count and the focal length, then ",%.15g" per
        // coefficient; -1 without writing when the set has no coefficient.
        int16_t WriteIni(QanZIniFileIOSection& section, const char* key) const;

        int32_t GetCount() const { return m_Coefficients.GetValidCount(); }
        const double* GetCoefficients() const { return m_Coefficients.m_Data; }
        // Copies count coefficients; -1 when no memory.
        int16_t SetCoefficients(const double* values, int32_t count);

        int32_t m_Model = -1;
        double m_Focal = 0.0;
        QanZBufferFLT64 m_Coefficients;
    };
    using Elm = QanZLensProfileDataDistortionElm;

    // The sets GetCoefficients found around a focal length; null where none.
    struct Neighbours {
        const Elm* secondBelow = nullptr;
        const Elm* below = nullptr;
        const Elm* above = nullptr;
        const Elm* secondAbove = nullptr;
    };

    QanZLensProfileDataDistortion() = default;
    QanZLensProfileDataDistortion(const QanZLensProfileDataDistortion& other);
    QanZLensProfileDataDistortion& operator=(const QanZLensProfileDataDistortion& other);
    ~QanZLensProfileDataDistortion() = default;

    // Appends the sets of the section's keys (see the .cpp); the default model's
    // code when "DefaultDistModel" is missing or unknown, else the code of the
    // last set read (0 when none was).
    int16_t Read(QanZIniFileIOSection& section);
    // -1 without writing for a default model without keyword, else the first
    // failing write's code or 0.
    int16_t Write(QanZIniFileIOSection& section) const;

    // The coefficients for model at focal: a set measured there, else the
    // interpolation of the sets around it. -1 for a model without sets.
    int16_t GetCoefficients(int32_t model, double focal, QanZBufferFLT64& out) const;
    // Cubic Hermite interpolation of coefficient × focal length; a copy of the
    // nearest set when the sets lie on one side only; -1 without any.
    static int16_t Interpolate(const Neighbours& around, double focal, Elm& out);
    // The 202-point relative radial distortion curve of the coefficients for the
    // positive factors a and b; -1 for too few coefficients or an unknown model.
    static int16_t MakeDistortionCurve(QanZCnvPolyLine& out, const QanZBufferFLT64& coefficients, int32_t model,
                                       double a, double b);
    // GetCoefficients, then MakeDistortionCurve; the first non-zero result.
    int16_t GetDistortionCurve(QanZCnvPolyLine& out, int32_t model, double focal, double a, double b) const;

    bool IsEqual(const QanZLensProfileDataDistortion& other) const;

    // Appends a set to its model's list; -1 for a model outside 0..4 or no memory.
    int16_t AddSet(const Elm& set);
    int32_t GetSetCount(int32_t model) const;

    // List i holds the sets of model i in the order they were added.
    QanZListTemplate<Elm> m_Lists[kModelCount];
    int32_t m_DefaultModel = -1;
};
