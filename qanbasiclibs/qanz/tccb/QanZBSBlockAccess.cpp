#include "qanbasiclibs/qanz/tccb/QanZBSBlockAccess.h"

#include <algorithm>

#include "qanbasiclibs/qanz/tccb/QanZBilinear.h"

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

namespace {

// The four pixels around a 16.16 position: straight from the held block when
// all lie in it, else copied one by one.
template <int32_t Bytes>
int16_t FetchQuad(QanZBSBlockAccess& access, int32_t c, int32_t d, uint8_t (&quad)[4][Bytes],
                  const uint8_t* (&p)[4])
{
    // c + 1 and d + 1 stay in range: positions come from 16.16 values.
    if (access.Contains(c, d) && access.Contains(c + 1, d + 1)) {
        p[0] = access.PixelAt(c, d);
        p[1] = p[0] + Bytes;
        p[2] = p[0] + static_cast<size_t>(access.m_BlockWidth) * Bytes;
        p[3] = p[2] + Bytes;
        return 0;
    }
    const int32_t xs[4] = {c, c + 1, c, c + 1};
    const int32_t ys[4] = {d, d, d + 1, d + 1};
    for (int32_t k = 0; k < 4; ++k) {
        const int16_t result = access.GetPixel(xs[k], ys[k], quad[k]);
        if (result != 0)
            return result;
        p[k] = quad[k];
    }
    return 0;
}

} // namespace

int16_t QanZBSBlockAccess::GetBilinearRGBA(int32_t x, int32_t y, void* out)
{
    if (!m_pTccb || m_PixelSize != 4)
        return -1;
    const int32_t c = x >> 16;
    const int32_t d = y >> 16;
    const uint32_t fx = static_cast<uint32_t>(x & 0xFFFF) >> 8;
    const uint32_t fy = static_cast<uint32_t>(y & 0xFFFF) >> 8;
    uint8_t quad[4][4];
    const uint8_t* p[4];
    const int16_t result = FetchQuad<4>(*this, c, d, quad, p);
    if (result != 0)
        return result;
    qanzbilinear::RGBA(p, fx, fy, static_cast<uint8_t*>(out));
    return 0;
}

int16_t QanZBSBlockAccess::GetBilinearBGR(int32_t x, int32_t y, void* out)
{
    if (!m_pTccb || m_PixelSize != 6)
        return -1;
    const int32_t c = x >> 16;
    const int32_t d = y >> 16;
    const uint32_t fx = static_cast<uint32_t>(x & 0xFFFF) >> 8;
    const uint32_t fy = static_cast<uint32_t>(y & 0xFFFF) >> 8;
    uint8_t quad[4][6];
    const uint8_t* p[4];
    const int16_t result = FetchQuad<6>(*this, c, d, quad, p);
    if (result != 0)
        return result;
    qanzbilinear::BGR(p, fx, fy, static_cast<uint8_t*>(out));
    return 0;
}
