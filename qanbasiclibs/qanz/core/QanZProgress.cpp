#include "qanbasiclibs/qanz/core/QanZProgress.h"

QanZProgress::~QanZProgress()
{
    // The derived part is gone: only the base's bookkeeping runs here.
    if (m_Nest <= 0 && m_Active) {
        if (!m_CancelRequest)
            m_Percent = 100;
        m_Active = false;
    }
}

int32_t QanZProgress::GetProgressKind() { return 1; }
bool QanZProgress::IsCancelled() { return m_CancelRequest; }
void QanZProgress::OnProgress(int32_t) {}
int32_t QanZProgress::GetExtraInfo() { return -1; }
bool QanZProgress::IsCancelCheckEnabled() { return false; }

int32_t QanZProgress::Percent(int32_t position, int32_t total)
{
    if (total == 0)
        return 0;
    int64_t q = static_cast<int64_t>(position) * 100 / total;
    if (q < 1)
        return 1;
    return q > 99 ? 99 : static_cast<int32_t>(q);
}

void QanZProgress::Report(int32_t percent)
{
    if (percent != m_Percent) {
        m_Percent = percent;
        OnProgress(percent);
    }
}

void QanZProgress::CloseRun()
{
    if (!m_CancelRequest) {
        m_Percent = 100;
        OnProgress(100);
    }
    m_Active = false;
}

int16_t QanZProgress::Begin(int32_t total)
{
    if (m_Nest > 0)
        return 0;
    if (m_Active)
        CloseRun();
    m_Total = total;
    m_Active = true;
    m_Position = 0;
    m_Percent = 0;
    OnProgress(0);
    return 0;
}

int16_t QanZProgress::Set(int32_t position, bool relative)
{
    if (m_Nest > 0)
        return 0;
    if (relative && position == 0)
        return 0;
    if (!m_Active)
        return -1;
    if (relative)
        position += m_Position;
    if (position == m_Position)
        return 0;
    m_Position = position;
    Report(Percent(m_Position, m_Total));
    return 0;
}

int16_t QanZProgress::SetTotal(int32_t total, bool relative)
{
    if (m_Nest > 0)
        return 0;
    if (relative && total == 0)
        return 0;
    if (!m_Active)
        return -1;
    m_Total = relative ? m_Total + total : total;
    Report(Percent(m_Position, m_Total));
    return 0;
}

int16_t QanZProgress::End()
{
    if (m_Nest > 0)
        return 0;
    if (!m_Active)
        return -1;
    CloseRun();
    return 0;
}
