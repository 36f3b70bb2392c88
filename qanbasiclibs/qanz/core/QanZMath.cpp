#include "qanbasiclibs/qanz/core/QanZMath.h"

namespace QanZMath {

void RectW2Rect(QanZRect* out, const _QANZRECTW& in, bool enclose)
{
    const double t = DefaultTolerance;
    if (enclose) {
        out->left = SaturateToInt32(std::floor(in.left + t));
        out->top = SaturateToInt32(std::floor(in.top + t));
        out->right = SaturateToInt32(std::ceil(in.right - t));
        out->bottom = SaturateToInt32(std::ceil(in.bottom - t));
    } else {
        out->left = SaturateToInt32(std::ceil(in.left - t));
        out->top = SaturateToInt32(std::ceil(in.top - t));
        out->right = SaturateToInt32(std::floor(in.right + t));
        out->bottom = SaturateToInt32(std::floor(in.bottom + t));
    }
}

} // namespace QanZMath

void QanZFixedDivider::Set(int32_t divisor)
{
    if (divisor == m_Divisor)
        return;
    m_Divisor = divisor;
    m_Half = divisor / 2;
    if (divisor == 0)
        m_Reciprocal = 0;
    else if (divisor == 1)
        m_Reciprocal = 2147483647;
    else
        m_Reciprocal = static_cast<int32_t>(INT64_C(2147483648) / divisor);
}
