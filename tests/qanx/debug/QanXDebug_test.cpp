#include "qanx/debug/QanXDebug.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/DebugFolder.h"
#include "platform/MessageBox.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"

namespace {

struct Box {
    std::string text;
    int32_t style;
};

std::vector<Box> g_Boxes;
std::deque<int32_t> g_Answers;  // answered in order; No once they run out
std::vector<std::string> g_Opened;
bool g_ReenterOnFirstBox = false;
int32_t g_ReenteredResult = -1;

int32_t CaptureBox(const char* text, int32_t style)
{
    g_Boxes.push_back({text, style});
    if (g_ReenterOnFirstBox) {
        g_ReenterOnFirstBox = false;
        g_ReenteredResult = QanXDebug::OnAssert("inner.cpp", 2, nullptr);
    }
    if (g_Answers.empty())
        return platform::kMessageBoxResultNo;
    const int32_t answer = g_Answers.front();
    g_Answers.pop_front();
    return answer;
}

void CaptureOpen(const char* path)
{
    g_Opened.push_back(path);
}

int32_t Buttons(int32_t style)
{
    return style & platform::kMessageBoxButtonMask;
}

class QanXDebugTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QanXDebug::GetInstance();
        platform::setMessageBoxHandler(CaptureBox);
        platform::setOpenFileHandler(CaptureOpen);
        // Start from zero counts whatever ran before in this process.
        QanXDebug::EnableDialogs(1);
        QanXDebug::EndReport();
        g_Boxes.clear();
        g_Answers.clear();
        g_Opened.clear();
    }
    void TearDown() override
    {
        QanXDebug::EnableDialogs(1);
        g_Answers.clear();
        QanXDebug::EndReport();
        platform::setMessageBoxHandler(nullptr);
        platform::setOpenFileHandler(nullptr);
        platform::setMainWindowQuery(nullptr);
    }
};

TEST_F(QanXDebugTest, AnswerDecidesTheResult)
{
    struct Case {
        const char* name;
        int32_t answer;
        int32_t result;
    };
    const Case cases[] = {
        {"yes breaks (no debugger here) and continues", platform::kMessageBoxResultYes, 1},
        {"no continues", platform::kMessageBoxResultNo, 1},
        {"cancel ignores from now on", platform::kMessageBoxResultCancel, 2},
        {"closed another way", platform::kMessageBoxResultOk, 0},
    };
    for (const Case& c : cases) {
        g_Boxes.clear();
        g_Answers = {c.answer};
        EXPECT_EQ(QanXDebug::OnAssert("a.cpp", 10, nullptr), c.result) << c.name;
        ASSERT_EQ(g_Boxes.size(), 1u) << c.name;
        EXPECT_EQ(Buttons(g_Boxes[0].style), platform::kMessageBoxYesNoCancel);
        EXPECT_TRUE(g_Boxes[0].style & platform::kMessageBoxIconError);
    }
    EXPECT_EQ(QanXDebug::GetInstance().m_TotalCount.load(), 4);
}

TEST_F(QanXDebugTest, BoxShowsPositionMessageAndChoices)
{
    QanXDebug::OnAssert("src/thing.cpp", 42, "programmer's note");
    ASSERT_EQ(g_Boxes.size(), 1u);
    const std::string expected = std::string("アサートの失敗です。\nsrc/thing.cppの\n42行目でQANZ_ASSERT()が失敗しました。\n") +
                                 "このアサートは、プログラマからのメッセージが添付されています。以下に表示します。\n--- ここから ---\n" +
                                 "programmer's note\n--- ここまで ---\n" +
                                 "例外を起こすには、[はい] を\n無視して続けるには、[いいえ] を\n以降、今回と同じアサートを無視するには " +
                                 "[キャンセル] を\nクリックしてください。\n";
    EXPECT_EQ(g_Boxes[0].text, expected);
    EXPECT_STREQ(QanXDebug::GetInstance().m_LastMessage.GetText(),
              "アサートの失敗です。\nsrc/thing.cppの\n42行目でQANZ_ASSERT()が失敗しました。\n"
              "このアサートは、プログラマからのメッセージが添付されています。以下に表示します。\n--- ここから ---\n"
              "programmer's note\n--- ここまで ---\n");
}

TEST_F(QanXDebugTest, BoxIsTopMostUnlessTheMainWindowIsVisible)
{
    QanXDebug::MessageBox("a", platform::kMessageBoxOk);
    platform::setMainWindowQuery([] { return true; });
    QanXDebug::MessageBox("b", platform::kMessageBoxOk);
    ASSERT_EQ(g_Boxes.size(), 2u);
    EXPECT_EQ(g_Boxes[0].style, platform::kMessageBoxTopMost | platform::kMessageBoxSetForeground);
    EXPECT_EQ(g_Boxes[1].style, platform::kMessageBoxOk);
}

TEST_F(QanXDebugTest, AssertWhileABoxIsOpenIsSuppressed)
{
    g_ReenterOnFirstBox = true;
    EXPECT_EQ(QanXDebug::OnAssert("outer.cpp", 1, nullptr), 1);
    EXPECT_EQ(g_ReenteredResult, 1);
    EXPECT_EQ(g_Boxes.size(), 1u);
    EXPECT_EQ(QanXDebug::GetInstance().m_SuppressedCount.load(), 1);
    EXPECT_EQ(QanXDebug::GetInstance().m_TotalCount.load(), 2);
}

TEST_F(QanXDebugTest, SuppressedAssertsAreOfferedWhenDialogsComeBack)
{
    QanXDebug::EnableDialogs(0);
    for (int line = 1; line <= 3; ++line)
        EXPECT_EQ(QanXDebug::OnAssert("quiet.cpp", line, nullptr), 1);
    EXPECT_TRUE(g_Boxes.empty());
    EXPECT_EQ(QanXDebug::GetInstance().m_SuppressedCount.load(), 3);

    g_Answers = {platform::kMessageBoxResultYes};
    QanXDebug::EnableDialogs(1);
    ASSERT_EQ(g_Boxes.size(), 2u);
    EXPECT_NE(g_Boxes[0].text.find("3 回のアサートを検出しました"), std::string::npos);
    EXPECT_EQ(Buttons(g_Boxes[0].style), platform::kMessageBoxYesNo);
    EXPECT_EQ(g_Boxes[1].text, "アサートの失敗です。\nquiet.cppの\n3行目でQANZ_ASSERT()が失敗しました。\n");
    EXPECT_EQ(QanXDebug::GetInstance().m_SuppressedCount.load(), 0);
    EXPECT_FALSE(QanXDebug::ShowSuppressedAsserts());
}

TEST_F(QanXDebugTest, SuppressedAssertsComeBeforeTheNextShownOne)
{
    QanXDebug::EnableDialogs(0);
    QanXDebug::OnAssert("quiet.cpp", 1, nullptr);
    QanXDebug::GetInstance().m_DialogsEnabled = 1;
    QanXDebug::OnAssert("loud.cpp", 2, nullptr);
    ASSERT_EQ(g_Boxes.size(), 3u);
    EXPECT_NE(g_Boxes[0].text.find("1 回のアサート"), std::string::npos);
    EXPECT_EQ(g_Boxes[1].text, "それでは、今回検出されたアサートを表示します");
    EXPECT_NE(g_Boxes[2].text.find("loud.cppの\n2行目"), std::string::npos);
}

class QanXDebugEndReport : public QanXDebugTest {
protected:
    void SetUp() override
    {
        m_Folder = std::filesystem::temp_directory_path() / ("qanx_debug_" + std::to_string(::getpid()));
        platform::setDebugFolder(m_Folder.c_str());
        QanZDebug::TracePrintf("open the debug file\n");
        QanXDebugTest::SetUp();
    }
    void TearDown() override
    {
        QanXDebugTest::TearDown();
        QanZDebug::DeleteDebugFile();
        platform::setDebugFolder(nullptr);
        std::filesystem::remove_all(m_Folder);
    }
    std::filesystem::path m_Folder;
};

TEST_F(QanXDebugEndReport, WorkerAssertIsOnlyCountedAndNamedAtTheEnd)
{
    int32_t result = -1;
    std::thread worker([&] { result = QanXDebug::OnAssert("worker.cpp", 5, "from a worker"); });
    worker.join();
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(g_Boxes.empty());

    const std::string path = QanZDebug::GetDebugFilePath(nullptr);
    g_Answers = {platform::kMessageBoxResultOk, platform::kMessageBoxResultYes};
    QanXDebug::EndReport();
    ASSERT_EQ(g_Boxes.size(), 2u);
    EXPECT_NE(g_Boxes[0].text.find("サブスレッドが 1 回アサートしています。"), std::string::npos);
    EXPECT_NE(g_Boxes[0].text.find("\n" + path + "\n"), std::string::npos);
    EXPECT_EQ(Buttons(g_Boxes[0].style), platform::kMessageBoxOk);
    EXPECT_NE(g_Boxes[1].text.find("全部で 1 回のアサート"), std::string::npos);
    EXPECT_EQ(Buttons(g_Boxes[1].style), platform::kMessageBoxYesNo);
    EXPECT_EQ(g_Opened, std::vector<std::string>{path});
    EXPECT_EQ(QanXDebug::GetInstance().m_SubThreadCount.load(), 0);
}

TEST_F(QanXDebugEndReport, NothingToReportShowsNothing)
{
    QanXDebug::EndReport();
    EXPECT_TRUE(g_Boxes.empty());
    EXPECT_TRUE(g_Opened.empty());
}

TEST_F(QanXDebugEndReport, MainThreadAssertsAreCountedInTheTotal)
{
    QanXDebug::OnAssert("a.cpp", 1, nullptr);
    QanXDebug::OnAssert("a.cpp", 2, nullptr);
    g_Boxes.clear();
    QanXDebug::EndReport();
    ASSERT_EQ(g_Boxes.size(), 1u);
    EXPECT_NE(g_Boxes[0].text.find("全部で 2 回のアサート"), std::string::npos);
    EXPECT_TRUE(g_Opened.empty());  // answered No
    EXPECT_EQ(QanXDebug::GetInstance().m_TotalCount.load(), 0);
}

} // namespace
