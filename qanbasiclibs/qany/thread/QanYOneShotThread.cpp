#include "qanbasiclibs/qany/thread/QanYOneShotThread.h"

QanYOneShotThread::QanYOneShotThread() = default;

QanYOneShotThread::~QanYOneShotThread()
{
    if (IsAlive())
        RequestQuit();
    Join();
}

int16_t QanYOneShotThread::Prepare()
{
    if (IsAlive())
        return -1;
    m_bQuitRequest = false;
    // Both locks end up held by the owner whoever held them before.
    m_StartLock.Release();
    m_StartLock.Lock(QANZ_HERE);
    m_DoneLock.Release();
    m_DoneLock.Lock(QANZ_HERE);
    m_bInLoop.store(false, std::memory_order_relaxed);
    const int16_t r = Begin(0);
    if (r == 0) {
        m_bRequestPending = false;
        m_bInLoop.wait(false, std::memory_order_acquire);
    }
    return r;
}

void QanYOneShotThread::ThreadMain()
{
    m_bInLoop.store(true, std::memory_order_release);
    m_bInLoop.notify_one();
    m_nCurrentIdealProcessor = QanYGetIdealProcessor();
    for (;;) {
        m_StartLock.Lock(QANZ_HERE);
        if (m_bQuitRequest)
            break;
        // Read after the request, so that a value set between runs serves the next one.
        const int32_t ideal = m_nRequestedIdealProcessor.load(std::memory_order_relaxed);
        if (ideal >= 0 && ideal != m_nCurrentIdealProcessor) {
            QanYSetIdealProcessor(ideal);
            m_nCurrentIdealProcessor = ideal;
        }
        int16_t result;
        try {
            result = OneShotMain();
        } catch (...) {
            result = -1;
        }
        m_nResult = result;
        m_DoneLock.Release();
    }
    m_DoneLock.Release();
}

int16_t QanYOneShotThread::Request()
{
    if (!IsAlive() || m_bRequestPending)
        return -1;
    m_bRequestPending = true;
    m_StartLock.Release();
    return 0;
}

int16_t QanYOneShotThread::WaitResult()
{
    if (!m_bRequestPending)
        return m_nResult;
    if (m_StartLock.Attempt()) {
        // The worker has not taken the request: do the job here and keep the lock.
        m_nResult = OneShotMain();
    } else {
        m_DoneLock.Lock(QANZ_HERE);
    }
    m_bRequestPending = false;
    return m_nResult;
}

int16_t QanYOneShotThread::RequestQuit()
{
    if (!IsAlive())
        return -1;
    m_bQuitRequest = true;
    m_StartLock.Release();
    return 0;
}

int16_t QanYOneShotThread::Quit()
{
    if (RequestQuit() != 0)
        return -1;
    Wait(-1);
    return 0;
}
