#include "qanbasiclibs/qany/storage/QanZStorageWriteBack.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/TestData.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A file storage that logs the sizes of its writes and can fail the n-th one
// (counted from 1), or every one from the n-th on.
class LoggingFile : public QanZStorageFile {
public:
    explicit LoggingFile(const std::string& path) : QanZStorageFile(Name(path)) {}
    static const QanZString* Name(const std::string& path)
    {
        static thread_local QanZString name;
        name = path.c_str();
        return &name;
    }
    int16_t Write(const void* data, int32_t* count) override
    {
        ++m_Writes;
        if (m_FailFrom > 0 && m_Writes >= m_FailFrom && (m_Sticky || m_Writes == m_FailFrom)) {
            // A device that takes part of the bytes and then fails.
            int32_t part = *count / 2;
            QanZStorageFile::Write(data, &part);
            *count = part;
            return kErrStorageWrite;
        }
        m_Sizes.push_back(*count);
        return QanZStorageFile::Write(data, count);
    }
    std::vector<int32_t> m_Sizes;
    int32_t m_Writes = 0;
    int32_t m_FailFrom = 0;
    bool m_Sticky = false;
};

class QanZStorageWriteBackTest : public ::testing::Test {
protected:
    std::string Path(const char* name) { return (m_Folder / name).string(); }
    Bytes FileBytes(const char* name) { return testsupport::ReadWholeFile(m_Folder / name); }
    testsupport::TempFolder m_Folder;
};

Bytes Pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(seed + i * 7);
    return b;
}

TEST_F(QanZStorageWriteBackTest, SmallWritesGoOutInBufferSizedPieces)
{
    auto* target = new LoggingFile(Path("a"));
    QanZStorageWriteBack wb(target, true, 16);
    ASSERT_EQ(wb.CreateOpen(QanZFile4html::kModeWrite), 0);
    EXPECT_EQ(wb.GetStorageType(), 9);
    const Bytes data = Pattern(40, 1);
    EXPECT_EQ(wb.WriteBytes(data.data(), 10), 0);
    EXPECT_EQ(wb.WriteBytes(data.data() + 10, 10), 0);
    EXPECT_EQ(target->m_Sizes, std::vector<int32_t>{16});
    EXPECT_EQ(wb.GetPending(), 4);
    EXPECT_EQ(wb.GetPos(), 20);
    // The pending bytes count in the size.
    EXPECT_EQ(wb.GetSize(), 20);
    // A write of at least the buffer size flushes, then goes through in one call.
    EXPECT_EQ(wb.WriteBytes(data.data() + 20, 20), 0);
    EXPECT_EQ(target->m_Sizes, (std::vector<int32_t>{16, 4, 20}));
    EXPECT_EQ(wb.GetPos(), target->GetPos());
    ASSERT_EQ(wb.Close(), 0);
    EXPECT_EQ(FileBytes("a"), data);
}

TEST_F(QanZStorageWriteBackTest, PatchesInsideTheWindowKeepTheLaterBytes)
{
    const Bytes data = Pattern(12, 3);
    const Bytes patch = {0xAA, 0xBB, 0xCC, 0xDD};
    for (bool returnToEnd : {true, false}) {
        SCOPED_TRACE(returnToEnd ? "seek back to the end" : "close after the patch");
        {
            QanZStorageWriteBack wb(new LoggingFile(Path("p")), true, 64);
            ASSERT_EQ(wb.CreateOpen(QanZFile4html::kModeWrite), 0);
            ASSERT_EQ(wb.WriteBytes(data.data(), 12), 0);
            ASSERT_EQ(wb.Seek(2, QanZStorage::kSeekBegin), 0);
            ASSERT_EQ(wb.WriteBytes(patch.data(), 4), 0);
            if (returnToEnd) {
                ASSERT_EQ(wb.Seek(12, QanZStorage::kSeekBegin), 0);
            }
            EXPECT_EQ(wb.GetSize(), 12);
            ASSERT_EQ(wb.Close(), 0);
        }
        Bytes expected = data;
        std::copy(patch.begin(), patch.end(), expected.begin() + 2);
        EXPECT_EQ(FileBytes("p"), expected);
    }
}

TEST_F(QanZStorageWriteBackTest, SeeksOutsideTheWindowAndReads)
{
    QanZStorageWriteBack wb(new LoggingFile(Path("s")), true, 8);
    ASSERT_EQ(wb.CreateOpen(QanZFile4html::kModeReadWrite), 0);
    const Bytes data = Pattern(30, 9);
    ASSERT_EQ(wb.WriteBytes(data.data(), 30), 0);
    // Beyond what the window holds: flush and seek the target.
    ASSERT_EQ(wb.Seek(4, QanZStorage::kSeekBegin), 0);
    ASSERT_EQ(wb.WriteBytes("xyz", 3), 0);
    ASSERT_EQ(wb.Seek(0, QanZStorage::kSeekBegin), 0);
    Bytes back(30);
    ASSERT_EQ(wb.ReadBytes(back.data(), 30), 0);
    Bytes expected = data;
    std::copy_n("xyz", 3, expected.begin() + 4);
    EXPECT_EQ(back, expected);
    ASSERT_EQ(wb.Seek(-2, QanZStorage::kSeekEnd), 0);
    EXPECT_EQ(wb.GetPos(), 28);
    ASSERT_EQ(wb.Close(), 0);
    EXPECT_EQ(FileBytes("s"), expected);
}

TEST_F(QanZStorageWriteBackTest, SurvivesAFailingDevice)
{
    // A stream of writes of mixed sizes with patches; the n-th device write
    // fails. The error reaches the caller, who retries; the file ends complete.
    std::mt19937 random(17);
    struct Step {
        bool seekBack;
        Bytes bytes;
    };
    std::vector<Step> steps;
    for (int k = 0; k < 60; ++k)
        steps.push_back({k % 9 == 8, Pattern(1 + random() % 40, static_cast<uint8_t>(k))});
    Bytes expected;
    for (const Step& s : steps) {
        if (s.seekBack && expected.size() >= s.bytes.size()) {
            std::copy(s.bytes.begin(), s.bytes.end(), expected.end() - static_cast<ptrdiff_t>(s.bytes.size()));
            continue;
        }
        expected.insert(expected.end(), s.bytes.begin(), s.bytes.end());
    }
    for (int32_t fail = 1; fail <= 12; ++fail) {
        SCOPED_TRACE(::testing::Message() << "write " << fail << " fails");
        auto* target = new LoggingFile(Path("f"));
        target->m_FailFrom = fail;
        QanZStorageWriteBack wb(target, true, 32);
        ASSERT_EQ(wb.CreateOpen(QanZFile4html::kModeWrite), 0);
        int reported = 0;
        for (const Step& s : steps) {
            const int32_t size = static_cast<int32_t>(s.bytes.size());
            if (s.seekBack && wb.GetPos() >= size) {
                const int32_t end = wb.GetPos();
                while (wb.Seek(end - size, QanZStorage::kSeekBegin) != 0)
                    ++reported;
                int32_t count = size;
                if (wb.Write(s.bytes.data(), &count) != 0)
                    ++reported;
                ASSERT_EQ(count, size);
                while (wb.Seek(end, QanZStorage::kSeekBegin) != 0)
                    ++reported;
                continue;
            }
            int32_t done = 0;
            while (done < size) {
                int32_t count = size - done;
                if (wb.Write(s.bytes.data() + done, &count) != 0)
                    ++reported;
                done += count;
            }
        }
        const int16_t closed = wb.Close();
        if (closed != 0) {
            ++reported;
            EXPECT_TRUE(target->IsOpen());
            ASSERT_EQ(wb.Close(), 0);
        }
        if (target->m_Writes >= fail) {
            EXPECT_EQ(reported, 1);
        }
        EXPECT_EQ(FileBytes("f"), expected);
    }
}

TEST_F(QanZStorageWriteBackTest, FailedFlushesAreReportedEverywhere)
{
    testsupport::WriteWholeFile(m_Folder / "old", Bytes{'o', 'l', 'd'});
    const Bytes data = Pattern(10, 5);
    {
        auto* target = new LoggingFile(Path("old"));
        target->m_FailFrom = 1;
        target->m_Sticky = true;
        QanZStorageWriteBack wb(target, true, 64);
        ASSERT_EQ(wb.Open(QanZFile4html::kModeWrite), 0);
        ASSERT_EQ(wb.WriteBytes(data.data(), 10), 0);
        EXPECT_EQ(wb.Flush(), kErrStorageWrite);
        EXPECT_EQ(wb.GetPending(), 10);
        EXPECT_EQ(wb.Close(), kErrStorageWrite);
        EXPECT_TRUE(target->IsOpen());
        EXPECT_EQ(wb.Detach(), kErrStorageWrite);
        EXPECT_EQ(wb.GetTarget(), target);
        Bytes one(1);
        int32_t count = 1;
        EXPECT_EQ(wb.Read(one.data(), &count), kErrStorageWrite);
        EXPECT_EQ(wb.Seek(0, QanZStorage::kSeekEnd), kErrStorageWrite);
        // Destroyed with bytes it cannot write: the old file stays as it was.
    }
    EXPECT_EQ(FileBytes("old"), (Bytes{'o', 'l', 'd'}));
}

TEST_F(QanZStorageWriteBackTest, AttachDetachAndNoTarget)
{
    QanZStorageWriteBack none(nullptr, false, 16);
    int32_t count = 3;
    EXPECT_EQ(none.Write("abc", &count), -1);
    EXPECT_EQ(none.Flush(), -1);
    EXPECT_EQ(none.GetPos(), -1);
    EXPECT_EQ(none.Seek(0, QanZStorage::kSeekBegin), -1);
    EXPECT_EQ(none.Open(QanZFile4html::kModeRead), -1);
    EXPECT_EQ(none.GetAttributes(), 416);
    QanZString path;
    EXPECT_EQ(none.GetPathName(path), -1);

    LoggingFile own(Path("d"));
    ASSERT_EQ(own.CreateOpen(QanZFile4html::kModeWrite), 0);
    ASSERT_EQ(none.Attach(&own, false, 4), 0);
    EXPECT_EQ(none.GetPathName(path), 0);
    ASSERT_EQ(none.WriteBytes("ab", 2), 0);
    ASSERT_EQ(none.Detach(), 0);
    EXPECT_EQ(none.GetTarget(), nullptr);
    // Not owned: detaching leaves the caller's file open, with the bytes in it.
    EXPECT_TRUE(own.IsOpen());
    EXPECT_EQ(own.GetPos(), 2);
    ASSERT_EQ(own.Close(), 0);
    EXPECT_EQ(FileBytes("d"), (Bytes{'a', 'b'}));
}

} // namespace
