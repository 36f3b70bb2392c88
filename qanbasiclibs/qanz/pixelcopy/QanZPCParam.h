#pragma once
// One partial-correction (retouch) item of the develop parameters: its area
// (rectangle, angle, shape kind with brush strokes or an outline), its
// adjustments and switches. The develop chain interprets the values; this class
// only holds, copies and compares them. Reals compare by value, so a NaN makes
// two items unequal.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"

class QanZPCParam {
public:
    // One painted stroke: its points and four values.
    class QanZPCParam4BrushStroke {
    public:
        QanZPCParam4BrushStroke() = default;
        QanZPCParam4BrushStroke(const QanZPCParam4BrushStroke&) = default;
        QanZPCParam4BrushStroke& operator=(const QanZPCParam4BrushStroke&) = default;

        // Same four values and the same used points.
        bool operator==(const QanZPCParam4BrushStroke& other) const;
        bool operator!=(const QanZPCParam4BrushStroke& other) const { return !(*this == other); }

        QanZBuffer<QanZPoint> m_Points;
        // 3 and 6 erase.
        int32_t m_Kind = 0;
        // Dab diameter in pixels.
        int32_t m_Size = 0;
        // 0 .. 100.
        int32_t m_Softness = 0;
        int32_t m_Mode = 0;
    };

    QanZPCParam() = default;
    QanZPCParam(const QanZPCParam&) = default;
    QanZPCParam& operator=(const QanZPCParam&) = default;

    bool operator==(const QanZPCParam& other) const;
    bool operator!=(const QanZPCParam& other) const { return !(*this == other); }

    int32_t m_Number = 0;
    int32_t m_Value1 = 0;
    uint8_t m_bEnabled = 0;
    // left, top, right, bottom in pixels of the full-size image.
    int32_t m_Rect[4] = {0, 0, 0, 0};
    // Degrees.
    double m_Angle = 0.0;
    // 1, 2, 3 brush strokes, 4 spline outline, 5 polygon outline.
    int32_t m_ShapeKind = 0;
    // Per cent.
    double m_AdjustA = 0.0;
    double m_AdjustB = 0.0;
    double m_AdjustD = 0.0;
    // Degrees.
    int32_t m_ColorShiftAngle = 0;
    double m_HueAngle = 0.0;
    double m_FactorE = 0.0;
    double m_FactorF = 0.0;
    double m_ColorShiftStrength = 0.0;
    int32_t m_Width = 0;
    // White-balance fine-tune factors.
    double m_WBFineR = 0.0;
    double m_WBFineB = 0.0;
    QanZListTemplate<QanZPCParam4BrushStroke> m_BrushStrokes;
    int32_t m_Values2[4] = {0, 0, 0, 0};
    QanZListTemplate<QanZPoint> m_Outline;
    uint8_t m_bFlagA = 0;
    uint8_t m_bFlagB = 0;
    double m_ValueG = 0.0;
    double m_ValueH = 0.0;
};

// Same count and every pair equal, in order. Walks the links, so the lists'
// cursors stay as they are.
template <class T, class Equal>
bool QanZListTemplateEqual(const QanZListTemplate<T>& a, const QanZListTemplate<T>& b, Equal equal)
{
    if (a.GetCount() != b.GetCount())
        return false;
    using Element = typename QanZListTemplate<T>::Element;
    const QanZListElement* x = a.m_Top.m_Next;
    const QanZListElement* y = b.m_Top.m_Next;
    for (; x != &a.m_Top && y != &b.m_Top; x = x->m_Next, y = y->m_Next) {
        if (!equal(static_cast<const Element*>(x)->m_Data, static_cast<const Element*>(y)->m_Data))
            return false;
    }
    return x == &a.m_Top && y == &b.m_Top;
}
