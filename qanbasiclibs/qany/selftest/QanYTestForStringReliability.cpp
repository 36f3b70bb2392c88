#include "qanbasiclibs/qany/selftest/QanYTestForStringReliability.h"

#include "platform/MessageBox.h"
#include "qanbasiclibs/qany/debug/QanYDebugLog.h"

int16_t QanYOneShotThread::DebugStringReliability(int32_t sets, int32_t loopCount)
{
    QanZDebug::TraceLog("QanYOneShotThread::DebugStringReliability()\n");
    QanYDebugLog::StartDebugThread();
    int16_t result;
    {
        QanYTestForStringReliability<QanZStringEx2, QanZStringEx2> test("QanZStringEx2", loopCount);
        result = test.ExecTest(sets);
    }
    QanYDebugLog::StopDebugThread();
    const QanYPathSpecA path = QanYDebugLog::GetSelfTestLogPath();
    if (QanYDebugLog::WriteZDebugLog(path) == 0)
        platform::openFileForUser(path.GetSystemPath().c_str());
    return result;
}
