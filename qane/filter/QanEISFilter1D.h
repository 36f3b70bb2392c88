#pragma once
// One pass of a separable filter: rows (horizontal) or columns (vertical)
// convolved with an integer kernel, on PF_BGR48 or PF_BGR64 pixels. Each of B,
// G, R is Σ tap × sample divided by the kernel's divisor (truncated toward
// zero) and clamped to 0 … 65535; a 64-bit pixel's fourth word is not written.
#include <cstdint>

#include "qane/server/QanEISFilterNxNBase.h"
#include "qanbasiclibs/qanz/math/QanZFilterObject.h"

class QanEISFilter1D : public QanEISFilterNxNBase {
public:
    static constexpr int32_t kClassId = 3380;

    QanEISFilter1D() = default;
    ~QanEISFilter1D() override = default;

    int32_t GetClassID() override { return kClassId; }
    // Class id, direction, the taps, centre and divisor.
    int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect) override;
    // 48 or 64; others -1. A null source is stored as none.
    int16_t SetSrc(QanEImageServer* source) override;
    // Reach max(c, n - c - 1) in the pass's direction.
    int16_t StartFiltering(int32_t* rx, int32_t* ry, int32_t width) override;
    int16_t FilteringLine(uint8_t* dst, RowTable rows, int32_t width, int32_t* side, int32_t worker, int32_t count,
                          const QanEFilterPosition& position) override;
    int16_t EndFiltering() override { return 0; }
    int32_t GetMaxThreadNum() override { return 128; }

    // At least two taps: taps, divisor and centre copied, the direction stored, 0;
    // else -1 and nothing changed.
    int16_t SetFilter(const QanZFilterObject1D& kernel, bool vertical);

    QanZFilterObject1D m_Filter;
    bool m_bVertical = false;

private:
    int32_t Reach() const;
};
