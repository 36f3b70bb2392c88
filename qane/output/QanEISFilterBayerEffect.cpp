#include "qane/output/QanEISFilterBayerEffect.h"

#include <algorithm>

int16_t QanEISFilterBayerEffect::SetSrc(QanEImageServer* source)
{
    if (source && source->GetPixelFormat() != PF_BGR48)
        return -1;
    return QanEImageServerFilter::SetSrc(source);
}

int32_t QanEISFilterBayerEffect::PositionCode(int32_t p, int32_t x, int32_t y)
{
    const int32_t parity = (y & 1) * 2 + (x & 1);
    if (p == -1)
        return -1;
    if (p <= 3)
        return p ^ parity;
    if (p <= 7)
        return 4 + ((p - 4) ^ parity);
    if (p <= 11)
        return 8 + ((p - 8) ^ parity);
    if (p <= 255)
        return -1;
    return QanEBayerPhaseAt(x, y, p);
}

int16_t QanEISFilterBayerEffect::OpenSequentialRead(const QanZRect* area, QanZProgress* progress)
{
    m_OwnLock.ExLock(QANZ_HERE);
    int16_t r = -1;
    if (QanEImageServerFilter::GetPixelFormat() == PF_BGR48) {
        m_rcArea = ResolveArea(area, false);
        m_nRow = m_rcArea.top;
        r = QanEImageServerFilter::OpenSequentialRead(&m_rcArea, progress);
        if (r == 0)
            return 0;
    }
    m_OwnLock.ExUnlock();
    return QANE_REPORT(r, "QanEISFilterBayerEffect");
}

int16_t QanEISFilterBayerEffect::GetLine(void* row)
{
    const int16_t r = QanEImageServerFilter::GetLine(row);
    if (r != 0)
        return r;
    if (row) {
        const int32_t pattern = QanEImageServerFilter::GetBayerPattern();
        uint16_t* p = static_cast<uint16_t*>(row);
        const int32_t width = m_rcArea.right - m_rcArea.left;
        for (int32_t i = 0; i < width; ++i, p += 3) {
            const int32_t site = PositionCode(pattern, m_rcArea.left + i, m_nRow) & 3;
            const uint16_t b = p[0], g = p[1], red = p[2];
            p[0] = p[1] = p[2] = 0;
            if (site == 0)
                p[2] = static_cast<uint16_t>(std::min(2 * static_cast<int32_t>(red), 65535));
            else if (site == 3)
                p[0] = static_cast<uint16_t>(std::min(2 * static_cast<int32_t>(b), 65535));
            else
                p[1] = g;
        }
    }
    ++m_nRow;
    return 0;
}

int16_t QanEISFilterBayerEffect::CloseSequentialRead()
{
    const int16_t r = QanEImageServerFilter::CloseSequentialRead();
    m_OwnLock.ExUnlock();
    return r;
}
