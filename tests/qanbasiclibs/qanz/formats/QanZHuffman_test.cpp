#include "qanbasiclibs/qanz/formats/QanZHuffman.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/formats/QanZFileFormat.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "tests/support/FailingStorage.h"
#include "tests/support/TestData.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Contents(QanZStorageMemoryWrite& s)
{
    return Bytes(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}

Bytes Encode(const Bytes& in, int32_t interval, bool allowZero = false, int16_t* result = nullptr)
{
    QanZStorageMemBrowse input(in.data(), static_cast<uint32_t>(in.size()));
    QanZStorageMemoryWrite output;
    QanZHuffman coder;
    const int16_t r = coder.Encode(&input, &output, interval, allowZero);
    if (result)
        *result = r;
    return Contents(output);
}

int16_t Decode(const Bytes& in, int32_t interval, Bytes* out, bool allowZero = false)
{
    QanZStorageMemBrowse input(in.data(), static_cast<uint32_t>(in.size()));
    QanZStorageMemoryWrite output;
    QanZHuffman coder;
    const int16_t r = coder.Decode(&input, &output, interval, allowZero);
    *out = Contents(output);
    return r;
}

Bytes Text(const char* s)
{
    return Bytes(s, s + std::strlen(s));
}

// The sibling property and the links between nodes, leaves and parents.
void ExpectSoundTree(const QanZHuffman& c)
{
    const int32_t n = c.GetNextFreeNode();
    for (int32_t i = 1; i < n; ++i)
        ASSERT_GE(c.GetNode(i - 1).weight, c.GetNode(i).weight) << "node " << i;
    for (int32_t i = 0; i < n; ++i) {
        const auto& node = c.GetNode(i);
        if (node.isLeaf) {
            ASSERT_EQ(c.GetLeaf(node.child), i);
        } else {
            ASSERT_EQ(node.child % 2, 1);
            ASSERT_EQ(c.GetNode(node.child).parent, i);
            ASSERT_EQ(c.GetNode(node.child + 1).parent, i);
        }
    }
}

TEST(QanZHuffman, KnownStreams)
{
    const struct {
        const char* name;
        Bytes input;
        int32_t interval;
        Bytes stream;
    } cases[] = {
        // Only the end symbol: the first child of the root, bit 0.
        {"empty", {}, 0x7fff, {0x00}},
        // Escape (1), the byte 0x61, then the end symbol, which the update moved to node 2 (1).
        {"one new byte", Text("a"), 0x7fff, {0xB0, 0xC0}},
        // The second 'a' takes its own leaf (01) and the end symbol then sits at node 4 (01).
        {"a byte seen before", Text("aa"), 0x7fff, {0xB0, 0xA8}},
        // Without updates the end symbol stays at node 1 (0).
        {"no model updates", Text("a"), 0, {0xB0, 0x80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int16_t result = -99;
        EXPECT_EQ(Encode(c.input, c.interval, true, &result), c.stream);
        EXPECT_EQ(result, 0);
        Bytes back;
        EXPECT_EQ(Decode(c.stream, c.interval, &back, true), 0);
        EXPECT_EQ(back, c.input);
    }
}

TEST(QanZHuffman, RoundTripsRandomData)
{
    std::mt19937 random(7);
    const int32_t intervals[] = {1, 2, 7, 256, 0x7fff, -1};
    for (int32_t interval : intervals) {
        for (size_t size : {size_t(1), size_t(300), size_t(20000)}) {
            Bytes data(size);
            // Skewed bytes give a deep, often reordered tree; uniform ones fill it.
            const bool skewed = (size + interval) % 2 == 0;
            std::geometric_distribution<int> geometric(0.08);
            for (auto& b : data)
                b = static_cast<uint8_t>(skewed ? geometric(random) & 0xFF : random() & 0xFF);
            SCOPED_TRACE(::testing::Message() << "interval " << interval << " size " << size);
            const Bytes stream = Encode(data, interval);
            Bytes back;
            ASSERT_EQ(Decode(stream, interval, &back), 0);
            EXPECT_EQ(back, data);
        }
    }
}

TEST(QanZHuffman, RoundTripsRealFiles)
{
    QAN_REQUIRE_SAMPLE(path, "icc/pillow/sRGB_v4_ICC_preference.icc");
    const Bytes data = testsupport::ReadWholeFile(path);
    ASSERT_FALSE(data.empty());
    for (int32_t interval : {256, 0x7fff}) {
        const Bytes stream = Encode(data, interval);
        Bytes back;
        ASSERT_EQ(Decode(stream, interval, &back), 0);
        EXPECT_EQ(back, data);
    }
    // Text of a few distinct bytes takes well under 8 bits a byte.
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += "ToneCurve" + std::to_string(i % 17) + "=" + std::to_string(i * 37 % 1000) + "\r\n";
    const Bytes ini(text.begin(), text.end());
    const Bytes stream = Encode(ini, 0x7fff);
    EXPECT_LT(stream.size(), ini.size() * 2 / 3);
    Bytes back;
    ASSERT_EQ(Decode(stream, 0x7fff, &back), 0);
    EXPECT_EQ(back, ini);
}

TEST(QanZHuffman, ModelStaysAHuffmanTree)
{
    QanZHuffman c;
    c.InitializeTree();
    std::mt19937 random(3);
    std::geometric_distribution<int> geometric(0.2);
    QanZStorageMemoryWrite sink;
    c.SetOutput(&sink);
    for (int k = 0; k < 3000; ++k) {
        const int32_t s = geometric(random) & 0xFF;
        ASSERT_EQ(c.EncodeSymbol(s), 0);
        if (k % 5 == 4)
            c.RebuildTree();
        c.UpdateModel(s);
        ExpectSoundTree(c);
        if (HasFatalFailure())
            return;
    }
    // Halving keeps 1 at 1 and 0 at 0.
    QanZHuffman z;
    z.InitializeTree();
    z.SetOutput(&sink);
    ASSERT_EQ(z.EncodeSymbol('x'), 0);
    z.RebuildTree();
    EXPECT_EQ(z.GetNode(z.GetLeaf('x')).weight, 0u);
    EXPECT_EQ(z.GetNode(z.GetLeaf(QanZHuffman::kEscape)).weight, 1u);
    ExpectSoundTree(z);
}

TEST(QanZHuffman, RescaleHappensAtTheSameSymbolOnBothSides)
{
    // Period 4: the rebuild runs before the update of the 5th, 9th, ... byte.
    std::mt19937 random(11);
    Bytes data(5000);
    for (auto& b : data)
        b = static_cast<uint8_t>("abcdefgh"[random() % 8]);
    for (int32_t interval : {1, 4}) {
        const Bytes stream = Encode(data, interval);
        Bytes back;
        ASSERT_EQ(Decode(stream, interval, &back), 0);
        EXPECT_EQ(back, data);
        // Another period is another model: the stream does not decode to the data.
        Bytes other;
        Decode(stream, interval == 1 ? 4 : 1, &other);
        EXPECT_NE(other, data);
    }
}

TEST(QanZHuffman, RefusalsAndBrokenStreams)
{
    Bytes out;
    EXPECT_EQ(Decode({0x00}, 0, &out, false), -1);
    int16_t result = 0;
    Encode(Text("x"), 0, false, &result);
    EXPECT_EQ(result, -1);

    const Bytes stream = Encode(Text("hello, hello"), 0x7fff);
    // Cut short: the input runs out inside a symbol.
    EXPECT_EQ(Decode(Bytes(stream.begin(), stream.end() - 2), 0x7fff, &out), -1);
    EXPECT_EQ(Decode({}, 0x7fff, &out), -1);
    // An escape (1) followed by the byte 'a' twice: the second escape names a
    // byte that has a leaf already, which no encoder writes.
    // After the first 'a' the escape leaf is node 3, whose code is 00.
    EXPECT_EQ(Decode({0xB0, 0x8C, 0x20}, 0x7fff, &out), -1);
}

TEST(QanZHuffman, DecodeLeavesTheInputAfterTheStream)
{
    Bytes stream = Encode(Text("abcabcabc"), 0x7fff);
    const size_t used = stream.size();
    stream.insert(stream.end(), {'T', 'A', 'I', 'L'});
    QanZStorageMemBrowse input(stream.data(), static_cast<uint32_t>(stream.size()));
    QanZStorageMemoryWrite output;
    QanZHuffman coder;
    ASSERT_EQ(coder.Decode(&input, &output, 0x7fff, false), 0);
    EXPECT_EQ(input.GetPos(), static_cast<int32_t>(used));
}

TEST(QanZHuffman, WriteFailuresAreReported)
{
    Bytes data(5000);
    std::mt19937 random(5);
    for (auto& b : data)
        b = static_cast<uint8_t>(random());
    QanZStorageMemBrowse input(data.data(), static_cast<uint32_t>(data.size()));
    testsupport::FailingStorage sink(100);
    QanZHuffman coder;
    EXPECT_EQ(coder.Encode(&input, &sink, 0x7fff, false), testsupport::FailingStorage::kFault);

    const Bytes stream = Encode(data, 0x7fff);
    QanZStorageMemBrowse packed(stream.data(), static_cast<uint32_t>(stream.size()));
    testsupport::FailingStorage out(10);
    EXPECT_EQ(coder.Decode(&packed, &out, 0x7fff, false), testsupport::FailingStorage::kFault);
}

// --- Chunks -------------------------------------------------------------------

Bytes WriteChunk(const Bytes& data, bool force, int32_t tag, int32_t id, bool header, int16_t* result = nullptr)
{
    QanZStorageMemBrowse source(data.data(), static_cast<uint32_t>(data.size()));
    QanZStorageMemoryWrite dest;
    const int16_t r = QanZHuffmanWriteChunk(&source, &dest, force, 0x7fff, tag, id, header);
    if (result)
        *result = r;
    return Contents(dest);
}

int16_t ReadChunk(const Bytes& file, int32_t tag, int32_t id, bool header, Bytes* out, int32_t* idOut = nullptr,
                  uint8_t order = 0, int32_t* endPos = nullptr)
{
    QanZStorageMemBrowse source(file.data(), static_cast<uint32_t>(file.size()));
    QanZStorageMemoryWrite sink;
    const int16_t r = QanZHuffmanReadChunk(&source, &sink, tag, id, &order, idOut, header);
    *out = Contents(sink);
    if (endPos)
        *endPos = source.GetPos();
    return r;
}

uint32_t Le32(const Bytes& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST(QanZHuffmanChunk, StoredOrCompressedByWhatPays)
{
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "[Param]\r\nExposure=" + std::to_string(i % 9) + "\r\n";
    const Bytes ini(text.begin(), text.end());
    const Bytes tiny = Text("ab");
    const struct {
        const char* name;
        Bytes data;
        bool force;
        uint8_t kind;
    } cases[] = {
        {"text compresses", ini, false, 1},
        {"two bytes are stored", tiny, false, 0},
        {"forced compression", tiny, true, 1},
        {"empty data is stored", {}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int16_t result = -99;
        const Bytes chunk = WriteChunk(c.data, c.force, 300, 3, false, &result);
        ASSERT_EQ(result, 0);
        ASSERT_GE(chunk.size(), 21u);
        EXPECT_EQ(Le32(chunk, 0), chunk.size());
        EXPECT_EQ(Le32(chunk, 4), 1u);
        EXPECT_EQ(Le32(chunk, 8), 300u);
        EXPECT_EQ(Le32(chunk, 12), 3u);
        EXPECT_EQ(Le32(chunk, 16), 20u);
        EXPECT_EQ(chunk[20], c.kind);
        if (c.kind == 1) {
            EXPECT_EQ(Le32(chunk, 21), 0x7fffu);
        }
        Bytes back;
        int32_t id = 0;
        int32_t end = 0;
        ASSERT_EQ(ReadChunk(chunk, 300, -1, false, &back, &id, 0, &end), 0);
        EXPECT_EQ(back, c.data);
        EXPECT_EQ(id, 3);
        EXPECT_EQ(end, static_cast<int32_t>(chunk.size()));
    }
}

TEST(QanZHuffmanChunk, FindsTheChunkAmongOthers)
{
    const Bytes a = Text("first block of parameters, first block of parameters");
    const Bytes b = Text("pixel copy");
    Bytes file = WriteChunk(a, false, 302, 1, true);
    const Bytes second = WriteChunk(b, false, 300, 7, false);
    file.insert(file.end(), second.begin(), second.end());
    EXPECT_EQ(std::memcmp(file.data(), "QAN ", 4), 0);

    Bytes out;
    int32_t id = -5;
    ASSERT_EQ(ReadChunk(file, 300, 7, true, &out, &id), 0);
    EXPECT_EQ(out, b);
    EXPECT_EQ(id, 7);
    ASSERT_EQ(ReadChunk(file, 302, -1, true, &out), 0);
    EXPECT_EQ(out, a);
    // Absent tag or id: the walk runs to the end and fails with the read's code;
    // the source is back where it was.
    int32_t end = -1;
    EXPECT_EQ(ReadChunk(file, 305, -1, true, &out, nullptr, 0, &end), QanZStorage::kErrEndOfData);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(ReadChunk(file, 300, 8, true, &out, nullptr, 0, &end), QanZStorage::kErrEndOfData);
    EXPECT_EQ(end, 0);
    // Without a file header the chunks start at once.
    EXPECT_NE(ReadChunk(file, 302, -1, false, &out), 0);
}

TEST(QanZHuffmanChunk, ReadsBigEndianFiles)
{
    const Bytes data = Text("swap swap swap swap swap swap swap swap swap");
    Bytes file = WriteChunk(data, true, 304, 2, true);
    // Make it a big-endian file: the mark and every 32-bit field reversed.
    auto reverse = [&file](size_t at) { std::swap(file[at], file[at + 3]), std::swap(file[at + 1], file[at + 2]); };
    file[64] = 1;
    for (size_t at : {size_t(68), size_t(72)})
        reverse(at);
    for (size_t at = 76; at < 96; at += 4)
        reverse(at);
    reverse(97);
    Bytes out;
    QanZStorageMemBrowse source(file.data(), static_cast<uint32_t>(file.size()));
    QanZStorageMemoryWrite sink;
    uint8_t order = 0;
    ASSERT_EQ(QanZHuffmanReadChunk(&source, &sink, 304, 2, &order, nullptr, true), 0);
    EXPECT_EQ(order, 1);
    EXPECT_EQ(Contents(sink), data);
    // The same chunk without its file header, the order given by the caller.
    const Bytes bare(file.begin() + 76, file.end());
    QanZStorageMemBrowse bareSource(bare.data(), static_cast<uint32_t>(bare.size()));
    QanZStorageMemoryWrite bareSink;
    order = 1;
    ASSERT_EQ(QanZHuffmanReadChunk(&bareSource, &bareSink, 304, 2, &order, nullptr, false), 0);
    EXPECT_EQ(Contents(bareSink), data);
    EXPECT_EQ(QanZHuffmanReadChunk(&bareSource, &bareSink, 304, 2, nullptr, nullptr, false), -1);
}

TEST(QanZHuffmanChunk, DamagedChunksAreRefused)
{
    std::string text;
    for (int i = 0; i < 50; ++i)
        text += "Sharpness=" + std::to_string(i) + "\n";
    const Bytes data(text.begin(), text.end());
    const Bytes good = WriteChunk(data, true, 300, 1, true);
    const size_t chunk = QanZFileFormat::kHeaderSize;
    struct Case {
        const char* name;
        void (*damage)(Bytes&, size_t);
    };
    const Case cases[] = {
        {"not a container", [](Bytes& f, size_t) { f[0] = 'X'; }},
        {"wrong version", [](Bytes& f, size_t) { f[68] = 2; }},
        {"size below the header", [](Bytes& f, size_t at) { f[at] = 10, f[at + 1] = f[at + 2] = f[at + 3] = 0; }},
        {"size past the end", [](Bytes& f, size_t at) { f[at + 2] = 0x10; }},
        {"header size past the chunk", [](Bytes& f, size_t at) { f[at + 16] = 0xF0; }},
        {"unknown kind", [](Bytes& f, size_t at) { f[at + 20] = 7; }},
        {"period 0", [](Bytes& f, size_t at) { f[at + 21] = f[at + 22] = 0; }},
        {"stream cut at the chunk end",
         [](Bytes& f, size_t at) {
             f.resize(f.size() - 3);
             const uint32_t size = static_cast<uint32_t>(f.size() - at);
             f[at] = size & 0xFF, f[at + 1] = (size >> 8) & 0xFF;
         }},
        {"chunk too short for a period",
         [](Bytes& f, size_t at) {
             f.resize(at + 23);
             f[at] = 23, f[at + 1] = 0;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = good;
        c.damage(file, chunk);
        Bytes out;
        int32_t end = -1;
        EXPECT_NE(ReadChunk(file, 300, -1, true, &out, nullptr, 0, &end), 0);
        EXPECT_EQ(end, 0);
    }
    // Flipped bits inside the stream either fail or give other bytes; never a
    // read beyond the chunk (asan watches).
    std::mt19937 random(9);
    for (int k = 0; k < 200; ++k) {
        Bytes file = good;
        file[chunk + 25 + random() % (file.size() - chunk - 25)] ^= static_cast<uint8_t>(1u << (random() % 8));
        Bytes out;
        if (ReadChunk(file, 300, -1, true, &out) == 0) {
            EXPECT_LE(out.size(), 8 * (file.size() - chunk - 25));
        }
    }
}

TEST(QanZHuffmanChunk, WriteFailuresAreReported)
{
    const Bytes data = Text("abcdefabcdefabcdefabcdefabcdef");
    for (int32_t fail = 1; fail <= 8; ++fail) {
        QanZStorageMemBrowse source(data.data(), static_cast<uint32_t>(data.size()));
        testsupport::FailingStorage dest(fail);
        EXPECT_EQ(QanZHuffmanWriteChunk(&source, &dest, true, 0x7fff, 300, 1, true), testsupport::FailingStorage::kFault)
            << "write " << fail;
    }
    QanZStorageMemBrowse source(data.data(), static_cast<uint32_t>(data.size()));
    QanZStorageMemoryWrite dest;
    EXPECT_EQ(QanZHuffmanWriteChunk(&source, &dest, true, 0, 300, 1, true), -1);
    EXPECT_EQ(dest.GetSize(), 0);
}

} // namespace
