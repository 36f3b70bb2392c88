#pragma once
// Stack false-sharing self-test: threads that each work on two byte arrays in
// their own stack frame should not slow one another down. Each cycle times the
// same work four ways (stack arrays serialised by a lock, stack arrays in
// parallel, two shared static arrays serialised, and in parallel) and flags a
// cycle whose parallel stack run is more than 10 % slower than its serialised
// one. Results go to the trace output.
#include <cstdint>

#include "qanbasiclibs/qany/thread/QanYOneShotThread.h"

class QanYTestForStackFalseSharing : public QanYOneShotThread {
public:
    // Repetitions of the work per run.
    static constexpr int32_t kRepeat = 100000;
    static constexpr int32_t kArrayBytes = 256;

    explicit QanYTestForStackFalseSharing(int32_t repeat = kRepeat) : m_nRepeat(repeat) {}
    // Deletes the rest of the chain, then ends this thread.
    ~QanYTestForStackFalseSharing() override;

    int16_t OneShotMain() override { return Work(); }
    // Receives the two arrays after the work, so that the work is not dropped.
    virtual void UseArrays(int8_t* first, int8_t* second);
    // The measured work; 0.
    virtual int16_t Work();
    // The next thread of the chain, of this thread's type, not yet created.
    virtual QanYTestForStackFalseSharing* NewNext();

    // Creates this thread and, for n >= 2, the rest of the chain of n threads.
    int16_t CreateChain(int32_t n);
    // Sets the flags and requests one run of this thread and the rest of the chain.
    int16_t RequestChain(bool lock, bool shared);
    // The first non-zero result of this thread and the rest of the chain.
    int16_t WaitChain();

    // A new thread of this test's type.
    using Factory = QanYTestForStackFalseSharing* (*)(int32_t repeat);
    // The driver over threads that make builds: cycles, threads, the work's
    // repetitions and the pause that lets a cycle's threads settle before the
    // timings. 0, or -1 (or the failing code) with "エラー" traced.
    static constexpr int32_t kSettleMs = 300;
    static int16_t RunTest(Factory make, int32_t cycles, int32_t threads, int32_t repeat,
                           int32_t settleMs = kSettleMs);

    QanYTestForStackFalseSharing* m_pNext = nullptr;
    // 1: the whole work runs under one shared lock.
    uint8_t m_bLock = 0;
    // 1: the work uses the two static arrays instead of the stack.
    uint8_t m_bStatic = 0;
    int32_t m_nRepeat;
};

// The test with the engine's own threads.
int16_t QanYRunStackFalseSharingTest(int32_t cycles, int32_t threads,
                                     int32_t repeat = QanYTestForStackFalseSharing::kRepeat);
