#include "qane/output/QanEImageOutputX.h"

#include "qane/server/QanEImageServer.h"
#include "qane/server/QanEImageServerTccb.h"
#include "qanx/tccb/QanXTccbHost.h"

int16_t QanEImageOutputX::Open(const char* path)
{
    if (!m_pSource)
        return -1;
    if (!path) {
        Close();
        return -1;
    }
    m_TargetName = path;
    m_bOpen = true;
    return 0;
}

int16_t QanEImageOutputX::Close()
{
    m_TargetName.clear();
    m_bOpen = false;
    return 0;
}

int16_t QanEImageOutputX::DoOutput(const QanZRect* area, QanZProgress* progress)
{
    if (!m_bOpen || !m_pSource)
        return -1;
    const QanZRect outArea = area ? *area : m_pSource->GetValidRect();
    QanEImageServerTccb memory;
    int16_t r = memory.CopyFromImageServer(m_pSource, &outArea, true, progress, false, 1, false, nullptr);
    if (r != 0)
        return r;
    r = memory.OpenTccbRead(nullptr, nullptr, nullptr);
    if (r != 0)
        return r;
    QanZTccb* bitmap = memory.GetTccbReadBitmap();
    r = bitmap ? QanXTccbHost::SaveTccbFile(bitmap, m_TargetName.c_str(), nullptr, nullptr, 0) : -1;
    memory.CloseTccbRead();
    return r;
}
