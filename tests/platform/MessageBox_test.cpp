#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string g_lastText;
int32_t g_lastStyle = -1;

int32_t capture(const char* text, int32_t style)
{
    g_lastText = text;
    g_lastStyle = style;
    return platform::kMessageBoxResultYes;
}

TEST(PlatformMessageBox, HeadlessDefaultAnswersAtOnce)
{
    struct Case {
        int32_t style;
        int32_t result;
    };
    const Case cases[] = {
        {platform::kMessageBoxOk | platform::kMessageBoxIconInformation, platform::kMessageBoxResultOk},
        {platform::kMessageBoxYesNo | platform::kMessageBoxIconQuestion, platform::kMessageBoxResultNo},
        {platform::kMessageBoxYesNoCancel | platform::kMessageBoxIconError | platform::kMessageBoxTopMost,
         platform::kMessageBoxResultNo},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(platform::showMessageBox("headless text", c.style), c.result);
        EXPECT_NE(::testing::internal::GetCapturedStderr().find("headless text"), std::string::npos);
    }
}

TEST(PlatformMessageBox, InstalledHandlerReceivesTheBox)
{
    platform::MessageBoxHandler previous = platform::setMessageBoxHandler(capture);
    EXPECT_EQ(platform::showMessageBox("テキスト", platform::kMessageBoxYesNo), platform::kMessageBoxResultYes);
    EXPECT_EQ(g_lastText, "テキスト");
    EXPECT_EQ(g_lastStyle, platform::kMessageBoxYesNo);
    EXPECT_EQ(platform::setMessageBoxHandler(previous), capture);
}

TEST(PlatformMessageBox, MainWindowAndOpenFileDefaults)
{
    EXPECT_FALSE(platform::mainWindowVisible());
    EXPECT_FALSE(platform::openFileForUser("/nonexistent")); // headless: nothing is started
    platform::setOpenFileHandler([](const char*) {});
    EXPECT_TRUE(platform::openFileForUser("/nonexistent"));
    platform::setOpenFileHandler(nullptr);
    platform::setMainWindowQuery([] { return true; });
    EXPECT_TRUE(platform::mainWindowVisible());
    platform::setMainWindowQuery(nullptr);
    EXPECT_FALSE(platform::mainWindowVisible());
}

} // namespace
