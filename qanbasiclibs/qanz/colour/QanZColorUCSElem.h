#pragma once
// One local correction of the UCS working space: a region (ellipse, graduated
// band or painted brush mask) with a soft edge, optionally inverted and limited
// to a hue range, carrying gains on red, blue and lightness, a saturation
// factor, a hue rotation and a lightness curve. Prepare turns the settings into
// the integer state that the per-pixel conversions of QanZColorUCS read; after
// Prepare the element is read-only and may serve many threads at once.
#include <cstdint>

#include "qanbasiclibs/qanz/colour/QanZColorUCS.h"
#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZBuffer2D.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLineHS.h"
#include "qanbasiclibs/qanz/pixelcopy/QanZPCParam.h"

class QanZColorUCS::QanZColorUCSElem {
public:
    static constexpr int32_t kKindEllipse = 0;
    static constexpr int32_t kKindBand = 1;
    static constexpr int32_t kKindBrush = 2;
    // Largest normalised radius: bounds the radial table to 1,000,002 entries.
    static constexpr int32_t kMaxRadius = 1000;
    // Full weight of the additive path (255/256 in 8.16).
    static constexpr int32_t kFullWeight = 16711680;
    static constexpr int32_t kCurveOne = 16777216;

    QanZColorUCSElem();
    ~QanZColorUCSElem();
    QanZColorUCSElem(const QanZColorUCSElem&) = delete;
    // Copies the settings only; the prepared state stays as it was.
    QanZColorUCSElem& operator=(const QanZColorUCSElem& other);

    // Builds the prepared state for an image rectangle, the clip (output)
    // rectangle and the L code of white. profile and lengthProfile, when given,
    // replace the feather-derived falloff curves. 0, or the first failing step's
    // code (-1 for a feather outside 0..100 of an ellipse); the settings are never
    // changed.
    int16_t Prepare(const QanZRect& image, const QanZRect& clip, int32_t whiteLightness,
                    const QanZCnvPolyLine* profile = nullptr, const QanZCnvPolyLine* lengthProfile = nullptr,
                    bool fractionMode = false);
    // curve's points (x, y) become (x r, 256 y); integer maps 0..r to weights
    // 0..16777216.
    static int16_t MakeFalloffTable(int32_t r, QanZCnvPolyLine* curve, QanZCnvPolyLineHSI* integer);
    // MakeFalloffTable of a spline through the control points (16384 samples over
    // [0, 1]).
    static int16_t MakeFalloffTableFromPoints(const double* xs, const double* ys, int32_t count, int32_t r,
                                              QanZCnvPolyLine* curve, QanZCnvPolyLineHSI* integer);
    // Copies mask and rectangle into the element (the mask box is set); 0.
    int16_t SetMask(const QanZBuffer2D<uint8_t>& mask, const QanZRect& rect);
    // Copies them out; -1 when the element holds no mask.
    int16_t GetMask(QanZBuffer2D<uint8_t>* mask, QanZRect* rect) const;

    // Weight 0..16777216 of the band at cross position y' (16.16 split into
    // index and fraction) and length position x'; false outside the band box.
    bool BandWeight(int64_t xp, int64_t yp, int64_t* weight) const;
    // Weight of the ellipse at 16.16 offsets; false beyond the radius limit.
    bool EllipseWeight(int64_t xp, int64_t yp, int64_t* weight) const;

    // Settings.
    int32_t m_Kind = kKindEllipse;
    double m_RedGain = 1.0;
    double m_BlueGain = 1.0;
    double m_LightnessGain = 1.0;
    double m_Saturation = 1.0;
    double m_Hue = 0.0; // radians
    double m_ContrastPower = 1.0;
    double m_ContrastPivot = 0.461;
    double m_Gamma = 1.0;
    double m_CenterXFraction = 0.5;
    double m_CenterYFraction = 0.5;
    double m_HalfWidthFraction = 1.0 / 3.0;
    double m_HalfHeightFraction = 0.125;
    QanZRect m_Rect{0, 0, 0, 0};
    double m_Rotation = 0.0; // radians
    int32_t m_Feather = 50;
    // The painted strokes of a brush element.
    QanZListTemplate<QanZPCParam::QanZPCParam4BrushStroke> m_BrushStrokes;
    bool m_Inverted = false;
    bool m_HueRangeOn = false;
    double m_HueRangeCenter = 0.0; // degrees
    double m_HueRangeWidth = 0.0;  // degrees

    // Prepared state.
    int32_t m_GainR = 65536, m_GainB = 65536, m_GainL = 65536, m_GainS = 65536;
    int32_t m_HueAngle = 0;
    int32_t m_ChromaMatrix[4] = {65536, 0, 0, 65536}; // cs, sn, ns, cs
    bool m_HasLightnessCurve = false;
    QanZCnvPolyLine m_LightnessCurve;
    int32_t m_WhiteLightness = 0;
    QanZCnvPolyLineHSI m_LightnessCurveHSI;
    QanZBufferINT32S m_LightnessTable;
    int32_t m_CenterX = 0, m_CenterY = 0;
    int32_t m_HalfAxis1 = 0, m_HalfAxis2 = 0;
    QanZRect m_ShapeBox{0, 0, 0, 0};
    double m_ScaleX = 1.0, m_ScaleY = 1.0;
    QanZRect m_BandBox{0, 0, 0, 0};
    double m_BandRatio = 0.0;
    int32_t m_Transform[6] = {0, 0, 0, 0, 0, 0}; // a, b, c, d, e, f
    int32_t m_RadiusLimit = 0;
    QanZCnvPolyLine m_Profile;
    QanZCnvPolyLineHSI m_ProfileHSI;
    QanZBufferINT32S m_RadialTable;
    QanZCnvPolyLine m_LengthProfile;
    QanZCnvPolyLineHSI m_LengthProfileHSI;
    QanZBufferINT32S m_LengthTable;
    bool m_MaskBoxSet = false;
    QanZBuffer2D<uint8_t> m_Mask;
    QanZRect m_MaskBox{0, 0, 0, 0};
    bool m_PreparedInverted = false;
    bool m_PreparedHueRangeOn = false;
    int32_t m_HueCenter = 0;
    int32_t m_HueHalfWidth = 51472; // 45 degrees

private:
    int16_t PrepareGeometry(const QanZRect& image, const QanZRect& clip, bool fractionMode, double* rotation);
    int16_t PrepareLightnessCurve(int32_t whiteLightness);
    int16_t PrepareProfiles(const QanZCnvPolyLine* profile, const QanZCnvPolyLine* lengthProfile);
};
