#pragma once
// Progress-and-cancel interface handed to long operations. The base only counts and
// forwards: derived classes decide what a report does and when to cancel.
#include <cstdint>

class QanZProgress {
public:
    QanZProgress() = default;
    virtual ~QanZProgress();

    // 1 for this base; dividers answer 2 and 3, the time-limit canceller 10.
    virtual int32_t GetProgressKind();
    virtual bool IsCancelled();
    // Receives every change of the percentage.
    virtual void OnProgress(int32_t percent);
    virtual int32_t GetExtraInfo();
    virtual bool IsCancelCheckEnabled();

    int16_t Begin(int32_t total);
    int16_t Set(int32_t position, bool relative = false);
    int16_t SetTotal(int32_t total, bool relative = false);
    int16_t End();
    int32_t GetTotal() const { return m_Total; }
    int32_t GetPos() const { return m_Position; }
    int32_t IncrementNest() { return m_Nest++; }
    int32_t DecrementNest() { return --m_Nest; }

    // 0 for a zero total, else position*100/total limited to 1..99.
    static int32_t Percent(int32_t position, int32_t total);

    int32_t m_Total = 0;
    int32_t m_Position = 0;
    int32_t m_Percent = 0;
    bool m_Active = false;
    int32_t m_Nest = 0;
    // Set by an owner to ask for cancellation.
    bool m_CancelRequest = false;

private:
    void Report(int32_t percent);
    void CloseRun();
};
