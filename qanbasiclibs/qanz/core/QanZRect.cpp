#include "qanbasiclibs/qanz/core/QanZRect.h"

#include <algorithm>

bool QanZRect::Intersect(QanZRect* out, const QanZRect& a, const QanZRect& b)
{
    const int32_t l = std::max(a.left, b.left);
    const int32_t t = std::max(a.top, b.top);
    const int32_t r = std::min(a.right, b.right);
    const int32_t bt = std::min(a.bottom, b.bottom);
    // Compared rather than subtracted: the difference of two int32 can overflow.
    if (r < l || bt < t) {
        *out = QanZRect();
        return false;
    }
    *out = QanZRect(l, t, r, bt);
    return true;
}

QanZRect* QanZRect::Intersect(QanZRect* out, const QanZRect& other)
{
    left = std::max(left, other.left);
    top = std::max(top, other.top);
    right = std::min(right, other.right);
    bottom = std::min(bottom, other.bottom);
    if (left >= right || top >= bottom)
        *this = QanZRect();
    if (out)
        *out = *this;
    return out;
}
