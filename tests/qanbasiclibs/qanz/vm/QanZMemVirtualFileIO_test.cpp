#include "qanbasiclibs/qanz/vm/QanZMemVirtualFileIO.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "qanbasiclibs/qany/storage/QanZStorageFile.h"
#include "tests/qanbasiclibs/qanz/vm/VmTestSupport.h"

using vmtest::Exists;
using vmtest::FileSize;

namespace {

// Records the sizes its Read is asked for and can fail the n-th read.
class RecordingIO : public QanZMemVirtualFileIO {
public:
    int16_t Read(void* buffer, uint32_t size, uint64_t offset) override
    {
        m_Reads.push_back(size);
        if (static_cast<int>(m_Reads.size()) == m_FailRead)
            return kErrVmRead;
        return QanZMemVirtualFileIO::Read(buffer, size, offset);
    }
    std::vector<uint32_t> m_Reads;
    int m_FailRead = 0;
};

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace

TEST(QanZMemVirtualFileIO, CreateRefusesAnExistingFileAndLeavesItAlone)
{
    vmtest::TempFolder dir;
    const std::string path = dir / "data.vm0";
    WriteFile(path, "precious");
    QanZMemVirtualFileIO io;
    EXPECT_EQ(io.Create(path.c_str(), 0), kErrVmFileExists);
    EXPECT_FALSE(io.IsOpen());
    EXPECT_EQ(FileSize(path), 8);
}

TEST(QanZMemVirtualFileIO, CreatedFileHasNoNameUntilClosed)
{
    vmtest::TempFolder dir;
    struct Case {
        uint64_t size;
    } cases[] = {{0}, {12345}};
    for (const Case& c : cases) {
        const std::string path = dir / ("f" + std::to_string(c.size));
        QanZMemVirtualFileIO io;
        ASSERT_EQ(io.Create(path.c_str(), c.size), 0);
        EXPECT_EQ(io.GetSize(), c.size);
        EXPECT_EQ(io.Create(path.c_str(), 0), kErrVmFileOpen);
        EXPECT_FALSE(Exists(path));
        ASSERT_EQ(io.Close(), 0);
        EXPECT_EQ(FileSize(path), static_cast<long long>(c.size));
        EXPECT_EQ(io.Close(), kErrVmCloseNotOpen);
    }
}

TEST(QanZMemVirtualFileIO, DeleteOfTheOpenFilesNameDropsIt)
{
    vmtest::TempFolder dir;
    const std::string path = dir / "drop.vm0";
    QanZMemVirtualFileIO io;
    ASSERT_EQ(io.Create(path.c_str(), 4096), 0);
    EXPECT_EQ(io.Delete(path.c_str()), 0);
    EXPECT_EQ(io.Close(), 0);
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(io.Delete(path.c_str()), QanZFile4html::kErrDeleteFailed);
}

TEST(QanZMemVirtualFileIO, ReadWriteAtOffsetsAndAtTheCurrentPosition)
{
    vmtest::TempFolder dir;
    const std::string path = dir / "rw";
    WriteFile(path, "0123456789abcdef");
    QanZMemVirtualFileIO io;
    char buffer[8] = {};
    EXPECT_EQ(io.Read(buffer, 8, 0), kErrVmFileNotOpen);
    EXPECT_EQ(io.Write(buffer, 8, 0), kErrVmFileNotOpen);
    EXPECT_EQ(io.Flush(), kErrVmFileNotOpen);
    ASSERT_EQ(io.Open(path.c_str(), QanZMemVirtualFileIO::kAnySize), 0);
    EXPECT_EQ(io.GetSize(), 16u);
    ASSERT_EQ(io.Read(buffer, 8, 0), 0);
    ASSERT_EQ(io.Read(buffer, 8, QanZMemVirtualFileIO::kCurrentPosition), 0);
    EXPECT_EQ(std::string(buffer, 8), "89abcdef");
    EXPECT_EQ(io.Read(buffer, 8, 12), kErrVmRead); // short
    EXPECT_EQ(io.Read(buffer, 8, UINT64_MAX - 3), kErrVmSeek);
    ASSERT_EQ(io.Write("XY", 2, 4), 0);
    ASSERT_EQ(io.Write("Z", 1, QanZMemVirtualFileIO::kCurrentPosition), 0);
    ASSERT_EQ(io.Read(buffer, 8, 0), 0);
    EXPECT_EQ(std::string(buffer, 8), "0123XYZ7");
    EXPECT_EQ(io.Flush(), 0);
    EXPECT_EQ(io.Open(path.c_str(), 16), kErrVmFileOpen);
}

TEST(QanZMemVirtualFileIO, OpenChecksExistenceAndExpectedSize)
{
    vmtest::TempFolder dir;
    const std::string path = dir / "sized";
    WriteFile(path, "12345");
    QanZMemVirtualFileIO io;
    EXPECT_EQ(io.Open((dir / "missing").c_str(), QanZMemVirtualFileIO::kAnySize), kErrVmFileOpenFailed);
    EXPECT_EQ(io.Open(path.c_str(), 6), kErrVmSizeMismatch);
    EXPECT_TRUE(io.IsOpen());
    EXPECT_EQ(io.Close(), 0);
    EXPECT_EQ(io.Open(path.c_str(), 5), 0);
    EXPECT_EQ(io.GetSize(), 5u);
}

TEST(QanZMemVirtualFileIO, ExpandNeverShrinks)
{
    vmtest::TempFolder dir;
    const std::string path = dir / "grow";
    QanZMemVirtualFileIO io;
    EXPECT_EQ(io.Expand(100), kErrVmFileNotOpen);
    ASSERT_EQ(io.Create(path.c_str(), 1000), 0);
    EXPECT_EQ(io.Expand(999), kErrVmShrink);
    EXPECT_EQ(io.GetSize(), 1000u);
    EXPECT_EQ(io.Expand(5000), 0);
    EXPECT_EQ(io.GetSize(), 5000u);
    ASSERT_EQ(io.Close(), 0);
    EXPECT_EQ(FileSize(path), 5000);
}

TEST(QanZMemVirtualFileIO, OffsetsPastTwoGibibytes)
{
    vmtest::TempFolder dir;
    const std::string path = dir / "big.vm0";
    QanZMemVirtualFileIO io;
    const uint64_t far = (uint64_t{3} << 30) + 7;
    // Sizes beyond 4 GiB and offsets beyond 2 GiB: the file stays sparse.
    ASSERT_EQ(io.Create(path.c_str(), uint64_t{5} << 30), 0);
    const char text[] = "beyond";
    ASSERT_EQ(io.Write(text, sizeof text, far), 0);
    char back[sizeof text] = {};
    ASSERT_EQ(io.Read(back, sizeof back, far), 0);
    EXPECT_STREQ(back, text);
    ASSERT_EQ(io.Delete(path.c_str()), 0);
    EXPECT_EQ(io.Close(), 0);
}

TEST(QanZMemVirtualFileIO, CopyToCopiesInChunksThroughTheSubclassRead)
{
    vmtest::TempFolder dir;
    const std::string source = dir / "source";
    std::string bytes(40000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    WriteFile(source, bytes);
    RecordingIO io;
    EXPECT_EQ(io.CopyTo((dir / "x").c_str()), kErrVmFileNotOpen);
    ASSERT_EQ(io.Open(source.c_str(), QanZMemVirtualFileIO::kAnySize), 0);
    const std::string target = dir / "target";
    WriteFile(target, "old content that is replaced");
    ASSERT_EQ(io.CopyTo(target.c_str()), 0);
    EXPECT_EQ(io.m_Reads, (std::vector<uint32_t>{16384, 16384, 7232}));
    std::ifstream in(target, std::ios::binary);
    const std::string copied((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(copied, bytes);

    io.m_Reads.clear();
    io.m_FailRead = 2;
    const std::string failed = dir / "failed";
    EXPECT_EQ(io.CopyTo(failed.c_str()), kErrVmRead);
    EXPECT_FALSE(Exists(failed));
}

TEST(QanZMemVirtualFileIO, CopyOfAnEmptyFileAndReopen)
{
    vmtest::TempFolder dir;
    const std::string source = dir / "empty";
    WriteFile(source, "");
    QanZMemVirtualFileIO io;
    ASSERT_EQ(io.Open(source.c_str(), 0), 0);
    ASSERT_EQ(io.CopyTo((dir / "copy").c_str()), 0);
    EXPECT_EQ(FileSize(dir / "copy"), 0);
    EXPECT_EQ(io.Reopen(), 0);
    EXPECT_TRUE(io.IsOpen());
    QanZMemVirtualFileIO unnamed;
    ASSERT_EQ(unnamed.Create((dir / "unnamed").c_str(), 10), 0);
    EXPECT_EQ(unnamed.Reopen(), 0);
    EXPECT_FALSE(Exists(dir / "unnamed"));
    EXPECT_EQ(unnamed.Write("k", 1, 3), 0);
}

TEST(QanZMemVirtualFileIO, MarkedNamesAreDecoded)
{
    vmtest::TempFolder dir;
    // 0x01 marks the encoded form; U+00E9 is the group 90 A0 EE B9.
    const std::string marked = "\x01" + dir.Path() + "/caf\x90\xA0\xEE\xB9.vm0";
    EXPECT_EQ(QanZMemVirtualFileIO::SystemPath(marked.c_str()), dir / "caf\xC3\xA9.vm0");
    QanZMemVirtualFileIO io;
    ASSERT_EQ(io.Create(marked.c_str(), 3), 0);
    ASSERT_EQ(io.Close(), 0);
    EXPECT_EQ(FileSize(dir / "caf\xC3\xA9.vm0"), 3);
}
