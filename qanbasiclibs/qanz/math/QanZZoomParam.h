#pragma once
// Zoom descriptor: relates two pixel grids by a uniform scale and an offset,
// display = source × scale + offset, and keeps rounded integer offsets and a 16.16
// fixed-point scale with its inverse for per-pixel integer code.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/math/QanZVector.h"

class QanZZoomParam {
public:
    static constexpr int16_t kErrScale = -10002;     // resulting scale not above 0
    static constexpr int16_t kErrEmptyRect = -10101; // a rectangle without area

    // The unit descriptor: scale 1, offsets 0, fixed scale and inverse 65536.
    QanZZoomParam();

    // Fixed scale and fixed inverse from scale x (scale y is not read).
    void SetScale();
    // Integer offsets from the real offsets.
    void SetOffset();

    // Scale for both axes and the offsets; kErrScale and no change for scale <= 0.
    int16_t Set(double scale, const _QANZVECTOR2& offset);

    // Scales source so that it covers destination (the larger of the two axis
    // ratios) and centres it. A requested scale above that ratio is used as is;
    // otherwise the ratio, limited by maximum. kErrEmptyRect or kErrScale leave
    // the descriptor unchanged.
    int16_t CoverRect(const QanZRect& source, const QanZRect& destination, double requested, double maximum);

    double m_ScaleX = 1.0;
    double m_ScaleY = 1.0;
    double m_OffsetX = 0.0;
    double m_OffsetY = 0.0;
    int32_t m_IntOffsetX = 0;
    int32_t m_IntOffsetY = 0;
    int32_t m_FixedScale = 65536;   // 16.16: 65536 = 1.0
    int32_t m_FixedInverse = 65536; // 16.16 of 1 / scale x
};
