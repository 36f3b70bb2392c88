#include "platform/LockFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/FileTreeSupport.h"

using filetree::CountEntries;
using filetree::Exists;
using filetree::TempDir;
using platform::LockFile;

namespace {

// Runs holder in a child process that signals through a pipe once it holds its
// lock and then waits until the parent closes the other pipe; while it waits,
// probe runs in the parent. The child ends with _exit, without any clean-up, as
// a crash would.
template <class Holder, class Probe>
void WithChild(Holder holder, Probe probe)
{
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        const char ok = holder() ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        char c;
        (void)!::read(release[0], &c, 1);
        _exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 'y');
    probe();
    ::close(release[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(ready[0]);
}

} // namespace

TEST(LockFile, CreateIsExclusiveAndTheFileAppearsLocked)
{
    TempDir dir;
    const std::string path = dir / "a.lck";
    LockFile first;
    ASSERT_TRUE(first.create(path.c_str()));
    EXPECT_TRUE(Exists(path));
    EXPECT_EQ(first.path(), path);
    EXPECT_EQ(CountEntries(dir.path()), 1) << "no private name is left";

    LockFile second;
    int error = 0;
    EXPECT_FALSE(second.create(path.c_str(), &error));
    EXPECT_EQ(error, EEXIST);
    // A second descriptor in the same process meets the lock as a peer would.
    EXPECT_EQ(second.takeOver(path.c_str()), LockFile::TakeOver::Live);
    EXPECT_FALSE(second.isOpen());

    EXPECT_TRUE(first.removeAndClose());
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(second.takeOver(path.c_str()), LockFile::TakeOver::Missing);
    EXPECT_FALSE(second.create((dir / "no/such/folder.lck").c_str()));
}

TEST(LockFile, AFileWhoseOwnerLetGoCanBeTakenOver)
{
    TempDir dir;
    const std::string path = dir / "b.lck";
    LockFile owner;
    ASSERT_TRUE(owner.create(path.c_str()));
    owner.close();
    ASSERT_TRUE(Exists(path));
    LockFile next;
    EXPECT_EQ(next.takeOver(path.c_str()), LockFile::TakeOver::Taken);
    EXPECT_TRUE(next.isOpen());
    LockFile third;
    EXPECT_EQ(third.takeOver(path.c_str()), LockFile::TakeOver::Live) << "now held by the new owner";
    EXPECT_TRUE(next.removeAndClose());
    EXPECT_FALSE(Exists(path));
}

TEST(LockFile, ALivePeerProcessKeepsItsFileAndACrashedOneLeavesItFree)
{
    TempDir dir;
    const std::string path = dir / "peer.lck";
    LockFile peerSide;
    WithChild([&]() { return peerSide.create(path.c_str()); },
              [&]() {
                  LockFile probe;
                  EXPECT_EQ(probe.takeOver(path.c_str()), LockFile::TakeOver::Live);
                  int error = 0;
                  EXPECT_FALSE(probe.create(path.c_str(), &error));
                  EXPECT_EQ(error, EEXIST);
              });
    // The child ended without removing its file.
    ASSERT_TRUE(Exists(path));
    LockFile after;
    EXPECT_EQ(after.takeOver(path.c_str()), LockFile::TakeOver::Taken);
    EXPECT_TRUE(after.removeAndClose());
}

TEST(LockFile, RemoveSparesANewFileThatTookTheName)
{
    TempDir dir;
    const std::string path = dir / "c.lck";
    LockFile old;
    ASSERT_TRUE(old.create(path.c_str()));
    ASSERT_EQ(::unlink(path.c_str()), 0);
    LockFile fresh;
    ASSERT_TRUE(fresh.create(path.c_str()));
    EXPECT_FALSE(old.removeAndClose());
    EXPECT_TRUE(Exists(path));
    EXPECT_TRUE(fresh.removeAndClose());
}
