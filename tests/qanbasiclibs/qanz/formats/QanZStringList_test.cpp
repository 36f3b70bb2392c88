#include "qanbasiclibs/qanz/formats/QanZStringList.h"

#include <gtest/gtest.h>

namespace {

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
    EXPECT_STREQ(list.GetAt(1).GetText(), "");
    EXPECT_STREQ(list.GetAt(-1).GetText(), "");
    EXPECT_STREQ(list.GetAt(0).GetText(), "a");
}

} // namespace
