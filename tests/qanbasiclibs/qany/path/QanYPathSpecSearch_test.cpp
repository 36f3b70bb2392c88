// Folder listings: files of a folder tree, sub-folders, drives.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "FileOpsTestSupport.h"
#include "qanbasiclibs/qany/path/QanYPathSpecUtil.h"

namespace {

using fileops::CancelAfter;
using filetree::MakeFolder;
using filetree::WriteFile;

class QanYPathSpecSearchTest : public fileops::FileOpsTest {
protected:
    // A tree of names with spaces, letters beyond ASCII and backslashes:
    //   a.jpg  B c.JPG  .hidden.jpg  note.txt  back\slash.dng
    //   sub ü/  d.jpg  e.ini  deeper/  f.jpg
    //   other/  g.txt
    //   .secret/  h.jpg
    //   empty/
    void MakeTree()
    {
        for (const char* name : {"a.jpg", "B c.JPG", ".hidden.jpg", "note.txt", "back\\slash.dng"})
            ASSERT_TRUE(WriteFile(At(name), name));
        for (const char* folder : {"sub ü", "sub ü/deeper", "other", ".secret", "empty"})
            ASSERT_TRUE(MakeFolder(At(folder)));
        for (const char* name : {"sub ü/d.jpg", "sub ü/e.ini", "sub ü/deeper/f.jpg", "other/g.txt", ".secret/h.jpg"})
            ASSERT_TRUE(WriteFile(At(name), name));
    }
    // The files `find` lists to that depth, sorted: the oracle.
    std::vector<std::string> Find(const std::string& options) const
    {
        std::istringstream lines(pathtest::Run("find " + pathtest::ShellQuote(Work()) + " " + options + " | sort"));
        std::vector<std::string> out;
        std::string line;
        while (std::getline(lines, line))
            out.push_back(line);
        return Sorted(out);
    }
    std::vector<std::string> Paths(std::initializer_list<const char*> names) const
    {
        std::vector<std::string> out;
        for (const char* name : names)
            out.push_back(At(name));
        return Sorted(out);
    }
};

TEST_P(QanYPathSpecSearchTest, FastSearchAgreesWithFind)
{
    MakeTree();
    const QanYPathSpecDirA work = Dir(Work());
    struct Case {
        int32_t depth;
        const char* findOptions;
    };
    const Case cases[] = {{0, "-maxdepth 1 -type f"}, {1, "-maxdepth 2 -type f"}, {-1, "-type f"}};
    for (const Case& c : cases) {
        QanZListTemplate<QanYPathSpecA> list;
        EXPECT_EQ(QanYPathSpecUtil::SearchFilesFast(list, work, nullptr, 0, c.depth), 0) << c.depth;
        EXPECT_EQ(Names(list), Find(c.findOptions)) << c.depth;
    }
    // Kinds compare without regard to case.
    const QanYPathSpecFileKind kinds[] = {QanYPathSpecFileKind(".JPG"), QanYPathSpecFileKind(".dng")};
    QanZListTemplate<QanYPathSpecA> list;
    EXPECT_EQ(QanYPathSpecUtil::SearchFilesFast(list, work, kinds, 2, 0), 0);
    EXPECT_EQ(Names(list), Paths({"a.jpg", "B c.JPG", ".hidden.jpg", "back\\slash.dng"}));
    list.DelAll();
    EXPECT_EQ(QanYPathSpecUtil::SearchFilesFast(list, work, kinds, 0, 0), 0);
    EXPECT_EQ(list.GetCount(), 5);
}

TEST_P(QanYPathSpecSearchTest, FastSearchRecordsTimesAndSizes)
{
    ASSERT_TRUE(WriteFile(At("a ü.jpg"), "12345"));
    ASSERT_EQ(pathtest::Run("TZ=UTC touch -d '2100-03-04 05:06:07' -a " + pathtest::ShellQuote(At("a ü.jpg")) +
                            " && TZ=UTC touch -d '2099-01-02 03:04:05' -m " + pathtest::ShellQuote(At("a ü.jpg")) +
                            " && echo ok"),
              "ok");
    const filetree::ScopedTimeZone zone("UTC");
    QanZListTemplate<QanYPathSpecA> list;
    ASSERT_EQ(QanYPathSpecUtil::SearchFilesFast(list, Dir(Work()), nullptr, 0, 0), 0);
    ASSERT_EQ(list.GetCount(), 1);
    const QanYPathSpecA* file = list.GetAt(0);
    ASSERT_NE(file->GetRecordedFileSize(), nullptr);
    EXPECT_EQ(*file->GetRecordedFileSize(), 5u);
    ASSERT_NE(file->GetRecordedLastWriteTime(), nullptr);
    QanZString text;
    ASSERT_EQ(file->GetRecordedLastWriteTime()->FormatText(&text), 0);
    EXPECT_STREQ(text.GetText(), "2099:01:02:03:04:05");
    ASSERT_EQ(file->GetRecordedLastAccessTime()->FormatText(&text), 0);
    EXPECT_STREQ(text.GetText(), "2100:03:04:05:06:07");
    EXPECT_NE(file->GetRecordedCreationTime(), nullptr);
}

TEST_P(QanYPathSpecSearchTest, FastSearchResults)
{
    QanZListTemplate<QanYPathSpecA> list;
    const QanYPathSpecDirA work = Dir(Work());
    EXPECT_EQ(QanYPathSpecUtil::SearchFilesFast(list, work, nullptr, 0, -1), -1);
    ASSERT_TRUE(MakeFolder(At("only folder")));
    ASSERT_TRUE(WriteFile(At("only folder/x.jpg"), "x"));
    EXPECT_EQ(QanYPathSpecUtil::SearchFilesFast(list, work, nullptr, 0, 0), -1);
    EXPECT_EQ(QanYPathSpecUtil::SearchFilesFast(list, work, nullptr, 0, 1), 0);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(QanYPathSpecUtil::SearchFilesFast(list, Dir(At("missing")), nullptr, 0, 0), -1);
    EXPECT_EQ(QanYPathSpecUtil::SearchFilesFast(list, QanYPathSpecDirA(), nullptr, 0, 0), -1);
}

TEST_P(QanYPathSpecSearchTest, LinksDoNotLoopAndBadNamesDoNotStopAFolder)
{
    ASSERT_TRUE(MakeFolder(At("a")));
    ASSERT_TRUE(MakeFolder(At("a/b")));
    ASSERT_TRUE(WriteFile(At("a/b/x.jpg"), "x"));
    ASSERT_EQ(::symlink("..", At("a/b/up").c_str()), 0);           // a loop back to a
    ASSERT_EQ(::symlink(Work().c_str(), At("a/top").c_str()), 0); // a loop to the start
    ASSERT_EQ(::symlink("b", At("a/same b").c_str()), 0);         // b again, beside itself
    // Bytes that are not UTF-8 cannot be held in the encoded code page; the
    // listing passes over them and goes on.
    ASSERT_TRUE(WriteFile(At("a/b/bad\xff.jpg"), "bad"));
    ASSERT_TRUE(WriteFile(At("a/b/zz good.jpg"), "good"));
    QanZListTemplate<QanYPathSpecA> list;
    EXPECT_EQ(QanYPathSpecUtil::SearchFilesFast(list, Dir(Work()), nullptr, 0, -1), 0);
    std::vector<std::string> expected = {At("a/b/x.jpg"), At("a/b/zz good.jpg"), At("a/same b/x.jpg"),
                                         At("a/same b/zz good.jpg")};
    if (CodePage() == fileops::kUtf8) {
        expected.push_back(At("a/b/bad\xff.jpg"));
        expected.push_back(At("a/same b/bad\xff.jpg"));
    }
    EXPECT_EQ(Names(list), Sorted(expected));

    QanZListTemplate<QanYPathSpecDirA> folders;
    list.DelAll();
    EXPECT_EQ(QanYPathSpecUtil::SearchFiles(list, Dir(Work()), nullptr, 0, -1, &folders, nullptr, nullptr, nullptr,
                                            false, 0, nullptr, false),
              0);
    EXPECT_EQ(Names(list), Sorted(expected));
    EXPECT_EQ(Sorted(Names(folders)), Sorted({At("a"), At("a/b"), At("a/same b")}));
}

TEST_P(QanYPathSpecSearchTest, SearchFilesDepthsAndFolderModes)
{
    MakeTree();
    const QanYPathSpecDirA work = Dir(Work());
    QanZListTemplate<QanYPathSpecA> list;
    QanZListTemplate<QanYPathSpecDirA> folders;
    // Depth 0: the folder's visible files only.
    EXPECT_EQ(QanYPathSpecUtil::SearchFiles(list, work, nullptr, 0, 0, &folders, nullptr, nullptr, nullptr, false, 0,
                                            nullptr, false),
              0);
    EXPECT_EQ(Names(list), Paths({"a.jpg", "B c.JPG", "note.txt", "back\\slash.dng"}));
    EXPECT_EQ(folders.GetCount(), 0);
    EXPECT_EQ(list.GetAt(0)->GetRecordedLastWriteTime(), nullptr);

    // Mode 0: every folder entered, before what it holds; hidden ones with hidden.
    list.DelAll();
    EXPECT_EQ(QanYPathSpecUtil::SearchFiles(list, work, nullptr, 0, -1, &folders, nullptr, nullptr, nullptr, true, 0,
                                            nullptr, true),
              0);
    EXPECT_EQ(Names(list), Find("-type f"));
    EXPECT_EQ(Sorted(Names(folders)), Sorted({At("sub ü"), At("sub ü/deeper"), At("other"), At(".secret"),
                                              At("empty")}));
    EXPECT_NE(list.GetAt(0)->GetRecordedLastWriteTime(), nullptr);

    // Mode 1: only the folders that directly hold a match, each after its matches.
    const QanYPathSpecFileKind jpg(".jpg");
    list.DelAll();
    folders.DelAll();
    EXPECT_EQ(QanYPathSpecUtil::SearchFiles(list, work, &jpg, 1, -1, &folders, nullptr, nullptr, nullptr, false, 1,
                                            nullptr, false),
              0);
    EXPECT_EQ(Names(list), Paths({"a.jpg", "B c.JPG", "sub ü/d.jpg", "sub ü/deeper/f.jpg"}));
    EXPECT_EQ(Sorted(Names(folders)), Sorted({Work(), At("sub ü"), At("sub ü/deeper")}));
    EXPECT_EQ(Names(folders).back(), Work());

    // Depth -2: sub-folders are items, not entered.
    list.DelAll();
    EXPECT_EQ(QanYPathSpecUtil::SearchFiles(list, work, &jpg, 1, QanYPathSpecUtil::kDepthFoldersAsItems, nullptr,
                                            nullptr, nullptr, nullptr, false, 0, nullptr, false),
              0);
    EXPECT_EQ(Names(list), Paths({"a.jpg", "B c.JPG", "sub ü", "other", "empty"}));
}

struct FilterData {
    int32_t calls = 0;
};

// Keeps every file whose name does not start with "note".
bool NoNotes(const QanYPathSpecA& path, void* data)
{
    ++static_cast<FilterData*>(data)->calls;
    const std::string& system = path.GetSystemPath();
    return system.compare(system.rfind('/') + 1, 4, "note") != 0;
}

TEST_P(QanYPathSpecSearchTest, SearchFilesFiltersExclusionsAndResults)
{
    MakeTree();
    const QanYPathSpecDirA work = Dir(Work());
    QanZListTemplate<QanYPathSpecA> list;
    QanZListTemplate<QanYPathSpecDirA> folders;
    QanZListTemplate<QanYPathSpecDirR> exclusions;
    QanYPathSpecDirR excluded;
    ASSERT_EQ(excluded.SetPath(T("sub ü").c_str()), 0);
    exclusions.AddTail(excluded);
    FilterData data;
    EXPECT_EQ(QanYPathSpecUtil::SearchFiles(list, work, nullptr, 0, -1, &folders, nullptr, NoNotes, &data, false, 0,
                                            &exclusions, false),
              0);
    EXPECT_EQ(Names(list), Paths({"a.jpg", "B c.JPG", "back\\slash.dng", "other/g.txt"}));
    EXPECT_EQ(Sorted(Names(folders)), Sorted({At("other"), At("empty")}));
    EXPECT_EQ(data.calls, 5);

    // Elements the caller put in the list count for the result.
    list.DelAll();
    EXPECT_EQ(QanYPathSpecUtil::SearchFiles(list, Dir(At("empty")), nullptr, 0, -1, nullptr, nullptr, nullptr, nullptr,
                                            false, 0, nullptr, false),
              QanYPathSpecUtil::kNothingFound);
    list.AddTail(File(At("a.jpg")));
    EXPECT_EQ(QanYPathSpecUtil::SearchFiles(list, Dir(At("empty")), nullptr, 0, -1, nullptr, nullptr, nullptr, nullptr,
                                            false, 0, nullptr, false),
              0);
    EXPECT_EQ(QanYPathSpecUtil::SearchFiles(list, Dir(At("missing")), nullptr, 0, -1, nullptr, nullptr, nullptr,
                                            nullptr, false, 0, nullptr, false),
              -1);

    // A cancel stops the listing and wins over every other result.
    list.DelAll();
    CancelAfter cancel(2);
    EXPECT_EQ(QanYPathSpecUtil::SearchFiles(list, work, nullptr, 0, 0, nullptr, &cancel, nullptr, nullptr, true, 0,
                                            nullptr, false),
              QanYPathSpecUtil::kCancelled);
    EXPECT_LE(list.GetCount(), 2);
    CancelAfter cancelled(0);
    EXPECT_EQ(QanYPathSpecUtil::SearchFiles(list, Dir(At("missing")), nullptr, 0, 0, nullptr, &cancelled, nullptr,
                                            nullptr, true, 0, nullptr, false),
              QanYPathSpecUtil::kCancelled);
}

TEST_P(QanYPathSpecSearchTest, SubFolders)
{
    MakeTree();
    ASSERT_EQ(::symlink("other", At("link to other").c_str()), 0);
    QanZListTemplate<QanYPathSpecDirA> folders;
    EXPECT_EQ(QanYPathSpecUtil::SearchFolders(folders, Dir(Work()), nullptr, false), 0);
    EXPECT_EQ(Sorted(Names(folders)), Sorted({At("sub ü"), At("other"), At("empty"), At("link to other")}));
    folders.DelAll();
    EXPECT_EQ(QanYPathSpecUtil::SearchFolders(folders, Dir(Work()), nullptr, true), 0);
    EXPECT_EQ(folders.GetCount(), 5);
    folders.DelAll();
    EXPECT_EQ(QanYPathSpecUtil::SearchFolders(folders, Dir(At("empty")), nullptr, true),
              QanYPathSpecUtil::kNothingFound);
    EXPECT_EQ(QanYPathSpecUtil::SearchFolders(folders, Dir(At("missing")), nullptr, true), -1);
    CancelAfter cancel(0);
    EXPECT_EQ(QanYPathSpecUtil::SearchFolders(folders, Dir(Work()), &cancel, true), QanYPathSpecUtil::kCancelled);
    EXPECT_EQ(folders.GetCount(), 0);
}

TEST_P(QanYPathSpecSearchTest, DrivesAreMountPoints)
{
    QanZListTemplate<QanYPathSpecDirA> drives;
    drives.AddTail(Dir("/not/a/drive"));
    const int32_t every = 0x3F;
    EXPECT_EQ(QanYPathSpecUtil::GetDrives(drives, every, true), 0);
    const std::vector<std::string> all = Names(drives);
    EXPECT_EQ(std::count(all.begin(), all.end(), "/not/a/drive"), 0);
    EXPECT_EQ(std::count(all.begin(), all.end(), "/"), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "/proc"), 0);
    const std::vector<std::string> sorted = Sorted(all);
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "each mount point once";
    EXPECT_EQ(QanYPathSpecUtil::GetDrives(drives, 0, false), 0);
    EXPECT_EQ(drives.GetCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(CodePages, QanYPathSpecSearchTest, ::testing::Values(fileops::kUtf8, fileops::kEncoded),
                         fileops::CodePageName);

} // namespace
