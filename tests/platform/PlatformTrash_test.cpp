#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/DirectoryList.h"
#include "platform/Trash.h"
#include "tests/support/FileTreeSupport.h"

namespace {

using filetree::Exists;
using filetree::ReadFile;
using filetree::WriteFile;

// The key's value in a .trashinfo text; empty when missing.
std::string InfoValue(const std::string& info, const std::string& key)
{
    std::istringstream lines(info);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, key.size() + 1, key + "=") == 0)
            return line.substr(key.size() + 1);
    }
    return std::string();
}

// Percent-decoding by python's urllib: the reader side of the Path key.
std::string Unescape(const std::string& escaped)
{
    const std::string command = "python3 -c 'import sys,urllib.parse;sys.stdout.buffer.write("
                                "urllib.parse.unquote_to_bytes(sys.argv[1]))' '" +
                                escaped + "'";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

size_t CountEntries(const std::string& folder)
{
    std::vector<platform::DirectoryEntry> entries;
    platform::listDirectory(folder.c_str(), &entries);
    return entries.size();
}

class PlatformTrash : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(filetree::MakeFolder(m_Dir / "work"));
    }
    std::string Trash() const { return m_Dir / "data/Trash"; }

    filetree::TempDir m_Dir;
    filetree::ScopedEnv m_Data{"XDG_DATA_HOME", (m_Dir / "data").c_str()};
};

TEST_F(PlatformTrash, HomeTrashKeepsItemAndInfo)
{
    std::string home;
    ASSERT_TRUE(platform::homeTrashFolder(&home));
    EXPECT_EQ(home, Trash());
    for (const std::string& name : {std::string("a b.jpg"), std::string("写真 ü.JPG"),
                                   std::string("back\\slash;%#?.dng"), std::string("raw\xff bytes")}) {
        const std::string item = m_Dir / ("work/" + name);
        ASSERT_TRUE(WriteFile(item, name));
        std::string trashed;
        ASSERT_TRUE(platform::moveToTrash(item.c_str(), &trashed)) << name;
        EXPECT_FALSE(Exists(item));
        EXPECT_EQ(trashed, Trash() + "/files/" + name);
        EXPECT_EQ(ReadFile(trashed), name);
        const std::string info = ReadFile(Trash() + "/info/" + name + ".trashinfo");
        EXPECT_EQ(info.compare(0, 13, "[Trash Info]\n"), 0) << info;
        const std::string path = InfoValue(info, "Path");
        EXPECT_EQ(path.find_first_of(" \\;#?\xff"), std::string::npos) << path;
        EXPECT_EQ(Unescape(path), item);
        EXPECT_TRUE(std::regex_match(InfoValue(info, "DeletionDate"),
                                     std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}")))
            << info;
    }
    struct stat st;
    ASSERT_EQ(::stat(Trash().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PlatformTrash, SameNameTwiceGetsTwoEntries)
{
    const std::string item = m_Dir / "work/IMG_0001.JPG";
    ASSERT_TRUE(WriteFile(item, "first"));
    ASSERT_TRUE(platform::moveToTrash(item.c_str()));
    ASSERT_TRUE(WriteFile(item, "second"));
    std::string trashed;
    ASSERT_TRUE(platform::moveToTrash(item.c_str(), &trashed));
    EXPECT_EQ(trashed, Trash() + "/files/IMG_0001.JPG.2");
    EXPECT_EQ(ReadFile(Trash() + "/files/IMG_0001.JPG"), "first");
    EXPECT_EQ(ReadFile(trashed), "second");
    EXPECT_TRUE(Exists(Trash() + "/info/IMG_0001.JPG.2.trashinfo"));
    EXPECT_EQ(CountEntries(Trash() + "/info"), 2u);
}

TEST_F(PlatformTrash, FoldersGoWhole)
{
    const std::string folder = m_Dir / "work/album ü";
    ASSERT_TRUE(filetree::MakeFolder(folder));
    ASSERT_TRUE(WriteFile(folder + "/a.jpg", "a"));
    ASSERT_EQ(::symlink("/", (folder + "/root link").c_str()), 0);
    ASSERT_TRUE(platform::moveToTrash((folder + "/").c_str()));
    EXPECT_FALSE(Exists(folder));
    EXPECT_EQ(ReadFile(Trash() + "/files/album ü/a.jpg"), "a");
    EXPECT_EQ(Unescape(InfoValue(ReadFile(Trash() + "/info/album ü.trashinfo"), "Path")), folder);
}

TEST_F(PlatformTrash, FailureLeavesTheItem)
{
    EXPECT_FALSE(platform::moveToTrash((m_Dir / "work/missing").c_str()));
    EXPECT_FALSE(platform::moveToTrash("relative/name"));
    EXPECT_FALSE(platform::moveToTrash("/"));
    EXPECT_FALSE(platform::moveToTrash(nullptr));
    // A trash that cannot be made: the item stays, and no info file remains.
    const std::string item = m_Dir / "work/keep me.txt";
    ASSERT_TRUE(WriteFile(item, "here"));
    ASSERT_TRUE(filetree::MakeFolder(m_Dir / "data"));
    ASSERT_TRUE(WriteFile(Trash(), "a file where the trash folder should be"));
    EXPECT_FALSE(platform::moveToTrash(item.c_str()));
    EXPECT_EQ(ReadFile(item), "here");
    // Trashing the trash into itself fails too, and leaves no info file behind.
    ASSERT_EQ(::unlink(Trash().c_str()), 0);
    ASSERT_TRUE(platform::moveToTrash(item.c_str()));
    EXPECT_FALSE(platform::moveToTrash(Trash().c_str()));
    EXPECT_TRUE(filetree::IsFolder(Trash() + "/files"));
    EXPECT_EQ(CountEntries(Trash() + "/info"), 1u);
}

TEST_F(PlatformTrash, OtherFileSystemsUseTheirOwnTrash)
{
    const std::string mount = m_Dir / "card";
    ASSERT_TRUE(filetree::MakeFolder(mount));
    const int rc = filetree::RunInMountNamespace([&]() -> int {
        if (!filetree::MountTmpfs(mount, false) || !filetree::MakeFolder(mount + "/DCIM"))
            return 1;
        const std::string item = mount + "/DCIM/IMG 1.JPG";
        if (!WriteFile(item, "picture") || !platform::moveToTrash(item.c_str()))
            return 2;
        // Inside the namespace this user is root: the trash is .Trash-0.
        const std::string own = mount + "/.Trash-0";
        if (Exists(item) || ReadFile(own + "/files/IMG 1.JPG") != "picture")
            return 3;
        if (InfoValue(ReadFile(own + "/info/IMG 1.JPG.trashinfo"), "Path") != "DCIM/IMG%201.JPG")
            return 4;
        if (Exists(Trash()))
            return 5;
        // An administrator's sticky .Trash takes the user's folder inside it.
        if (!filetree::MakeFolder(mount + "/.Trash") || ::chmod((mount + "/.Trash").c_str(), 01777) != 0)
            return 6;
        const std::string second = mount + "/DCIM/IMG 2.JPG";
        if (!WriteFile(second, "two") || !platform::moveToTrash(second.c_str()))
            return 7;
        if (ReadFile(mount + "/.Trash/0/files/IMG 2.JPG") != "two")
            return 8;
        // Without the sticky bit it is not used.
        const std::string third = mount + "/DCIM/IMG 3.JPG";
        if (::chmod((mount + "/.Trash").c_str(), 0777) != 0 || !WriteFile(third, "three") ||
            !platform::moveToTrash(third.c_str()) || ReadFile(own + "/files/IMG 3.JPG") != "three")
            return 9;
        return 0;
    });
    if (rc == filetree::kNoNamespaces)
        GTEST_SKIP() << filetree::kNoNamespacesReason;
    EXPECT_EQ(rc, 0);
}

} // namespace
