#include "qanbasiclibs/qany/storage/QanZStorageCache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "tests/support/FailingStorage.h"
#include "tests/support/TraceCapture.h"

namespace {

TEST(QanZStorageStrIO, LinesSkipEmptyOnes)
{
    using V = std::vector<std::string>;
    const struct {
        const char* name;
        std::string text;
        int32_t kib;
        V lines;
    } cases[] = {
        {"CR LF between lines", std::string("A\r\n\r\nB"), 1, V{"A", "B"}},
        {"only line ends", std::string("\n\n"), 1, V{}},
        {"NUL ends a line", std::string("ab\0cd", 5), 1, V{"ab", "cd"}},
        {"a long line", std::string(100, 'l') + "\r", 1, V{std::string(100, 'l')}},
        {"unbuffered", std::string("x\ny"), 0, V{"x", "y"}},
        {"longer than a window", std::string(3000, 'w') + "\nz", 1, V{std::string(3000, 'w'), "z"}},
    };
    for (const auto& c : cases) {
        QanZStorageMemBrowse source(c.text.data(), static_cast<uint32_t>(c.text.size()));
        QanZStorageStrIO io(&source, c.kib, false);
        V lines;
        QanZString line;
        while (io.GetString(line))
            lines.emplace_back(line.GetText());
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_EQ(io.GetStorageType(), 1);
    }
}

TEST(QanZStorageCache, WindowsSeeksAndDetach)
{
    std::string text(100, '.');
    for (int i = 0; i < 100; ++i)
        text[i] = static_cast<char>('0' + i % 10);
    QanZStorageMemBrowse source(text.data(), 100);
    {
        QanZStorageCache cache(&source, 1, false);
        EXPECT_TRUE(cache.IsBuffered());
        EXPECT_EQ(cache.m_Capacity, 1024);
        EXPECT_EQ(cache.m_Valid, 100);
        char out[3];
        ASSERT_EQ(cache.ReadBytes(out, 3), 0);
        EXPECT_EQ(std::string(out, 3), "012");
        EXPECT_EQ(cache.GetPos(), 3);
        const int32_t sourceAt = source.GetPos();
        EXPECT_EQ(cache.Seek(50, 1), 0); // inside the window: the source stays
        EXPECT_EQ(source.GetPos(), sourceAt);
        EXPECT_EQ(cache.ReadByte(), '0');
        EXPECT_EQ(cache.Seek(0, 2), kErrStorageRead); // the very end loads no window
        EXPECT_EQ(cache.ReadByte(), -1);
        int32_t count = 4;
        EXPECT_EQ(cache.Read(out, &count), kErrStorageEndOfData);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(cache.Seek(3, 1), 0);
    }
    EXPECT_EQ(source.GetPos(), 3); // detached at the logical position

    // -1 takes the source's size when the buffer is made for an attached source.
    QanZStorageCache whole(&source, 0, false);
    EXPECT_FALSE(whole.IsBuffered());
    whole.AllocBuffer(-1);
    EXPECT_EQ(whole.m_Capacity, 100);
    QanZStorageCache unbufferedFromStart(&source, -1, false);
    EXPECT_FALSE(unbufferedFromStart.IsBuffered());

    QanZStorageCache none(nullptr, 1, false);
    int32_t count = 1;
    char byte;
    EXPECT_EQ(none.Read(&byte, &count), kErrStorageRead);
    EXPECT_EQ(none.Write("x", &count), kErrStorageNoSource);
    EXPECT_EQ(none.Flush(), kErrStorageNoSource);
    EXPECT_EQ(none.SetSize(3), kErrStorageNoSource);
    EXPECT_EQ(none.GetSize(), 0);
    EXPECT_EQ(none.GetAttributes(), 0);
}

TEST(QanZStorageCache, WritesGoBackToTheSource)
{
    QanZStorageMemoryWrite target;
    ASSERT_EQ(target.WriteBytes("abcdefghij", 10), 0);
    ASSERT_EQ(target.Seek(0, 1), 0);
    {
        QanZStorageCache cache(&target, 1, false);
        ASSERT_EQ(cache.Seek(2, 1), 0);
        ASSERT_EQ(cache.WriteBytes("XY", 2), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(target.GetBuffer()), 10), "abcdefghij");
        ASSERT_EQ(cache.Flush(), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(target.GetBuffer()), 10), "abXYefghij");
        ASSERT_EQ(cache.Seek(9, 1), 0);
        ASSERT_EQ(cache.WriteBytes("Z", 1), 0);
    }
    EXPECT_EQ(std::string(reinterpret_cast<char*>(target.GetBuffer()), 10), "abXYefghiZ");
    EXPECT_EQ(target.GetPos(), 10);

    // Attach hands the old source back.
    QanZStorageMemBrowse other("12345", 5);
    QanZStorageCache cache(&target, 1, false);
    EXPECT_EQ(cache.Attach(&other, false), &target);
    EXPECT_EQ(cache.ReadByte(), '1');
    EXPECT_EQ(cache.Detach(), &other);
    EXPECT_EQ(other.GetPos(), 1);
}

} // namespace

namespace {

TEST(QanZStorageCache, FailedWriteBackIsReportedAndRetried)
{
    testsupport::FailingStorage source(2, true);
    ASSERT_EQ(source.WriteBytes(std::string(3000, '.').data(), 3000), 0);
    source.Seek(0, QanZStorage::kSeekBegin);
    QanZStorageCache cache(&source, 1, false);
    // Filling the first 1 KiB window and moving on writes it back: the source
    // refuses, the write stops there and says how far it got.
    const std::string text(1500, 'w');
    int32_t count = static_cast<int32_t>(text.size());
    EXPECT_EQ(cache.Write(text.data(), &count), kErrStorageWrite);
    EXPECT_EQ(count, 1024);
    EXPECT_EQ(cache.Flush(), kErrStorageWrite);
    source.Heal();
    EXPECT_EQ(cache.Flush(), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(source.GetBuffer()), 1025), std::string(1024, 'w') + ".");
    {
        tracecapture::TraceCapture capture;
        QanZStorageCache lost(&source, 1, false);
        source.m_FailWrite = source.m_Writes + 1;
        ASSERT_EQ(lost.WriteBytes("x", 1), 0);
        EXPECT_EQ(lost.Detach(), &source);
        EXPECT_EQ(tracecapture::TraceLines("could not be written back"), 1);
    }
}

} // namespace
