#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Fault.h"
#include "platform/Files.h"
#include "tests/support/FileTreeSupport.h"

namespace {

using filetree::ReadFile;
using filetree::TempDir;

TEST(PlatformFiles, ReplaceLeavesOnlyTheNewBytes)
{
    TempDir dir;
    const std::string p = dir.path() + "/profile.icc";
    std::ofstream(p) << std::string(100, 'x');
    ASSERT_EQ(0, chmod(p.c_str(), 0600));
    ASSERT_TRUE(platform::replaceFileContents(p.c_str(), "0123456789", 10));
    EXPECT_EQ("0123456789", ReadFile(p));
    struct stat st;
    ASSERT_EQ(0, stat(p.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777u) << "the replacement keeps the old permissions";
    EXPECT_EQ(1, filetree::CountEntries(dir.path())); // no temporary file left behind
    // A private file stays private; a new file is readable by all.
    ASSERT_EQ(0, chmod(p.c_str(), 0600));
    ASSERT_TRUE(platform::replaceFileContents(p.c_str(), "x", 1));
    ASSERT_EQ(0, stat(p.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777u);
    const std::string fresh = dir.path() + "/fresh.icc";
    ASSERT_TRUE(platform::replaceFileContents(fresh.c_str(), "x", 1));
    ASSERT_EQ(0, stat(fresh.c_str(), &st));
    EXPECT_EQ(0644u, st.st_mode & 07777u);
    ASSERT_EQ(0, unlink(fresh.c_str()));
    // A folder that does not exist: failure, nothing created.
    EXPECT_FALSE(platform::replaceFileContents((dir.path() + "/no/such.icc").c_str(), "a", 1));
    // The target is a folder: the rename fails and the temporary file is removed.
    ASSERT_EQ(0, mkdir((dir.path() + "/sub").c_str(), 0755));
    EXPECT_FALSE(platform::replaceFileContents((dir.path() + "/sub").c_str(), "a", 1));
    EXPECT_EQ(2, filetree::CountEntries(dir.path()));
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
