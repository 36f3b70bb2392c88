#include "qanbasiclibs/qany/path/QanYPathSpecUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>

#include "PathTestSupport.h"
#include "tests/support/FileTreeSupport.h"

namespace {

constexpr int32_t kUtf8 = QanZString::kCodePageUtf8;
constexpr int32_t kEncoded = QanZString::kCodePageEncoded;

using filetree::ScopedEnv;

class QanYPathSpecUtilTest : public ::testing::TestWithParam<int32_t> {
protected:
    pathtest::ScopedCodePages m_CodePages{kUtf8, GetParam()};
    filetree::TempDir m_Temp;
};

TEST_P(QanYPathSpecUtilTest, CurrentAndTemporaryFolders)
{
    QanYPathSpecDirA dir;
    {
        pathtest::ScopedCwd cwd(m_Temp.path());
        ASSERT_EQ(QanYPathSpecUtil::SetToCurrentDirectory(dir), 0);
    }
    EXPECT_EQ(dir.GetSystemPath(), m_Temp.path());
    {
        ScopedEnv tmp("TMPDIR", (m_Temp.path() + "/写真/").c_str());
        ASSERT_EQ(QanYPathSpecUtil::SetToTempDirectory(&dir), 0);
        EXPECT_EQ(dir.GetSystemPath(), m_Temp.path() + "/写真");
    }
    {
        ScopedEnv tmp("TMPDIR", nullptr);
        ASSERT_EQ(QanYPathSpecUtil::SetToTempDirectory(&dir), 0);
        EXPECT_EQ(dir.GetSystemPath(), "/tmp");
    }
    EXPECT_EQ(QanYPathSpecUtil::SetToTempDirectory(nullptr), -1);
}

TEST_P(QanYPathSpecUtilTest, TemporaryFolderFromEnvironmentAndArguments)
{
    const char* environment[] = {"PATH=/bin", "TEMPLATE=/no", "TeMp=/from/temp", "TMP=/from/tmp", nullptr};
    QanYPathSpecDirA dir;
    ASSERT_EQ(QanYPathSpecUtil::SetFromTempEnvironment(&dir, environment), 0);
    EXPECT_EQ(dir.GetSystemPath(), "/from/temp"); // the first matching entry
    const char* none[] = {"PATH=/bin", "TMPDIR=/x", nullptr};
    EXPECT_EQ(QanYPathSpecUtil::SetFromTempEnvironment(&dir, none), -1);
    EXPECT_EQ(QanYPathSpecUtil::SetFromTempEnvironment(nullptr, environment), -1);
    EXPECT_EQ(QanYPathSpecUtil::SetFromTempEnvironment(&dir, nullptr), -1);
    // Environment values are ANSI (UTF-8) whatever the folder's code page.
    const char* wide[] = {"tmp=/写真", nullptr};
    ASSERT_EQ(QanYPathSpecUtil::SetFromTempEnvironment(&dir, wide), 0);
    EXPECT_EQ(dir.GetSystemPath(), "/写真");

    // Arguments are texts in the folder's code page.
    const std::string value = "temp=" + pathtest::InCodePage("/arg/ü", GetParam());
    const char* arguments[] = {"-x", value.c_str(), "tmp=/second", nullptr};
    ASSERT_EQ(QanYPathSpecUtil::SetFromTempArguments(&dir, arguments), 0);
    EXPECT_EQ(dir.GetSystemPath(), "/arg/ü");
    const char* noMatch[] = {"-x", nullptr};
    EXPECT_EQ(QanYPathSpecUtil::SetFromTempArguments(&dir, noMatch), -1);
    EXPECT_EQ(QanYPathSpecUtil::SetFromTempArguments(nullptr, arguments), -1);
}

TEST_P(QanYPathSpecUtilTest, SpecialFolders)
{
    const std::string home = m_Temp.path();
    ScopedEnv homeVar("HOME", home.c_str());
    ScopedEnv config("XDG_CONFIG_HOME", (home + "/cfg").c_str());
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    ScopedEnv cache("XDG_CACHE_HOME", nullptr);
    mkdir((home + "/cfg").c_str(), 0755);
    std::ofstream(home + "/cfg/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/文書\"\n"
                                                  "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n";
    using U = QanYPathSpecUtil;
    struct Case {
        int32_t id;
        std::string expected; // empty: no such folder here
    };
    const Case cases[] = {
        {U::kSpecialFolderDesktop, home + "/Desktop"},
        {U::kSpecialFolderDesktopDirectory, home + "/Desktop"},
        {U::kSpecialFolderPersonal, home + "/文書"},
        {U::kSpecialFolderPersonal | 0x8000, home + "/文書"}, // flag bits are ignored
        {U::kSpecialFolderMyPictures, home + "/Pictures"},
        {U::kSpecialFolderMyMusic, home},
        {U::kSpecialFolderMyVideo, home},
        {U::kSpecialFolderTemplates, home},
        {U::kSpecialFolderAppData, home + "/cfg"},
        {U::kSpecialFolderLocalAppData, home + "/.local/share"},
        {U::kSpecialFolderInternetCache, home + "/.cache"},
        {U::kSpecialFolderProfile, home},
        {0x11, ""}, // the computer folder
        {0x0A, ""}, // the recycle bin
        {0x23, ""}, // common application data
    };
    for (const Case& c : cases) {
        QanYPathSpecDirA dir;
        dir.SetPath("/before");
        const int16_t rc = QanYPathSpecUtil::SetToSpecialFolder(c.id, dir);
        EXPECT_EQ(rc, c.expected.empty() ? -1 : 0) << c.id;
        EXPECT_EQ(dir.GetSystemPath(), c.expected.empty() ? "/before" : c.expected) << c.id;
    }
}

TEST_P(QanYPathSpecUtilTest, PathStringInAnsi)
{
    QanYPathSpecA path;
    ASSERT_EQ(path.SetPath(pathtest::InCodePage("/写真/IMG_0001.JPG", GetParam()).c_str()), 0);
    QanZString out;
    QanYPathSpecUtil::GetPathStringAnsi(path, out, -1);
    EXPECT_STREQ(out.GetText(), "/写真/IMG_0001.JPG");
    QanYPathSpecUtil::GetPathStringAnsi(path, out, 12);
    EXPECT_STREQ(out.GetText(), "IMG_0001.JPG");

    pathtest::ScopedCodePages shiftJis(kUtf8, 932);
    QanYPathSpecA other;
    ASSERT_EQ(other.SetPath("/x/a.jpg"), 0);
    QanYPathSpecUtil::GetPathStringAnsi(other, out, -1);
    EXPECT_STREQ(out.GetText(), "Unrecognized code page.");
}

INSTANTIATE_TEST_SUITE_P(CodePages, QanYPathSpecUtilTest, ::testing::Values(kUtf8, kEncoded));

} // namespace
