#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/FileInfo.h"
#include "platform/Folders.h"
#include "platform/KnownFolder.h"
#include "tests/support/FileTreeSupport.h"

namespace {

using filetree::ScopedEnv;
using filetree::TempDir;
using filetree::WriteFile;

TEST(PlatformFolders, CurrentDirectoryFollowsChdir)
{
    TempDir dir;
    std::string before;
    ASSERT_TRUE(platform::currentDirectory(&before));
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    std::string now;
    EXPECT_TRUE(platform::currentDirectory(&now));
    ASSERT_EQ(chdir(before.c_str()), 0);
    EXPECT_EQ(now, dir.path());
    EXPECT_FALSE(platform::currentDirectory(nullptr));
}

TEST(PlatformFolders, TemporaryDirectoryTakesOnlyAnAbsoluteTmpdir)
{
    struct Case {
        const char* tmpdir;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, "/tmp"},
        {"/var/tmp/", "/var/tmp"},
        {"relative", "/tmp"},
        {"", "/tmp"},
        {"/", "/"},
    };
    for (const Case& c : cases) {
        ScopedEnv env("TMPDIR", c.tmpdir);
        std::string out;
        EXPECT_TRUE(platform::temporaryDirectory(&out));
        EXPECT_EQ(out, c.expected) << (c.tmpdir ? c.tmpdir : "(unset)");
    }
}

TEST(PlatformFolders, CreateRemoveAndEmptiness)
{
    TempDir dir;
    const std::string sub = dir.path() + "/sub";
    EXPECT_TRUE(platform::isDirectoryEmpty(sub.c_str())); // missing counts as empty
    EXPECT_TRUE(platform::createDirectory(sub.c_str()));
    EXPECT_TRUE(platform::createDirectory(sub.c_str())); // exists already
    EXPECT_TRUE(platform::isDirectory(sub.c_str()));
    EXPECT_TRUE(platform::isDirectoryEmpty(sub.c_str()));
    EXPECT_FALSE(platform::createDirectory((dir.path() + "/missing/deeper").c_str()));

    WriteFile(sub + "/file", "x");
    EXPECT_FALSE(platform::isDirectoryEmpty(sub.c_str()));
    EXPECT_FALSE(platform::removeDirectory(sub.c_str()));
    EXPECT_FALSE(platform::createDirectory((sub + "/file").c_str())); // a file is in the way
    EXPECT_FALSE(platform::isDirectory((sub + "/file").c_str()));
    ASSERT_EQ(unlink((sub + "/file").c_str()), 0);
    EXPECT_TRUE(platform::removeDirectory(sub.c_str()));
    EXPECT_FALSE(platform::isDirectory(sub.c_str()));
    EXPECT_FALSE(platform::createDirectory(nullptr));
    EXPECT_FALSE(platform::createDirectory(""));
}

TEST(PlatformFolders, CreatingTheSameFolderFromManyThreadsSucceedsEverywhere)
{
    TempDir dir;
    for (int round = 0; round < 20; ++round) {
        const std::string path = dir.path() + "/race" + std::to_string(round);
        std::atomic<int> ok{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) {
            threads.emplace_back([&] {
                while (!go.load())
                    std::this_thread::yield();
                ok += platform::createDirectory(path.c_str()) ? 1 : 0;
            });
        }
        go = true;
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(ok.load(), 8) << path;
    }
}

TEST(PlatformFolders, FreeBytes)
{
    TempDir dir;
    EXPECT_GE(platform::freeBytes(dir.path().c_str()), 0);
    EXPECT_EQ(platform::freeBytes((dir.path() + "/missing").c_str()), -1);
    EXPECT_EQ(platform::freeBytes(nullptr), -1);
}

TEST(PlatformFolders, FileIdentityChangesWhenTheFileIsReplacedOrRewritten)
{
    TempDir dir;
    const std::string file = dir.path() + "/a.jpg";
    WriteFile(file, "first");
    platform::FileIdentity first;
    ASSERT_TRUE(platform::fileIdentity(file.c_str(), &first));
    EXPECT_EQ(first.size, 5);

    // Another file of the same size and time renamed over it: a new inode.
    WriteFile(file + ".new", "other");
    timespec times[2] = {{first.modifiedSeconds, first.modifiedNanoseconds},
                         {first.modifiedSeconds, first.modifiedNanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, (file + ".new").c_str(), times, 0), 0);
    ASSERT_EQ(rename((file + ".new").c_str(), file.c_str()), 0);
    platform::FileIdentity replaced;
    ASSERT_TRUE(platform::fileIdentity(file.c_str(), &replaced));
    EXPECT_EQ(replaced.size, first.size);
    EXPECT_EQ(replaced.modifiedSeconds, first.modifiedSeconds);
    EXPECT_NE(replaced.inode, first.inode);

    std::ofstream(file, std::ios::binary | std::ios::app) << "+";
    platform::FileIdentity rewritten;
    ASSERT_TRUE(platform::fileIdentity(file.c_str(), &rewritten));
    EXPECT_EQ(rewritten.inode, replaced.inode);
    EXPECT_EQ(rewritten.size, 6);

    EXPECT_FALSE(platform::fileIdentity((dir.path() + "/missing").c_str(), &replaced));
    EXPECT_FALSE(platform::fileIdentity(file.c_str(), nullptr));
}

TEST(PlatformKnownFolder, BaseFoldersFollowXdgVariables)
{
    TempDir dir;
    ScopedEnv home("HOME", dir.path().c_str());
    struct Case {
        platform::KnownFolder folder;
        const char* variable;
        const char* belowHome;
    };
    const Case cases[] = {
        {platform::KnownFolder::Config, "XDG_CONFIG_HOME", "/.config"},
        {platform::KnownFolder::Data, "XDG_DATA_HOME", "/.local/share"},
        {platform::KnownFolder::Cache, "XDG_CACHE_HOME", "/.cache"},
    };
    for (const Case& c : cases) {
        std::string out;
        {
            ScopedEnv unset(c.variable, nullptr);
            ASSERT_TRUE(platform::knownFolderPath(c.folder, &out));
            EXPECT_EQ(out, dir.path() + c.belowHome);
        }
        {
            ScopedEnv relative(c.variable, "not/absolute");
            ASSERT_TRUE(platform::knownFolderPath(c.folder, &out));
            EXPECT_EQ(out, dir.path() + c.belowHome);
        }
        {
            ScopedEnv set(c.variable, "/srv/xdg/");
            ASSERT_TRUE(platform::knownFolderPath(c.folder, &out));
            EXPECT_EQ(out, "/srv/xdg");
        }
    }
    std::string out;
    ASSERT_TRUE(platform::knownFolderPath(platform::KnownFolder::Home, &out));
    EXPECT_EQ(out, dir.path());
    EXPECT_FALSE(platform::knownFolderPath(platform::KnownFolder::Home, nullptr));
}

TEST(PlatformKnownFolder, UserFoldersReadUserDirsFile)
{
    TempDir dir;
    ScopedEnv home("HOME", dir.path().c_str());
    ScopedEnv config("XDG_CONFIG_HOME", (dir.path() + "/cfg").c_str());
    std::string out;

    // Without the file: the desktop below home, every other folder home itself.
    ASSERT_TRUE(platform::knownFolderPath(platform::KnownFolder::Desktop, &out));
    EXPECT_EQ(out, dir.path() + "/Desktop");
    ASSERT_TRUE(platform::knownFolderPath(platform::KnownFolder::Documents, &out));
    EXPECT_EQ(out, dir.path());

    mkdir((dir.path() + "/cfg").c_str(), 0755);
    WriteFile(dir.path() + "/cfg/user-dirs.dirs",
              "# written by xdg-user-dirs-update\n"
              "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
              "XDG_DOCUMENTS_DIR=\"$HOME/文書/\"\n"
              "XDG_PICTURES_DIR=\"/data/Bilder\"\n"
              "XDG_MUSIC_DIR=\"relative/ignored\"\n"
              "XDG_VIDEOS_DIR=\"$HOME\"\n"
              "XDG_TEMPLATES_DIR=\"$HOME/With \\\"quote\\\"\"\n"
              "XDG_PICTURES_DIR_EXTRA=\"/not/this\"\n");
    struct Case {
        platform::KnownFolder folder;
        std::string expected;
    };
    const Case cases[] = {
        {platform::KnownFolder::Desktop, dir.path() + "/Schreibtisch"},
        {platform::KnownFolder::Documents, dir.path() + "/文書"},
        {platform::KnownFolder::Pictures, "/data/Bilder"},
        {platform::KnownFolder::Music, dir.path()},
        {platform::KnownFolder::Videos, dir.path()},
        {platform::KnownFolder::Templates, dir.path() + "/With \"quote\""},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(platform::knownFolderPath(c.folder, &out));
        EXPECT_EQ(out, c.expected) << static_cast<int>(c.folder);
    }
}

} // namespace
