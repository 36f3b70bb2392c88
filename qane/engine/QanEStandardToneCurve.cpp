// The engine's standard encoding curves, built once on first use and then only read.
#include "qane/engine/QanE.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"

int16_t QanE::GetStandardToneCurve(QanZCnvPolyLine* curve, int32_t index)
{
    if (!curve || index < 0 || index > 1)
        return -1;
    static const QanZCnvPolyLine s_SRGB = [] {
        QanZCnvPolyLine c;
        c.MakeSRGBCurve(0, 1.0);
        return c;
    }();
    static const QanZCnvPolyLine s_Gamma22 = [] {
        QanZCnvPolyLine c;
        c.MakeGammaCurve(0, 1.0 / 2.2, 0.0, 1.0);
        return c;
    }();
    *curve = index == 0 ? s_SRGB : s_Gamma22;
    return 0;
}
