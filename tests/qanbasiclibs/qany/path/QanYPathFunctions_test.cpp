#include "qanbasiclibs/qany/path/QanYPathFunctions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "PathTestSupport.h"
#include "platform/Folders.h"

namespace {

TEST(QanYPathFunctions, NameExtensionFolderTable)
{
    struct Case {
        std::u16string path;
        std::u16string removed;
        std::u16string name;
        std::u16string stem;
        std::u16string extension;
        std::u16string folder;
    };
    const Case cases[] = {
        {u"/dir/photo.jpg", u"/dir/photo.jpg", u"photo.jpg", u"photo", u".jpg", u"/dir/"},
        {u"/dir/sub/", u"/dir/sub", u"sub", u"sub", u"", u"/dir/sub/"},
        {u"/", u"/", u"", u"", u"", u"/"},
        {u"/dir/README", u"/dir/README", u"README", u"README", u"", u"/dir/"},
        {u"/dir/name.", u"/dir/name.", u"name.", u"name.", u"", u"/dir/"},
        {u"/dir/.hidden", u"/dir/.hidden", u".hidden", u"", u".hidden", u"/dir/"},
        {u"/a/archive.tar.gz", u"/a/archive.tar.gz", u"archive.tar.gz", u"archive.tar", u".gz", u"/a/"},
        {u"/写真/IMG.JPG", u"/写真/IMG.JPG", u"IMG.JPG", u"IMG", u".JPG", u"/写真/"},
        {u"/a/b\\c.jpg", u"/a/b\\c.jpg", u"b\\c.jpg", u"b\\c", u".jpg", u"/a/"},
        {u"/x/./y/../z.tif", u"/x/./y/../z.tif", u"z.tif", u"z", u".tif", u"/x/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QanYRemoveBackslash(c.path), c.removed);
        EXPECT_EQ(QanYGetFileNameOfPath(c.path, false), c.name);
        EXPECT_EQ(QanYGetFileNameOfPath(c.path, true), c.stem);
        EXPECT_EQ(QanYGetExtensionOfPath(c.path, true), c.extension);
        EXPECT_EQ(QanYGetExtensionOfPath(c.path, false), c.extension.empty() ? u"" : c.extension.substr(1));
        EXPECT_EQ(QanYGetFolderOfPath(c.path, true), c.folder);
        EXPECT_EQ(QanYGetFolderOfPath(c.path, false), QanYRemoveBackslash(c.folder));
    }
}

TEST(QanYPathFunctions, TrimSpaces)
{
    EXPECT_EQ(QanYTrimSpaces(u"  a b  "), u"a b");
    EXPECT_EQ(QanYTrimSpaces(u"\ta\t"), u"\ta\t");
    EXPECT_EQ(QanYTrimSpaces(u"   "), u"");
    EXPECT_EQ(QanYTrimSpaces(u""), u"");
}

TEST(QanYPathFunctions, CreateDirectoryTree)
{
    filetree::TempDir dir;
    const std::string deep = dir.path() + "/a/写真/c/";
    EXPECT_TRUE(QanYCreateDirectoryTree(deep.c_str()));
    EXPECT_TRUE(platform::isDirectory((dir.path() + "/a/写真/c").c_str()));
    EXPECT_TRUE(QanYCreateDirectoryTree(deep.c_str())); // exists already
    EXPECT_TRUE(QanYCreateDirectoryTree(u"/"));
    EXPECT_TRUE(QanYCreateDirectoryTree("//"));
    EXPECT_FALSE(QanYCreateDirectoryTree(u""));
    EXPECT_FALSE(QanYCreateDirectoryTree(static_cast<const char*>(nullptr)));

    std::u16string wide(dir.path().begin(), dir.path().end());
    EXPECT_TRUE(QanYCreateDirectoryTree(wide + u"/w/ü"));
    EXPECT_TRUE(platform::isDirectory((dir.path() + "/w/ü").c_str()));

    // A file in the way, and a relative name whose folder does not exist.
    std::ofstream(dir.path() + "/file") << "x";
    EXPECT_FALSE(QanYCreateDirectoryTree((dir.path() + "/file/sub").c_str()));
    pathtest::ScopedCwd cwd(dir.path());
    EXPECT_FALSE(QanYCreateDirectoryTree("missing-relative"));
    EXPECT_TRUE(QanYCreateDirectoryTree("a/rel"));
    EXPECT_TRUE(platform::isDirectory((dir.path() + "/a/rel").c_str()));
}

TEST(QanYPathFunctions, CreateDirectoryTreeSurvivesARace)
{
    filetree::TempDir dir;
    for (int round = 0; round < 10; ++round) {
        const std::string deep = dir.path() + "/r" + std::to_string(round) + "/x/y/z";
        std::atomic<int> ok{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) {
            threads.emplace_back([&] {
                while (!go.load())
                    std::this_thread::yield();
                ok += QanYCreateDirectoryTree(deep.c_str()) ? 1 : 0;
            });
        }
        go = true;
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(ok.load(), 8) << deep;
    }
}

TEST(QanYPathFunctions, CreateDirectoryTreeOfManyComponentsNeedsNoDeepStack)
{
    filetree::TempDir dir;
    std::string path = dir.path();
    while (path.size() < 300)
        path += "/d";
    EXPECT_TRUE(QanYCreateDirectoryTree(path.c_str()));
    EXPECT_TRUE(platform::isDirectory(path.c_str()));
    // Far beyond what the system accepts: refused, not a crash.
    std::string huge(200000, 'a');
    for (size_t i = 1; i < huge.size(); i += 2)
        huge[i] = '/';
    EXPECT_FALSE(QanYCreateDirectoryTree(("/nonexistent-root-qan/" + huge).c_str()));
}

} // namespace
