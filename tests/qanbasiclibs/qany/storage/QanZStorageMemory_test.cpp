#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>


namespace {

TEST(QanZStorageMemBrowse, ReadsAreCutAtTheEnd)
{
    const char data[] = "0123456789";
    QanZStorageMemBrowse s(data, 10);
    EXPECT_EQ(s.GetStorageType(), 6);
    EXPECT_EQ(s.GetAttributes(), 0xA1);
    ASSERT_EQ(s.Seek(8, 1), 0);
    char out[4] = {};
    int32_t count = 4;
    EXPECT_EQ(s.Read(out, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(std::string(out, 2), "89");
    count = 4;
    EXPECT_EQ(s.Read(out, &count), kErrStorageEndOfData);
    EXPECT_EQ(count, 0);
    count = 1;
    EXPECT_EQ(s.Write("x", &count), kErrStorageNotSupported);
    EXPECT_EQ(s.SetSize(3), kErrStorageSetSize);

    QanZStorageMemBrowse nothing(nullptr, 50);
    EXPECT_EQ(nothing.GetSize(), 0);

    // A shrinking buffer pulls the position in.
    ASSERT_EQ(s.SetBuffer(data, 4), 0);
    EXPECT_EQ(s.GetPos(), 4);
    EXPECT_EQ(s.GetSize(), 4);
}

TEST(QanZStorageMemBrowse, CacheKeyOnlyWhenOneIsSet)
{
    QanZStorageMemBrowse s("ab", 2);
    QanZCacheManKey key;
    EXPECT_EQ(s.GetCacheManKey(&key), -1);
    s.m_Key.AddInt(42);
    EXPECT_EQ(s.GetCacheManKey(nullptr), -1);
    EXPECT_EQ(s.GetCacheManKey(&key), 0);
    EXPECT_TRUE(key == s.m_Key);
}

TEST(QanZStorageMemory, WritesStayInsideAndResizingTakesACopy)
{
    char caller[10];
    std::memcpy(caller, "0123456789", 10);
    QanZStorageMemory s(caller, 10);
    EXPECT_EQ(s.GetStorageType(), 7);
    EXPECT_EQ(s.GetAttributes(), 0xE3);
    ASSERT_EQ(s.Seek(8, 1), 0);
    int32_t count = 6;
    EXPECT_EQ(s.Write("abcdef", &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(std::string(caller, 10), "01234567ab");
    count = 1;
    EXPECT_EQ(s.Write("z", &count), kErrStorageEndOfData);
    EXPECT_EQ(count, 0);

    ASSERT_EQ(s.SetSize(20), 0);
    EXPECT_EQ(s.GetSize(), 20);
    EXPECT_NE(s.GetBuffer(), reinterpret_cast<uint8_t*>(caller));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s.GetBuffer()), 20), std::string("01234567ab") + std::string(10, '\0'));
    ASSERT_EQ(s.Seek(0, 1), 0);
    count = 1;
    ASSERT_EQ(s.Write("Q", &count), 0);
    EXPECT_EQ(caller[0], '0'); // the caller's bytes are left alone from now on

    EXPECT_EQ(s.SetSize(-1), kErrStorageSetSize);
    EXPECT_EQ(s.GetSize(), 20);
    ASSERT_EQ(s.SetSize(0), 0);
    EXPECT_EQ(s.GetSize(), 0);
    EXPECT_EQ(s.GetBuffer(), nullptr);
}

TEST(QanZStorageMemory, CopiesShareTheBlock)
{
    auto first = std::make_unique<QanZStorageMemory>(nullptr, 0);
    ASSERT_EQ(first->SetSize(4), 0);
    ASSERT_EQ(first->WriteBytes("wxyz", 4), 0);
    QanZStorageMemory copy(*first);
    EXPECT_EQ(copy.GetPos(), 0);
    EXPECT_EQ(copy.GetSize(), 4);
    int32_t count = 1;
    ASSERT_EQ(copy.Write("W", &count), 0);
    EXPECT_EQ(first->GetBuffer()[0], 'W');
    first.reset();
    char out[4];
    EXPECT_EQ(copy.ReadBytes(out, 3), 0);
    EXPECT_EQ(std::string(out, 3), "xyz");

    // A storage over caller memory has no block to share.
    char caller[3] = {'a', 'b', 'c'};
    QanZStorageMemory view(caller, 3);
    QanZStorageMemory empty(view);
    EXPECT_EQ(empty.GetSize(), 0);
}

TEST(QanZStorageMemoryWrite, GrowsInUnits)
{
    QanZStorageMemoryWrite s;
    EXPECT_EQ(s.GetStorageType(), 8);
    EXPECT_EQ(s.GetBuffer(), nullptr);
    std::vector<char> ten(10, 'a');
    ASSERT_EQ(s.WriteBytes(ten.data(), 10), 0);
    EXPECT_EQ(s.m_Capacity, 153600);
    std::vector<char> big(200000, 'b');
    ASSERT_EQ(s.WriteBytes(big.data(), 200000), 0);
    EXPECT_EQ(s.m_Capacity, 307200);
    EXPECT_EQ(s.GetSize(), 200010);
    EXPECT_EQ(s.GetBuffer()[9], 'a');
    EXPECT_EQ(s.GetBuffer()[200009], 'b');

    QanZStorageMemoryWrite small;
    small.SetGrowSize(65536);
    ASSERT_EQ(small.WriteBytes(ten.data(), 10), 0);
    EXPECT_EQ(small.m_Capacity, 65536);
    ASSERT_EQ(small.Compact(), 0);
    EXPECT_EQ(small.m_Capacity, 10);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(small.GetBuffer()), 10), std::string(10, 'a'));

    // A first write larger than the grow size still fits.
    QanZStorageMemoryWrite tiny;
    tiny.SetGrowSize(16);
    ASSERT_EQ(tiny.WriteBytes(ten.data(), 10), 0);
    ASSERT_EQ(tiny.WriteBytes(big.data(), 100), 0);
    EXPECT_EQ(tiny.GetSize(), 110);
}

TEST(QanZStorageMemoryWrite, SeeksAreClampedAndReported)
{
    QanZStorageMemoryWrite s;
    std::vector<char> data(100, 'x');
    ASSERT_EQ(s.WriteBytes(data.data(), 100), 0);
    EXPECT_EQ(s.Seek(150, 1), kErrStoragePosition);
    EXPECT_EQ(s.GetPos(), 100);
    EXPECT_EQ(s.Seek(-20, 2), 0);
    EXPECT_EQ(s.GetPos(), 80);
    EXPECT_EQ(s.Seek(-90, 3), kErrStoragePosition);
    EXPECT_EQ(s.GetPos(), 0);
    EXPECT_EQ(s.Seek(5, 9), 0);
    EXPECT_EQ(s.GetPos(), 0);

    int32_t available = 0;
    uint8_t* direct = s.GetDirectPointer(&available);
    EXPECT_EQ(direct, s.GetBuffer());
    EXPECT_EQ(available, 100);
}

TEST(QanZStorageMemoryWrite, ShrinkingOnlyLowersTheSize)
{
    QanZStorageMemoryWrite s;
    std::vector<char> data(100, 'x');
    ASSERT_EQ(s.WriteBytes(data.data(), 100), 0);
    ASSERT_EQ(s.Seek(90, 1), 0);
    ASSERT_EQ(s.SetSize(40), 0);
    EXPECT_EQ(s.GetSize(), 40);
    char out[4];
    int32_t count = 4;
    EXPECT_EQ(s.Read(out, &count), kErrStorageEndOfData);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(s.WriteBytes("12345", 5), 0);
    EXPECT_EQ(s.GetSize(), 95);
    // Growing zero-fills past the old size.
    ASSERT_EQ(s.SetSize(200), 0);
    EXPECT_EQ(s.GetBuffer()[94], '5');
    EXPECT_EQ(s.GetBuffer()[150], 0);
}

} // namespace
