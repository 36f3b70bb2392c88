#include "qanbasiclibs/qany/storage/QanYStorageFile2.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>

#include "tests/support/FileTreeSupport.h"

namespace {

using filetree::ReadFile;
using filetree::WriteFile;

std::string Digits(size_t n)
{
    std::string s(n, '0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('0' + (i * 13 + i / 10) % 10);
    return s;
}

class Checker : public QanZFileAccessReleaseChecker {
public:
    bool IsReleaseRequired() override { return m_Release; }
    bool m_Release = false;
};

class QanYStorageFile2Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_Temp.path().empty());
        m_Dir = m_Temp.path();
        m_Path = m_Dir + "/data.bin";
        m_Name = QanZString(m_Path.c_str());
        m_Content = Digits(10000);
        WriteFile(m_Path, m_Content);
    }
    filetree::TempDir m_Temp;
    std::string m_Dir, m_Path, m_Content;
    QanZString m_Name;
};

TEST_F(QanYStorageFile2Test, WithoutAManagerItForwards)
{
    QanYStorageFile2 file(&m_Name, nullptr, nullptr);
    EXPECT_EQ(file.GetStorageType(), 21);
    EXPECT_EQ(file.GetPosImpl(), -1);
    EXPECT_EQ(file.Seek(0, 1), -1); // not open
    ASSERT_EQ(file.Open(QanZFile4html::kModeRead), 0);
    EXPECT_EQ(file.Open(QanZFile4html::kModeRead), -1);
    EXPECT_EQ(file.GetOpenMode(), 1);
    EXPECT_EQ(file.GetAttributes(), 0x1A1);
    EXPECT_EQ(file.GetSize(), 10000);
    EXPECT_EQ(file.Seek64Impl(0, 1), -1);
    EXPECT_EQ(file.GetPos64Impl(), -1);
    ASSERT_EQ(file.SeekImpl(1234, 1), 0);
    char out[10];
    ASSERT_EQ(file.ReadBytes(out, 10), 0);
    EXPECT_EQ(std::string(out, 10), m_Content.substr(1234, 10));
    EXPECT_EQ(file.GetPosImpl(), 1244);
    QanZString path;
    EXPECT_EQ(file.GetPathName(path), 0);
    EXPECT_EQ(path, m_Name);
    EXPECT_EQ(file.GetFileName(), m_Name);
    QanZCacheManKey key;
    EXPECT_EQ(file.GetCacheManKey(&key), 0);
    EXPECT_EQ(file.SetReadAhead(1, 2, 3), -1);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(file.Close(), -1);
    EXPECT_FALSE(file.IsOpen());
    QanYPathSpecA none;
    EXPECT_FALSE(file.GetPathSpec(&none)->IsSet());
}

TEST_F(QanYStorageFile2Test, SeeksWhileReleasedAreRecorded)
{
    QanYStorageFile2 file(&m_Name, nullptr, nullptr);
    ASSERT_EQ(file.Open(QanZFile4html::kModeRead), 0);
    ASSERT_EQ(file.SeekImpl(5000, 1), 0);
    ASSERT_EQ(file.ReleaseHandle(), 0);
    EXPECT_TRUE(file.IsSuspended());
    EXPECT_EQ(file.ReleaseHandle(), -1);
    EXPECT_FALSE(file.m_inner->IsOpen());
    EXPECT_EQ(file.GetPosImpl(), 5000);
    ASSERT_EQ(file.SeekImpl(100, 1), 0);
    EXPECT_EQ(file.GetPosImpl(), 100);
    EXPECT_FALSE(file.m_inner->IsOpen()); // no reopen for a position query
    char out[10];
    ASSERT_EQ(file.ReadBytes(out, 10), 0);
    EXPECT_EQ(std::string(out, 10), m_Content.substr(100, 10));
    EXPECT_FALSE(file.IsSuspended());

    // A released file reads on from where it stood.
    ASSERT_EQ(file.SeekImpl(5000, 1), 0);
    ASSERT_EQ(file.ReleaseHandle(), 0);
    ASSERT_EQ(file.ReadBytes(out, 10), 0);
    EXPECT_EQ(std::string(out, 10), m_Content.substr(5000, 10));

    // A seek from the current position counts from where the user left it.
    ASSERT_EQ(file.ReleaseHandle(), 0);
    ASSERT_EQ(file.SeekImpl(20, 3), 0);
    EXPECT_EQ(file.GetPosImpl(), 5030);
    ASSERT_EQ(file.ReadBytes(out, 10), 0);
    EXPECT_EQ(std::string(out, 10), m_Content.substr(5030, 10));

    // While released, the length reopens the file.
    ASSERT_EQ(file.ReleaseHandle(), 0);
    int64_t length = 0;
    EXPECT_EQ(file.GetLength64(&length), 0);
    EXPECT_EQ(length, 10000);
    EXPECT_EQ(file.GetPosImpl(), 5040);
}

TEST_F(QanYStorageFile2Test, AFailedReopenIsRetriedByReadsOnly)
{
    QanYStorageFile2 file(&m_Name, nullptr, nullptr);
    ASSERT_EQ(file.Open(QanZFile4html::kModeRead), 0);
    ASSERT_EQ(file.SeekImpl(300, 1), 0);
    ASSERT_EQ(file.ReleaseHandle(), 0);
    const std::string moved = m_Path + ".away";
    ASSERT_EQ(rename(m_Path.c_str(), moved.c_str()), 0);
    char out[10];
    int32_t count = 10;
    EXPECT_EQ(file.Read(out, &count), -1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(file.m_reopenError, -1);
    EXPECT_EQ(file.SeekImpl(0, 1), -1); // the stored error, no retry
    EXPECT_EQ(file.GetPosImpl(), QanYStorageFile2::kPosReopenFailed);
    ASSERT_EQ(rename(moved.c_str(), m_Path.c_str()), 0);
    count = 10;
    EXPECT_EQ(file.Read(out, &count), 0);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(std::string(out, 10), m_Content.substr(300, 10));
    EXPECT_EQ(file.m_reopenError, 0);
    EXPECT_EQ(file.Close(), 0);
}

TEST_F(QanYStorageFile2Test, AReleasedWriteKeepsWhatWasWritten)
{
    const std::string out = m_Dir + "/out.bin";
    const QanZString outName(out.c_str());
    QanYStorageFile2 file(&outName, nullptr, nullptr);
    ASSERT_EQ(file.Create(QanZFile4html::kModeWrite), 0);
    EXPECT_EQ(file.GetAttributes(), 0x1A2);
    ASSERT_EQ(file.WriteBytes("first ", 6), 0);
    ASSERT_EQ(file.ReleaseHandle(), 0);
    ASSERT_EQ(file.WriteBytes("second", 6), 0);
    ASSERT_EQ(file.Close(), 0);
    EXPECT_EQ(ReadFile(out), "first second");
}

TEST_F(QanYStorageFile2Test, TheManagerRegistersAndReleases)
{
    QanYStorageFile2::ManagerHolder manager;
    manager.Set(new QanZFileAccessManager, sizeof(QanZFileAccessManager));
    Checker checker;
    manager->m_Checker = &checker;
    const QanZString caller("reader");
    QanYPathSpecA spec;
    ASSERT_EQ(spec.SetPath(m_Path.c_str()), 0);
    {
        QanYStorageFile2 file(&spec, &manager, &caller);
        ASSERT_EQ(file.Open(QanZFile4html::kModeRead), 0);
        EXPECT_EQ(manager->GetCount(), 1);
        ASSERT_NE(file.m_accessElm.Get(), nullptr);
        EXPECT_EQ(file.m_accessElm->m_Title, "QanYStorageFile2::Open() - data.bin <= reader");
        ASSERT_EQ(file.SeekImpl(42, 1), 0);

        // The manager asks from another thread.
        int32_t released = 0;
        std::thread asker([&] { released = manager->ReleaseAll(); });
        asker.join();
        EXPECT_EQ(released, 1);
        EXPECT_TRUE(file.IsSuspended());
        EXPECT_EQ(manager->GetCount(), 0);
        char out[4];
        ASSERT_EQ(file.ReadBytes(out, 4), 0);
        EXPECT_EQ(std::string(out, 4), m_Content.substr(42, 4));
        EXPECT_EQ(manager->GetCount(), 1);
        EXPECT_EQ(file.m_accessElm->m_Title, "QanYStorageFile2::ReopenInternal() <= reader");

        // While the checker asks, every access gives its handle up and answers 1.
        checker.m_Release = true;
        EXPECT_EQ(file.GetPosImpl(), QanYStorageFile2::kPosReleased);
        EXPECT_TRUE(file.IsSuspended());
        int32_t count = 4;
        EXPECT_EQ(file.Read(out, &count), 1);
        EXPECT_EQ(count, 0);
        checker.m_Release = false;
        EXPECT_EQ(file.GetPosImpl(), 46);
        EXPECT_EQ(file.Close(), 0);
        EXPECT_EQ(manager->GetCount(), 0);

        // A closed manager refuses new files.
        manager->SetClosed(true);
        EXPECT_EQ(file.Open(QanZFile4html::kModeRead), 1);
        EXPECT_FALSE(file.IsOpen());
        manager->SetClosed(false);
        ASSERT_EQ(file.Open(QanZFile4html::kModeRead), 0);
    }
    // Destroying an open storage closes it and withdraws it.
    EXPECT_EQ(manager->GetCount(), 0);
}

} // namespace
