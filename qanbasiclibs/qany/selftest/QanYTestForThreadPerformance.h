#pragma once
// Thread-performance self-test: how fast the calling thread runs a small fixed
// workload while a partner thread spins or sleeps on a lock the calling thread
// keeps releasing, and while more and more busy threads of idle priority run
// beside it. The timings go to the standard output; nothing is checked.
#include <atomic>
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qany/thread/QanYThreadBase.h"

class QanYTestForThreadPerformance : public QanYThreadBase {
public:
    // Sizes of one measurement: rounds, releases per round, CheckSpeed count.
    struct Sizes {
        int32_t rounds = 10;
        int32_t releases = 10000;
        int32_t count = 300;
    };
    // Busy threads beside the calling one, at most.
    static constexpr int32_t kMaxDummies = 8;

    // The test lock is taken by the constructing thread.
    QanYTestForThreadPerformance();
    // Stops the loop and joins the thread.
    ~QanYTestForThreadPerformance() override;

    // Until stop: in wait mode take the test lock (never released here), else spin.
    void ThreadMain() override;
    // Microseconds the calling thread takes for count steps of a small loop.
    virtual int32_t CheckSpeed(int32_t count);

    // The whole test; 0, or the partner's start code.
    static int16_t Test(const Sizes& sizes);
    static int16_t Test() { return Test(Sizes()); }

    // Sets stop, frees the thread from the test lock and waits for its end.
    void StopAndWait();

    int64_t m_CreatedStamp = 0;
    QanZSemaphoreX m_TestLock;
    // Written by the calling thread, read by the test thread without a lock.
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bWaitMode{false};

private:
    // The calling thread's timings against this partner.
    void MeasureMainSpeed(const Sizes& sizes);
};
