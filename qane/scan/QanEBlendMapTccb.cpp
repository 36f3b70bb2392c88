#include "qane/scan/QanEBlendMapTccb.h"

#include "qane/engine/QanE.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbPixelsIO.h"

int16_t QanEBlendMapTccb::Create(const QanZRect& area, int32_t blockWidth, int32_t blockHeight)
{
    QanZSemaphoreX::ScopedExLock guard(&m_MapLock, QANZ_HERE);
    if (blockWidth <= 0 || blockHeight <= 0 || area.IsEmpty())
        return -1;
    const uint8_t zero = 0;
    QanZTccb* tccb = QanE::CreateTccb(1, &zero, 1);
    if (!tccb)
        return -1;
    m_spTccb.Set(tccb, 0);
    m_rcArea = area;
    m_nBlockWidth = blockWidth;
    m_nBlockHeight = blockHeight;
    m_nCellsX = (area.right - area.left + blockWidth - 1) / blockWidth;
    m_nCellsY = (area.bottom - area.top + blockHeight - 1) / blockHeight;
    return 0;
}

int16_t QanEBlendMapTccb::SetLine(const uint8_t* bytes, int32_t x, int32_t y, int32_t count)
{
    QanZSemaphoreX::ScopedExLock guard(&m_MapLock, QANZ_HERE);
    if (!bytes || !m_spTccb.Get() || x < 0 || y < 0 || y >= m_nCellsY || count <= 0 || count > m_nCellsX - x)
        return -1;
    const QanZRect row(x, y, x + count, y + 1);
    QanZTccbPixelsIO writer;
    int16_t result = writer.Open(m_spTccb.Get(), 1, true, &row, false);
    if (result == 0)
        result = writer.WriteRun(bytes);
    writer.Close();
    return result;
}

int16_t QanEBlendMapTccb::GetCell(int32_t x, int32_t y, uint8_t* value)
{
    QanZSemaphoreX::ScopedExLock guard(&m_MapLock, QANZ_HERE);
    if (!value || !m_spTccb.Get() || x < 0 || y < 0 || x >= m_nCellsX || y >= m_nCellsY)
        return -1;
    const QanZRect cell(x, y, x + 1, y + 1);
    QanZTccbPixelsIO reader;
    int16_t result = reader.Open(m_spTccb.Get(), 1, false, &cell, false);
    if (result == 0)
        result = reader.ReadRun(value);
    reader.Close();
    return result;
}
