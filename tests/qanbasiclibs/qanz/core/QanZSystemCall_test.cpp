#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/NamedSemaphore.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/core/QanZSystemCall.h"
#include "qanbasiclibs/qanz/core/QanZUnicode.h"

namespace {

class QanZSystemCallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Saved = QanZDefaultCodePage.exchange(QanZString::kCodePageUtf8);
        char folder[] = "/tmp/qan_syscall_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Folder = folder;
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(m_Folder, ec);
        QanZDefaultCodePage.store(m_Saved);
    }

    // The marked (encoded) form of a UTF-8 path.
    static QanZString Marked(const std::string& utf8)
    {
        QanZUnicode wide;
        EXPECT_EQ(wide.SetString(utf8.c_str(), 65001), 0);
        QanZString marked;
        EXPECT_EQ(QanZUnicode::MakeEncodedString(&marked, wide.GetText()), 0);
        return marked;
    }

    std::string m_Folder;

private:
    int32_t m_Saved = 0;
};

TEST_F(QanZSystemCallTest, TextToWideFollowsThePathRule)
{
    QanZUnicode wide;
    ASSERT_EQ(QanZTextToWide(&wide, Marked("/写真")), 0);
    EXPECT_EQ(std::u16string(wide.GetText()), u"/写真");
    // Any other text is UTF-8, whatever its tag says.
    ASSERT_EQ(QanZTextToWide(&wide, QanZString("/写真", 100, 932)), 0);
    EXPECT_EQ(std::u16string(wide.GetText()), u"/写真");
    EXPECT_EQ(QanZTextToWide(nullptr, QanZString("x")), -1);
}

TEST_F(QanZSystemCallTest, FileSize)
{
    const std::string path = m_Folder + "/size.bin";
    const int fd = open(path.c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    const std::string data(1234, 'x');
    ASSERT_EQ(write(fd, data.data(), data.size()), 1234);
    int64_t size = 0;
    int32_t error = -1;
    EXPECT_EQ(QanZGetFileSizeEx(fd, &size, &error), 0);
    EXPECT_EQ(size, 1234);
    EXPECT_EQ(error, 0);
    close(fd);
    EXPECT_EQ(QanZGetFileSizeEx(fd, &size, &error), -1);
    EXPECT_EQ(error, EBADF);
}

TEST_F(QanZSystemCallTest, Attributes)
{
    const std::string file = m_Folder + "/写真.txt";
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    const QanZString plain(file.c_str());
    const QanZString marked = Marked(file);

    EXPECT_EQ(QanZGetFileAttributes(plain), platform::kFileAttributeNormal);
    EXPECT_EQ(QanZGetFileAttributes(marked), platform::kFileAttributeNormal); // reaches the same file
    EXPECT_EQ(QanZGetFileAttributes(QanZString(m_Folder.c_str())), platform::kFileAttributeDirectory);
    EXPECT_EQ(QanZGetFileAttributes(QanZString((m_Folder + "/missing").c_str())), platform::kFileAttributeInvalid);

    EXPECT_TRUE(QanZSetFileAttributes(marked, platform::kFileAttributeReadOnly));
    EXPECT_EQ(QanZGetFileAttributes(plain), platform::kFileAttributeReadOnly);
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH), 0u);
    EXPECT_TRUE(QanZSetFileAttributes(plain, platform::kFileAttributeNormal));
    EXPECT_EQ(QanZGetFileAttributes(plain), platform::kFileAttributeNormal);
    EXPECT_FALSE(QanZSetFileAttributes(QanZString((m_Folder + "/missing").c_str()), 0));

    const std::string hidden = m_Folder + "/.hidden";
    f = std::fopen(hidden.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(QanZGetFileAttributes(QanZString(hidden.c_str())), platform::kFileAttributeHidden);

    // A marked text that does not decode reaches no file at all.
    EXPECT_EQ(QanZGetFileAttributes(QanZString("\x01\x90\x41")), platform::kFileAttributeInvalid);
}

TEST_F(QanZSystemCallTest, NamedSemaphore)
{
    const std::string name = "QanZSystemCallTest." + std::to_string(getpid());
    void* handle = QanZCreateSemaphore(nullptr, 1, 4, QanZString(name.c_str()));
    ASSERT_NE(handle, nullptr);
    void* again = QanZCreateSemaphore(nullptr, 0, 4, QanZString(name.c_str())); // opens the same one
    EXPECT_NE(again, nullptr);
    EXPECT_TRUE(platform::closeNamedSemaphore(again));
    EXPECT_TRUE(platform::closeNamedSemaphore(handle));
    EXPECT_TRUE(platform::removeNamedSemaphore(name.c_str()));
    EXPECT_EQ(QanZCreateSemaphore(nullptr, 5, 4, QanZString("bad")), nullptr);
    EXPECT_EQ(QanZCreateSemaphore(nullptr, 0, 0, QanZString("bad")), nullptr);
    EXPECT_EQ(QanZCreateSemaphore(nullptr, 0, 1, QanZString("")), nullptr);
}

TEST_F(QanZSystemCallTest, FullPathName)
{
    const std::string cwd = std::filesystem::current_path().string();
    struct Case {
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {"/x/./y/../z", "/x/z"},
        {"/x/y/", "/x/y/"},
        {"a/../b", cwd + "/b"},
        {"写真.jpg", cwd + "/写真.jpg"},
    };
    for (const Case& c : cases) {
        QanZString result("old", 10, 932);
        EXPECT_EQ(QanZGetFullPathName(QanZString(c.path.c_str()), &result), static_cast<int32_t>(c.expected.size()))
            << c.path;
        EXPECT_EQ(std::string(result.GetText()), c.expected);
        EXPECT_EQ(result.GetCodePage(), 65001);
        QanZString fromMarked;
        EXPECT_GT(QanZGetFullPathName(Marked(c.path), &fromMarked), 0);
        EXPECT_EQ(std::string(fromMarked.GetText()), c.expected);
    }
    QanZString unchanged("keep");
    EXPECT_EQ(QanZGetFullPathName(QanZString(""), &unchanged), 0);
    EXPECT_STREQ(unchanged.GetText(), "keep");
    EXPECT_EQ(QanZGetFullPathName(QanZString("x"), nullptr), 0);
}

TEST_F(QanZSystemCallTest, ProgramDirectory)
{
    const std::string argument0 = program_invocation_name;
    const size_t slash = argument0.rfind('/');
    const std::string expected = slash == std::string::npos ? "" : argument0.substr(0, slash + 1);
    QanZString folder("old", 10, 65001);
    EXPECT_EQ(QanZGetProgramDirectory(&folder), static_cast<int32_t>(expected.size()));
    EXPECT_EQ(std::string(folder.GetText()), expected);
    EXPECT_EQ(QanZGetProgramDirectory(nullptr), 0);
}

} // namespace
