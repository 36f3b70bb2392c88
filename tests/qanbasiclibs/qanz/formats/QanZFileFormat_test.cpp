#include "qanbasiclibs/qanz/formats/QanZFileFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ChunkFile.h"
#include "tests/support/FileTreeSupport.h"
#include "tests/support/ToolOracle.h"

namespace {

using filetree::ReadFile;
using filetree::WriteFile;

// The engine's encoded wide form of a plain ASCII path: the marker byte, then
// the ASCII characters as themselves.
std::string Encoded(const std::string& path)
{
    return "\x01" + path;
}

using chunkfile::Word;

std::string Header(bool bigEndian = false, uint32_t byteOrder = 0, uint32_t version = 1, uint32_t first = 76)
{
    uint8_t bytes[QanZFileFormat::kHeaderSize];
    QanZFileFormat::MakeHeader(bytes);
    return std::string(reinterpret_cast<char*>(bytes), 64) + Word(byteOrder, bigEndian) + Word(version, bigEndian) +
           Word(first, bigEndian);
}

std::string Chunk(uint32_t id, uint32_t second, const std::string& data, bool bigEndian = false,
                  int64_t length = -1)
{
    const uint32_t total = length >= 0 ? static_cast<uint32_t>(length) : static_cast<uint32_t>(data.size() + 20);
    return Word(total, bigEndian) + Word(1, bigEndian) + Word(id, bigEndian) + Word(second, bigEndian) +
           Word(20, bigEndian) + data;
}

struct Walked {
    uint32_t id;
    uint32_t second;
    std::string data;
    bool operator==(const Walked&) const = default;
};

// Every chunk up to the first failure, with the failure's code.
std::vector<Walked> Walk(QanZFileFormat& file, int16_t* end)
{
    std::vector<Walked> chunks;
    for (int guard = 0; guard < 1000; ++guard) {
        uint32_t id = 0, second = 0, length = 0;
        const int16_t r = file.NextChunk(&id, &second, &length);
        if (r != 0) {
            *end = r;
            return chunks;
        }
        std::string data(length, '\0');
        EXPECT_EQ(file.ReadData(data.data(), length), 0);
        chunks.push_back({id, second, data});
    }
    ADD_FAILURE() << "the chunk walk did not end";
    return chunks;
}

class QanZFileFormatTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_Temp.path().empty()); }
    filetree::TempDir m_Temp;
    std::string m_Path = m_Temp / "file.iif";
};

TEST_F(QanZFileFormatTest, WrittenFileHasTheLayoutAndWalksBack)
{
    {
        QanZFileFormat file;
        ASSERT_EQ(file.Create(m_Path.c_str()), 0);
        EXPECT_STREQ(file.GetFileName(), m_Path.c_str());
        ASSERT_EQ(file.BeginChunk(256, 0), 0);
        ASSERT_EQ(file.WriteChunkData("abc", 3), 0);
        ASSERT_EQ(file.WriteChunkData("de", 2), 0);
        ASSERT_EQ(file.EndChunk(), 0);
        ASSERT_EQ(file.BeginChunk(7, 9), 0); // no data: total length 20
        ASSERT_EQ(file.EndChunk(), 0);
        ASSERT_EQ(file.BeginChunk(1, 0), 0);
        ASSERT_EQ(file.WriteChunkData("xyz", 3), 0);
        ASSERT_EQ(file.EndChunk(), 0);
        ASSERT_EQ(file.Close(), 0);
        EXPECT_EQ(file.GetFileName(), nullptr);
    }
    const std::string expected = Header() + Chunk(256, 0, "abcde") + Chunk(7, 9, "") + Chunk(1, 0, "xyz");
    EXPECT_EQ(ReadFile(m_Path), expected);
    EXPECT_EQ(expected.substr(0, 32), std::string("QAN Multi purpose file format.\x1A\0", 32));

    QanZFileFormat file;
    ASSERT_EQ(file.Open(m_Path.c_str()), 0);
    EXPECT_FALSE(file.IsBigEndian());
    EXPECT_EQ(file.GetFileSize(), static_cast<int64_t>(expected.size()));
    int16_t end = 0;
    EXPECT_EQ(Walk(file, &end),
              (std::vector<Walked>{{256, 0, "abcde"}, {7, 9, ""}, {1, 0, "xyz"}}));
    EXPECT_EQ(end, QanZFileFormat::kErrRead);
    EXPECT_EQ(file.Close(), 0);
}

TEST_F(QanZFileFormatTest, PythonChunkWalkerReadsOurFile)
{
    QAN_REQUIRE_TOOL("python3");
    {
        QanZFileFormat file;
        ASSERT_EQ(file.Create(m_Path.c_str()), 0);
        for (uint32_t id : {256u, 1u, 14u}) {
            ASSERT_EQ(file.BeginChunk(id, id * 2), 0);
            const std::string data(id, 'q');
            ASSERT_EQ(file.WriteChunkData(data.data(), data.size()), 0);
            ASSERT_EQ(file.EndChunk(), 0);
        }
        ASSERT_EQ(file.Close(), 0);
    }
    const std::string script =
        "import struct,sys\n"
        "d=open(sys.argv[1],'rb').read()\n"
        "assert d[:30]==b'QAN Multi purpose file format.'\n"
        "bo,ver,first=struct.unpack_from('<3I',d,64)\n"
        "p=first\n"
        "print(bo,ver,first)\n"
        "while p<len(d):\n"
        "  n,one,i,s,h=struct.unpack_from('<5I',d,p)\n"
        "  print(i,s,n-h,one)\n"
        "  p+=n\n";
    const std::string scriptPath = m_Temp / "walk.py";
    ASSERT_TRUE(WriteFile(scriptPath, script));
    const auto r = testsupport::RunTool("python3 " + testsupport::ShellQuote(scriptPath) + " " +
                                        testsupport::ShellQuote(m_Path));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "0 1 76\n256 512 256 1\n1 2 1 1\n14 28 14 1\n");
}

TEST_F(QanZFileFormatTest, HeaderOnlyFileHasNoChunk)
{
    ASSERT_TRUE(WriteFile(m_Path, Header()));
    QanZFileFormat file;
    ASSERT_EQ(file.Open(m_Path.c_str()), 0);
    EXPECT_EQ(file.NextChunk(nullptr, nullptr, nullptr), QanZFileFormat::kErrRead);
    EXPECT_EQ(file.GetChunkPosition(), 76);
}

TEST_F(QanZFileFormatTest, UnreadChunkReturnsTheSameChunkOnce)
{
    ASSERT_TRUE(WriteFile(m_Path, Header() + Chunk(5, 0, "one") + Chunk(6, 0, "two")));
    QanZFileFormat file;
    ASSERT_EQ(file.Open(m_Path.c_str()), 0);
    EXPECT_EQ(file.UnreadChunk(), QanZFileFormat::kErrUnread) << "nothing read yet";
    uint32_t id = 0;
    ASSERT_EQ(file.NextChunk(&id, nullptr, nullptr), 0);
    EXPECT_EQ(id, 5u);
    EXPECT_EQ(file.UnreadChunk(), 0);
    EXPECT_EQ(file.UnreadChunk(), QanZFileFormat::kErrUnread);
    ASSERT_EQ(file.NextChunk(&id, nullptr, nullptr), 0);
    EXPECT_EQ(id, 5u);
    ASSERT_EQ(file.NextChunk(&id, nullptr, nullptr), 0);
    EXPECT_EQ(id, 6u);
}

TEST_F(QanZFileFormatTest, BigEndianFilesReadTheirHeaders)
{
    ASSERT_TRUE(WriteFile(m_Path, Header(true, 1) + Chunk(1, 3, "data", true) + Chunk(256, 0, "", true)));
    QanZFileFormat file;
    ASSERT_EQ(file.Open(m_Path.c_str()), 0);
    EXPECT_TRUE(file.IsBigEndian());
    EXPECT_EQ(file.GetHeader().version, 1u);
    int16_t end = 0;
    EXPECT_EQ(Walk(file, &end), (std::vector<Walked>{{1, 3, "data"}, {256, 0, ""}}));
    EXPECT_EQ(end, QanZFileFormat::kErrRead);

    // A little-endian header that claims the other order reads as version 2^24.
    ASSERT_TRUE(WriteFile(m_Path, Header(false, 1) + Chunk(1, 3, "data")));
    QanZFileFormat other;
    EXPECT_EQ(other.Open(m_Path.c_str()), QanZFileFormat::kErrVersion);
    EXPECT_FALSE(other.IsOpen());
    EXPECT_EQ(other.GetFileName(), nullptr);
}

TEST_F(QanZFileFormatTest, DamagedFilesEndTheWalkWithAnError)
{
    const std::string good = Chunk(1, 0, "abcd");
    struct Case {
        const char* name;
        std::string bytes;
        int16_t open;              // Open's result
        std::vector<uint32_t> ids; // chunks read before the walk stops
    };
    const Case cases[] = {
        {"empty file", "", QanZFileFormat::kErrRead, {}},
        {"truncated header", Header().substr(0, 50), QanZFileFormat::kErrRead, {}},
        {"version 2", Header(false, 0, 2), QanZFileFormat::kErrVersion, {}},
        {"first chunk at 0 would repeat forever", Header(false, 0, 1, 0) + good, QanZFileFormat::kErrVersion, {}},
        {"first chunk inside the header", Header(false, 0, 1, 40) + good, QanZFileFormat::kErrVersion, {}},
        {"first chunk past the end", Header(false, 0, 1, 100000) + good, 0, {}},
        {"truncated chunk header", Header() + good + good.substr(0, 12), 0, {1}},
        {"zero-length chunk", Header() + good + Chunk(2, 0, "xxxx", false, 0) + good, 0, {1}},
        {"length below the chunk header", Header() + Chunk(2, 0, "xxxx", false, 19) + good, 0, {}},
        {"chunk running past the end", Header() + good + Chunk(2, 0, "xxxx", false, 25), 0, {1}},
        {"absurd length", Header() + Chunk(2, 0, "xxxx", false, 0xFFFFFFFFu), 0, {}},
        {"truncated data", Header() + good.substr(0, 22), 0, {}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFile(m_Path, c.bytes)) << c.name;
        QanZFileFormat file;
        EXPECT_EQ(file.Open(m_Path.c_str()), c.open) << c.name;
        if (c.open != 0) {
            EXPECT_FALSE(file.IsOpen()) << c.name;
            EXPECT_EQ(file.NextChunk(nullptr, nullptr, nullptr), QanZFileFormat::kErrNoCurrent) << c.name;
            continue;
        }
        int16_t end = 0;
        std::vector<uint32_t> ids;
        for (const Walked& w : Walk(file, &end))
            ids.push_back(w.id);
        EXPECT_EQ(ids, c.ids) << c.name;
        EXPECT_EQ(end, QanZFileFormat::kErrRead) << c.name;
        // Asking again stays at the damage instead of running on.
        EXPECT_EQ(file.NextChunk(nullptr, nullptr, nullptr), QanZFileFormat::kErrRead) << c.name;
        EXPECT_EQ(file.UnreadChunk(), QanZFileFormat::kErrUnread) << c.name;
    }
}

TEST_F(QanZFileFormatTest, CreateNewRefusesAnExistingFile)
{
    ASSERT_TRUE(WriteFile(m_Path, "keep"));
    QanZFileFormat file;
    EXPECT_EQ(file.CreateNewFile(m_Path.c_str()), QanZFileFormat::kErrCreateNew);
    EXPECT_EQ(file.CreateNew(m_Path.c_str()), QanZFileFormat::kErrCreateNew);
    EXPECT_EQ(ReadFile(m_Path), "keep");

    // A new file is open but not in write mode: the destructor leaves an open
    // chunk with length 0.
    const std::string fresh = m_Temp / "fresh";
    {
        QanZFileFormat created;
        ASSERT_EQ(created.CreateNew(fresh.c_str()), 0);
        ASSERT_EQ(created.BeginChunk(3, 0), 0);
        ASSERT_EQ(created.WriteChunkData("ab", 2), 0);
    }
    EXPECT_EQ(ReadFile(fresh), Header() + Chunk(3, 0, "ab", false, 0));

    // In write mode the destructor finishes the chunk.
    {
        QanZFileFormat created;
        ASSERT_EQ(created.Create(fresh.c_str()), 0);
        ASSERT_EQ(created.BeginChunk(3, 0), 0);
        ASSERT_EQ(created.WriteChunkData("ab", 2), 0);
    }
    EXPECT_EQ(ReadFile(fresh), Header() + Chunk(3, 0, "ab"));
}

TEST_F(QanZFileFormatTest, StateErrors)
{
    QanZFileFormat file;
    EXPECT_EQ(file.Close(), QanZFileFormat::kErrClose);
    EXPECT_EQ(file.CloseFile(), QanZFileFormat::kErrClose);
    EXPECT_EQ(file.BeginChunk(1, 0), QanZFileFormat::kErrChunkOpen);
    EXPECT_EQ(file.WriteChunkData("a", 1), QanZFileFormat::kErrWrite);
    EXPECT_EQ(file.EndChunk(), QanZFileFormat::kErrNoChunk);
    EXPECT_EQ(file.NextChunk(nullptr, nullptr, nullptr), QanZFileFormat::kErrNoCurrent);
    EXPECT_EQ(file.ReadData(nullptr, 0), QanZFileFormat::kErrRead);
    int64_t at = 0;
    EXPECT_EQ(file.Tell(&at), QanZFileFormat::kErrTell);
    EXPECT_EQ(file.Seek(0), QanZFileFormat::kErrSeek);
    EXPECT_EQ(file.GetFileSize(), QanZFileFormat::kErrRead);
    EXPECT_EQ(file.Open((m_Temp / "missing").c_str()), QanZFileFormat::kErrOpen);

    ASSERT_EQ(file.Create(m_Path.c_str()), 0);
    EXPECT_EQ(file.Create(m_Path.c_str()), QanZFileFormat::kErrOpen);
    EXPECT_EQ(file.Open(m_Path.c_str()), QanZFileFormat::kErrOpen);
    EXPECT_EQ(file.WriteChunkData("a", 1), QanZFileFormat::kErrWrite) << "no chunk open";
    ASSERT_EQ(file.BeginChunk(1, 0), 0);
    EXPECT_EQ(file.BeginChunk(2, 0), QanZFileFormat::kErrChunkOpen) << "chunks do not nest";
    ASSERT_EQ(file.EndChunk(), 0);
    EXPECT_EQ(file.EndChunk(), QanZFileFormat::kErrNoChunk);
    EXPECT_EQ(file.Close(), 0);
}

TEST_F(QanZFileFormatTest, WritersKeepOthersOut)
{
    QanZFileFormat writer;
    ASSERT_EQ(writer.Create(m_Path.c_str()), 0);
    QanZFileFormat second;
    EXPECT_EQ(second.Create(m_Path.c_str()), QanZFileFormat::kErrOpen);
    EXPECT_EQ(second.Open(m_Path.c_str()), QanZFileFormat::kErrOpen);
    ASSERT_EQ(writer.Close(), 0);

    QanZFileFormat reader1, reader2;
    ASSERT_EQ(reader1.Open(m_Path.c_str()), 0);
    EXPECT_EQ(reader2.Open(m_Path.c_str()), 0) << "readers share";
    EXPECT_EQ(second.Create(m_Path.c_str()), QanZFileFormat::kErrOpen);
    EXPECT_EQ(ReadFile(m_Path), Header()) << "a refused writer does not empty the file";
}

TEST_F(QanZFileFormatTest, DeleteAndRenameTakeOnlyEncodedPaths)
{
    ASSERT_TRUE(WriteFile(m_Path, "x"));
    QanZFileFormat file;
    EXPECT_EQ(file.Delete(m_Path.c_str()), QanZFileFormat::kErrDelete);
    EXPECT_TRUE(filetree::Exists(m_Path));
    const std::string moved = m_Temp / "moved";
    EXPECT_EQ(file.Rename(m_Path.c_str(), moved.c_str()), QanZFileFormat::kErrRename);
    EXPECT_TRUE(filetree::Exists(m_Path));

    EXPECT_EQ(file.Rename(Encoded(m_Path).c_str(), Encoded(moved).c_str()), 0);
    EXPECT_FALSE(filetree::Exists(m_Path));
    ASSERT_TRUE(WriteFile(m_Path, "y"));
    EXPECT_EQ(file.Rename(Encoded(m_Path).c_str(), Encoded(moved).c_str()), QanZFileFormat::kErrRename)
        << "never over an existing file";
    EXPECT_EQ(ReadFile(moved), "x");
    EXPECT_EQ(file.Delete(Encoded(moved).c_str()), 0);
    EXPECT_FALSE(filetree::Exists(moved));
    EXPECT_EQ(file.Delete(Encoded(moved).c_str()), QanZFileFormat::kErrDelete);

    // An encoded path opens the file it names.
    QanZFileFormat created;
    ASSERT_EQ(created.Create(Encoded(moved).c_str()), 0);
    EXPECT_EQ(created.Close(), 0);
    EXPECT_EQ(ReadFile(moved), Header());
}

TEST_F(QanZFileFormatTest, CopyChunkCopiesDataAndKeepsTheSourcePosition)
{
    std::string big(3 * 1048576 + 5, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    ASSERT_TRUE(WriteFile(m_Path, Header() + Chunk(9, 4, "small") + Chunk(10, 2, big)));
    QanZFileFormat source;
    ASSERT_EQ(source.Open(m_Path.c_str()), 0);
    const std::string copyPath = m_Temp / "copy";
    QanZFileFormat copy;
    ASSERT_EQ(copy.Create(copyPath.c_str()), 0);
    EXPECT_EQ(copy.CopyChunk(&source), QanZFileFormat::kErrNoCurrent) << "no chunk read yet";

    ASSERT_EQ(source.NextChunk(nullptr, nullptr, nullptr), 0);
    char two[2];
    ASSERT_EQ(source.ReadData(two, 2), 0);
    int64_t before = 0;
    ASSERT_EQ(source.Tell(&before), 0);
    EXPECT_EQ(copy.CopyChunk(&source), 0);
    int64_t after = 0;
    ASSERT_EQ(source.Tell(&after), 0);
    EXPECT_EQ(after, before);
    ASSERT_EQ(source.NextChunk(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(copy.CopyChunk(&source), 0);
    ASSERT_EQ(copy.Close(), 0);
    EXPECT_EQ(ReadFile(copyPath), Header() + Chunk(9, 4, "small") + Chunk(10, 2, big));
}

TEST_F(QanZFileFormatTest, WriteErrorsOnAFullDiskAreReported)
{
    const int result = filetree::RunInMountNamespace([&]() {
        const std::string folder = m_Temp / "full";
        if (!filetree::MakeFolder(folder) || !filetree::MountTmpfs(folder, false))
            return 100;
        QanZFileFormat file;
        if (file.Create((folder + "/f").c_str()) != 0 || file.BeginChunk(1, 0) != 0)
            return 101;
        const std::vector<char> data(1 << 20, 'z');
        int16_t r = 0;
        for (int i = 0; i < 8 && r == 0; ++i)
            r = file.WriteChunkData(data.data(), data.size());
        if (r == 0)
            r = file.EndChunk();
        if (r == 0)
            r = file.Close();
        return r == QanZFileFormat::kErrWrite ? 0 : 102;
    });
    if (result == filetree::kNoNamespaces)
        GTEST_SKIP() << filetree::kNoNamespacesReason;
    EXPECT_EQ(result, 0);
}

} // namespace
