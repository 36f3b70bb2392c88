#include "qanbasiclibs/qanz/formats/QanZStringList.h"

#include <gtest/gtest.h>

#include "qanbasiclibs/qanz/core/QanZDebug.h"

namespace {

void IgnoreTrace(const char*) {}

TEST(QanZStringList, AddTailKeepsOrderAndCopies)
{
    QanZStringList list;
    char text[] = "one";
    EXPECT_TRUE(list.AddTail(text));
    text[0] = 'X'; // the list holds its own copy
    EXPECT_TRUE(list.AddTail("two"));
    EXPECT_TRUE(list.AddTail(""));
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_STREQ(list.GetAt(0).GetText(), "one");
    EXPECT_STREQ(list.GetAt(1).GetText(), "two");
    EXPECT_STREQ(list.GetAt(2).GetText(), "");
    EXPECT_STREQ(list.GetAt(1).GetText(), "two");
}

TEST(QanZStringList, TextsTakeTheLibraryDefaultCodePage)
{
    QanZStringList list;
    list.AddTail("\x01marked-looking");
    EXPECT_EQ(list.GetAt(0).GetCodePage(), QanZString().GetCodePage());
}

TEST(QanZStringList, IndexOutsideTheListAnswersAnEmptyText)
{
    QanZStringList list;
    list.AddTail("a");
    QanZDebug::SetTraceCallback(&IgnoreTrace); // the report goes to the trace output
    int before = 0;
    QanZDebug::GetAssertCount(&before);
    EXPECT_STREQ(list.GetAt(1).GetText(), "");
    EXPECT_STREQ(list.GetAt(-1).GetText(), "");
    int after = 0;
    QanZDebug::GetAssertCount(&after);
    QanZDebug::SetTraceCallback(nullptr);
    EXPECT_EQ(after, before + 2);
    EXPECT_STREQ(list.GetAt(0).GetText(), "a");
}

} // namespace
