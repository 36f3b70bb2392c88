#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/DirectoryList.h"
#include "platform/FileOps.h"
#include "platform/RemoveTree.h"
#include "tests/support/FileTreeSupport.h"

namespace {

using filetree::Exists;
using filetree::ReadFile;
using filetree::WriteFile;

// Names with spaces, non-ASCII letters and backslashes, which are plain
// characters of a file name here.
const char* const kNames[] = {"plain.txt", "with space.jpg", "写真 ü.JPG", "back\\slash.dng"};

int64_t MTime(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_mtim.tv_sec) : -1;
}

TEST(PlatformFileOps, StatusFollowsLinksOnlyWhenAsked)
{
    filetree::TempDir dir;
    const std::string file = dir / "a file.txt";
    ASSERT_TRUE(WriteFile(file, "12345"));
    ASSERT_EQ(::symlink("a file.txt", (dir / "link").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);
    platform::FileStatus st;
    ASSERT_TRUE(platform::fileStatus((dir / "link").c_str(), true, &st));
    EXPECT_TRUE(st.isRegular);
    EXPECT_EQ(st.size, 5);
    ASSERT_TRUE(platform::fileStatus((dir / "link").c_str(), false, &st));
    EXPECT_TRUE(st.isLink);
    EXPECT_TRUE(platform::fileStatus((dir / "dangling").c_str(), false, &st));
    int error = 0;
    EXPECT_FALSE(platform::fileStatus((dir / "dangling").c_str(), true, &st, &error));
    EXPECT_EQ(error, ENOENT);
    ASSERT_TRUE(platform::fileStatus(dir.path().c_str(), true, &st));
    EXPECT_TRUE(st.isDirectory);
}

TEST(PlatformFileOps, TimesAre64Bit)
{
    filetree::TempDir dir;
    const std::string file = dir / "late.txt";
    ASSERT_TRUE(WriteFile(file, "x"));
    const platform::FileTime modified{4102444800LL, 123456789}; // 2100-01-01 UTC
    ASSERT_TRUE(platform::setFileTimes(file.c_str(), nullptr, &modified));
    platform::FileStatus st;
    ASSERT_TRUE(platform::fileStatus(file.c_str(), true, &st));
    EXPECT_EQ(st.modified.seconds, 4102444800LL);
    EXPECT_EQ(st.modified.nanoseconds, 123456789);
    EXPECT_EQ(filetree::ReadFile(file), "x");
    const platform::FileTime accessed{1000, 0};
    ASSERT_TRUE(platform::setFileTimes(file.c_str(), &accessed, nullptr));
    ASSERT_TRUE(platform::fileStatus(file.c_str(), true, &st));
    EXPECT_EQ(st.accessed.seconds, 1000);
    EXPECT_EQ(st.modified.seconds, 4102444800LL);
    // Only existing files get times; none is created.
    EXPECT_FALSE(platform::setFileTimes((dir / "missing").c_str(), nullptr, &modified));
    EXPECT_FALSE(Exists(dir / "missing"));
}

TEST(PlatformFileOps, CreateDispositions)
{
    filetree::TempDir dir;
    const std::string file = dir / "new file";
    int error = 0;
    int fd = platform::openFileForCreate(file.c_str(), platform::CreateDisposition::CreateNew, &error);
    ASSERT_GE(fd, 0);
    platform::closeFile(fd);
    EXPECT_LT(platform::openFileForCreate(file.c_str(), platform::CreateDisposition::CreateNew, &error), 0);
    EXPECT_EQ(error, EEXIST);
    ASSERT_TRUE(WriteFile(file, "keep"));
    fd = platform::openFileForCreate(file.c_str(), platform::CreateDisposition::OpenAlways, &error);
    ASSERT_GE(fd, 0);
    platform::closeFile(fd);
    EXPECT_EQ(ReadFile(file), "keep");
    fd = platform::openFileForCreate(file.c_str(), platform::CreateDisposition::CreateAlways, &error);
    ASSERT_GE(fd, 0);
    platform::closeFile(fd);
    EXPECT_EQ(ReadFile(file), "");
    // An exclusive creation never goes through a dangling link.
    ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "trap").c_str()), 0);
    EXPECT_LT(platform::openFileForCreate((dir / "trap").c_str(), platform::CreateDisposition::CreateNew, &error), 0);
    EXPECT_EQ(error, EEXIST);
    EXPECT_FALSE(Exists(dir / "target"));
}

TEST(PlatformFileOps, MoveNeverReplaces)
{
    filetree::TempDir dir;
    for (const char* name : kNames) {
        const std::string from = dir / name;
        const std::string to = dir / (std::string("moved ") + name);
        ASSERT_TRUE(WriteFile(from, name));
        ASSERT_TRUE(WriteFile(to, "already there"));
        EXPECT_EQ(platform::moveFile(from.c_str(), to.c_str()), EEXIST) << name;
        EXPECT_EQ(ReadFile(to), "already there");
        EXPECT_EQ(ReadFile(from), name);
        ASSERT_EQ(::unlink(to.c_str()), 0);
        EXPECT_EQ(platform::moveFile(from.c_str(), to.c_str()), 0) << name;
        EXPECT_EQ(ReadFile(to), name);
        EXPECT_FALSE(Exists(from));
    }
    // Folders and links as well; a dangling link is a name that is taken.
    ASSERT_TRUE(filetree::MakeFolder(dir / "folder"));
    ASSERT_EQ(::symlink("nowhere", (dir / "taken").c_str()), 0);
    EXPECT_EQ(platform::moveFile((dir / "folder").c_str(), (dir / "taken").c_str()), EEXIST);
    EXPECT_TRUE(filetree::IsFolder(dir / "folder"));
    EXPECT_EQ(platform::moveFile((dir / "folder").c_str(), (dir / "folder 2").c_str()), 0);
    EXPECT_TRUE(filetree::IsFolder(dir / "folder 2"));
    EXPECT_EQ(platform::moveFile((dir / "missing").c_str(), (dir / "x").c_str()), ENOENT);
}

TEST(PlatformFileOps, MoveReplacingTakesFilesNotFolders)
{
    filetree::TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "a", "new"));
    ASSERT_TRUE(WriteFile(dir / "b", "old"));
    EXPECT_EQ(platform::moveFileReplacing((dir / "a").c_str(), (dir / "b").c_str()), 0);
    EXPECT_EQ(ReadFile(dir / "b"), "new");
    EXPECT_FALSE(Exists(dir / "a"));
    ASSERT_TRUE(filetree::MakeFolder(dir / "folder"));
    EXPECT_EQ(platform::moveFileReplacing((dir / "b").c_str(), (dir / "folder").c_str()), EISDIR);
    EXPECT_EQ(ReadFile(dir / "b"), "new");
}

TEST(PlatformFileOps, CopyReplacesWholeOrNotAtAll)
{
    filetree::TempDir dir;
    const std::string from = dir / "写真 source.jpg";
    ASSERT_TRUE(WriteFile(from, std::string(300000, 'q')));
    ASSERT_EQ(::chmod(from.c_str(), 0640), 0);
    const platform::FileTime when{2000000000LL, 0};
    ASSERT_TRUE(platform::setFileTimes(from.c_str(), nullptr, &when));
    const std::string to = dir / "back\\copy.jpg";
    ASSERT_TRUE(WriteFile(to, "old"));
    EXPECT_EQ(platform::copyFile(from.c_str(), to.c_str(), false), EEXIST);
    EXPECT_EQ(ReadFile(to), "old");
    EXPECT_EQ(platform::copyFile(from.c_str(), to.c_str(), true), 0);
    EXPECT_EQ(ReadFile(to), ReadFile(from));
    EXPECT_EQ(MTime(to), 2000000000LL);
    struct stat st;
    ASSERT_EQ(::stat(to.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // A source that cannot be copied leaves the target and no stray file.
    ASSERT_TRUE(filetree::MakeFolder(dir / "folder"));
    EXPECT_EQ(platform::copyFile((dir / "folder").c_str(), to.c_str(), true), EISDIR);
    EXPECT_EQ(ReadFile(to), ReadFile(from));
    std::vector<platform::DirectoryEntry> entries;
    ASSERT_TRUE(platform::listDirectory(dir.path().c_str(), &entries));
    EXPECT_EQ(entries.size(), 3u);
}

TEST(PlatformFileOps, CopyTreeCopiesLinksAsLinks)
{
    filetree::TempDir dir;
    const std::string from = dir / "from tree";
    ASSERT_TRUE(filetree::MakeFolder(from));
    ASSERT_TRUE(filetree::MakeFolder(from + "/sub ü"));
    ASSERT_TRUE(WriteFile(from + "/sub ü/a\\b.txt", "deep"));
    ASSERT_EQ(::symlink("sub ü", (from + "/link").c_str()), 0);
    const std::string to = dir / "to tree";
    EXPECT_EQ(platform::copyTree(from.c_str(), to.c_str()), 0);
    EXPECT_EQ(ReadFile(to + "/sub ü/a\\b.txt"), "deep");
    platform::FileStatus st;
    ASSERT_TRUE(platform::fileStatus((to + "/link").c_str(), false, &st));
    EXPECT_TRUE(st.isLink);
    EXPECT_EQ(platform::copyTree(from.c_str(), to.c_str()), EEXIST);
}

TEST(PlatformFileOps, MoveToAnotherFileSystemCopiesThenRemoves)
{
    filetree::TempDir dir;
    const int rc = filetree::RunInMountNamespace([&]() -> int {
        const std::string other = dir / "other fs";
        if (!filetree::MakeFolder(other) || !filetree::MountTmpfs(other, false))
            return 1;
        const std::string from = dir / "ü file.txt";
        if (!WriteFile(from, "content") || ::chmod(from.c_str(), 0604) != 0)
            return 2;
        const platform::FileTime when{3000000000LL, 0};
        platform::setFileTimes(from.c_str(), nullptr, &when);
        const std::string to = other + "/moved.txt";
        if (!WriteFile(to, "taken"))
            return 3;
        if (platform::moveFile(from.c_str(), to.c_str()) != EEXIST || ReadFile(to) != "taken")
            return 4;
        ::unlink(to.c_str());
        if (platform::moveFile(from.c_str(), to.c_str()) != 0)
            return 5;
        struct stat st;
        if (Exists(from) || ReadFile(to) != "content" || ::stat(to.c_str(), &st) != 0 ||
            (st.st_mode & 07777) != 0604 || st.st_mtim.tv_sec != 3000000000LL)
            return 6;
        // A folder cannot cross; it stays.
        if (!filetree::MakeFolder(dir / "folder") ||
            platform::moveFile((dir / "folder").c_str(), (other + "/folder").c_str()) != EXDEV ||
            !filetree::IsFolder(dir / "folder"))
            return 7;
        return 0;
    });
    if (rc == filetree::kNoNamespaces)
        GTEST_SKIP() << filetree::kNoNamespacesReason;
    EXPECT_EQ(rc, 0);
}

TEST(PlatformRemoveTree, RefusesWhatWasNotClearlyNamed)
{
    filetree::TempDir dir;
    const std::string home = dir / "home";
    ASSERT_TRUE(filetree::MakeFolder(home));
    ASSERT_TRUE(filetree::MakeFolder(home + "/docs"));
    ASSERT_EQ(::symlink(home.c_str(), (dir / "home link").c_str()), 0);
    const filetree::ScopedEnv env("HOME", home.c_str());
    struct Case {
        std::string path;
        bool refused;
    };
    const Case cases[] = {
        {"", true},
        {"relative/folder", true},
        {".", true},
        {"/", true},
        {"//", true},
        {"/./", true},
        {dir.path() + "/x/../y", true},
        {dir.path() + "/./y", true},
        {home, true},
        {home + "/", true},
        {dir.path(), true},               // an ancestor of the home folder
        {dir / "home link", true},        // the home folder through a link
        {home + "/docs", false},
        {dir / "other", false},
        {dir.path() + "//other/", false}, // doubled and trailing separators are harmless
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::isProtectedFolder(c.path.c_str()), c.refused) << c.path;
    EXPECT_TRUE(platform::isProtectedFolder(nullptr));

    ASSERT_TRUE(WriteFile(home + "/canary", "alive"));
    EXPECT_FALSE(platform::removeTree(home.c_str()));
    EXPECT_FALSE(platform::removeTreeContents(home.c_str()));
    EXPECT_FALSE(platform::removeTreeContents((dir / "home link").c_str()));
    EXPECT_EQ(ReadFile(home + "/canary"), "alive");
}

TEST(PlatformRemoveTree, RemovesTreesWithoutFollowingLinks)
{
    filetree::TempDir dir;
    const std::string outside = dir / "outside";
    ASSERT_TRUE(filetree::MakeFolder(outside));
    ASSERT_TRUE(WriteFile(outside + "/canary", "alive"));
    const std::string tree = dir / "tree ü";
    ASSERT_TRUE(filetree::MakeFolder(tree));
    std::string deep = tree;
    for (int i = 0; i < 20; ++i) {
        deep += "/level " + std::to_string(i);
        ASSERT_TRUE(filetree::MakeFolder(deep));
        ASSERT_TRUE(WriteFile(deep + "/f\\" + std::to_string(i), "x"));
    }
    ASSERT_EQ(::symlink(outside.c_str(), (tree + "/link to outside").c_str()), 0);
    ASSERT_EQ(::symlink(outside.c_str(), (deep + "/another").c_str()), 0);
    const filetree::ScopedEnv env("HOME", (dir / "elsewhere").c_str());

    EXPECT_TRUE(platform::removeTreeContents(tree.c_str()));
    EXPECT_TRUE(filetree::IsFolder(tree));
    std::vector<platform::DirectoryEntry> entries;
    ASSERT_TRUE(platform::listDirectory(tree.c_str(), &entries));
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(ReadFile(outside + "/canary"), "alive");

    ASSERT_TRUE(WriteFile(tree + "/file", "x"));
    EXPECT_TRUE(platform::removeTree(tree.c_str()));
    EXPECT_FALSE(Exists(tree));
    // A link given as the tree is removed as a link.
    ASSERT_EQ(::symlink(outside.c_str(), (dir / "top link").c_str()), 0);
    EXPECT_TRUE(platform::removeTree((dir / "top link").c_str()));
    EXPECT_FALSE(Exists(dir / "top link"));
    EXPECT_EQ(ReadFile(outside + "/canary"), "alive");
    EXPECT_FALSE(platform::removeTreeContents((outside + "/canary").c_str()));
}

TEST(PlatformDirectoryList, ListsEveryNameWithItsTarget)
{
    filetree::TempDir dir;
    for (const char* name : kNames)
        ASSERT_TRUE(WriteFile(dir / name, name));
    ASSERT_TRUE(filetree::MakeFolder(dir / ".hidden folder"));
    ASSERT_EQ(::symlink(".hidden folder", (dir / "folder link").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);
    const std::string invalid = dir / std::string("bad\xff\xfe name");
    ASSERT_TRUE(WriteFile(invalid, "bytes"));
    std::vector<platform::DirectoryEntry> entries;
    ASSERT_TRUE(platform::listDirectory(dir.path().c_str(), &entries));
    EXPECT_EQ(entries.size(), 8u);
    auto find = [&](const std::string& name) -> const platform::DirectoryEntry* {
        for (const auto& e : entries) {
            if (e.name == name)
                return &e;
        }
        return nullptr;
    };
    for (const char* name : kNames) {
        const auto* e = find(name);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_TRUE(e->hasStatus && e->status.isRegular);
        EXPECT_EQ(e->status.size, static_cast<int64_t>(std::string(name).size()));
    }
    const auto* link = find("folder link");
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->isLink);
    EXPECT_TRUE(link->status.isDirectory);
    const auto* dangling = find("dangling");
    ASSERT_NE(dangling, nullptr);
    EXPECT_TRUE(dangling->isLink && dangling->hasStatus && dangling->status.isLink);
    EXPECT_NE(find(std::string("bad\xff\xfe name")), nullptr);
    EXPECT_FALSE(platform::listDirectory((dir / "missing").c_str(), &entries));
}

} // namespace
