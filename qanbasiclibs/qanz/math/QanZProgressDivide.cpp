#include "qanbasiclibs/qanz/math/QanZProgressDivide.h"

#include <cmath>

#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbasiclibs/qanz/core/QanZTime.h"

namespace {

// Minimum time between two cancel polls of the parent.
constexpr uint32_t kPollMs = 10;

} // namespace

bool QanZProgressDivideSlave::IsCancelled()
{
    QanZProgressDivide* divide = m_Divide.load();
    if (!divide)
        return false;
    QanZProgress* parent = divide->m_Parent.load();
    if (parent && !divide->m_Cancelled.load())
        divide->AskParent(parent);
    return divide->m_Cancelled.load();
}

void QanZProgressDivideSlave::OnProgress(int32_t percent)
{
    if (QanZProgressDivide* divide = m_Divide.load())
        divide->Update(percent);
}

bool QanZProgressDivideSlave::IsCancelCheckEnabled()
{
    QanZProgressDivide* divide = m_Divide.load();
    return divide && divide->IsCancelCheckEnabled();
}

QanZProgressDivide::QanZProgressDivide()
{
    m_Slave.m_Divide = this;
}

QanZProgressDivide::~QanZProgressDivide()
{
    m_Slave.m_Divide = nullptr;
}

void QanZProgressDivide::AskParent(QanZProgress* parent)
{
    if (parent->IsCancelled())
        m_Cancelled = true;
}

bool QanZProgressDivide::IsCancelled()
{
    QanZProgress* parent = m_Parent.load();
    if (!m_Polling.load() && !m_Cancelled.load() && parent)
        AskParent(parent);
    return m_Cancelled.load();
}

void QanZProgressDivide::OnProgress(int32_t percent)
{
    if (!m_Parent.load())
        return;
    m_OwnPercent = percent;
    if (!m_Polling.load())
        Update(m_SlavePercent.load());
}

bool QanZProgressDivide::IsCancelCheckEnabled()
{
    if (m_Polling.load())
        return true;
    QanZProgress* parent = m_Parent.load();
    return parent && parent->IsCancelCheckEnabled();
}

void QanZProgressDivide::Update(int32_t b)
{
    QanZProgress* parent = m_Parent.load();
    if (!parent)
        return;
    const double w = m_Weight.load();
    const int32_t d = QanZMath::Round((1.0 - w) * m_OwnPercent.load() + w * b);
    const int32_t last = m_LastSent.load();
    if (d != last && parent->m_Nest <= 0)
        parent->OnProgress(d);
    if (m_Polling.load()) {
        const uint32_t now = static_cast<uint32_t>(QanZGetTickCount());
        if (now - m_LastPoll.load() > kPollMs || d != last) {
            if (!m_Cancelled.load())
                AskParent(parent);
            m_LastPoll = now;
        }
    }
    m_LastSent = d;
    m_SlavePercent = b;
}

void QanZProgressDivide::Stop()
{
    if (!m_Cancelled.load()) {
        m_SlavePercent = 100;
        Update(100);
    }
    m_Parent = nullptr;
    m_Running = false;
}

int16_t QanZProgressDivide::Start(QanZProgress* parent, int32_t total)
{
    if (m_Running.load())
        Stop();
    m_Parent = parent;
    m_Running = true;
    m_StepTotal = total;
    m_StepPos = 0;
    m_OwnPercent = 0;
    m_SlavePercent = 0;
    m_LastSent = 0;
    m_LastPoll = 0;
    Update(0);
    if (parent && !m_Cancelled.load())
        AskParent(parent);
    m_Polling = m_CancelCheck.load() && parent && !parent->IsCancelCheckEnabled();
    return 0;
}

int16_t QanZProgressDivide::End()
{
    if (!m_Running.load())
        return -1;
    Stop();
    return 0;
}

int16_t QanZProgressDivide::SetPos(int32_t value, bool relative)
{
    if (!m_Running.load())
        return -1;
    if (relative) {
        if (value == 0)
            return 0;
        value = static_cast<int32_t>(static_cast<int64_t>(m_StepPos.load()) + value);
    }
    if (value == m_StepPos.load()) {
        // No new position, but the throttled cancel poll gets its chance.
        if (m_Polling.load())
            Update(m_SlavePercent.load());
        return 0;
    }
    m_StepPos = value;
    // A total of 0 gives 0 % instead of dividing by zero.
    const int32_t c = QanZProgress::Percent(value, m_StepTotal.load());
    if (c == m_SlavePercent.load()) {
        if (m_Polling.load())
            Update(c);
    } else {
        m_SlavePercent = c;
        Update(c);
    }
    return 0;
}

void QanZProgressDivide::Refresh()
{
    Update(m_SlavePercent.load());
}

bool QanZProgressDivide::CheckCancel()
{
    QanZProgress* parent = m_Parent.load();
    if (parent && !m_Cancelled.load())
        AskParent(parent);
    return m_Cancelled.load();
}

void QanZProgressDivide::SetWeight(double weight)
{
    if (!(weight >= 0.0))
        weight = 0.0;
    else if (weight > 1.0)
        weight = 1.0;
    m_Weight = weight;
}

int16_t QanZProgressDivide::SetCancelCheck(bool on)
{
    m_CancelCheck = on;
    QanZProgress* parent = m_Parent.load();
    m_Polling = on && parent && !parent->IsCancelCheckEnabled();
    return 0;
}

int32_t QanZAddPercent(int32_t value, int32_t percent)
{
    const double add = std::floor(static_cast<double>(value) * percent * 0.01 + 0.5);
    return static_cast<int32_t>(static_cast<int64_t>(value) + QanZMath::SaturateToInt32(add));
}
