// Self-tests of the watchdog timer, the debug thread and the forced stop, run by
// hand: their results are the reports they provoke.
#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/DebugFolder.h"
#include "platform/MessageBox.h"
#include "platform/Thread.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZRandom.h"
#include "qanbasiclibs/qany/debug/QanYDebugLog.h"
#include "qanbasiclibs/qany/debug/QanYWatchDogTimer.h"

void QanYDebugWatchDogTimer::TestTimeOut(const TestSizes& sizes)
{
    QanYDebugWatchDogTimer timer;
    timer.Start(sizes.limit, "WatchDog Timeout", __FILE__, __LINE__);
    const int32_t span = std::max(sizes.maxPause - sizes.minPause + 1, 1);
    for (int32_t pass = 0; pass < sizes.passes; ++pass) {
        timer.Reset();
        const int32_t pause =
            std::clamp(sizes.minPause + QanZRand() * span / kQanZRandMax, sizes.minPause, sizes.maxPause);
        std::printf("SleepTime=%dms\n", pause);
        std::fflush(stdout);
        platform::sleepMs(static_cast<uint32_t>(std::max(pause, 0)));
    }
}

int16_t QanYDebugWatchDogTimer::TestCode(const TestSizes& sizes)
{
    QanZDebug::TraceLog("QanYDebugWatchDogTimer::TestCode()\n");
    QanYDebugLog::StartDebugThread();
    TestTimeOut(sizes);
    QanYDebugLog::StopDebugThread();
    const QanYPathSpecA path = QanYDebugLog::GetSelfTestLogPath();
    const int16_t written = QanYDebugLog::WriteZDebugLog(path);
    if (written == 0)
        platform::openFileForUser(path.GetSystemPath().c_str());
    return written;
}

void QanYDebugLog::TestCrash()
{
    ForceAccessViolation(nullptr);
}

QanYPathSpecA QanYDebugLog::GetSelfTestLogPath()
{
    QanYPathSpecA path;
    const std::string folder = platform::ensureDebugFolder();
    if (!folder.empty())
        path.SetPath((folder + "/QanYLog.txt").c_str());
    return path;
}
