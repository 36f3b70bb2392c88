#include "qane/filter/QanEISFilterImageRect.h"

namespace {

bool HasArea(const QanZRect& r)
{
    return r.right - r.left > 0 && r.bottom - r.top > 0;
}

} // namespace

QanZRect QanEISFilterImageRect::GetImageRect()
{
    return HasArea(m_rcOwnImage) ? m_rcOwnImage : QanEImageServerFilter::GetImageRect();
}

QanZRect QanEISFilterImageRect::GetValidRect()
{
    return HasArea(m_rcOwnValid) ? m_rcOwnValid : QanEImageServerFilter::GetValidRect();
}

int16_t QanEISFilterImageRect::SetImageRect(const QanZRect* rect)
{
    m_rcOwnImage = rect ? *rect : QanZRect();
    return 0;
}

int16_t QanEISFilterImageRect::SetValidRect(const QanZRect* rect)
{
    m_rcOwnValid = rect ? *rect : QanZRect();
    return 0;
}
