// TCCB streams in chunked files and the TCCB image file (".iif").
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZByteOrder.h"
#include "qanbasiclibs/qanz/core/QanZProgress.h"
#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "qanbasiclibs/qanz/formats/QanZFileFormat.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbBlockCodec.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbBlockPosMap.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSequential.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbModel.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbTestSupport.h"
#include "tests/support/FileTreeSupport.h"

using tccbtest::Image;
using tccbtest::ImageRect;
using tccbtest::Pixel;
using tccbtest::Read;
using tccbtest::SameRect;

namespace {

constexpr int32_t kBlockBytes = 4096;
const QanZRect kRect(-40, -25, 75, 50);

class QanZTccbStreamTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(m_Store.m_pSection, nullptr); }

    QanZTccbSection* Section() { return m_Store.m_pSection; }

    // A TCCB of the pixel size holding smooth content over kRect.
    QanZTccb* MakeImage(int32_t p, Image* image, uint32_t seed)
    {
        QanZTccb* t = Section()->CreateTccb(p, Pixel(p, seed + 50).data(), p);
        EXPECT_NE(t, nullptr);
        image->Smooth(seed);
        // Some noise, so that not every block packs well.
        for (int32_t x = 0; x < 20; ++x)
            image->At(kRect.left + x, kRect.top + 3)[0] = static_cast<uint8_t>(x * 97 + seed);
        image->PutInto(t);
        return t;
    }

    // Streams of the TCCBs, one after another, in one chunk of a new file.
    std::string WriteStreams(const std::vector<QanZTccb*>& tccbs, int32_t type, QanZTccbBlockPosMap* map = nullptr)
    {
        const std::string path = m_Temp / ("streams" + std::to_string(m_Files++));
        QanZFileFormat file;
        EXPECT_EQ(file.Create(path.c_str()), 0);
        EXPECT_EQ(file.BeginChunk(7, 0), 0);
        for (QanZTccb* t : tccbs)
            EXPECT_EQ(Section()->WriteTccb(t, &file, type, nullptr, nullptr, map), 0);
        EXPECT_EQ(file.EndChunk(), 0);
        EXPECT_EQ(file.Close(), 0);
        return path;
    }

    // The TCCBs read back from a file written by WriteStreams.
    std::vector<QanZTccb*> ReadStreams(const std::string& path, size_t count, QanZTccbBlockPosMap* map = nullptr)
    {
        QanZFileFormat file;
        std::vector<QanZTccb*> out;
        if (file.Open(path.c_str()) != 0 || file.NextChunk(nullptr, nullptr, nullptr) != 0)
            return out;
        for (size_t i = 0; i < count; ++i)
            out.push_back(Section()->ReadTccb(&file, 0, -1, 0, nullptr, nullptr, map));
        return out;
    }

    tccbtest::Store m_Store{kBlockBytes, 256, 8192};
    filetree::TempDir m_Temp;
    int m_Files = 0;
};

TEST_F(QanZTccbStreamTest, EveryStorageTypeRoundTripsOnEveryPixelFormat)
{
    for (int32_t p : tccbtest::kPixelSizes) {
        for (int32_t type : {0, 1, 3}) {
            // Packed rows code 4-byte pixels only.
            if (type == 1 && p != 4)
                continue;
            Image image(kRect, p);
            QanZTccb* t = MakeImage(p, &image, static_cast<uint32_t>(p + 10 * type));
            const std::string path = WriteStreams({t}, type);
            const std::vector<QanZTccb*> back = ReadStreams(path, 1);
            ASSERT_EQ(back.size(), 1u);
            ASSERT_NE(back[0], nullptr) << p << "/" << type;
            EXPECT_EQ(back[0]->GetPixelSize(), p);
            EXPECT_TRUE(SameRect(ImageRect(back[0]), kRect)) << p << "/" << type;
            EXPECT_TRUE(image.Matches(back[0])) << p << "/" << type;
            EXPECT_EQ(Read(back[0], kRect.right + 100, kRect.top - 300), Pixel(p, static_cast<uint32_t>(p + 10 * type) + 50))
                << "the fill block";
        }
    }
}

TEST_F(QanZTccbStreamTest, PackedRowsRefuseOtherPixelSizes)
{
    Image image(kRect, 3);
    QanZTccb* t = MakeImage(3, &image, 1);
    QanZFileFormat file;
    const std::string path = m_Temp / "rows";
    ASSERT_EQ(file.Create(path.c_str()), 0);
    ASSERT_EQ(file.BeginChunk(1, 0), 0);
    EXPECT_EQ(Section()->WriteTccb(t, &file, 1, nullptr, nullptr, nullptr), kErrTccbPixelSize);
    EXPECT_EQ(Section()->WriteTccb(t, &file, 2, nullptr, nullptr, nullptr), kErrTccbPixelSize);
}

TEST_F(QanZTccbStreamTest, EmptyImageIsHeaderAndFill)
{
    QanZTccb* t = Section()->CreateTccb(4, Pixel(4, 3).data(), 4);
    ASSERT_NE(t, nullptr);
    const std::string path = WriteStreams({t}, 3);
    const std::string bytes = filetree::ReadFile(path);
    // File header, chunk header, stream header, fill record of 1024 equal pixels.
    std::vector<uint8_t> fill;
    for (int i = 0; i < 1024; ++i) {
        const std::vector<uint8_t> px = Pixel(4, 3);
        fill.insert(fill.end(), px.begin(), px.end());
    }
    std::vector<uint8_t> packed(fill.size() + 1);
    const uint32_t n = static_cast<uint32_t>(QanZTccbBlockCodec::EncodeBlock(fill.data(), packed.data(), 1024));
    ASSERT_EQ(bytes.size(), 76u + 20u + 48u + 4u + n);
    const char* stream = bytes.data() + 96;
    EXPECT_EQ(QanZGetLE32(stream + 16), 3u) << "fill storage";
    EXPECT_EQ(QanZGetLE32(stream + 32), 0u);
    EXPECT_EQ(QanZGetLE32(stream + 36), 0u);
    EXPECT_EQ(QanZGetLE32(stream + 44), 48u + 4u + n) << "data offset";
    EXPECT_EQ(QanZGetLE32(stream + 48), n);
    EXPECT_EQ(std::memcmp(stream + 52, packed.data(), n), 0);

    const std::vector<QanZTccb*> back = ReadStreams(path, 1);
    ASSERT_NE(back[0], nullptr);
    QanZRect r;
    back[0]->GetImageRect(&r);
    EXPECT_TRUE(SameRect(r, QanZRect()));
    EXPECT_EQ(Read(back[0], -5, 1000), Pixel(4, 3));
}

TEST_F(QanZTccbStreamTest, BlocksWithoutContentAreReferencesToTheFill)
{
    // A 64 x 32 image rectangle in 32 x 32 blocks of a TCCB that holds no
    // blocks: two references to the fill record.
    QanZTccb* t = Section()->CreateTccb(4, nullptr, 0);
    ASSERT_NE(t, nullptr);
    t->ExtendImageRect(QanZRect(0, 0, 64, 32));
    const std::string path = WriteStreams({t}, 3);
    const std::string bytes = filetree::ReadFile(path);
    const char* stream = bytes.data() + 96;
    const uint32_t fillSize = QanZGetLE32(stream + 48);
    ASSERT_EQ(bytes.size(), 96u + 48u + 4u + fillSize + 8u);
    const char* data = stream + QanZGetLE32(stream + 44);
    // The fill record's size field lies 48 bytes after the stream start.
    EXPECT_EQ(static_cast<int32_t>(QanZGetLE32(data)), static_cast<int32_t>(48u | 0x80000000u));
    EXPECT_EQ(static_cast<int32_t>(QanZGetLE32(data + 4)), static_cast<int32_t>(48u | 0x80000000u));
    const std::vector<QanZTccb*> back = ReadStreams(path, 1);
    ASSERT_NE(back[0], nullptr);
    EXPECT_TRUE(SameRect(ImageRect(back[0]), QanZRect(0, 0, 64, 32)));
}

TEST_F(QanZTccbStreamTest, SharedMapWritesSharedBlocksOnce)
{
    Image image(kRect, 4);
    QanZTccb* a = MakeImage(4, &image, 5);
    QanZTccb* copy = a->Dup();
    ASSERT_NE(copy, nullptr);
    QanZTccbBlockPosMap writeMap;
    const std::string shared = WriteStreams({a, copy}, 3, &writeMap);
    const std::string separate = WriteStreams({a, copy}, 3);
    // The copy's stream is a header, a reference to the fill record and one
    // reference per block.
    const size_t blocks = 5 * 3; // kRect in 32 x 32 blocks: columns -2..2, rows -1..1
    const size_t copyStream = 48 + 4 + 4 * blocks;
    const size_t single = (filetree::ReadFile(separate).size() - 96) / 2;
    EXPECT_EQ(filetree::ReadFile(shared).size(), 96 + single + copyStream);

    // The second stream's fill reference points backwards into the first.
    const std::string bytes = filetree::ReadFile(shared);
    const char* second = bytes.data() + 96 + single;
    const int32_t reference = static_cast<int32_t>(QanZGetLE32(second + 48));
    EXPECT_EQ(reference, static_cast<int32_t>(static_cast<uint32_t>(-static_cast<int64_t>(single) + 48) | 0x80000000u));

    // Read with one map, the copy shares the first TCCB's blocks again.
    QanZTccbBlockPosMap readMap;
    const std::vector<QanZTccb*> back = ReadStreams(shared, 2, &readMap);
    ASSERT_NE(back[0], nullptr);
    ASSERT_NE(back[1], nullptr);
    EXPECT_TRUE(image.Matches(back[1]));
    EXPECT_EQ(back[1]->GetBlockId(0, 0), back[0]->GetBlockId(0, 0));
    EXPECT_EQ(back[1]->GetFillBlock(), back[0]->GetFillBlock());
    // Read with maps of their own, the references are followed.
    const std::vector<QanZTccb*> apart = ReadStreams(shared, 2);
    ASSERT_NE(apart[1], nullptr);
    EXPECT_TRUE(image.Matches(apart[1]));
    EXPECT_NE(apart[1]->GetBlockId(0, 0), apart[0]->GetBlockId(0, 0));
}

// Rewrites a file of our own in the other byte order: the file and chunk
// headers, the stream header, the fill size and, per record, its size or
// reference; packed bytes stay as they are.
std::string ToBigEndian(const std::string& le)
{
    std::string be = le;
    auto swap = [&](size_t at) {
        const uint32_t v = QanZGetLE32(le.data() + at);
        QanZSetBE32(be.data() + at, v);
    };
    QanZSetBE32(be.data() + 64, 1);
    swap(68);
    swap(72);
    for (size_t at = 76; at < 96; at += 4)
        swap(at);
    const size_t s = 96;
    for (size_t i = 0; i < 12; ++i)
        swap(s + 4 * i);
    const uint32_t type = QanZGetLE32(le.data() + s + 40);
    size_t at = s + 48;
    auto record = [&]() {
        const int32_t v = static_cast<int32_t>(QanZGetLE32(le.data() + at));
        swap(at);
        at += 4;
        if (v > 0)
            at += static_cast<size_t>(v);
    };
    record(); // fill
    while (at + 4 <= le.size()) {
        if (type == 0)
            break;
        record();
    }
    return be;
}

TEST_F(QanZTccbStreamTest, BigEndianFilesGiveTheSameTccb)
{
    for (int32_t type : {1, 3}) {
        Image image(kRect, 4);
        QanZTccb* t = MakeImage(4, &image, 7 + type);
        const std::string le = WriteStreams({t}, type);
        const std::string bePath = m_Temp / ("be" + std::to_string(type));
        ASSERT_TRUE(filetree::WriteFile(bePath, ToBigEndian(filetree::ReadFile(le))));
        const std::vector<QanZTccb*> back = ReadStreams(bePath, 1);
        ASSERT_NE(back[0], nullptr) << type;
        EXPECT_TRUE(SameRect(ImageRect(back[0]), kRect));
        EXPECT_TRUE(image.Matches(back[0])) << type;
    }
}

// Side data: the writer callback stores the image rectangle's top-left pixel;
// the reader callback puts it back at the position it is given.
int16_t WriteSide(QanZTccb* tccb, void** buffer, int64_t* size, void* userData)
{
    *static_cast<int*>(userData) += 1;
    QanZRect r;
    tccb->GetImageRect(&r);
    *buffer = std::malloc(4);
    *size = 4;
    return tccb->GetPixel(r.left, r.top, *buffer);
}

int16_t ReadSide(QanZTccb* tccb, const void* data, int64_t size, int32_t left, int32_t top, bool)
{
    if (size != 4)
        return -1;
    // Colours come from the side data; the alpha rows follow.
    for (int32_t y = top; y < top + 3; ++y)
        for (int32_t x = left; x < left + 5; ++x)
            tccb->PutPixel(x, y, data);
    return 0;
}

TEST_F(QanZTccbStreamTest, SideDataAndAlphaRows)
{
    QanZTccb* t = Section()->CreateTccb(4, nullptr, 0);
    ASSERT_NE(t, nullptr);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            const uint8_t px[4] = {10, 20, 30, static_cast<uint8_t>(40 * x + y)};
            ASSERT_EQ(t->PutPixel(x + 100, y + 200, px), 0);
        }
    // Without callbacks neither direction works.
    QanZFileFormat refused;
    ASSERT_EQ(refused.Create((m_Temp / "refused").c_str()), 0);
    ASSERT_EQ(refused.BeginChunk(1, 0), 0);
    EXPECT_NE(Section()->WriteTccb(t, &refused, 2, nullptr, nullptr, nullptr), 0);

    Section()->SetStreamCallbacks(ReadSide, WriteSide);
    int calls = 0;
    QanZFileFormat file;
    const std::string path = m_Temp / "side";
    ASSERT_EQ(file.Create(path.c_str()), 0);
    ASSERT_EQ(file.BeginChunk(1, 0), 0);
    ASSERT_EQ(Section()->WriteTccb(t, &file, 2, nullptr, &calls, nullptr), 0);
    ASSERT_EQ(file.EndChunk(), 0);
    ASSERT_EQ(file.Close(), 0);
    EXPECT_EQ(calls, 1);

    const std::vector<QanZTccb*> back = ReadStreams(path, 1);
    ASSERT_NE(back[0], nullptr);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(Read(back[0], x + 100, y + 200),
                      (std::vector<uint8_t>{10, 20, 30, static_cast<uint8_t>(40 * x + y)}));

    // An encoded image whose rows end at once: the side data gives everything.
    QanZFileFormat encoded;
    const std::string encodedPath = m_Temp / "encoded";
    ASSERT_EQ(encoded.Create(encodedPath.c_str()), 0);
    ASSERT_EQ(encoded.BeginChunk(1, 0), 0);
    const uint8_t side[4] = {1, 2, 3, 4};
    ASSERT_EQ(Section()->WriteEncodedImage(&encoded, 2, side, 4, 5, 3), 0);
    ASSERT_EQ(encoded.EndChunk(), 0);
    ASSERT_EQ(encoded.Close(), 0);
    const std::vector<QanZTccb*> decoded = ReadStreams(encodedPath, 1);
    ASSERT_NE(decoded[0], nullptr);
    EXPECT_EQ(Read(decoded[0], 4, 2), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(decoded[0]->GetBlockWidth(), 32);
}

class CancelAfter : public QanZProgress {
public:
    explicit CancelAfter(int32_t calls) : m_Left(calls) {}
    bool IsCancelled() override { return --m_Left < 0; }
    int32_t m_Left;
};

TEST_F(QanZTccbStreamTest, CancelledStreamsReportOneOrNothing)
{
    Image image(QanZRect(0, 0, 20, 100), 4);
    QanZTccb* t = Section()->CreateTccb(4, nullptr, 0);
    ASSERT_NE(t, nullptr);
    image.Smooth(1);
    image.PutInto(t);
    QanZFileFormat file;
    const std::string path = m_Temp / "cancel";
    ASSERT_EQ(file.Create(path.c_str()), 0);
    ASSERT_EQ(file.BeginChunk(1, 0), 0);
    CancelAfter cancel(1);
    EXPECT_EQ(Section()->WriteTccb(t, &file, 1, &cancel, nullptr, nullptr), 1);
    file.Close();

    const std::string whole = WriteStreams({t}, 1);
    const int32_t count = Section()->GetTccbCount();
    QanZFileFormat in;
    ASSERT_EQ(in.Open(whole.c_str()), 0);
    ASSERT_EQ(in.NextChunk(nullptr, nullptr, nullptr), 0);
    CancelAfter stop(0);
    EXPECT_EQ(Section()->ReadTccb(&in, 0, -1, 0, nullptr, &stop, nullptr), nullptr);
    EXPECT_EQ(Section()->GetTccbCount(), count) << "no TCCB is left behind";
}

TEST_F(QanZTccbStreamTest, ImageFilesRoundTripAndKeepTheOldFileOnFailure)
{
    for (int32_t p : tccbtest::kPixelSizes) {
        for (int32_t type : {0, 1, 3}) {
            if (type == 1 && p != 4)
                continue;
            Image image(kRect, p);
            QanZTccb* t = MakeImage(p, &image, static_cast<uint32_t>(3 * p + type));
            const std::string path = m_Temp / ("image" + std::to_string(p) + "-" + std::to_string(type) + ".iif");
            ASSERT_EQ(Section()->WriteTccbFile(t, path.c_str(), type, nullptr, nullptr), 0) << p << "/" << type;
            QanZRect r;
            EXPECT_EQ(Section()->GetTccbFileRect(path.c_str(), &r), 0);
            EXPECT_TRUE(SameRect(r, kRect));
            QanZTccb* back = Section()->ReadTccbFile(path.c_str(), 0, -1, 0, nullptr, nullptr);
            ASSERT_NE(back, nullptr) << p << "/" << type;
            EXPECT_TRUE(image.Matches(back)) << p << "/" << type;
        }
    }

    // A failed save leaves the file that was there, and no temporary file.
    const std::string path = m_Temp / "keep.iif";
    ASSERT_TRUE(filetree::WriteFile(path, "old contents"));
    const int entries = filetree::CountEntries(m_Temp.path());
    Image image(kRect, 3);
    QanZTccb* t = MakeImage(3, &image, 1);
    EXPECT_EQ(Section()->WriteTccbFile(t, path.c_str(), 1, nullptr, nullptr), kErrTccbPixelSize);
    EXPECT_EQ(filetree::ReadFile(path), "old contents");
    EXPECT_EQ(filetree::CountEntries(m_Temp.path()), entries);
    // A successful save replaces it.
    EXPECT_EQ(Section()->WriteTccbFile(t, path.c_str(), 0, nullptr, nullptr), 0);
    EXPECT_NE(filetree::ReadFile(path), "old contents");
    EXPECT_EQ(filetree::CountEntries(m_Temp.path()), entries);
}

TEST_F(QanZTccbStreamTest, FilesWithoutAnImageChunk)
{
    const std::string path = m_Temp / "thumb-only.iif";
    QanZTccb* t = Section()->CreateTccb(4, nullptr, 0);
    ASSERT_NE(t, nullptr);
    {
        QanZFileFormat file;
        ASSERT_EQ(file.Create(path.c_str()), 0);
        ASSERT_EQ(file.BeginChunk(QanZTccbSection::kThumbnailChunk, 0), 0);
        ASSERT_EQ(Section()->WriteTccb(t, &file, 1, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(file.EndChunk(), 0);
        ASSERT_EQ(file.Close(), 0);
    }
    QanZRect r;
    EXPECT_EQ(Section()->GetTccbFileRect(path.c_str(), &r), QanZFileFormat::kErrRead);
    EXPECT_EQ(Section()->ReadTccbFile(path.c_str(), 0, -1, 0, nullptr, nullptr), nullptr);

    // A chunk 1 stream of version 2.
    std::string bytes = filetree::ReadFile(path);
    QanZSetLE32(bytes.data() + 84, QanZTccbSection::kImageChunk);
    QanZSetLE32(bytes.data() + 96, 2);
    ASSERT_TRUE(filetree::WriteFile(path, bytes));
    EXPECT_EQ(Section()->GetTccbFileRect(path.c_str(), &r), QanZFileFormat::kErrVersion);
    EXPECT_EQ(Section()->ReadTccbFile(path.c_str(), 0, -1, 0, nullptr, nullptr), nullptr);
}

// Block geometry from the file whose byte count would not fit 64 bits is refused
// before anything is computed from it.
TEST_F(QanZTccbStreamTest, AbsurdBlockGeometryIsRefused)
{
    const std::string path = m_Temp / "geometry.iif";
    QanZTccb* t = Section()->CreateTccb(4, nullptr, 0);
    ASSERT_NE(t, nullptr);
    {
        QanZFileFormat file;
        ASSERT_EQ(file.Create(path.c_str()), 0);
        ASSERT_EQ(file.BeginChunk(QanZTccbSection::kImageChunk, 0), 0);
        ASSERT_EQ(Section()->WriteTccb(t, &file, 1, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(file.EndChunk(), 0);
        ASSERT_EQ(file.Close(), 0);
    }
    const std::string good = filetree::ReadFile(path);
    ASSERT_EQ(QanZGetLE32(good.data() + 96), static_cast<uint32_t>(QanZTccbSection::kStreamVersion));
    struct Geometry {
        uint32_t pixelSize, blockWidth, blockHeight;
    };
    for (const Geometry& g : {Geometry{0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}, Geometry{4, 0x10000, 0x10000},
                              Geometry{0x40000000, 0x40000000, 1}}) {
        std::string bytes = good;
        QanZSetLE32(bytes.data() + 100, g.pixelSize);
        QanZSetLE32(bytes.data() + 104, g.blockWidth);
        QanZSetLE32(bytes.data() + 108, g.blockHeight);
        ASSERT_TRUE(filetree::WriteFile(path, bytes));
        EXPECT_EQ(Section()->ReadTccbFile(path.c_str(), 0, -1, 0, nullptr, nullptr), nullptr) << g.blockWidth;
    }
}

TEST_F(QanZTccbStreamTest, DamagedStreamsAreRefusedWithoutLeftovers)
{
    Image image(kRect, 4);
    QanZTccb* t = MakeImage(4, &image, 9);
    QanZTccb* copy = t->Dup();
    ASSERT_NE(copy, nullptr);
    for (int32_t type : {0, 1, 3}) {
        QanZTccbBlockPosMap map;
        const std::string path = WriteStreams({t, copy}, type, type == 3 ? &map : nullptr);
        const std::string good = filetree::ReadFile(path);
        const int32_t count = Section()->GetTccbCount();
        const std::string damaged = m_Temp / "damaged";

        // Every truncation.
        for (size_t cut = 0; cut < good.size(); cut += 1 + good.size() / 150) {
            ASSERT_TRUE(filetree::WriteFile(damaged, good.substr(0, cut)));
            for (QanZTccb* r : ReadStreams(damaged, 2))
                if (r)
                    Section()->DeleteTccb(r);
            ASSERT_EQ(Section()->GetTccbCount(), count) << type << " cut at " << cut;
        }

        // Header fields and records made absurd, one at a time.
        struct Case {
            const char* name;
            size_t offset; // from the stream start
            uint32_t value;
        };
        const Case cases[] = {
            {"version", 0, 2},
            {"pixel size 0", 4, 0},
            {"huge pixel size", 4, 0x40000000},
            {"block width", 8, 0x7FFFFFFF},
            {"block height", 12, 0},
            {"fill storage", 16, 2},
            {"header size", 20, 8},
            {"negative left", 24, 0x80000000},
            {"width past the plane", 32, 0x7FFFFFFF},
            {"negative height", 36, 0xFFFFFFFF},
            {"storage type", 40, 9},
            {"data offset before the header", 44, 4},
            {"data offset far away", 44, 0x7FFFFFF0},
            {"fill size zero", 48, 0},
            {"fill size huge", 48, 0x7FFFFFFF},
            {"fill forward reference", 48, 0x80000100},
            {"first record size", 0, 0},
            {"first record forward reference", 0, 0x800000F0},
            {"first record reference to the header", 0, 0x80000004},
            {"first record huge", 0, 0x7FFFFFFF},
        };
        for (const Case& c : cases) {
            std::string bytes = good;
            size_t at = 96 + c.offset;
            if (std::strncmp(c.name, "first record", 12) == 0)
                at = 96 + QanZGetLE32(good.data() + 96 + 44);
            QanZSetLE32(bytes.data() + at, c.value);
            ASSERT_TRUE(filetree::WriteFile(damaged, bytes));
            const std::vector<QanZTccb*> read = ReadStreams(damaged, 1);
            ASSERT_EQ(read.size(), 1u);
            // An image far left, and other bytes of raw rows, are still images.
            const bool readable = std::strcmp(c.name, "negative left") == 0 ||
                                  (type == 0 && std::strncmp(c.name, "first record", 12) == 0);
            EXPECT_EQ(read[0] != nullptr, readable) << type << ": " << c.name;
            if (read[0])
                Section()->DeleteTccb(read[0]);
            EXPECT_EQ(Section()->GetTccbCount(), count) << type << ": " << c.name;
        }
    }
}

TEST_F(QanZTccbStreamTest, FullDiskKeepsTheOldImageFile)
{
    // 1100 x 1100 random 4-byte pixels do not fit into the 4 MB folder.
    const QanZRect rect(0, 0, 1100, 1100);
    QanZTccb* t = Section()->CreateTccb(4, nullptr, 0);
    ASSERT_NE(t, nullptr);
    Image image(rect, 4);
    image.Randomize(2);
    QanZTccbSequential* w = t->OpenSequential(rect, true, 0, false, QanZTccbSequential::kOpCopy, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    for (int32_t y = 0; y < rect.bottom; ++y)
        ASSERT_EQ(w->WriteLine(image.Row(y)), 0);
    ASSERT_EQ(t->CloseSequential(w), 0);
    const int result = filetree::RunInMountNamespace([&]() {
        const std::string folder = m_Temp / "small";
        if (!filetree::MakeFolder(folder) || !filetree::MountTmpfs(folder, false))
            return 100;
        const std::string path = folder + "/image.iif";
        if (!filetree::WriteFile(path, "old"))
            return 101;
        const int16_t r = Section()->WriteTccbFile(t, path.c_str(), 0, nullptr, nullptr);
        if (r == 0)
            return 102;
        if (filetree::ReadFile(path) != "old")
            return 103;
        return filetree::CountEntries(folder) == 1 ? 0 : 104;
    });
    if (result == filetree::kNoNamespaces)
        GTEST_SKIP() << filetree::kNoNamespacesReason;
    EXPECT_EQ(result, 0);
}

} // namespace
