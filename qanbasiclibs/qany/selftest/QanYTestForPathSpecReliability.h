#pragma once
// Reliability self-test of path specifications: one file path is built from its
// parts (extension, file name, folder, sub-folder) and compared with the text it
// must give, and with a shared path that the calling thread and a one-shot
// worker read at the same time, which exercises the cached texts and their
// locks. Results go to the trace output.
#include <cstdint>

#include "qanbasiclibs/qany/path/QanYPathSpecA.h"
#include "qanbasiclibs/qany/thread/QanYOneShotThread.h"

class QanYTestForPathSpecReliability : public QanYOneShotThread {
public:
    // Passes per thread and set.
    static constexpr int32_t kLoopCount = 1000;
    // The path both ways must give.
    static constexpr const char* kExpectedPath = "/u/tmp/test/Test.txt";

    explicit QanYTestForPathSpecReliability(int32_t loopCount = kLoopCount) : m_nLoopCount(loopCount) {}
    ~QanYTestForPathSpecReliability() override;

    // Up to m_nLoopCount passes of TestFunc; -1 when one failed, else 0.
    int16_t OneShotMain() override;

    // Builds the test, runs RunSets, ends the worker.
    static int16_t Test(int32_t sets, int32_t loopCount = kLoopCount);
    // 0 when every set passed, -1 for sets < 1, else the first failing code.
    int16_t RunSets(int32_t sets);
    // One pass: 0, -1 on a mismatch, or the code of a failed path operation.
    int16_t TestFunc();

    QanYPathSpecA m_SharedPath;
    int32_t m_nLoopCount;
    // The text the built path must have.
    const char* m_Expected = kExpectedPath;
};
