#pragma once
// A progress object between a stage and its caller's progress object (the
// parent): it blends its own percentage and a sub-task's (reported through the
// embedded slave, or as counted positions) with a weight, forwards the blend to
// the parent when it changes, and latches the parent's cancellation, polling it
// at most about every 10 ms once cancel checking is on.
//
// Several worker threads may report while the owner asks IsCancelled: every
// field is read and written whole (atomics); the last writer wins and the
// cancelled flag only goes from false to true.
#include <atomic>
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZProgress.h"

class QanZProgressDivide;

// The progress object a sub-task reports into.
class QanZProgressDivideSlave : public QanZProgress, public QanZObjContents {
public:
    QanZProgressDivideSlave() = default;
    ~QanZProgressDivideSlave() override = default;

    int32_t GetProgressKind() override { return 3; }
    bool IsCancelled() override;
    void OnProgress(int32_t percent) override;
    bool IsCancelCheckEnabled() override;

    std::atomic<QanZProgressDivide*> m_Divide{nullptr};
};

class QanZProgressDivide : public QanZProgress, public QanZObjContents {
public:
    QanZProgressDivide();
    ~QanZProgressDivide() override;
    QanZProgressDivide(const QanZProgressDivide&) = delete;
    QanZProgressDivide& operator=(const QanZProgressDivide&) = delete;

    int32_t GetProgressKind() override { return 2; }
    bool IsCancelled() override;
    // The divide's own percentage (weight 1 - w in the blend).
    void OnProgress(int32_t percent) override;
    bool IsCancelCheckEnabled() override;

    // Begins a run reporting into parent, ending a running one first; 0.
    int16_t Start(QanZProgress* parent, int32_t total);
    // Reports 100 unless cancelled and detaches the parent; -1 when not running.
    int16_t End();
    // Counted position of total (relative: added to the current one); -1 when not
    // running. Percentages are 1..99 (0 for a total of 0); 100 comes from End.
    int16_t SetPos(int32_t value, bool relative);
    void Refresh();
    // Asks the parent directly (whatever the polling mode) and latches.
    bool CheckCancel();
    // Share of the sub-task in the blend, limited to 0..1.
    void SetWeight(double weight);
    // Polls the parent's cancel state from the reports when the parent does not
    // poll itself; 0.
    int16_t SetCancelCheck(bool on);
    // Blends b with the own percentage and forwards a change to the parent.
    void Update(int32_t b);

    QanZProgressDivideSlave* GetSlave() { return &m_Slave; }

    std::atomic<QanZProgress*> m_Parent{nullptr};
    std::atomic<int32_t> m_StepTotal{0};
    std::atomic<int32_t> m_StepPos{0};
    std::atomic<int32_t> m_OwnPercent{0};   // A
    std::atomic<int32_t> m_SlavePercent{0}; // B
    std::atomic<int32_t> m_LastSent{0};
    std::atomic<uint32_t> m_LastPoll{0}; // ms of the tick count
    std::atomic<bool> m_Running{false};
    std::atomic<bool> m_Polling{false};
    std::atomic<bool> m_CancelCheck{false};
    std::atomic<bool> m_Cancelled{false};
    std::atomic<double> m_Weight{0.5};
    QanZProgressDivideSlave m_Slave;

private:
    friend class QanZProgressDivideSlave;
    // Asks parent and latches a true answer.
    void AskParent(QanZProgress* parent);
    void Stop();
};

// value + floor(value · percent / 100 + 0.5), the addition limited to int32.
int32_t QanZAddPercent(int32_t value, int32_t percent);
