#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Fault.h"
#include "platform/Files.h"

namespace {

class TempDir {
public:
    TempDir()
    {
        char tmpl[] = "/tmp/qanplatformXXXXXX";
        m_Path = mkdtemp(tmpl);
    }
    ~TempDir() { std::system(("rm -rf '" + m_Path + "'").c_str()); }
    const std::string& path() const { return m_Path; }
    int entries() const
    {
        int n = 0;
        if (DIR* d = opendir(m_Path.c_str())) {
            while (dirent* e = readdir(d))
                n += std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..");
            closedir(d);
        }
        return n;
    }

private:
    std::string m_Path;
};

std::string ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(PlatformFiles, ReplaceLeavesOnlyTheNewBytes)
{
    TempDir dir;
    const std::string p = dir.path() + "/profile.icc";
    std::ofstream(p) << std::string(100, 'x');
    ASSERT_EQ(0, chmod(p.c_str(), 0600));
    ASSERT_TRUE(platform::replaceFileContents(p.c_str(), "0123456789", 10));
    EXPECT_EQ("0123456789", ReadAll(p));
    struct stat st;
    ASSERT_EQ(0, stat(p.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777u) << "the replacement keeps the old permissions";
    EXPECT_EQ(1, dir.entries()); // no temporary file left behind
    // A folder that does not exist: failure, nothing created.
    EXPECT_FALSE(platform::replaceFileContents((dir.path() + "/no/such.icc").c_str(), "a", 1));
    // The target is a folder: the rename fails and the temporary file is removed.
    ASSERT_EQ(0, mkdir((dir.path() + "/sub").c_str(), 0755));
    EXPECT_FALSE(platform::replaceFileContents((dir.path() + "/sub").c_str(), "a", 1));
    EXPECT_EQ(2, dir.entries());
}

// Writes the fault's signal number where a dump would find it.
void MarkFault(const platform::FaultInfo* info)
{
    char text[] = "fault signal=00\n";
    text[13] = static_cast<char>('0' + info->code / 10);
    text[14] = static_cast<char>('0' + info->code % 10);
    ssize_t r = write(2, text, sizeof text - 1);
    (void)r;
}

TEST(PlatformFaultDeathTest, FilterSeesTheFaultThenProcessDies)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::installFaultHandler(MarkFault);
            // Not null itself, so that the sanitizers' null check lets the fault happen.
            volatile uintptr_t address = 16;
            *reinterpret_cast<volatile int*>(address) = 1;
        },
        testing::KilledBySignal(SIGSEGV), "fault signal=11");
    EXPECT_EXIT(platform::exitNow(255), testing::ExitedWithCode(255), "");
}

} // namespace
