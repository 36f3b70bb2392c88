// Row conversion of the distortion model in 16.16 fixed point: for every pixel
// of a destination row, the source position that feeds it, as CnvPoint gives it.
#include <algorithm>

#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbasiclibs/qanz/math/QanZDistortionCnv.h"

namespace {

using Wide = __int128;

// Pixels claimed at a time by one half of a shared row: large enough that the
// claims cost little, small enough that the halves meet near the middle.
constexpr uint32_t kClaimRun = 64;

int32_t Saturate(Wide v)
{
    return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v));
}

// Table key of the squared radius in pixels², saturated: beyond 46340 pixels
// from the centre the square leaves int32 (the table's key range).
int32_t RadiusKey(int64_t dx, int64_t dy)
{
    if (dx < -46341 || dx > 46341 || dy < -46341 || dy > 46341)
        return INT32_MAX;
    const int64_t r2 = dx * dx + dy * dy;
    return r2 > INT32_MAX ? INT32_MAX : static_cast<int32_t>(r2);
}

} // namespace

// What the kernels read of the converter.
struct QanZDistortionCnv::RowModel {
    int64_t oX, oY;   // source centre, 16.16
    int64_t odX;      // destination centre x, pixels
    int64_t dy;       // row offset from the destination centre, pixels
    int64_t s, c;     // rotation terms, 16.16
    int64_t zoom;     // 16.16 zoom of the plain variant
    const QanZCnvPolyLineHSI* table;
    const QanZAffinCnv* affin;
};

namespace {

using RowModel = QanZDistortionCnv::RowModel;

// The source position of destination column x.
template <bool Affin, bool Convert, bool Rotate>
inline void Element(const RowModel& m, int64_t x, int32_t* hint, _QANZPOINT* out)
{
    const int64_t dx = x - m.odX;
    const int64_t dy = m.dy;
    Wide X, Y;
    if constexpr (!Affin) {
        if constexpr (Convert) {
            const Wide f = m.table->Calc(RadiusKey(dx, dy), hint);
            if constexpr (Rotate) {
                X = m.oX + (((Wide{dx} * m.c + Wide{dy} * m.s) * f) >> 16);
                Y = m.oY + (((Wide{dy} * m.c - Wide{dx} * m.s) * f) >> 16);
            } else {
                X = m.oX + Wide{dx} * f;
                Y = m.oY + Wide{dy} * f;
            }
        } else if constexpr (Rotate) {
            // The zoom is folded into the rotation terms.
            X = m.oX + Wide{dx} * m.c + Wide{dy} * m.s;
            Y = m.oY + Wide{dy} * m.c - Wide{dx} * m.s;
        } else {
            X = m.oX + Wide{dx} * m.zoom;
            Y = m.oY + Wide{dy} * m.zoom;
        }
    } else {
        int32_t u32, v32;
        m.affin->MapInverseFixed(QanZMath::SaturateToInt32(static_cast<double>(dx)),
                                 QanZMath::SaturateToInt32(static_cast<double>(dy)), &u32, &v32);
        const Wide u = u32, v = v32;
        Wide ru = u, rv = v;
        if constexpr (Rotate) {
            ru = ((m.c * u) >> 16) + ((m.s * v) >> 16);
            rv = ((m.c * v) >> 16) + ((-m.s * u) >> 16);
        }
        if constexpr (Convert) {
            // Squared radius of (u, v) in whole pixels², from 8 fraction bits.
            const int64_t u8 = u32 / 256, v8 = v32 / 256;
            const Wide key = ((Wide{u8} * u8) >> 16) + ((Wide{v8} * v8) >> 16);
            const Wide g = m.table->Calc(Saturate(key), hint);
            X = m.oX + ((ru * g) >> 16);
            Y = m.oY + ((rv * g) >> 16);
        } else {
            X = m.oX + ru;
            Y = m.oY + rv;
        }
    }
    out->x = Saturate(X);
    out->y = Saturate(Y);
}

// Elements begin .. end - 1, ascending or descending (the order only warms the
// search hint in the direction of travel).
template <bool Affin, bool Convert, bool Rotate>
void FillRun(const RowModel& m, _QANZPOINT* out, int32_t x0, int32_t begin, int32_t end, bool descending,
             int32_t* hint)
{
    if (!descending) {
        for (int32_t i = begin; i < end; ++i)
            Element<Affin, Convert, Rotate>(m, int64_t{x0} + i, hint, out + i);
    } else {
        for (int32_t i = end - 1; i >= begin; --i)
            Element<Affin, Convert, Rotate>(m, int64_t{x0} + i, hint, out + i);
    }
}

using FillFunction = void (*)(const RowModel&, _QANZPOINT*, int32_t, int32_t, int32_t, bool, int32_t*);

FillFunction PickFill(bool affin, bool convert, bool rotate)
{
    static constexpr FillFunction kFill[8] = {
        FillRun<false, false, false>, FillRun<false, false, true>, FillRun<false, true, false>,
        FillRun<false, true, true>,   FillRun<true, false, false>, FillRun<true, false, true>,
        FillRun<true, true, false>,   FillRun<true, true, true>,
    };
    return kFill[(affin ? 4 : 0) + (convert ? 2 : 0) + (rotate ? 1 : 0)];
}

uint64_t Pack(uint32_t left, uint32_t right)
{
    return (static_cast<uint64_t>(right) << 32) | left;
}

} // namespace

namespace {

// Fills the row through one of the fill functions: the whole row without a
// shared line, else the runs this call claims from its end of the line
// (direction -1: the first call takes the left end, the second the right).
int32_t FillShared(FillFunction fill, const RowModel& m, _QANZPOINT* out, int32_t x0, int32_t count,
                   QanZDistortionCnvLine* line, int32_t direction)
{
    // The search position of the factor table, this call's own.
    int32_t hint = -1;
    if (!line) {
        fill(m, out, x0, 0, count, false, &hint);
        return count;
    }
    const bool descending = direction < 0 ? line->m_bLineSecond.exchange(true, std::memory_order_acq_rel)
                                          : direction == 1;
    uint64_t span = line->m_Span.load(std::memory_order_acquire);
    for (;;) {
        const uint32_t left = static_cast<uint32_t>(span);
        const uint32_t right = static_cast<uint32_t>(span >> 32);
        if (left >= right)
            return static_cast<int32_t>(descending ? right : left);
        uint32_t newLeft = left, newRight = right;
        if (!descending)
            newLeft = right - left > kClaimRun ? left + kClaimRun : right;
        else
            newRight = right - left > kClaimRun ? right - kClaimRun : left;
        if (!line->m_Span.compare_exchange_weak(span, Pack(newLeft, newRight), std::memory_order_acq_rel,
                                                std::memory_order_acquire))
            continue;
        // The run claimed, limited to this call's row (the line may have been
        // reset for another length).
        const uint32_t begin = descending ? newRight : left;
        const uint32_t end = std::min(descending ? right : newLeft, static_cast<uint32_t>(count));
        if (begin < end)
            fill(m, out, x0, static_cast<int32_t>(begin), static_cast<int32_t>(end), descending, &hint);
        span = line->m_Span.load(std::memory_order_acquire);
    }
}

} // namespace

RowModel QanZDistortionCnv::MakeRowModel(int32_t y) const
{
    RowModel m;
    m.oX = m_oI[0];
    m.oY = m_oI[1];
    m.odX = m_odI[0];
    m.dy = int64_t{y} - m_odI[1];
    m.s = m_sinI;
    m.c = m_cosI;
    m.zoom = QanZMath::Round(m_ZoomFact * 65536.0);
    m.table = &m_CnvLineI;
    m.affin = &m_Affin;
    return m;
}

int32_t QanZDistortionCnv::CnvLineI(_QANZPOINT* out, int32_t x0, int32_t y, int32_t count,
                                    QanZDistortionCnvLine* line) const
{
    if (!out || count <= 0)
        return 0;
    return FillShared(PickFill(m_bValidAffin, m_bValidConvert, m_bValidRotate), MakeRowModel(y), out, x0, count, line,
                      -1);
}

int32_t QanZDistortionCnv::MapRowPlain(_QANZPOINT* out, int32_t x0, int32_t y, int32_t count,
                                       QanZDistortionCnvLine* line, bool backward) const
{
    if (!out || count <= 0)
        return 0;
    // Offsets from the centre in 16.16, nothing added.
    RowModel m = MakeRowModel(y);
    m.oX = m.oY = 0;
    m.zoom = 65536;
    return FillShared(PickFill(false, false, false), m, out, x0, count, line, backward ? 1 : 0);
}

int32_t QanZDistortionCnv::MapRowRotate(_QANZPOINT* out, int32_t x0, int32_t y, int32_t count,
                                        QanZDistortionCnvLine* line, bool backward) const
{
    if (!out || count <= 0)
        return 0;
    return FillShared(PickFill(false, false, true), MakeRowModel(y), out, x0, count, line, backward ? 1 : 0);
}

int32_t QanZDistortionCnv::MapRowAffin(_QANZPOINT* out, int32_t x0, int32_t y, int32_t count,
                                       QanZDistortionCnvLine* line, bool backward) const
{
    if (!out || count <= 0)
        return 0;
    return FillShared(PickFill(true, false, false), MakeRowModel(y), out, x0, count, line, backward ? 1 : 0);
}

int32_t QanZDistortionCnv::MapRowAffinRotate(_QANZPOINT* out, int32_t x0, int32_t y, int32_t count,
                                             QanZDistortionCnvLine* line, bool backward) const
{
    if (!out || count <= 0)
        return 0;
    return FillShared(PickFill(true, false, true), MakeRowModel(y), out, x0, count, line, backward ? 1 : 0);
}
