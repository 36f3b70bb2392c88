#include "qanbasiclibs/qany/storage/QanZStorageReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

namespace {

std::vector<std::string> Lines(const std::string& text, int32_t window)
{
    QanZStorageMemBrowse source(text.data(), static_cast<uint32_t>(text.size()));
    QanZStorageReader reader(&source, window);
    std::vector<std::string> lines;
    QanZString line;
    while (reader.ReadString(&line) == 0)
        lines.emplace_back(line.GetText());
    return lines;
}

TEST(QanZStorageReader, LineEnds)
{
    using V = std::vector<std::string>;
    const struct {
        const char* name;
        std::string text;
        int32_t window;
        V lines;
    } cases[] = {
        {"CR LF pairs", "abc\r\ndef", 4096, V{"abc", "def"}},
        {"LF CR pair", "abc\n\rdef\n", 4096, V{"abc", "def"}},
        {"two CR give an empty line", "a\r\rb", 4096, V{"a", "", "b"}},
        {"a pair across windows", "abc\r\ndef", 4, V{"abc", "def"}},
        {"a line longer than the window", std::string(100, 'x') + "\nend", 16, V{std::string(100, 'x'), "end"}},
        {"nothing", "", 4096, V{}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Lines(c.text, c.window), c.lines) << c.name;
}

TEST(QanZStorageReader, FillBufferWindows)
{
    const std::string text(10, 'z');
    QanZStorageMemBrowse source(text.data(), 10);
    {
        QanZStorageReader reader(&source, 4096);
        EXPECT_EQ(reader.FillBuffer(), 0);
        EXPECT_EQ(reader.m_WindowStart, 0);
        EXPECT_EQ(reader.m_WindowEnd, 10);
        reader.m_Position = 10;
        EXPECT_EQ(reader.FillBuffer(), -1);
        reader.m_Position = 3;
    }
    // Letting go puts the storage at the reader's position.
    EXPECT_EQ(source.GetPos(), 3);

    // A larger buffer is kept; the window is the configured size.
    const std::string big(20000, 'q');
    QanZStorageMemBrowse large(big.data(), 20000);
    QanZStorageReader reader(&large, 4096);
    ASSERT_NE(reader.m_Buffer.Alloc(8192, true), nullptr);
    EXPECT_EQ(reader.FillBuffer(), 0);
    EXPECT_EQ(reader.m_Buffer.GetCount(), 8192);
    EXPECT_EQ(reader.m_WindowEnd - reader.m_WindowStart, 4096);

    QanZStorageReader none(nullptr, 4096);
    EXPECT_EQ(none.FillBuffer(), -1);
    QanZString line;
    EXPECT_EQ(none.ReadString(&line), -1);
}

} // namespace
