#include "qanbasiclibs/qany/storage/QanZOpenFileStream.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/FileTreeSupport.h"

namespace {

using filetree::ReadFile;
using filetree::WriteFile;

TEST(QanZOpenFileStream, ModesAndTheWriterLock)
{
    filetree::TempDir temp;
    const std::string path = temp / "f";
    ASSERT_TRUE(WriteFile(path, "abc"));
    EXPECT_EQ(QanZOpenFileStream(path.c_str(), 0), nullptr);
    EXPECT_EQ(QanZOpenFileStream(path.c_str(), 4), nullptr);
    EXPECT_EQ(QanZOpenFileStream((temp / "missing").c_str(), 1), nullptr);
    EXPECT_EQ(QanZCreateNewFileStream(path.c_str()), nullptr) << "the file exists";

    FILE* reader = QanZOpenFileStream(path.c_str(), 1);
    ASSERT_NE(reader, nullptr);
    FILE* second = QanZOpenFileStream(("\x01" + path).c_str(), 1);
    ASSERT_NE(second, nullptr) << "readers share, also by the encoded name";
    EXPECT_EQ(QanZOpenFileStream(path.c_str(), 3), nullptr);
    EXPECT_EQ(QanZOpenFileStream(path.c_str(), 2), nullptr);
    EXPECT_EQ(ReadFile(path), "abc") << "a refused writer empties nothing";
    std::fclose(second);
    std::fclose(reader);

    FILE* updater = QanZOpenFileStream(path.c_str(), 2);
    ASSERT_NE(updater, nullptr);
    EXPECT_EQ(QanZOpenFileStream(path.c_str(), 1), nullptr);
    std::fputc('x', updater);
    std::fclose(updater);
    EXPECT_EQ(ReadFile(path), "xbc");

    FILE* writer = QanZOpenFileStream(path.c_str(), 3);
    ASSERT_NE(writer, nullptr);
    std::fputs("new", writer);
    std::fclose(writer);
    EXPECT_EQ(ReadFile(path), "new");

    FILE* created = QanZCreateNewFileStream((temp / "g").c_str());
    ASSERT_NE(created, nullptr);
    std::fclose(created);
    EXPECT_TRUE(filetree::Exists(temp / "g"));
}

} // namespace
