#include "qanbasiclibs/qany/storage/QanZStorage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZCacheManKey.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "qanbasiclibs/qany/storage/QanZStorageTools.h"

namespace {

std::string Bytes(QanZStorageMemoryWrite& s)
{
    return std::string(reinterpret_cast<const char*>(s.GetBuffer()), static_cast<size_t>(s.GetSize()));
}

TEST(QanZStorage, BaseSeekClampsIntoTheSize)
{
    QanZStorage s;
    ASSERT_EQ(s.SetSize(10), 0);
    const struct {
        int32_t start, offset, origin, expected;
    } cases[] = {
        {5, -5, 1, 0}, {5, 15, 1, 10}, {9, 3, 3, 10}, {4, 7, 7, 4}, {4, 0, 2, 10}, {4, -3, 2, 7}, {4, -30, 3, 0},
    };
    for (const auto& c : cases) {
        s.m_Position = c.start;
        EXPECT_EQ(s.Seek(c.offset, c.origin), 0);
        EXPECT_EQ(s.GetPos(), c.expected) << c.offset << " from " << c.origin;
    }
    // Shrinking pulls the position in; growing leaves it.
    s.m_Position = 8;
    EXPECT_EQ(s.SetSize(4), 0);
    EXPECT_EQ(s.GetPos(), 4);
    EXPECT_EQ(s.SetSize(20), 0);
    EXPECT_EQ(s.GetPos(), 4);
}

TEST(QanZStorage, BaseAnswersForWhatItCannotDo)
{
    QanZStorage s;
    char buffer[4];
    int32_t count = 4;
    EXPECT_EQ(s.Read(buffer, &count), kErrStorageNotSupported);
    EXPECT_EQ(count, 0);
    count = 4;
    EXPECT_EQ(s.Write(buffer, &count), kErrStorageNotSupported);
    EXPECT_EQ(s.GetStorageType(), 0);
    EXPECT_EQ(s.GetAttributes(), 0xE3);
    EXPECT_EQ(s.Seek64(0, 1), -1);
    EXPECT_EQ(s.GetPos64(), -1);
    QanZString path;
    EXPECT_EQ(s.GetPathName(path), -1);
    EXPECT_EQ(s.GetCacheManKey(nullptr), -1);
    int32_t available = 7;
    EXPECT_EQ(s.GetDirectPointer(&available), nullptr);
    EXPECT_EQ(available, 0);
    EXPECT_EQ(s.SetReadAhead(1, 2, 3), -1);
    EXPECT_EQ(s.ResetIOStat(), -1);
    EXPECT_EQ(s.ReservedB(), -1);
    EXPECT_EQ(s.SetAnalyzer(QanZStorage::AnalyzerHolder()), -1);
    EXPECT_EQ(s.SetAnalyzeMode(1), -1);
    EXPECT_EQ(s.Flush(), 0);
    EXPECT_EQ(s.ReleaseHandle(), 0);
}

TEST(QanZStorage, ExactTransfersTurnShortCountsIntoFailures)
{
    const char data[] = "0123456789";
    QanZStorageMemBrowse s(data, 10);
    ASSERT_EQ(s.Seek(5, 1), 0);
    char out[8] = {};
    EXPECT_EQ(s.ReadBytes(out, 8), -1);
    EXPECT_EQ(std::string(out, 5), "56789");
    EXPECT_EQ(s.ReadBytes(out, 8), kErrStorageEndOfData);
}

TEST(QanZStorage, IntegersAreLittleEndian)
{
    QanZStorageMemoryWrite s;
    EXPECT_EQ(s.WriteINT32S(0x12345678), 0);
    EXPECT_EQ(s.WriteINT16S(-2), 0);
    EXPECT_EQ(s.WriteINT64U(0x0102030405060708ull), 0);
    EXPECT_EQ(s.WriteINT8U(0xAB), 0);
    EXPECT_EQ(s.WriteBYTE(0xCD), 0);
    const int32_t pair[2] = {1, -1};
    EXPECT_EQ(s.WriteINT32Pair(pair), 0);
    EXPECT_EQ(Bytes(s), std::string("\x78\x56\x34\x12\xFE\xFF\x08\x07\x06\x05\x04\x03\x02\x01\xAB\xCD"
                                    "\x01\x00\x00\x00\xFF\xFF\xFF\xFF",
                                    24));

    ASSERT_EQ(s.Seek(0, 1), 0);
    int32_t i32 = 0;
    int16_t i16 = 0;
    uint64_t u64 = 0;
    unsigned char u8 = 0, b = 0;
    int32_t back[2] = {};
    EXPECT_EQ(s.ReadINT32S(&i32), 0);
    EXPECT_EQ(s.ReadINT16S(&i16), 0);
    EXPECT_EQ(s.ReadINT64U(&u64), 0);
    EXPECT_EQ(s.ReadINT8U(&u8), 0);
    EXPECT_EQ(s.ReadBYTE(&b), 0);
    EXPECT_EQ(s.ReadINT32Pair(back), 0);
    EXPECT_EQ(i32, 0x12345678);
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(u64, 0x0102030405060708ull);
    EXPECT_EQ(u8, 0xAB);
    EXPECT_EQ(b, 0xCD);
    EXPECT_EQ(back[0], 1);
    EXPECT_EQ(back[1], -1);
}

TEST(QanZStorage, TypedReadsNeverReturnStaleBytes)
{
    // Three bytes left where four are needed: the value stays as it was.
    const unsigned char data[] = {1, 2, 3};
    QanZStorageMemBrowse s(data, 3);
    int32_t value = 77;
    EXPECT_EQ(s.ReadINT32S(&value), kErrStorageEndOfData);
    EXPECT_EQ(value, 77);
    // At the end: the same, and the count was 0.
    int16_t small = 5;
    EXPECT_EQ(s.ReadINT16S(&small), kErrStorageEndOfData);
    EXPECT_EQ(small, 5);
    double real = 2.5;
    QanZStorageMemBrowse half(data, 3);
    EXPECT_EQ(half.ReadFLT64(&real), kErrStorageEndOfData);
    EXPECT_EQ(real, 2.5);
}

TEST(QanZStorage, RealsKeepFourteenDigits)
{
    const struct {
        double value;
        const char* bytes;
    } golden[] = {
        {1.0, "\x01\x00\x00\x20\x3D\x88\x79\x2D"},
        {-1.0, "\x01\x00\x00\x20\x3D\x88\x79\xAD"},
        {0.0, "\x00\x00\x00\x00\x00\x00\x00\x00"},
    };
    for (const auto& g : golden) {
        QanZStorageMemoryWrite s;
        ASSERT_EQ(s.WriteFLT64(g.value), 0);
        EXPECT_EQ(Bytes(s), std::string(g.bytes, 8)) << g.value;
        ASSERT_EQ(s.Seek(0, 1), 0);
        double back = 99;
        ASSERT_EQ(s.ReadFLT64(&back), 0);
        EXPECT_EQ(back, g.value);
    }
    for (double v : {3.14159265358979, -1e-300, 6.02214076e23, 1.0 / 3.0, -123456.789}) {
        QanZStorageMemoryWrite s;
        ASSERT_EQ(s.WriteFLT64(v), 0);
        ASSERT_EQ(s.Seek(0, 1), 0);
        double back = 0;
        ASSERT_EQ(s.ReadFLT64(&back), 0);
        EXPECT_NEAR(back, v, std::fabs(v) * 1e-13) << v;
    }
    QanZStorageMemoryWrite s;
    EXPECT_EQ(s.WriteFLT64(std::nan("")), -1);
    EXPECT_EQ(s.GetSize(), 0);
}

TEST(QanZStorage, SizedStrings)
{
    QanZStorageMemoryWrite s;
    EXPECT_EQ(s.WriteSizedString(""), 0);
    EXPECT_EQ(Bytes(s), std::string(4, '\0'));
    EXPECT_EQ(s.WriteSizedString("abc"), 0);
    ASSERT_EQ(s.Seek(0, 1), 0);
    QanZString text("x");
    EXPECT_EQ(s.ReadSizedString(text), 0);
    EXPECT_EQ(text, "");
    EXPECT_EQ(s.ReadSizedString(text), 0);
    EXPECT_EQ(text, "abc");
}

TEST(QanZStorage, SizedStringCountsAreCheckedAgainstTheData)
{
    const struct {
        const char* name;
        std::string bytes;
        int16_t expected;
    } cases[] = {
        {"negative count", std::string("\xFF\xFF\xFF\xFF", 4), -1},
        {"count beyond the data", std::string("\x00\x00\x00\x7F" "abc", 7), kErrStorageEndOfData},
        {"one byte short", std::string("\x04\x00\x00\x00" "abc", 7), kErrStorageEndOfData},
        {"count cut short", std::string("\x04\x00", 2), kErrStorageEndOfData},
    };
    for (const auto& c : cases) {
        QanZStorageMemBrowse s(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        QanZString text("kept");
        EXPECT_EQ(s.ReadSizedString(text), c.expected) << c.name;
        EXPECT_EQ(text, "kept") << c.name;
    }
}

TEST(QanZStorage, CopyFromMakesAnExactCopy)
{
    const char data[] = "the quick brown fox";
    QanZStorageMemBrowse source(data, 19);
    ASSERT_EQ(source.Seek(4, 1), 0);
    for (int32_t chunk : {0, 1, 5, 19, 100}) {
        QanZStorageMemoryWrite destination;
        ASSERT_EQ(destination.WriteBytes("a longer text than the source holds", 35), 0);
        ASSERT_EQ(destination.Seek(3, 1), 0);
        EXPECT_EQ(destination.CopyFrom(&source, chunk), 0) << chunk;
        EXPECT_EQ(Bytes(destination), "the quick brown fox") << chunk;
        EXPECT_EQ(destination.GetPos(), 3);
        EXPECT_EQ(source.GetPos(), 4);
    }
    // Refusals by the attributes, and an empty source.
    QanZStorageMemBrowse readOnly(data, 19);
    EXPECT_EQ(readOnly.CopyFrom(&source, 0), 1);
    QanZStorageMemBrowse empty(nullptr, 0);
    QanZStorageMemoryWrite kept;
    ASSERT_EQ(kept.WriteBytes("xyz", 3), 0);
    EXPECT_EQ(kept.CopyFrom(&empty, 0), 0);
    EXPECT_EQ(Bytes(kept), "xyz");
}

TEST(QanZStorage, CopyFromStorageCopiesTheRest)
{
    const char data[] = "0123456789";
    QanZStorageMemBrowse source(data, 10);
    ASSERT_EQ(source.Seek(2, 1), 0);
    QanZStorageMemoryWrite destination;
    EXPECT_EQ(QanZStorage::CopyFromStorage(&source, &destination, 0, 3), 0);
    EXPECT_EQ(Bytes(destination), "23456789");
    EXPECT_EQ(source.GetPos(), 10);
    EXPECT_EQ(QanZStorage::CopyFromStorage(&source, &destination, 0, 3), -1); // nothing left
    EXPECT_EQ(QanZStorage::CopyFromStorage(nullptr, &destination, 0, 3), -1);
    ASSERT_EQ(source.Seek(7, 1), 0);
    EXPECT_EQ(QanZStorage::CopyFromStorage(&source, &destination, 5, 2), -1); // three left, five asked
}

TEST(QanZStorage, CopyStorageRange)
{
    const char data[] = "0123456789";
    QanZStorageMemBrowse source(data, 10);
    ASSERT_EQ(source.Seek(6, 1), 0);
    QanZStorageMemoryWrite destination;
    EXPECT_EQ(QanZStorage::CopyStorageRange(&destination, &source, 5, 2), -1);
    EXPECT_EQ(destination.GetSize(), 0);
    EXPECT_EQ(source.GetPos(), 6);
    EXPECT_EQ(QanZStorage::CopyStorageRange(&destination, &source, 0, 3), 0);
    EXPECT_EQ(Bytes(destination), "6789");
    ASSERT_EQ(source.Seek(1, 1), 0);
    EXPECT_EQ(QanZStorage::CopyStorageRange(&destination, &source, 3, 0), 0);
    EXPECT_EQ(Bytes(destination), "6789123");
}

TEST(QanZStorage, LinesEndWithTheProcessTerminator)
{
    QanZStorageMemoryWrite s;
    EXPECT_EQ(s.WriteLine("a"), 0);
    EXPECT_EQ(s.WriteLine(nullptr), 0);
    EXPECT_EQ(QanZStorage::SetNewLine("abc"), -1);
    EXPECT_EQ(QanZStorage::SetNewLine("\n"), 0);
    EXPECT_EQ(s.WriteLine("b"), 0);
    EXPECT_EQ(QanZStorage::SetNewLine(nullptr), 0);
    EXPECT_EQ(s.WriteLine(nullptr), 0);
    EXPECT_EQ(s.WriteLine("c"), 0);
    EXPECT_EQ(QanZStorage::SetNewLine("\r\n"), 0);
    EXPECT_EQ(Bytes(s), "a\r\n\r\nb\nc");
}

} // namespace

namespace {

TEST(QanZStorageLines, PlainReaderIntoAString)
{
    // A CR LF pair across the 128-byte chunk boundary is one line end.
    const std::string straddle = std::string(127, 's') + "\r\nnext";
    const struct {
        const char* name;
        std::string text;
        bool keep;
        std::vector<std::string> lines;
    } cases[] = {
        {"CR LF", "abc\r\ndef", false, {"abc", "def"}},
        {"kept line end", "abc\r\ndef", true, {"abc\r\n", "def"}},
        {"two CR", "a\r\rb", false, {"a", "", "b"}},
        {"LF CR", "a\n\rb", false, {"a", "b"}},
        {"pair across chunks", straddle, false, {std::string(127, 's'), "next"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QanZStorageMemBrowse s(c.text.data(), static_cast<uint32_t>(c.text.size()));
        QanZString line;
        for (const std::string& expected : c.lines) {
            ASSERT_EQ(QanZStorageTools::ReadString(&s, &line, c.keep), 0);
            EXPECT_EQ(std::string(static_cast<const char*>(line)), expected);
        }
        EXPECT_EQ(QanZStorageTools::ReadString(&s, &line, c.keep), QanZStorageTools::kNothingRead);
    }
}

TEST(QanZStorageLines, CountBytes)
{
    QanZBuffer<int32_t> counts;
    QanZStorageMemoryWrite empty;
    ASSERT_EQ(QanZStorage::CountBytes(&empty, counts), 0);
    ASSERT_EQ(counts.GetCount(), 256);
    for (int32_t i = 0; i < 256; ++i)
        EXPECT_EQ(counts.GetData()[i], 0);

    std::string text(5000, 'a');
    text += "bbb";
    text += std::string(2, '\0');
    // Direct memory, and a storage read from its position (here past 1000 bytes).
    QanZStorageMemoryWrite direct;
    ASSERT_EQ(direct.WriteBytes(text.data(), static_cast<int32_t>(text.size())), 0);
    direct.Seek(0, QanZStorage::kSeekBegin);
    ASSERT_EQ(QanZStorage::CountBytes(&direct, counts), 0);
    EXPECT_EQ(counts.GetData()['a'], 5000);
    EXPECT_EQ(counts.GetData()['b'], 3);
    EXPECT_EQ(counts.GetData()[0], 2);
    QanZStorageMemBrowse browse(text.data(), static_cast<uint32_t>(text.size()));
    browse.Seek(1000, QanZStorage::kSeekBegin);
    ASSERT_EQ(QanZStorage::CountBytes(&browse, counts), 0);
    EXPECT_EQ(counts.GetData()['a'], 4000);
}

} // namespace
