#include "qanbasiclibs/qanz/tccb/QanZBSBlockAccess.h"

#include <algorithm>

QanZBSBlockAccess::QanZBSBlockAccess(QanZTccb* tccb) : m_pTccb(tccb)
{
    if (tccb) {
        m_PixelSize = tccb->GetPixelSize();
        m_BlockWidth = tccb->GetBlockWidth();
    }
}

QanZBSBlockAccess::~QanZBSBlockAccess()
{
    Release();
}

void QanZBSBlockAccess::Release()
{
    if (m_pTccb && m_pData)
        m_pTccb->UnlockBlock(&m_Lock, false);
    m_BlockRect = QanZRect();
    m_pTccb = nullptr;
    m_pData = nullptr;
}

int16_t QanZBSBlockAccess::SeekBlock(int32_t x, int32_t y)
{
    if (!m_pTccb)
        return -1;
    if (m_pData) {
        m_pTccb->UnlockBlock(&m_Lock, false);
        m_pData = nullptr;
        m_BlockRect = QanZRect();
    }
    const int32_t column = m_pTccb->GetBlockColumn(x);
    const int32_t row = m_pTccb->GetBlockRow(y);
    const int16_t result = m_pTccb->LockBlockRead(&m_Lock, column, row);
    if (result != 0)
        return result;
    const int64_t left = static_cast<int64_t>(column) * m_pTccb->GetBlockWidth();
    const int64_t top = static_cast<int64_t>(row) * m_pTccb->GetBlockHeight();
    // A block at the far end of the plane reaches past 32 bits; its rectangle
    // stops at the last representable coordinate.
    auto clamp = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    m_BlockRect = QanZRect(clamp(left), clamp(top), clamp(left + m_pTccb->GetBlockWidth()),
                           clamp(top + m_pTccb->GetBlockHeight()));
    m_pData = m_Lock.m_pData;
    return 0;
}
