#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZStringReplace.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "qanbasiclibs/qany/storage/QanZStorageReader.h"
#include "qanbasiclibs/qany/storage/QanZStorageTools.h"

TEST(QanZStringReplace, TableAndExpansion)
{
    QanZStringReplace table;
    EXPECT_EQ(QanZStringReplace::Hash("ab"), 0x03);
    EXPECT_EQ(QanZStringReplace::Hash("AB"), 0x03);
    EXPECT_EQ(table.Set("root", "x"), 0);
    EXPECT_EQ(table.Set("empty", ""), 0);
    int32_t bucket = -1;
    EXPECT_EQ(table.Find("ROOT", &bucket, nullptr), nullptr);
    EXPECT_EQ(bucket, QanZStringReplace::Hash("root"));
    EXPECT_EQ(table.Set(nullptr, "x"), -1);

    struct Row {
        const char* text;
        int16_t result;
        const char* after;
    };
    const Row rows[] = {
        {"abc%root%def", 0, "abcxdef"}, {"%%abc", 1, "%%abc"},    {"abc%root", 1, "abc%root"},
        {"a%ROOT%b", 1, "a%ROOT%b"},    {"a%empty%b", 0, "ab"},   {"%root%%root%", 0, "x%root%"},
    };
    for (const Row& r : rows) {
        QanZStringEx2 text(r.text);
        EXPECT_EQ(ExpandVariable(&table, &text), r.result) << r.text;
        EXPECT_STREQ(static_cast<const char*>(text), r.after) << r.text;
    }
    // A self-referencing value is inserted once, never rescanned by the call.
    EXPECT_EQ(table.Set("self", "%self%"), 0);
    QanZStringEx2 self("<%self%>");
    EXPECT_EQ(ExpandVariable(&table, &self), 0);
    EXPECT_STREQ(static_cast<const char*>(self), "<%self%>");
    EXPECT_EQ(LookupNameReference(&table, nullptr), 1);

    EXPECT_EQ(table.Set("root", nullptr), 0);
    EXPECT_EQ(table.Set("root", nullptr), -1);
    EXPECT_EQ(table.Find("root", nullptr, nullptr), nullptr);
}

TEST(QanZStorageTools, ReadString)
{
    std::string bytes = "A\r\nB\n\nC";
    QanZStorageMemory storage(bytes.data(), static_cast<int32_t>(bytes.size()));
    QanZStorageReader reader(&storage);
    std::vector<std::string> lines;
    QanZStringEx2 line;
    while (reader.ReadString(&line) == 0)
        lines.push_back(static_cast<const char*>(line));
    EXPECT_EQ(lines, (std::vector<std::string>{"A", "B", "", "C"}));

    struct Row {
        std::string bytes;
        bool keep;
        std::string line;
        int32_t after;
    };
    const std::string longLine(300, 'x');
    const Row rows[] = {
        {"X\r\nY", true, "X\r\n", 3},
        {"X\r\nY", false, "X", 3},
        {"X\n\rY", false, "X", 3},
        {"X\r\rY", false, "X", 2},
        {longLine + "\n", false, longLine, 301},
        {std::string("a\0b\n", 4), false, "a", 4},
    };
    for (const Row& r : rows) {
        std::string data = r.bytes;
        QanZStorageMemory s(data.data(), static_cast<int32_t>(data.size()));
        QanZStringEx2 out;
        EXPECT_EQ(QanZStorageTools::ReadString(&s, &out, r.keep), 0);
        EXPECT_EQ(std::string(static_cast<const char*>(out)), r.line);
        EXPECT_EQ(s.GetPos(), r.after);
    }
    std::string empty;
    QanZStorageMemory none(empty.data(), 0);
    QanZStringEx2 out;
    EXPECT_EQ(QanZStorageTools::ReadString(&none, &out, false), QanZStorageTools::kNothingRead);
}
