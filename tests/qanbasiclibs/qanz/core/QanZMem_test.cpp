#include "qanbasiclibs/qanz/core/QanZMem.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(QanZMem, MemCopy)
{
    struct Case {
        int32_t length;
        const char* expected;
    };
    const Case cases[] = {
        {5, "hello......"},
        {0, "..........."},
        {-1, "..........."}, // a negative length copies nothing
        {INT32_MIN, "..........."},
    };
    for (const Case& c : cases) {
        char dst[12] = "...........";
        EXPECT_EQ(QanZMem::MemCopy(dst, "hello world", c.length), dst);
        EXPECT_STREQ(dst, c.expected) << c.length;
    }
}

TEST(QanZMem, ZeroQWordClearsAPointer)
{
    int value = 3;
    int* p = &value;
    QanZZeroQWord(&p);
    EXPECT_EQ(p, nullptr);
    uint64_t q = ~0ull;
    QanZZeroQWord(&q);
    EXPECT_EQ(q, 0u);
    QanZZeroQWord(nullptr);
}

} // namespace
