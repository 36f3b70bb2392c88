#include "platform/SpillFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class SpillFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qan_spillfile_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Dir = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + m_Dir + "'").c_str()); }

    int Entries() const
    {
        int n = 0;
        if (DIR* d = opendir(m_Dir.c_str())) {
            while (dirent* e = readdir(d))
                n += e->d_name[0] != '.';
            closedir(d);
        }
        return n;
    }

    std::string m_Dir;
};

} // namespace

TEST_F(SpillFileTest, UnnamedFileLeavesNothingBehindUnlessNamed)
{
    {
        platform::SpillFile f;
        ASSERT_TRUE(f.createUnnamed(m_Dir));
        EXPECT_TRUE(f.isUnnamed());
        const char text[] = "spill";
        EXPECT_TRUE(f.writeAt(text, 5, 10));
        EXPECT_EQ(Entries(), 0);
    }
    EXPECT_EQ(Entries(), 0);

    platform::SpillFile f;
    ASSERT_TRUE(f.createUnnamed(m_Dir));
    ASSERT_TRUE(f.writeAt("abc", 3, 0));
    const std::string name = m_Dir + "/kept.vm0";
    int error = 0;
    ASSERT_TRUE(f.giveName(name.c_str(), &error));
    EXPECT_FALSE(f.isUnnamed());
    ASSERT_TRUE(f.close());
    platform::SpillFile g;
    ASSERT_TRUE(g.openExisting(name.c_str()));
    char back[3] = {};
    ASSERT_TRUE(g.readAt(back, 3, 0));
    EXPECT_EQ(std::string(back, 3), "abc");
}

TEST_F(SpillFileTest, GiveNameNeverReplaces)
{
    const std::string name = m_Dir + "/taken";
    platform::SpillFile other;
    ASSERT_TRUE(other.createUnnamed(m_Dir));
    int error = 0;
    ASSERT_TRUE(other.giveName(name.c_str(), &error));
    platform::SpillFile f;
    ASSERT_TRUE(f.createUnnamed(m_Dir));
    EXPECT_FALSE(f.giveName(name.c_str(), &error));
    EXPECT_EQ(error, EEXIST);
    EXPECT_TRUE(f.isUnnamed());
}

TEST_F(SpillFileTest, OffsetsPastFourGibibytesInASparseFile)
{
    platform::SpillFile f;
    ASSERT_TRUE(f.createUnnamed(m_Dir));
    const uint64_t far = (uint64_t{5} << 30) + 12345;
    ASSERT_TRUE(f.setSize(far + 100));
    const char text[] = "far away";
    ASSERT_TRUE(f.writeAt(text, sizeof text, far));
    char back[sizeof text] = {};
    ASSERT_TRUE(f.readAt(back, sizeof back, far));
    EXPECT_STREQ(back, text);
    uint64_t size = 0;
    ASSERT_TRUE(f.getSize(&size));
    EXPECT_EQ(size, far + 100);
    EXPECT_FALSE(f.readAt(back, sizeof back, far + 95)); // runs past the end
    ASSERT_TRUE(f.setSize(10));
    ASSERT_TRUE(f.getSize(&size));
    EXPECT_EQ(size, 10u);
}

TEST_F(SpillFileTest, OpenExistingRefusesMissingFilesAndFolders)
{
    platform::SpillFile f;
    EXPECT_FALSE(f.openExisting((m_Dir + "/missing").c_str()));
    EXPECT_FALSE(f.openExisting(m_Dir.c_str()));
    EXPECT_FALSE(f.openExisting(""));
    EXPECT_FALSE(f.createUnnamed(m_Dir + "/no/such/folder"));
    EXPECT_FALSE(f.isOpen());
}

TEST(SpillFile, FolderOf)
{
    EXPECT_EQ(platform::SpillFile::folderOf("/a/b/c.vm0"), "/a/b");
    EXPECT_EQ(platform::SpillFile::folderOf("/c.vm0"), "/");
    EXPECT_EQ(platform::SpillFile::folderOf("c.vm0"), "");
    EXPECT_EQ(platform::SpillFile::folderOf(nullptr), "");
}
