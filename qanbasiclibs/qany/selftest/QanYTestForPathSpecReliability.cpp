#include "qanbasiclibs/qany/selftest/QanYTestForPathSpecReliability.h"

#include <cstring>
#include <string>

#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qany/path/QanYPathSpecDirA.h"
#include "qanbasiclibs/qany/path/QanYPathSpecFile.h"
#include "qanbasiclibs/qany/path/QanYPathSpecFileKind.h"
#include "qanbasiclibs/qany/path/QanYPathSpecR.h"
#include "qanbasiclibs/qany/selftest/QanYTestSets.h"

QanYTestForPathSpecReliability::~QanYTestForPathSpecReliability()
{
    Quit();
}

int16_t QanYTestForPathSpecReliability::TestFunc()
{
    QanYPathSpecFileKind kind;
    int16_t code = kind.SetExtension(".txt");
    if (code != 0)
        return code;
    QanYPathSpecFile file;
    code = file.SetFileName("Test");
    if (code == 0)
        code = file.SetFileKind(kind);
    if (code != 0)
        return code;
    QanYPathSpecDirA folder;
    code = folder.SetPath("/u/tmp/");
    if (code != 0)
        return code;
    QanYPathSpecDirR sub;
    code = sub.SetPath("test");
    if (code != 0)
        return code;
    const QanYPathSpecA built = folder.MakeSubDir(sub).MakeFilePath(file);

    // Private copies: a text pointer of the shared path is only good while
    // nobody changes it.
    const std::string text = built.GetPathText();
    if (text != m_Expected) {
        QanZDebug::TracePrintf("QanYTestForPathSpecReliability::TestFunc() : #1 矛盾検出(%s)\n", text.c_str());
        return -1;
    }
    const std::string shared = m_SharedPath.GetPathText();
    if (shared != text) {
        QanZDebug::TracePrintf("QanYTestForPathSpecReliability::TestFunc() : #2 矛盾検出(%s)[%s]\n", text.c_str(),
                               shared.c_str());
        return -1;
    }
    return 0;
}

int16_t QanYTestForPathSpecReliability::OneShotMain()
{
    for (int32_t i = 0; i < m_nLoopCount; ++i) {
        if (TestFunc() != 0)
            return -1;
    }
    return 0;
}

int16_t QanYTestForPathSpecReliability::RunSets(int32_t sets)
{
    if (sets <= 0)
        return -1;
    m_SharedPath.SetPath(kExpectedPath);
    const int16_t first = TestFunc();
    if (first != 0) {
        QanZDebug::TracePrintf("自己矛盾\n");
        return first;
    }
    return QanYRunTestSets(
        *this, sets,
        [this](int32_t i) {
            QanZDebug::TracePrintf("QanYTestForPathSpecReliabilityの信頼性テスト (%d回 x %d セット目)\n", m_nLoopCount,
                                   i);
        },
        [this] { return OneShotMain(); }, QanYTraceAllTestsPassed);
}

int16_t QanYTestForPathSpecReliability::Test(int32_t sets, int32_t loopCount)
{
    QanYTestForPathSpecReliability test(loopCount);
    return test.RunSets(sets);
}
