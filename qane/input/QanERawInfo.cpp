#include "qane/input/QanERawInfo.h"

#include <new>

int16_t QanERawInfoGain::SetValue(const double* value)
{
    if (value) {
        Gain = *value;
        Valid = true;
    }
    return 0;
}

int16_t QanERawInfoWB::SetPair(const double* wbr, const double* wbb)
{
    if (wbr && wbb) {
        WBR = *wbr;
        WBB = *wbb;
        Valid = true;
    }
    return 0;
}

int16_t QanERawInfoMatrix::Set(const double m[3][3])
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            M[i][j] = m[i][j];
    Valid = true;
    return 0;
}

int16_t QanERawInfoNamedKind::Set(int32_t kind, const char* text)
{
    Kind = kind;
    if (kind == -1) {
        Valid = false;
        return 0;
    }
    Valid = true;
    Name = text ? text : "";
    return 0;
}

int16_t QanERawInfoCurve::Set(const QanZCnvPolyLine* curve)
{
    if (curve && curve->GetCount() >= 2) {
        Curve = *curve;
        Valid = true;
    } else {
        Curve.Reset();
        Valid = false;
    }
    return 0;
}

int16_t QanERawInfoCurvePair::Set(const QanZCnvPolyLine* first, const QanZCnvPolyLine* second)
{
    if (first && second) {
        First = *first;
        Second = *second;
        Valid = true;
    }
    return 0;
}

QanERawInfoShadSet::QanERawInfoShadSet()
    : SameForAll(kCapacity, 0), Used(kCapacity, 0), Kind(kCapacity, kNoEntry), CurveR(kCapacity),
      CurveG(kCapacity), CurveB(kCapacity)
{
    Aux = 1;
}

int16_t QanERawInfoShadSet::SetEntry(const QanZCnvPolyLine* r, const QanZCnvPolyLine* g, const QanZCnvPolyLine* b,
                                     int32_t index)
{
    if (!Aux || index < 0 || index >= static_cast<int32_t>(CurveR.size()))
        return -1;
    if (!r)
        return 0;
    const size_t i = static_cast<size_t>(index);
    if (g && b) {
        CurveR[i] = *r;
        CurveG[i] = *g;
        CurveB[i] = *b;
        SameForAll[i] = QanZCnvPolyLine::IsEqual(*r, *g) && QanZCnvPolyLine::IsEqual(*r, *b) ? 1 : 0;
    } else if (!g && !b) {
        CurveR[i] = *r;
        SameForAll[i] = 1;
    } else {
        return 0;
    }
    Used[i] = 1;
    Kind[i] = kEntrySet;
    return 0;
}

int16_t QanERawInfoDistortionMustBe::Set(const QanZCnvPolyLine* curve, double scale, uint8_t flagA, uint8_t flagB)
{
    if (curve && curve->GetCount() >= 2 && scale > 0.0) {
        Curve = *curve;
        Scale = scale;
        FlagA = flagA;
        FlagB = flagB;
        Valid = true;
    } else {
        Curve.Reset();
        Scale = 0.0;
        FlagA = 0;
        FlagB = 0;
        Valid = false;
    }
    return 0;
}

int16_t QanERawInfoSpatialGain::Set(const QanERawInfoGainTable gain0[3], const QanERawInfoGainTable gain1[3],
                                    const QanERawInfoGainTable gain2[3], const QanERawInfoGainTable gain3[3],
                                    const double pair0[2], const double pair1[2], const double pair2[2],
                                    const double pair3[2])
{
    for (int i = 0; i < 3; ++i) {
        Gain0[i] = gain0[i];
        Gain1[i] = gain1[i];
        Gain2[i] = gain2[i];
        Gain3[i] = gain3[i];
    }
    for (int i = 0; i < 2; ++i) {
        Pair0[i] = pair0[i];
        Pair1[i] = pair1[i];
        Pair2[i] = pair2[i];
        Pair3[i] = pair3[i];
    }
    Valid = true;
    return 0;
}

int16_t QanERawInfoTMC::SetInts(int32_t dir, int32_t fact)
{
    Dir = dir;
    Fact = fact;
    Valid = true;
    return 0;
}

int16_t QanERawInfoBlackLevel::SetLevels(int16_t r, int16_t g1, int16_t g2, int16_t b)
{
    R = static_cast<uint16_t>(r);
    G1 = static_cast<uint16_t>(g1);
    G2 = static_cast<uint16_t>(g2);
    B = static_cast<uint16_t>(b);
    Valid = true;
    return 0;
}

int16_t QanERawInfoOpticalCenter::SetOpticalCenter(const double* x, const double* y, uint8_t flag)
{
    Flag = flag;
    if (x && y) {
        X = *x;
        Y = *y;
        Valid = true;
    } else {
        X = 0.5;
        Y = 0.5;
        Valid = false;
    }
    return 0;
}

QanERawInfo* QanERawInfo::Clone() const
{
    return new (std::nothrow) QanERawInfo(*this);
}

double* QanERawInfo::GetCameraMatrix(double m[3][3]) const
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = m_Matrix[7].M[i][j];
    return &m[0][0];
}

QanZPixelDefects* CopyPixelDefects3(QanZPixelDefects target[3], const QanZPixelDefects source[3])
{
    for (int i = 0; i < 3; ++i)
        target[i] = source[i];
    return target;
}
