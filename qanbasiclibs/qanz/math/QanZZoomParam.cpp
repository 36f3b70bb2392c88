#include "qanbasiclibs/qanz/math/QanZZoomParam.h"

#include <algorithm>

#include "qanbasiclibs/qanz/core/QanZMath.h"

QanZZoomParam::QanZZoomParam()
{
    SetScale();
    SetOffset();
}

void QanZZoomParam::SetScale()
{
    m_FixedScale = QanZMath::Round(m_ScaleX * 65536.0);
    m_FixedInverse = QanZMath::Round(65536.0 / m_ScaleX);
}

void QanZZoomParam::SetOffset()
{
    m_IntOffsetX = QanZMath::Round(m_OffsetX);
    m_IntOffsetY = QanZMath::Round(m_OffsetY);
}

int16_t QanZZoomParam::Set(double scale, const _QANZVECTOR2& offset)
{
    // Also refuses a NaN scale, which would poison every mapping.
    if (!(scale > 0.0))
        return kErrScale;
    m_ScaleX = scale;
    m_ScaleY = scale;
    SetScale();
    m_OffsetX = offset.x;
    m_OffsetY = offset.y;
    SetOffset();
    return 0;
}

int16_t QanZZoomParam::CoverRect(const QanZRect& source, const QanZRect& destination, double requested,
                                 double maximum)
{
    // Sizes and centres in doubles: int32 differences and sums can overflow.
    const double sw = static_cast<double>(source.right) - source.left;
    const double sh = static_cast<double>(source.bottom) - source.top;
    const double dw = static_cast<double>(destination.right) - destination.left;
    const double dh = static_cast<double>(destination.bottom) - destination.top;
    if (sw <= 0.0 || sh <= 0.0 || dw <= 0.0 || dh <= 0.0)
        return kErrEmptyRect;
    const double ratio = std::max(dh / sh, dw / sw);
    const double scale = requested > ratio ? requested : std::min(ratio, maximum);
    if (!(scale > 0.0))
        return kErrScale;
    m_ScaleX = scale;
    m_ScaleY = scale;
    SetScale();
    m_OffsetX = (static_cast<double>(destination.left) + destination.right) * 0.5 -
                (static_cast<double>(source.left) + source.right) * scale * 0.5;
    m_OffsetY = (static_cast<double>(destination.top) + destination.bottom) * 0.5 -
                (static_cast<double>(source.top) + source.bottom) * scale * 0.5;
    SetOffset();
    return 0;
}
