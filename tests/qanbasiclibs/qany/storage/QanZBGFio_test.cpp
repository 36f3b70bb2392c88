#include "qanbasiclibs/qany/storage/QanZBGFio.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "tests/support/FileTreeSupport.h"

namespace {

using filetree::ReadFile;
using filetree::WriteFile;

class QanZBGFioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_Temp.path().empty());
        m_Dir = m_Temp.path();
        m_Path = m_Dir + "/picture.jpg";
    }
    filetree::TempDir m_Temp;
    std::string m_Dir, m_Path;
};

TEST(QanZBGFioMem, ReadsWritesAndSeeksStayInside)
{
    char data[11] = "0123456789";
    QanZBGFioMem mem(data, 10);
    EXPECT_TRUE(mem.IsMemory());
    ASSERT_EQ(mem.Seek(6, 0), 0);
    char out[8] = {};
    EXPECT_EQ(mem.Read(out, 8, nullptr), 4);
    EXPECT_EQ(std::string(out, 4), "6789");
    EXPECT_EQ(mem.GetPos(), 10);
    ASSERT_EQ(mem.Seek(6, 0), 0);
    EXPECT_EQ(mem.Write("abcdefgh", 8), 4);
    EXPECT_EQ(std::string(data, 10), "012345abcd");

    const struct {
        int offset, origin, answer, position;
    } seeks[] = {{10, 0, -1, 10}, {-2, 2, 0, 8}, {1, 1, 0, 9}, {-20, 1, -1, 10}, {0, 0, 0, 0}, {3, 7, 0, 3}};
    for (const auto& s : seeks) {
        EXPECT_EQ(mem.Seek(s.offset, s.origin), s.answer) << s.offset << "/" << s.origin;
        EXPECT_EQ(mem.GetPos(), s.position) << s.offset << "/" << s.origin;
    }
    // A null buffer hands out the bytes in place.
    void* where = nullptr;
    EXPECT_EQ(mem.Read(nullptr, 2, &where), 2);
    EXPECT_EQ(where, data + 3);
    EXPECT_EQ(mem.GetSize(), 10);
}

TEST_F(QanZBGFioTest, WholeFileReaderAndItsFacade)
{
    WriteFile(m_Path, "JFIF and the rest of the picture");
    QanZBGFioMemMap reader;
    EXPECT_EQ(reader.Close(), -1);
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.GetSize(), 0);
    ASSERT_EQ(reader.Open(m_Path.c_str()), 0);
    EXPECT_TRUE(QanZBGFioMemMap::IsMemMapMode());
    EXPECT_EQ(reader.Open(m_Path.c_str()), -1);
    EXPECT_TRUE(reader.IsOpen());
    EXPECT_FALSE(reader.IsMemory());
    EXPECT_EQ(reader.GetSize(), 32);
    // Another program cuts the file: the reader keeps its copy.
    ASSERT_EQ(truncate(m_Path.c_str(), 4), 0);
    char out[32];
    EXPECT_EQ(reader.Read(out, 32, nullptr), 32);
    EXPECT_EQ(std::string(out, 4), "JFIF");
    EXPECT_EQ(reader.Seek(0, 0), 0);
    EXPECT_EQ(reader.GetPos(), 0);
    EXPECT_EQ(reader.Write("x", 1), 0);
    EXPECT_EQ(reader.Close(), 0);
    EXPECT_EQ(reader.Close(), -1);

    WriteFile(m_Path, "");
    EXPECT_EQ(reader.Open(m_Path.c_str()), -1); // nothing to serve
    EXPECT_EQ(reader.Open((m_Dir + "/missing").c_str()), -1);
    EXPECT_FALSE(reader.IsOpen());
}

TEST_F(QanZBGFioTest, FileStreamWritesAndReads)
{
    WriteFile(m_Path, "an older and longer picture");
    {
        QanZBGFio writer;
        ASSERT_EQ(writer.OpenWrite(m_Path.c_str()), 0);
        EXPECT_EQ(writer.OpenWrite(m_Path.c_str()), -1);
        EXPECT_EQ(writer.Write("\xFF\xD8", 2), 2);
        EXPECT_EQ(writer.Write("body", 4), 4);
        EXPECT_EQ(writer.GetPos(), 6);
        EXPECT_EQ(writer.GetSize(), 6);
        EXPECT_EQ(ReadFile(m_Path), "an older and longer picture"); // untouched until Close
        EXPECT_EQ(writer.Close(), 0);
        EXPECT_FALSE(writer.IsOpen());
    }
    EXPECT_EQ(ReadFile(m_Path), "\xFF\xD8" "body");

    // A writer that never closes leaves the old file.
    {
        QanZBGFio writer;
        ASSERT_EQ(writer.OpenWrite(m_Path.c_str()), 0);
        writer.Write("half", 4);
    }
    EXPECT_EQ(ReadFile(m_Path), "\xFF\xD8" "body");

    QanZBGFio reader;
    EXPECT_EQ(reader.OpenRead((m_Dir + "/missing").c_str()), -1);
    ASSERT_EQ(reader.OpenRead(m_Path.c_str()), 0);
    EXPECT_FALSE(reader.IsMemory());
    void* first = nullptr;
    EXPECT_EQ(reader.Read(nullptr, 2, &first), 2);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::memcmp(first, "\xFF\xD8", 2), 0);
    void* second = nullptr;
    EXPECT_EQ(reader.Read(nullptr, 10, &second), 4); // the scratch buffer is replaced
    EXPECT_EQ(std::memcmp(second, "body", 4), 0);
    EXPECT_EQ(reader.Seek(-4, 2), 0);
    char out[4];
    EXPECT_EQ(reader.Read(out, 4, nullptr), 4);
    EXPECT_EQ(std::string(out, 4), "body");
    EXPECT_EQ(reader.Seek(-100, 1), -1);
    EXPECT_EQ(reader.Write("x", 1), 0); // opened for reading
    EXPECT_EQ(reader.Close(), 0);
}

} // namespace
