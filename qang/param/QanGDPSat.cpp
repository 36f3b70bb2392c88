#include "qang/param/QanGDPSat.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "qanbasiclibs/qanz/math/QanZVector.h"
#include "qang/engine/QanG.h"
#include "qang/param/QanGDPWB.h"

using QanGDPCompare::Near;

namespace {

constexpr double kPi = 3.14159265358979323846;

void SetIdentity(double m[3][3])
{
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 3; ++c)
            m[r][c] = r == c ? 1.0 : 0.0;
}

void CopyMatrix(double out[3][3], const double (*in)[3])
{
    if (!in) {
        SetIdentity(out);
        return;
    }
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 3; ++c)
            out[r][c] = in[r][c];
}

bool RowsNear(const double a[3][3], const double b[3][3])
{
    for (int32_t r = 0; r < 3; ++r) {
        const _QANZVECTOR3 va{a[r][0], a[r][1], a[r][2]};
        const _QANZVECTOR3 vb{b[r][0], b[r][1], b[r][2]};
        if (!QanZVector3::IsNear(va, vb))
            return false;
    }
    return true;
}

double Hue(const QanZBufferQANZVECTOR3& block)
{
    if (block.GetValidCount() < 1 || !block.GetData())
        return 0.0;
    return std::atan2(block.GetData()[0].y, block.GetData()[0].x);
}

} // namespace

bool QanGDPIsInvertible(const double m[3][3])
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    return det != 0.0 && std::isfinite(det);
}

// --- point lists -------------------------------------------------------------

bool QanGDPPoints::IsEqual(const QanZBufferQANZVECTOR3& a, const QanZBufferQANZVECTOR3& b)
{
    const int32_t n = a.GetValidCount();
    if (n != b.GetValidCount())
        return false;
    for (int32_t i = 0; i < n; ++i) {
        if (!QanZVector3::IsNear(a.GetData()[i], b.GetData()[i]))
            return false;
    }
    return true;
}

int16_t QanGDPPoints::Copy(QanZBufferQANZVECTOR3* list, const QanZBufferQANZVECTOR3& source)
{
    if (list == &source)
        return 0;
    const int32_t n = source.GetValidCount();
    list->SetValidCount(-1);
    if (n <= 0) {
        list->DeleteFunc();
        return 0;
    }
    _QANZVECTOR3* data = list->Alloc(n, true);
    if (!data)
        return -1;
    std::copy(source.GetData(), source.GetData() + n, data);
    return 0;
}

int16_t QanGDPPoints::MakeDefault(QanZBufferQANZVECTOR3* list, bool ver5)
{
    static const double kVer5[8] = {7.0, -26.5, -67.0, -116.0, -180.0, -250.0, -291.5, 32.0};
    list->SetValidCount(-1);
    _QANZVECTOR3* data = list->Alloc(8, true);
    if (!data)
        return -1;
    for (int32_t i = 0; i < 8; ++i) {
        const double degrees = ver5 ? kVer5[i] : -45.0 * i;
        const double t = degrees * kPi / 180.0;
        data[i] = {40.0 * std::cos(t), 40.0 * std::sin(t), 50.0};
    }
    return 0;
}

// --- QanGDPSat ---------------------------------------------------------------

QanGDPSat::QanGDPSat()
{
    SetIdentity(Matrix);
    SetIdentity(MixerMatrix);
}

int16_t QanGDPSat::operator=(const QanGDPSat& other)
{
    if (SetValue(other.Matrix, other.ManualSet, other.MixerMatrix) != 0)
        return -1;
    QanGDPBase::operator=(other);
    return 0;
}

int16_t QanGDPSat::SetValue(const double (*matrix)[3], double manualSet, const double (*mixerMatrix)[3])
{
    double m[3][3];
    double mixer[3][3];
    CopyMatrix(m, matrix);
    CopyMatrix(mixer, mixerMatrix);
    if (!QanGDPIsInvertible(m) || !(manualSet >= 0.0 || manualSet == -1.0) || !std::isfinite(manualSet))
        return -1;
    std::copy(&m[0][0], &m[0][0] + 9, &Matrix[0][0]);
    std::copy(&mixer[0][0], &mixer[0][0] + 9, &MixerMatrix[0][0]);
    ManualSet = !matrix && manualSet == -1.0 ? 1.0 : manualSet;
    return 0;
}

void QanGDPSat::Reset()
{
    SetValue(nullptr, -1.0, nullptr);
}

bool QanGDPSat::IsEqual(const QanGDPSat& other) const
{
    return m_bFixed == other.m_bFixed && RowsNear(Matrix, other.Matrix) && Near(ManualSet, other.ManualSet) &&
           RowsNear(MixerMatrix, other.MixerMatrix);
}

// --- QanGDPOF ----------------------------------------------------------------

QanGDPOF::QanGDPOF()
{
    SetIdentity(Matrix);
}

int16_t QanGDPOF::operator=(const QanGDPOF& other)
{
    QanGDPBase::operator=(other);
    return SetValue(other.Matrix);
}

int16_t QanGDPOF::SetValue(const double (*matrix)[3])
{
    double m[3][3];
    CopyMatrix(m, matrix);
    std::copy(&m[0][0], &m[0][0] + 9, &Matrix[0][0]);
    return 0;
}

bool QanGDPOF::IsEqual(const QanGDPOF& other) const
{
    return m_bFixed == other.m_bFixed && RowsNear(Matrix, other.Matrix);
}

// --- QanGDPFineColorControl --------------------------------------------------

int16_t QanGDPFineColorControl::operator=(const QanGDPFineColorControl& other)
{
    if (this == &other)
        return 0;
    QanGDPFineColorControl staged(*this);
    if (staged.SetValue(&other.FCC_SRC, &other.FCC_DST, &other.FCC_Ver5Mode) != 0)
        return -1;
    QanGDPBase::operator=(other);
    FCC_SRC = staged.FCC_SRC;
    FCC_DST = staged.FCC_DST;
    FCC_Ver5Mode = staged.FCC_Ver5Mode;
    return 0;
}

int16_t QanGDPFineColorControl::SetValue(const QanZBufferQANZVECTOR3* src, const QanZBufferQANZVECTOR3* dst,
                                         const bool* ver5Mode)
{
    int16_t r = 0;
    if (src && dst) {
        QanZBufferQANZVECTOR3 s;
        QanZBufferQANZVECTOR3 d;
        if (QanGDPPoints::Copy(&s, *src) != 0 || QanGDPPoints::Copy(&d, *dst) != 0)
            return -1;
        FCC_SRC = s;
        FCC_DST = d;
    } else {
        Reset();
        r = -1;
    }
    if (ver5Mode)
        FCC_Ver5Mode = *ver5Mode;
    return r;
}

void QanGDPFineColorControl::Reset()
{
    const bool ver5 = QanG::IsDevelopParamVersion5OrLater();
    QanGDPPoints::MakeDefault(&FCC_SRC, ver5);
    QanGDPPoints::MakeDefault(&FCC_DST, ver5);
}

bool QanGDPFineColorControl::IsEqual(const QanGDPFineColorControl& other) const
{
    return m_bFixed == other.m_bFixed && FCC_Ver5Mode == other.FCC_Ver5Mode &&
           QanGDPPoints::IsEqual(FCC_SRC, other.FCC_SRC) && QanGDPPoints::IsEqual(FCC_DST, other.FCC_DST);
}

// --- QanGDPColorConversionTool -----------------------------------------------

int16_t QanGDPColorConversionTool::operator=(const QanGDPColorConversionTool& other)
{
    if (this == &other)
        return 0;
    QanGDPBase::operator=(other);
    return SetLists(&other.SrcBlocks, &other.DstBlocks, &other.Modes);
}

int16_t QanGDPColorConversionTool::SetLists(const BlockList* srcBlocks, const BlockList* dstBlocks,
                                            const ModeList* modes)
{
    if (!srcBlocks || !dstBlocks || !modes) {
        Reset();
        return -1;
    }
    BlockList src(*srcBlocks);
    BlockList dst(*dstBlocks);
    ModeList m(*modes);
    SortByHue(&src, &dst, &m);
    SrcBlocks.swap(src);
    DstBlocks.swap(dst);
    Modes.swap(m);
    return 0;
}

int16_t QanGDPColorConversionTool::SortByHue(BlockList* srcBlocks, BlockList* dstBlocks, ModeList* modes)
{
    if (!srcBlocks || !dstBlocks || !modes || srcBlocks->size() != dstBlocks->size() ||
        srcBlocks->size() != modes->size())
        return -1;
    const size_t n = srcBlocks->size();
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t{0});
    std::vector<double> hue(n);
    for (size_t i = 0; i < n; ++i)
        hue[i] = Hue((*srcBlocks)[i]);
    std::stable_sort(order.begin(), order.end(), [&hue](size_t a, size_t b) { return hue[a] < hue[b]; });
    BlockList src;
    BlockList dst;
    ModeList m;
    src.reserve(n);
    dst.reserve(n);
    m.reserve(n);
    for (size_t i : order) {
        src.push_back((*srcBlocks)[i]);
        dst.push_back((*dstBlocks)[i]);
        m.push_back((*modes)[i]);
    }
    srcBlocks->swap(src);
    dstBlocks->swap(dst);
    modes->swap(m);
    return 0;
}

void QanGDPColorConversionTool::Reset()
{
    SrcBlocks.clear();
    DstBlocks.clear();
    Modes.clear();
}

bool QanGDPColorConversionTool::IsEqual(const QanGDPColorConversionTool& other) const
{
    if (m_bFixed != other.m_bFixed || SrcBlocks.size() != other.SrcBlocks.size() ||
        DstBlocks.size() != other.DstBlocks.size() || Modes != other.Modes)
        return false;
    for (size_t i = 0; i < SrcBlocks.size(); ++i) {
        if (!QanGDPPoints::IsEqual(SrcBlocks[i], other.SrcBlocks[i]))
            return false;
    }
    for (size_t i = 0; i < DstBlocks.size(); ++i) {
        if (!QanGDPPoints::IsEqual(DstBlocks[i], other.DstBlocks[i]))
            return false;
    }
    return true;
}

// --- QanGDPMonochromeInfo4UI / QanGDPLuminanceEqualizer ---------------------

QanGDPMonochromeInfo4UI::QanGDPMonochromeInfo4UI()
{
    SetIdentity(MonoMatrix);
}

bool QanGDPMonochromeInfo4UI::IsEqualMonochrome(const QanGDPMonochromeInfo4UI& other) const
{
    if (BWOUT != other.BWOUT || FILTER_INUSE != other.FILTER_INUSE || LE_INUSE != other.LE_INUSE ||
        !Near(FILTER_HUE_CENTER, other.FILTER_HUE_CENTER) || !Near(FILTER_HUE_ADJUST, other.FILTER_HUE_ADJUST) ||
        !Near(FILTER_DEPTH, other.FILTER_DEPTH) || !Near(FILTER_DEPTHDEF, other.FILTER_DEPTHDEF) ||
        Elements.size() != other.Elements.size())
        return false;
    for (size_t i = 0; i < Elements.size(); ++i) {
        const LuminanceEqualizerElement& a = Elements[i];
        const LuminanceEqualizerElement& b = other.Elements[i];
        if (!QanZVector3::IsNear(a.LE_SRCVECT, b.LE_SRCVECT) || !Near(a.LE_DSTVALUE, b.LE_DSTVALUE) ||
            !Near(a.LE_DSTOFFSET, b.LE_DSTOFFSET))
            return false;
    }
    return true;
}

int16_t QanGDPLuminanceEqualizer::operator=(const QanGDPLuminanceEqualizer& other)
{
    if (this == &other)
        return 0;
    QanGDPLuminanceEqualizer staged(*this);
    if (staged.SetValue(&other.LE_SRC, &other.LE_DST) != 0)
        return -1;
    QanGDPBase::operator=(other);
    LE_SRC = staged.LE_SRC;
    LE_DST = staged.LE_DST;
    QanGDPMonochromeInfo4UI::operator=(other);
    return 0;
}

int16_t QanGDPLuminanceEqualizer::SetValue(const QanZBufferQANZVECTOR3* src, const QanZBufferQANZVECTOR3* dst)
{
    if (src && dst) {
        QanZBufferQANZVECTOR3 s;
        QanZBufferQANZVECTOR3 d;
        if (QanGDPPoints::Copy(&s, *src) != 0 || QanGDPPoints::Copy(&d, *dst) != 0)
            return -1;
        LE_SRC = s;
        LE_DST = d;
        return 0;
    }
    QanGDPPoints::MakeDefault(&LE_SRC, true);
    QanGDPPoints::MakeDefault(&LE_DST, true);
    return -1;
}

bool QanGDPLuminanceEqualizer::IsEqual(const QanGDPLuminanceEqualizer& other) const
{
    return IsEqualMonochrome(other) && m_bFixed == other.m_bFixed && QanGDPPoints::IsEqual(LE_SRC, other.LE_SRC) &&
           QanGDPPoints::IsEqual(LE_DST, other.LE_DST);
}
