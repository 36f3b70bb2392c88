#include "qanbasiclibs/qanz/tccb/QanZTccb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "qanbasiclibs/qanz/tccb/QanZBSBlockAccess.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "qanbasiclibs/qanz/vm/QanZMemVirtual.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbTestSupport.h"

using tccbtest::HasOwnBlock;
using tccbtest::Pixel;
using tccbtest::Read;

namespace {

struct GeometryCase {
    int32_t blockBytes;
    int32_t pixelSize;
    int32_t width;
    int32_t height;
};

const GeometryCase kGeometry[] = {
    {65536, 1, 256, 256}, {65536, 2, 256, 128}, {65536, 3, 256, 85}, {65536, 4, 128, 128}, {65536, 6, 128, 85},
    {65536, 8, 128, 64},  {4096, 4, 32, 32},    {4096, 4096, 1, 1},  {4096, 2049, 1, 1},   {16, 3, 4, 1},
};

} // namespace

TEST(TccbGeometry, WidthIsThePowerOfTwoAtTheSquareRootOfThePixelsPerBlock)
{
    for (const GeometryCase& c : kGeometry) {
        int32_t w = 0;
        int32_t h = 0;
        ASSERT_TRUE(QanZTccb::ComputeGeometry(c.blockBytes, c.pixelSize, &w, &h)) << c.blockBytes << "/" << c.pixelSize;
        EXPECT_EQ(w, c.width) << c.blockBytes << "/" << c.pixelSize;
        EXPECT_EQ(h, c.height) << c.blockBytes << "/" << c.pixelSize;
    }
    int32_t w = 0;
    int32_t h = 0;
    EXPECT_FALSE(QanZTccb::ComputeGeometry(4096, 0, &w, &h));
    EXPECT_FALSE(QanZTccb::ComputeGeometry(4096, 4097, &w, &h));
}

TEST(TccbGeometry, BlockRectanglesUseFloorQuotients)
{
    tccbtest::Store store;
    QanZTccb* t = store.m_pSection->CreateTccb(3, nullptr, 0);
    ASSERT_NE(t, nullptr);
    // 256 x 85 blocks.
    const QanZRect r = t->GetBlockRect(QanZRect(-1, -86, 256, 85));
    EXPECT_EQ(r.left, -1);
    EXPECT_EQ(r.top, -2);
    EXPECT_EQ(r.right, 1);
    EXPECT_EQ(r.bottom, 1);
    const QanZRect inner = t->GetInnerBlockRect(QanZRect(-1, -86, 513, 170));
    EXPECT_EQ(inner.left, 0);
    EXPECT_EQ(inner.top, -1);
    EXPECT_EQ(inner.right, 2);
    EXPECT_EQ(inner.bottom, 2);
    // The ends of the 32-bit range do not overflow.
    const QanZRect wide = t->GetBlockRect(QanZRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX));
    EXPECT_EQ(wide.left, -8388608);
    EXPECT_EQ(wide.right, 8388608);
    EXPECT_LT(wide.top, 0);
    EXPECT_GT(wide.bottom, 0);
}

// Every pixel size through creation, pixel and block access, and copies.
class TccbPixelSize : public ::testing::TestWithParam<int32_t> {};

TEST_P(TccbPixelSize, CreateFillsReadsWritesAndCopies)
{
    const int32_t p = GetParam();
    tccbtest::Store store;
    ASSERT_EQ(store.m_Init, 0);
    const std::vector<uint8_t> fill = Pixel(p, 7);
    QanZTccb* t = store.m_pSection->CreateTccb(p, fill.data(), p);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetPixelSize(), p);
    int32_t w = 0;
    int32_t h = 0;
    ASSERT_TRUE(QanZTccb::ComputeGeometry(65536, p, &w, &h));
    EXPECT_EQ(t->GetBlockWidth(), w);
    EXPECT_EQ(t->GetBlockHeight(), h);

    // The fill pixel everywhere, negative coordinates included; nothing written.
    for (const auto& [x, y] : {std::pair{0, 0}, {-1, -1}, {100000, -7}, {INT32_MIN, INT32_MAX}})
        EXPECT_EQ(Read(t, x, y), fill) << x << "," << y;
    QanZRect image;
    EXPECT_LT(t->m_ImageRect.right, t->m_ImageRect.left);
    t->GetImageRect(&image);
    EXPECT_EQ(image.right, 0);

    // Pixels at block corners on both sides of the origin.
    const std::vector<std::pair<int32_t, int32_t>> points = {{0, 0},   {w - 1, h - 1}, {-1, -1},
                                                             {-w, -h}, {w, h},         {3, -h - 1}};
    for (size_t i = 0; i < points.size(); ++i)
        ASSERT_EQ(t->PutPixel(points[i].first, points[i].second, Pixel(p, static_cast<uint32_t>(i + 20)).data()), 0);
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_EQ(Read(t, points[i].first, points[i].second), Pixel(p, static_cast<uint32_t>(i + 20)));
    EXPECT_EQ(Read(t, 1, 0), fill);
    t->GetImageRect(&image);
    EXPECT_EQ(image.left, -w);
    EXPECT_EQ(image.top, -h - 1);
    EXPECT_EQ(image.right, w + 1);
    EXPECT_EQ(image.bottom, h + 1);

    // Block access: the record's data is the block, row-major.
    QanZTccbPixelBlock record;
    ASSERT_EQ(t->LockBlockRead(&record, -1, -1), 0);
    EXPECT_FALSE(record.m_ForWriting);
    EXPECT_EQ(std::memcmp(record.m_pData + (static_cast<size_t>(h) * w - 1) * p, Pixel(p, 22).data(), p), 0);
    EXPECT_EQ(t->UnlockBlock(&record, false), 0);

    // A copy reads the same and writes only itself.
    QanZTccb* copy = t->Dup();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetPixelSize(), p);
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_EQ(Read(copy, points[i].first, points[i].second), Pixel(p, static_cast<uint32_t>(i + 20)));
    EXPECT_EQ(copy->GetBlockId(0, 0), t->GetBlockId(0, 0));
    ASSERT_EQ(copy->PutPixel(0, 0, Pixel(p, 99).data()), 0);
    EXPECT_NE(copy->GetBlockId(0, 0), t->GetBlockId(0, 0));
    EXPECT_EQ(Read(t, 0, 0), Pixel(p, 20));
    EXPECT_EQ(Read(copy, 0, 0), Pixel(p, 99));
    EXPECT_EQ(Read(copy, w - 1, h - 1), Pixel(p, 21));

    EXPECT_EQ(copy->DeleteSelf(), 0);
    EXPECT_EQ(t->DeleteSelf(), 0);
    EXPECT_EQ(store.m_pSection->GetUsedBlockCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, TccbPixelSize,
                         ::testing::Values(QanZTccb::kPixelBytes8, QanZTccb::kPixelBytes16, QanZTccb::kPixelBytesBGR24,
                                           QanZTccb::kPixelBytesBGRA32, QanZTccb::kPixelBytesBGR48,
                                           QanZTccb::kPixelBytesBGRA64));

TEST(Tccb, CreateRefusesPixelSizesTheBlockCannotHold)
{
    tccbtest::Store store(4096, 8, 64);
    for (int32_t p : {0, -4, 4097}) {
        QanZTccb* t = store.m_pSection->NewTccb(0, nullptr);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->Create(p, nullptr, 0), kErrTccbPixelSize) << p;
        delete t;
    }
    EXPECT_EQ(store.m_pSection->CreateTccb(4097, nullptr, 0), nullptr);
    EXPECT_EQ(store.m_pSection->GetTccbCount(), 0);
    EXPECT_EQ(store.m_pSection->GetUsedBlockCount(), 0);
}

TEST(Tccb, FillPatternRepeatsOverTheWholeBlock)
{
    tccbtest::Store store(4096, 8, 64);
    const uint8_t pattern[5] = {1, 2, 3, 4, 5};
    QanZTccb* t = store.m_pSection->CreateTccb(4, pattern, 5);
    ASSERT_NE(t, nullptr);
    QanZTccbPixelBlock record;
    ASSERT_EQ(t->LockBlockRead(&record, QanZTccb::kFillBlockCoordinate, QanZTccb::kFillBlockCoordinate), 0);
    for (int32_t i = 0; i < 4096; ++i)
        ASSERT_EQ(record.m_pData[i], pattern[i % 5]) << i;
    EXPECT_EQ(t->UnlockBlock(&record, false), 0);
    // No pattern: zeros.
    QanZTccb* zero = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(Read(zero, 5, 5), std::vector<uint8_t>(4, 0));
}

TEST(Tccb, PixelAtMinusOneReadsTheLastPixelOfBlockMinusOne)
{
    tccbtest::Store store;
    QanZTccb* t = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_NE(t, nullptr);
    QanZTccbPixelBlock record;
    ASSERT_EQ(t->LockBlock(&record, -1, -1, false), 0);
    EXPECT_TRUE(record.m_FromFill);
    const uint8_t mark[4] = {9, 8, 7, 6};
    std::memcpy(record.m_pData + (128 * 128 - 1) * 4, mark, 4);
    ASSERT_EQ(t->UnlockBlock(&record, true), 0);
    EXPECT_EQ(Read(t, -1, -1), std::vector<uint8_t>(mark, mark + 4));
    EXPECT_EQ(Read(t, -2, -1), std::vector<uint8_t>(4, 0));
    EXPECT_TRUE(HasOwnBlock(t, -1, -1));
}

TEST(Tccb, WritingTheFillValueMakesNoBlockButWidensTheImage)
{
    tccbtest::Store store;
    const std::vector<uint8_t> fill = Pixel(4, 3);
    QanZTccb* t = store.m_pSection->CreateTccb(4, fill.data(), 4);
    ASSERT_NE(t, nullptr);
    const int32_t used = store.m_pSection->GetUsedBlockCount();
    ASSERT_EQ(t->PutPixel(-300, 40, fill.data()), 0);
    EXPECT_FALSE(HasOwnBlock(t, -3, 0));
    EXPECT_EQ(store.m_pSection->GetUsedBlockCount(), used);
    QanZRect image;
    t->GetImageRect(&image);
    EXPECT_EQ(image.left, -300);
    EXPECT_EQ(image.top, 40);
    EXPECT_EQ(image.right, -299);
    EXPECT_EQ(image.bottom, 41);
}

TEST(Tccb, LockRecordsFollowTheProtocol)
{
    tccbtest::Store store;
    QanZTccb* t = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_NE(t, nullptr);
    QanZTccbPixelBlock record;
    // The fill block itself is read only.
    EXPECT_EQ(t->LockBlock(&record, QanZTccb::kFillBlockCoordinate, QanZTccb::kFillBlockCoordinate, false), -1);
    ASSERT_EQ(t->LockBlockRead(&record, QanZTccb::kFillBlockCoordinate, QanZTccb::kFillBlockCoordinate), 0);
    EXPECT_EQ(record.m_Block, t->GetFillBlock());
    EXPECT_EQ(t->UnlockBlock(&record, false), 0);
    EXPECT_EQ(record.m_Block, -1);
    EXPECT_EQ(record.m_pData, nullptr);
    // A second unlock of the same record.
    EXPECT_EQ(t->UnlockBlock(&record, false), kErrTccbNotLocked);
    // A write lock of an empty position left unmodified makes no block and keeps
    // the fill block's references as they were.
    const int32_t used = store.m_pSection->GetUsedBlockCount();
    ASSERT_EQ(t->LockBlock(&record, 4, 4, true), 0);
    EXPECT_TRUE(record.m_ForWriting);
    EXPECT_TRUE(record.m_FromFill);
    EXPECT_EQ(t->UnlockBlock(&record, false), 0);
    EXPECT_FALSE(HasOwnBlock(t, 4, 4));
    EXPECT_EQ(store.m_pSection->GetUsedBlockCount(), used);
    EXPECT_EQ(store.m_pSection->GetStore()->m_pHandles[t->GetFillBlock()].m_RefCount, 1);
}

TEST(Tccb, NoLoadLocksStillSeeTheBlocksContent)
{
    tccbtest::Store store;
    const std::vector<uint8_t> fill = Pixel(4, 5);
    QanZTccb* t = store.m_pSection->CreateTccb(4, fill.data(), 4);
    ASSERT_NE(t, nullptr);
    // A writer that meant to overwrite the block but wrote one pixel only: the
    // rest is the fill, not another block's leftovers.
    QanZTccbPixelBlock record;
    ASSERT_EQ(t->LockBlock(&record, 0, 0, true), 0);
    for (int32_t i = 0; i < 128 * 128; ++i)
        ASSERT_EQ(std::memcmp(record.m_pData + i * 4, fill.data(), 4), 0) << i;
    record.m_pData[0] ^= 0xff;
    ASSERT_EQ(t->UnlockBlock(&record, true), 0);
    EXPECT_EQ(Read(t, 1, 0), fill);
}

TEST(Tccb, CopyOnWriteKeepsTheSourceIntact)
{
    tccbtest::Store store;
    QanZTccb* t = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_NE(t, nullptr);
    t->SetName("base");
    ASSERT_EQ(t->PutPixel(10, 10, Pixel(4, 1).data()), 0);
    const int32_t block = t->GetBlockId(0, 0);
    QanZTccb* copy = t->Dup(-1, 0, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetName(), "base-Dup");
    EXPECT_EQ(copy->GetBlockId(0, 0), block);
    ASSERT_EQ(copy->PutPixel(11, 10, Pixel(4, 2).data()), 0);
    EXPECT_EQ(t->GetBlockId(0, 0), block);
    EXPECT_NE(copy->GetBlockId(0, 0), block);
    EXPECT_EQ(Read(t, 11, 10), std::vector<uint8_t>(4, 0));
    EXPECT_EQ(Read(copy, 10, 10), Pixel(4, 1));
    EXPECT_EQ(Read(copy, 11, 10), Pixel(4, 2));
    // Once the copy holds its own block, further writes stay in place.
    const int32_t own = copy->GetBlockId(0, 0);
    ASSERT_EQ(copy->PutPixel(12, 10, Pixel(4, 3).data()), 0);
    EXPECT_EQ(copy->GetBlockId(0, 0), own);
}

TEST(Tccb, CopiesOfARectangle)
{
    tccbtest::Store store;
    const std::vector<uint8_t> fill = Pixel(4, 9);
    QanZTccb* t = store.m_pSection->CreateTccb(4, fill.data(), 4);
    ASSERT_NE(t, nullptr);
    t->SetName("src");
    for (int32_t y = 0; y < 300; y += 7)
        for (int32_t x = 0; x < 300; x += 5)
            ASSERT_EQ(t->PutPixel(x, y, Pixel(4, static_cast<uint32_t>(x * 1000 + y)).data()), 0);

    // A rectangle that misses the image: empty image, no blocks.
    QanZTccb* none = store.m_pSection->DupTccbRect(QanZRect(1000, 1000, 1100, 1100), t, true);
    ASSERT_NE(none, nullptr);
    EXPECT_LT(none->m_ImageRect.right, none->m_ImageRect.left);
    EXPECT_EQ(none->GetRowCount(), 0);
    EXPECT_EQ(none->GetFillBlock(), t->GetFillBlock());

    // Inside one block, with clearing: the source's pixels inside, fill outside.
    const QanZRect inside(10, 14, 40, 50);
    QanZTccb* part = store.m_pSection->DupTccbRect(inside, t, true);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->m_ImageRect.left, 10);
    EXPECT_EQ(part->m_ImageRect.bottom, 50);
    for (int32_t y = 0; y < 128; ++y) {
        for (int32_t x = 0; x < 128; ++x) {
            const bool in = x >= inside.left && x < inside.right && y >= inside.top && y < inside.bottom;
            ASSERT_EQ(Read(part, x, y), in ? Read(t, x, y) : fill) << x << "," << y;
        }
    }
    EXPECT_FALSE(HasOwnBlock(part, 1, 0));
    EXPECT_EQ(Read(part, 130, 0), fill);
    // The source is untouched.
    EXPECT_EQ(Read(t, 0, 0), Pixel(4, 0));

    // Without clearing the edge blocks keep everything; only covered blocks come.
    QanZTccb* edges = store.m_pSection->DupTccbRect(QanZRect(100, 100, 140, 140), t, false);
    ASSERT_NE(edges, nullptr);
    EXPECT_EQ(Read(edges, 0, 0), Pixel(4, 0));
    EXPECT_EQ(Read(edges, 255, 0), Pixel(4, 255 * 1000));
    EXPECT_FALSE(HasOwnBlock(edges, 2, 2));

    // The empty copy of the same kind.
    QanZTccb* cct = t->DupCct();
    ASSERT_NE(cct, nullptr);
    EXPECT_STREQ(cct->GetName(), "src-Cct");
    EXPECT_EQ(cct->GetPixelSize(), 4);
    EXPECT_EQ(cct->GetFillBlock(), t->GetFillBlock());
    EXPECT_EQ(cct->GetRowCount(), 0);
    EXPECT_EQ(Read(cct, 0, 0), fill);
}

TEST(Tccb, RectangleCopiesBetweenTheTccbAndAPlane)
{
    tccbtest::Store store(4096, 16, 256); // 32 x 32 blocks
    QanZTccb* t = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_NE(t, nullptr);
    const int32_t bw = 70;
    const int32_t bh = 50;
    std::vector<uint32_t> plane(static_cast<size_t>(bw) * bh);
    for (size_t i = 0; i < plane.size(); ++i)
        plane[i] = static_cast<uint32_t>(i * 2654435761u);
    // Buffer rectangle (5, 3)-(65, 48) to TCCB (-20, -10)-(40, 35).
    const QanZRect target(-20, -10, 40, 35);
    const QanZRect source(5, 3, 65, 48);
    ASSERT_EQ(t->WriteRect(target, source, plane.data(), bw, bh), 0);
    for (int32_t y = -12; y < 37; ++y) {
        for (int32_t x = -22; x < 42; ++x) {
            uint32_t v = 0;
            const std::vector<uint8_t> got = Read(t, x, y);
            std::memcpy(&v, got.data(), 4);
            const bool in = x >= target.left && x < target.right && y >= target.top && y < target.bottom;
            const uint32_t want = in ? plane[static_cast<size_t>(y + 13) * bw + static_cast<size_t>(x + 25)] : 0;
            ASSERT_EQ(v, want) << x << "," << y;
        }
    }
    QanZRect image;
    t->GetImageRect(&image);
    EXPECT_EQ(image.left, -20);
    EXPECT_EQ(image.bottom, 35);

    std::vector<uint32_t> back(static_cast<size_t>(bw) * bh, 0xdeadbeef);
    ASSERT_EQ(t->ReadRect(target, source, back.data(), bw, bh), 0);
    for (int32_t y = 0; y < bh; ++y)
        for (int32_t x = 0; x < bw; ++x) {
            const bool in = x >= source.left && x < source.right && y >= source.top && y < source.bottom;
            const size_t i = static_cast<size_t>(y) * bw + static_cast<size_t>(x);
            ASSERT_EQ(back[i], in ? plane[i] : 0xdeadbeef) << x << "," << y;
        }

    // Rectangles reaching beyond the buffer copy only what lies inside it.
    std::vector<uint32_t> small(4, 0);
    ASSERT_EQ(t->ReadRect(QanZRect(-20, -10, 0, 0), QanZRect(-1, -1, 19, 9), small.data(), 2, 2), 0);
    EXPECT_EQ(small[0], plane[static_cast<size_t>(3 + 1) * bw + 5 + 1]);

    EXPECT_EQ(t->WriteRect(target, QanZRect(0, 0, 1, 1), plane.data(), bw, bh), kErrTccbRectSize);
    EXPECT_EQ(t->ReadRect(target, QanZRect(0, 0, 1, 1), back.data(), bw, bh), kErrTccbRectSize);

    // Pixel sizes the plane cannot hold.
    QanZTccb* rgb = store.m_pSection->CreateTccb(3, nullptr, 0);
    ASSERT_NE(rgb, nullptr);
    std::vector<uint8_t> buf(64 * 4, 0x55);
    EXPECT_EQ(rgb->ReadRect(QanZRect(0, 0, 8, 8), QanZRect(0, 0, 8, 8), buf.data(), 8, 8), kErrTccbPixelSize);
    EXPECT_EQ(buf, std::vector<uint8_t>(64 * 4, 0x55));
    EXPECT_EQ(rgb->WriteRect(QanZRect(0, 0, 8, 8), QanZRect(0, 0, 8, 8), buf.data(), 8, 8), kErrTccbPixelSize);
    EXPECT_EQ(rgb->GetRowCount(), 0);
    // 8-byte pixels read through the plane.
    QanZTccb* wide = store.m_pSection->CreateTccb(8, Pixel(8, 4).data(), 8);
    ASSERT_NE(wide, nullptr);
    std::vector<uint8_t> wideBuf(8 * 4);
    EXPECT_EQ(wide->ReadRect(QanZRect(-2, -2, 2, -1), QanZRect(0, 0, 4, 1), wideBuf.data(), 4, 1), 0);
    EXPECT_EQ(std::vector<uint8_t>(wideBuf.begin(), wideBuf.begin() + 8), Pixel(8, 4));
}

TEST(Tccb, TheLastContainerReleasesItThroughItsSection)
{
    tccbtest::Store store;
    QanZTccb* t = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->PutPixel(0, 0, Pixel(4, 1).data()), 0);
    {
        QanZObjContainer<QanZTccb> a;
        a.Set(t, 1000);
        QanZObjContainer<QanZTccb> b(a);
        a.Set(nullptr, 0);
        EXPECT_EQ(store.m_pSection->GetTccbCount(), 1);
    }
    EXPECT_EQ(store.m_pSection->GetTccbCount(), 0);
    EXPECT_EQ(store.m_pSection->GetUsedBlockCount(), 0);
}

TEST(Tccb, PointListsAndBlockQueries)
{
    tccbtest::Store store;
    QanZTccb* t = store.m_pSection->CreateTccb(2, nullptr, 0);
    ASSERT_NE(t, nullptr);
    const QanZPoint points[3] = {{1, 1}, {-5, 300}, {1000, -1000}};
    const uint16_t values[3] = {0x1234, 0xbeef, 0x0102};
    EXPECT_EQ(t->PutPixels(points, 3, values), 0);
    uint16_t out[3] = {};
    EXPECT_EQ(t->GetPixels(points, 3, out), 0);
    EXPECT_EQ(std::memcmp(out, values, sizeof values), 0);

    uint8_t opaque[16] = {0, 0, 0, 255, 1, 2, 3, 255, 0, 0, 0, 255, 9, 9, 9, 255};
    EXPECT_TRUE(QanZTccb::IsBlockOpaque(opaque, 2, 2));
    EXPECT_FALSE(QanZTccb::IsBlockTransparent(opaque, 2, 2));
    opaque[7] = 0;
    EXPECT_FALSE(QanZTccb::IsBlockOpaque(opaque, 2, 2));
    const uint8_t clear[8] = {5, 5, 5, 0, 6, 6, 6, 0};
    EXPECT_TRUE(QanZTccb::IsBlockTransparent(clear, 2, 1));
}

TEST(Tccb, MarkBlocksCleanReturnsWrittenBlocksToTheCleanState)
{
    tccbtest::Store store(4096, 16, 256);
    QanZTccb* t = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_NE(t, nullptr);
    store.m_pSection->WriteBack(-1);
    ASSERT_EQ(store.m_pSection->GetModifiedBlockCount(), 0);
    for (int32_t x = 0; x < 96; x += 32)
        ASSERT_EQ(t->PutPixel(x + 1, 1, Pixel(4, 1).data()), 0);
    EXPECT_EQ(store.m_pSection->GetModifiedBlockCount(), 3);
    // Wholly inside 16..69 lies block 1 only; touched are blocks 0 to 2.
    const QanZRect area(16, 0, 70, 32);
    EXPECT_EQ(t->MarkBlocksClean(&area, false), 0);
    EXPECT_EQ(store.m_pSection->GetModifiedBlockCount(), 2);
    EXPECT_EQ(t->MarkBlocksClean(&area, true), 0);
    EXPECT_EQ(store.m_pSection->GetModifiedBlockCount(), 0);
}

TEST(Tccb, BlockAccessorFollowsThePixels)
{
    tccbtest::Store store(4096, 16, 256);
    const std::vector<uint8_t> fill = Pixel(4, 6);
    QanZTccb* t = store.m_pSection->CreateTccb(4, fill.data(), 4);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->PutPixel(-1, 40, Pixel(4, 8).data()), 0);
    {
        QanZBSBlockAccess access(t);
        EXPECT_EQ(access.m_BlockWidth, 32);
        ASSERT_EQ(access.SeekBlock(-1, 40), 0);
        EXPECT_EQ(access.m_BlockRect.left, -32);
        EXPECT_EQ(access.m_BlockRect.top, 32);
        EXPECT_EQ(access.m_BlockRect.right, 0);
        EXPECT_EQ(access.m_BlockRect.bottom, 64);
        EXPECT_TRUE(access.Contains(-32, 63));
        EXPECT_FALSE(access.Contains(0, 40));
        EXPECT_EQ(std::memcmp(access.PixelAt(-1, 40), Pixel(4, 8).data(), 4), 0);
        ASSERT_EQ(access.SeekBlock(500, 500), 0);
        EXPECT_EQ(std::memcmp(access.PixelAt(500, 500), fill.data(), 4), 0);
        access.Release();
        EXPECT_EQ(access.m_pData, nullptr);
        EXPECT_EQ(access.m_pTccb, nullptr);
    }
    // No lock is left behind: the TCCB deletes cleanly.
    EXPECT_EQ(t->DeleteSelf(), 0);
    EXPECT_EQ(store.m_pSection->GetUsedBlockCount(), 0);
}

namespace {

uint32_t BlockWord(uint32_t owner, int32_t column, int32_t row, int32_t index)
{
    return owner * 0x01000193u ^ static_cast<uint32_t>(column) * 0x9e3779b9u ^
           static_cast<uint32_t>(row) * 0x85ebca6bu ^ static_cast<uint32_t>(index);
}

// Writes every word of block (column, row) through a no-load lock.
bool WriteBlock(QanZTccb* t, uint32_t owner, int32_t column, int32_t row)
{
    QanZTccbPixelBlock record;
    if (t->LockBlock(&record, column, row, true) != 0)
        return false;
    for (int32_t i = 0; i < 32 * 32; ++i) {
        const uint32_t v = BlockWord(owner, column, row, i);
        std::memcpy(record.m_pData + i * 4, &v, 4);
    }
    return t->UnlockBlock(&record, true) == 0;
}

bool BlockHolds(QanZTccb* t, uint32_t owner, int32_t column, int32_t row)
{
    QanZTccbPixelBlock record;
    if (t->LockBlockRead(&record, column, row) != 0)
        return false;
    bool same = true;
    for (int32_t i = 0; i < 32 * 32 && same; ++i) {
        uint32_t v = 0;
        std::memcpy(&v, record.m_pData + i * 4, 4);
        same = v == BlockWord(owner, column, row, i);
    }
    return t->UnlockBlock(&record, false) == 0 && same;
}

} // namespace

TEST(TccbThreads, MoreImageThanMemoryOnSeveralThreads)
{
    // Blocks of 32 x 32 four-byte pixels and 24 blocks of real memory for
    // several hundred blocks: most of the image lives in the spill file.
    constexpr int kThreads = 4;
    constexpr int32_t kSide = 8;
    tccbtest::Store store(4096, 24, 4096);
    QanZTccbSection* s = store.m_pSection;
    ASSERT_NE(s, nullptr);
    QanZTccb* shared = s->CreateTccb(4, nullptr, 0);
    QanZTccb* common = s->CreateTccb(4, Pixel(4, 2).data(), 4);
    ASSERT_TRUE(shared && common);
    for (int32_t r = 0; r < kSide; ++r)
        for (int32_t c = 0; c < kSide; ++c)
            ASSERT_TRUE(WriteBlock(shared, 999, c, r));
    const int32_t sharedBlocks = s->GetUsedBlockCount();

    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k) {
        threads.emplace_back([&, k] {
            const auto owner = static_cast<uint32_t>(k);
            QanZTccb* own = s->CreateTccb(4, nullptr, 0);
            QanZTccb* copy = shared->Dup();
            if (!own || !copy) {
                ++failures;
                return;
            }
            for (int round = 0; round < 2; ++round) {
                // Its own TCCB, its rows of the common one, its copy's diagonal.
                for (int32_t r = 0; r < kSide; ++r)
                    for (int32_t c = 0; c < kSide; ++c)
                        if (!WriteBlock(own, owner, c - 4, r - 4))
                            ++failures;
                for (int32_t r = k; r < 4 * kThreads; r += kThreads)
                    for (int32_t c = 0; c < kSide; ++c)
                        if (!WriteBlock(common, 100, c, r))
                            ++failures;
                for (int32_t d = 0; d < kSide; ++d)
                    if (!WriteBlock(copy, owner + 50, d, d))
                        ++failures;
                common->ExtendImageRect(0, 0, 32 * kSide, 32 * (k + 1));
            }
            for (int32_t r = 0; r < kSide; ++r)
                for (int32_t c = 0; c < kSide; ++c) {
                    if (!BlockHolds(own, owner, c - 4, r - 4))
                        ++failures;
                    if (!BlockHolds(copy, c == r ? owner + 50 : 999, c, r))
                        ++failures;
                }
            if (own->DeleteSelf() != 0 || copy->DeleteSelf() != 0)
                ++failures;
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    // The spill file took what the memory could not hold.
    EXPECT_GT(s->GetStore()->m_pIO->GetSize(), static_cast<uint64_t>(24 * 4096));
    for (int32_t r = 0; r < kSide; ++r)
        for (int32_t c = 0; c < kSide; ++c)
            EXPECT_TRUE(BlockHolds(shared, 999, c, r)) << c << "," << r;
    for (int32_t r = 0; r < 4 * kThreads; ++r)
        for (int32_t c = 0; c < kSide; ++c)
            EXPECT_TRUE(BlockHolds(common, 100, c, r)) << c << "," << r;
    EXPECT_EQ(Read(common, 0, 32 * 4 * kThreads), Pixel(4, 2));
    QanZRect image;
    common->GetImageRect(&image);
    EXPECT_EQ(image.bottom, 32 * kThreads);
    // Copies and private TCCBs are gone: only the shared and the common blocks stay.
    EXPECT_EQ(s->GetUsedBlockCount(), sharedBlocks + 4 * kThreads * kSide);
}

namespace {

// A dense model of TCCBs in a window: what every pixel must read.
struct ModelTccb {
    QanZTccb* tccb = nullptr;
    std::vector<uint8_t> pixels; // window x window pixels, row-major
};

constexpr int32_t kWindowLow = -24;
constexpr int32_t kWindow = 48;

size_t ModelAt(int32_t x, int32_t y, int32_t p)
{
    return (static_cast<size_t>(y - kWindowLow) * kWindow + static_cast<size_t>(x - kWindowLow)) *
           static_cast<size_t>(p);
}

} // namespace

// Random writes, copies and rectangle copies against a dense model, in blocks
// small enough that many are spilled; each pixel size with a block height that
// is not a power of two as well.
class TccbRandomModel : public ::testing::TestWithParam<int32_t> {};

TEST_P(TccbRandomModel, ReadsWhatTheModelSays)
{
    const int32_t p = GetParam();
    tccbtest::Store store(256, 8, 8192);
    QanZTccbSection* s = store.m_pSection;
    ASSERT_NE(s, nullptr);
    const std::vector<uint8_t> fill = Pixel(p, 1);
    std::vector<ModelTccb> model(1);
    model[0].tccb = s->CreateTccb(p, fill.data(), p);
    ASSERT_NE(model[0].tccb, nullptr);
    model[0].pixels.resize(static_cast<size_t>(kWindow) * kWindow * static_cast<size_t>(p));
    for (int32_t i = 0; i < kWindow * kWindow; ++i)
        std::memcpy(&model[0].pixels[static_cast<size_t>(i) * static_cast<size_t>(p)], fill.data(), fill.size());

    uint32_t seed = 12345u + static_cast<uint32_t>(p);
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    auto coordinate = [&] { return kWindowLow + static_cast<int32_t>(next(kWindow)); };
    for (int step = 0; step < 600; ++step) {
        ModelTccb& m = model[next(static_cast<uint32_t>(model.size()))];
        const uint32_t op = next(20);
        if (op < 15) {
            const int32_t x = coordinate();
            const int32_t y = coordinate();
            const std::vector<uint8_t> v = Pixel(p, next(5) == 0 ? 1 : next(1000) + 2);
            ASSERT_EQ(m.tccb->PutPixel(x, y, v.data()), 0);
            std::memcpy(&m.pixels[ModelAt(x, y, p)], v.data(), v.size());
        } else if (model.size() < 6) {
            ModelTccb copy;
            if (op < 18) {
                copy.tccb = m.tccb->Dup();
                copy.pixels = m.pixels;
            } else {
                // A rectangle copy with clearing: the source inside, fill outside.
                int32_t l = coordinate();
                int32_t t = coordinate();
                const QanZRect r(l, t, l + static_cast<int32_t>(next(20)) + 1, t + static_cast<int32_t>(next(20)) + 1);
                copy.tccb = s->DupTccbRect(r, m.tccb, true);
                copy.pixels = m.pixels;
                for (int32_t y = kWindowLow; y < kWindowLow + kWindow; ++y)
                    for (int32_t x = kWindowLow; x < kWindowLow + kWindow; ++x)
                        if (x < r.left || x >= r.right || y < r.top || y >= r.bottom)
                            std::memcpy(&copy.pixels[ModelAt(x, y, p)], fill.data(), fill.size());
            }
            ASSERT_NE(copy.tccb, nullptr);
            model.push_back(std::move(copy));
        } else {
            // Room for more copies: one goes.
            const size_t k = next(static_cast<uint32_t>(model.size()));
            ASSERT_EQ(model[k].tccb->DeleteSelf(), 0);
            model.erase(model.begin() + static_cast<ptrdiff_t>(k));
        }
    }
    for (const ModelTccb& m : model)
        for (int32_t y = kWindowLow; y < kWindowLow + kWindow; ++y)
            for (int32_t x = kWindowLow; x < kWindowLow + kWindow; ++x) {
                const std::vector<uint8_t> got = Read(m.tccb, x, y);
                ASSERT_EQ(std::memcmp(got.data(), &m.pixels[ModelAt(x, y, p)], got.size()), 0) << x << "," << y;
            }
    for (const ModelTccb& m : model)
        ASSERT_EQ(m.tccb->DeleteSelf(), 0);
    EXPECT_EQ(s->GetUsedBlockCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, TccbRandomModel, ::testing::Values(1, 3, 4, 6, 8));
