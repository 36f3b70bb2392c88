#pragma once
// The driver the two-thread reliability self-tests share: the worker is
// created, then each set requests one run of the worker's job while the calling
// thread does its own share, and the two results are traced. The first failing
// code ends the test.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qany/thread/QanYOneShotThread.h"

// header(i) traces the set's first line; mainRun() is the calling thread's run.
// 0 when every set passed (done() then traces the closing line), else the
// failing code: the worker's creation or request, the caller's run, the worker's.
template <class Header, class MainRun, class Done>
int16_t QanYRunTestSets(QanYOneShotThread& worker, int32_t sets, Header header, MainRun mainRun, Done done)
{
    const int16_t prepared = worker.Prepare();
    if (prepared != 0) {
        QanZDebug::TracePrintf("スレッドの生成に失敗\n");
        return prepared;
    }
    for (int32_t i = 0; i < sets; ++i) {
        header(i);
        const int16_t requested = worker.Request();
        if (requested != 0) {
            QanZDebug::TracePrintf("スレッドのトリガーに失敗\n");
            return requested;
        }
        const int16_t main = mainRun();
        const int16_t sub = worker.WaitResult();
        QanZDebug::TracePrintf("テストステータス: Main=%d Sub=%d\n", main, sub);
        if (main != 0)
            return main;
        if (sub != 0)
            return sub;
    }
    done();
    return 0;
}

// The closing line of the tests that name nothing.
inline void QanYTraceAllTestsPassed()
{
    QanZDebug::TracePrintf("テストはすべて正常に終了しました。\n");
}
