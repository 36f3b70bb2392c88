#include "qanbasiclibs/qanz/pixelcopy/QanZPCParam.h"

bool QanZPCParam::QanZPCParam4BrushStroke::operator==(const QanZPCParam4BrushStroke& other) const
{
    if (m_Kind != other.m_Kind || m_Size != other.m_Size || m_Mode != other.m_Mode || m_Softness != other.m_Softness)
        return false;
    const int32_t n = m_Points.GetValidCount();
    if (n != other.m_Points.GetValidCount())
        return false;
    for (int32_t i = 0; i < n; ++i) {
        if (m_Points.m_Data[i].x != other.m_Points.m_Data[i].x || m_Points.m_Data[i].y != other.m_Points.m_Data[i].y)
            return false;
    }
    return true;
}

bool QanZPCParam::operator==(const QanZPCParam& other) const
{
    if (m_Number != other.m_Number || m_Value1 != other.m_Value1 || m_bEnabled != other.m_bEnabled)
        return false;
    for (int i = 0; i < 4; ++i) {
        if (m_Rect[i] != other.m_Rect[i])
            return false;
    }
    if (!(m_Angle == other.m_Angle) || m_ShapeKind != other.m_ShapeKind || !(m_AdjustA == other.m_AdjustA) ||
        !(m_AdjustB == other.m_AdjustB) || !(m_AdjustD == other.m_AdjustD) ||
        m_ColorShiftAngle != other.m_ColorShiftAngle || !(m_HueAngle == other.m_HueAngle) ||
        !(m_FactorE == other.m_FactorE) || !(m_FactorF == other.m_FactorF) ||
        !(m_ColorShiftStrength == other.m_ColorShiftStrength) || m_Width != other.m_Width ||
        !(m_WBFineR == other.m_WBFineR) || !(m_WBFineB == other.m_WBFineB))
        return false;
    if (!QanZListTemplateEqual(m_BrushStrokes, other.m_BrushStrokes,
                               [](const QanZPCParam4BrushStroke& a, const QanZPCParam4BrushStroke& b) { return a == b; }))
        return false;
    for (int i = 0; i < 4; ++i) {
        if (m_Values2[i] != other.m_Values2[i])
            return false;
    }
    if (!QanZListTemplateEqual(m_Outline, other.m_Outline,
                               [](const QanZPoint& a, const QanZPoint& b) { return a.x == b.x && a.y == b.y; }))
        return false;
    return m_bFlagA == other.m_bFlagA && m_bFlagB == other.m_bFlagB && m_ValueG == other.m_ValueG &&
           m_ValueH == other.m_ValueH;
}
