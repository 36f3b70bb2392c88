#include "qanbasiclibs/qany/storage/QanZStorageFilter.h"

#include <gtest/gtest.h>

#include <string>

#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

namespace {

TEST(QanZStorageFilter, ForwardsAndCountsItsOwnPosition)
{
    const char data[] = "0123456789abcdefghij";
    QanZStorageMemBrowse source(data, 20);
    ASSERT_EQ(source.Seek(12, 1), 0);
    QanZStorageFilter filter(&source);
    EXPECT_EQ(filter.GetStorageType(), 5);
    EXPECT_EQ(filter.GetPos(), 12);
    EXPECT_EQ(filter.GetAttributes(), source.GetAttributes());
    char out[4];
    ASSERT_EQ(filter.ReadBytes(out, 4), 0);
    EXPECT_EQ(std::string(out, 4), "cdef");
    EXPECT_EQ(filter.GetPos(), 16);
    EXPECT_EQ(source.GetPos(), 16);
    EXPECT_EQ(filter.GetSize(), 20);
    // A failing source read leaves the position.
    ASSERT_EQ(filter.Seek(0, 2), 0);
    source.m_Position = 3; // moved behind the filter's back
    int32_t count = 1;
    EXPECT_EQ(filter.Write("x", &count), kErrStorageNotSupported);
    EXPECT_EQ(filter.GetPos(), 20);
    EXPECT_EQ(filter.SetSize(5), kErrStorageSetSize);
    EXPECT_EQ(filter.Flush(), 0);

    QanZStorageFilter none(nullptr);
    EXPECT_EQ(none.GetPosImpl(), kErrStorageNoSource);
    EXPECT_EQ(none.GetSize(), 0);
    EXPECT_EQ(none.GetAttributes(), 0);
    EXPECT_EQ(none.Seek(0, 1), kErrStorageNoSource);
    EXPECT_EQ(none.Read(out, &count), kErrStorageNoSource);
    EXPECT_EQ(none.Flush(), kErrStorageNoSource);
    EXPECT_EQ(none.SetSize(1), kErrStorageNoSource);
}

} // namespace
