#include "qanbasiclibs/qanz/tccb/QanZTccbSequential.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbModel.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbTestSupport.h"

using tccbtest::Image;
using tccbtest::ImageRect;
using tccbtest::Pixel;
using tccbtest::Read;
using tccbtest::SameRect;

namespace {

// Small blocks, so that rectangles cross many of them: 4096 bytes per block.
constexpr int32_t kBlockBytes = 4096;

// A rectangle that starts left of and above the origin, not on a block edge,
// and crosses several block rows and columns for every pixel size.
const QanZRect kRect(-37, -20, 90, 75);

TEST(QanZTccbSequential, RowsWrittenReadBackOnEveryPixelFormat)
{
    for (int32_t p : tccbtest::kPixelSizes) {
        tccbtest::Store store(kBlockBytes);
        const std::vector<uint8_t> fill = Pixel(p, 99);
        QanZTccb* t = store.m_pSection->CreateTccb(p, fill.data(), p);
        ASSERT_NE(t, nullptr) << p;
        Image image(kRect, p);
        image.Randomize(static_cast<uint32_t>(p));

        QanZTccbSequential* writer = t->OpenSequential(kRect, true, 0, false, QanZTccbSequential::kOpCopy, nullptr,
                                                       nullptr);
        ASSERT_NE(writer, nullptr);
        for (int32_t y = kRect.top; y < kRect.bottom; ++y)
            ASSERT_EQ(writer->WriteLine(image.Row(y)), 0) << p << " row " << y;
        EXPECT_EQ(writer->WriteLine(image.Row(kRect.top)), -1) << "past the last row";
        EXPECT_EQ(t->CloseSequential(writer), 0);

        EXPECT_TRUE(image.Matches(t)) << p;
        EXPECT_TRUE(SameRect(ImageRect(t), kRect)) << p;
        // Outside the rectangle the fill stays, also in the blocks the rows touched.
        EXPECT_EQ(Read(t, kRect.left - 1, kRect.top), fill) << p;
        EXPECT_EQ(Read(t, kRect.right, kRect.bottom - 1), fill) << p;
        EXPECT_EQ(Read(t, 0, kRect.bottom), fill) << p;

        QanZTccbSequential* reader = t->OpenSequential(kRect, false, 0, false, 0, nullptr, nullptr);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->WriteLine(image.Row(kRect.top)), kErrTccbNotWriter);
        for (int32_t y = kRect.top; y < kRect.bottom; ++y) {
            const uint8_t* row = reader->ReadLine();
            ASSERT_NE(row, nullptr) << p << " row " << y;
            EXPECT_EQ(std::memcmp(row, image.Row(y), static_cast<size_t>(image.Width()) * p), 0) << p << " row " << y;
        }
        EXPECT_EQ(reader->ReadLine(), nullptr) << "past the last row";
        EXPECT_EQ(t->CloseSequential(reader), 0);
    }
}

TEST(QanZTccbSequential, EmptyRectanglesAndRefusals)
{
    tccbtest::Store store(kBlockBytes);
    QanZTccb* t = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->OpenSequential(QanZRect(5, 5, 5, 9), true, 0, false, 17, nullptr, nullptr), nullptr);
    EXPECT_EQ(t->OpenSequential(QanZRect(5, 5, 9, 4), false, 0, false, 17, nullptr, nullptr), nullptr);
    // The look-up-table blend is not available to a writer.
    EXPECT_EQ(t->OpenSequential(QanZRect(0, 0, 4, 4), true, 0, false, QanZTccbSequential::kOpConvert, nullptr,
                                nullptr),
              nullptr);

    // A writer closed without rows locks and changes nothing.
    const QanZRect before = ImageRect(t);
    QanZTccbSequential* writer = t->OpenSequential(QanZRect(0, 0, 64, 64), true, 0, false, 17, nullptr, nullptr);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(t->CloseSequential(writer), 0);
    EXPECT_TRUE(SameRect(ImageRect(t), before));
    EXPECT_FALSE(tccbtest::HasOwnBlock(t, 0, 0));
}

// One 4-byte pixel as b, g, r, a.
std::vector<uint8_t> Px(int b, int g, int r, int a)
{
    return {static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r), static_cast<uint8_t>(a)};
}

TEST(QanZTccbSequential, WriteOperationsOnFourBytePixels)
{
    const std::vector<uint8_t> destination = Px(10, 20, 30, 200);
    const std::vector<uint8_t> source = Px(100, 110, 120, 128);
    const uint8_t pattern[4] = {1, 2, 3, 4};
    struct Case {
        const char* name;
        int32_t op;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"colour copy keeps alpha", QanZTccbSequential::kOpColors, Px(100, 110, 120, 200)},
        {"colour fill keeps alpha", QanZTccbSequential::kOpFillColors, Px(1, 2, 3, 200)},
        {"alpha copy", QanZTccbSequential::kOpAlpha, Px(10, 20, 30, 128)},
        // e = 255·128 + 127·200 = 58040; alpha 58040 / 255 = 227; blue
        // (255·128·100 + 127·200·10) / 58040 = 60.6...
        {"source over", QanZTccbSequential::kOpBlendOver, Px(60, 70, 80, 227)},
        {"alpha fill", QanZTccbSequential::kOpFillAlpha, Px(10, 20, 30, 4)},
        {"fill", QanZTccbSequential::kOpFill, Px(1, 2, 3, 4)},
        {"alpha multiply", QanZTccbSequential::kOpMultiplyAlpha, Px(10, 20, 30, 100)},
        {"plain copy", QanZTccbSequential::kOpCopy, source},
        {"an unknown code copies", 3, source},
    };
    for (const Case& c : cases) {
        tccbtest::Store store(kBlockBytes);
        QanZTccb* t = store.m_pSection->CreateTccb(4, destination.data(), 4);
        ASSERT_NE(t, nullptr);
        const QanZRect r(3, 3, 6, 5);
        QanZTccbSequential* w = t->OpenSequential(r, true, 0, false, c.op, pattern, nullptr);
        ASSERT_NE(w, nullptr) << c.name;
        std::vector<uint8_t> row;
        for (int i = 0; i < 3; ++i)
            row.insert(row.end(), source.begin(), source.end());
        ASSERT_EQ(w->WriteLine(row.data()), 0);
        // The fills do not read their rows.
        ASSERT_EQ(w->WriteLine(nullptr), 0);
        EXPECT_EQ(t->CloseSequential(w), 0);
        const bool fills = c.op == QanZTccbSequential::kOpFillColors || c.op == QanZTccbSequential::kOpFillAlpha ||
                           c.op == QanZTccbSequential::kOpFill;
        EXPECT_EQ(Read(t, 4, 3), c.expected) << c.name;
        if (fills) {
            EXPECT_EQ(Read(t, 5, 4), c.expected) << c.name;
        }
        EXPECT_EQ(Read(t, 2, 3), destination) << c.name;
    }
}

// Writes one row of n copies of the pixel into the copy of a TCCB that shares
// all blocks with its source; whether the copy's block was replaced.
bool WriteChangesSharedBlock(int32_t pixelSize, int32_t op, const std::vector<uint8_t>& pixel)
{
    tccbtest::Store store(kBlockBytes);
    const std::vector<uint8_t> base = Pixel(pixelSize, 5);
    QanZTccb* t = store.m_pSection->CreateTccb(pixelSize, base.data(), pixelSize);
    EXPECT_NE(t, nullptr);
    // A block of its own, then a copy that shares it.
    EXPECT_EQ(t->PutPixel(0, 0, Pixel(pixelSize, 6).data()), 0);
    QanZTccb* copy = t->Dup();
    EXPECT_NE(copy, nullptr);
    const int32_t shared = copy->GetBlockId(0, 0);
    EXPECT_EQ(shared, t->GetBlockId(0, 0));
    QanZTccbSequential* w = copy->OpenSequential(QanZRect(1, 1, 5, 2), true, 0, false, op, nullptr, nullptr);
    std::vector<uint8_t> row;
    for (int i = 0; i < 4; ++i)
        row.insert(row.end(), pixel.begin(), pixel.end());
    EXPECT_EQ(w->WriteLine(row.data()), 0);
    EXPECT_EQ(copy->CloseSequential(w), 0);
    return copy->GetBlockId(0, 0) != shared;
}

TEST(QanZTccbSequential, UnchangedBlocksStayShared)
{
    // Alpha 255 everywhere: operation 96 changes nothing.
    EXPECT_FALSE(WriteChangesSharedBlock(4, QanZTccbSequential::kOpMultiplyAlpha, Px(9, 9, 9, 255)));
    EXPECT_TRUE(WriteChangesSharedBlock(4, QanZTccbSequential::kOpMultiplyAlpha, Px(9, 9, 9, 254)));
    // A plain copy of the pixels the block holds already.
    EXPECT_FALSE(WriteChangesSharedBlock(4, QanZTccbSequential::kOpCopy, Pixel(4, 5)));
    EXPECT_TRUE(WriteChangesSharedBlock(4, QanZTccbSequential::kOpCopy, Pixel(4, 7)));
    // Operations of 4-byte pixels change nothing on other sizes.
    EXPECT_FALSE(WriteChangesSharedBlock(3, QanZTccbSequential::kOpColors, Pixel(3, 7)));
    EXPECT_FALSE(WriteChangesSharedBlock(8, QanZTccbSequential::kOpFill, Pixel(8, 7)));
    EXPECT_TRUE(WriteChangesSharedBlock(3, QanZTccbSequential::kOpCopy, Pixel(3, 7)));
}

TEST(QanZTccbSequential, EarlyFlushesWriteEveryRowOnce)
{
    // Compositing twice would darken the rows written before an early flush.
    tccbtest::Store store(kBlockBytes);
    const std::vector<uint8_t> white = Px(255, 255, 255, 255);
    QanZTccb* t = store.m_pSection->CreateTccb(4, white.data(), 4);
    ASSERT_NE(t, nullptr);
    const QanZRect r(0, 0, 40, 40);
    QanZTccbSequential* w = t->OpenSequential(r, true, 0, false, QanZTccbSequential::kOpBlendOver, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    std::vector<uint8_t> row;
    for (int i = 0; i < 40; ++i) {
        const std::vector<uint8_t> half = Px(0, 0, 0, 128);
        row.insert(row.end(), half.begin(), half.end());
    }
    for (int32_t y = 0; y < 40; ++y) {
        ASSERT_EQ(w->WriteLine(row.data()), 0);
        if (y % 3 == 0) {
            ASSERT_EQ(w->Flush(), 0);
        }
    }
    EXPECT_EQ(t->CloseSequential(w), 0);
    // (0 · 128 + 255 · 127) / 255 = 127 once.
    for (int32_t y : {0, 1, 31, 32, 39})
        EXPECT_EQ(Read(t, 5, y), Px(127, 127, 127, 255)) << y;
}

TEST(QanZTccbSequential, SkippedRowsKeepTheirPixels)
{
    tccbtest::Store store(kBlockBytes);
    QanZTccb* t = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_NE(t, nullptr);
    Image before(QanZRect(0, 0, 50, 100), 4);
    before.Randomize(1);
    before.PutInto(t);
    Image after = before;
    Image rows(QanZRect(0, 0, 50, 100), 4);
    rows.Randomize(2);

    QanZTccbSequential* w = t->OpenSequential(before.rect, true, 0, false, 17, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    int32_t y = 0;
    // Skips within a strip, across one and across several (blocks are 32 rows).
    for (int32_t skip : {0, 3, 40, 0, 70}) {
        if (skip) {
            EXPECT_EQ(w->SkipLines(skip), std::min(skip, 100 - y));
            y += std::min(skip, 100 - y);
        }
        if (y < 100) {
            ASSERT_EQ(w->WriteLine(rows.Row(y)), 0);
            std::memcpy(after.Row(y), rows.Row(y), 50 * 4);
            ++y;
        }
    }
    EXPECT_EQ(w->SkipLines(-5), 0);
    EXPECT_EQ(t->CloseSequential(w), 0);
    EXPECT_TRUE(after.Matches(t));

    QanZTccbSequential* r = t->OpenSequential(before.rect, false, 0, false, 0, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->SkipLines(70), 70);
    const uint8_t* row = r->ReadLine();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(std::memcmp(row, after.Row(70), 50 * 4), 0);
    EXPECT_EQ(r->SkipLines(100), 29);
    EXPECT_EQ(r->ReadLine(), nullptr);
    t->CloseSequential(r);
}

TEST(QanZTccbSequential, FailedBlockWritesAreReportedAtClose)
{
    // A store of 6 blocks: the fill block and five more.
    tccbtest::Store store(kBlockBytes, 64, 6);
    QanZTccb* t = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_NE(t, nullptr);
    Image image(QanZRect(0, 0, 32 * 4, 32 * 3), 4);
    image.Randomize(3);
    QanZTccbSequential* w = t->OpenSequential(image.rect, true, 0, false, 17, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    int16_t first = 0;
    for (int32_t y = 0; y < image.Height(); ++y) {
        const int16_t r = w->WriteLine(image.Row(y));
        if (r != 0 && first == 0)
            first = r;
    }
    EXPECT_NE(first, 0) << "the second block row cannot be stored";
    EXPECT_NE(t->CloseSequential(w), 0) << "never reported as success";
}

TEST(QanZTccbSequential, OptimiseModeSharesEqualBlocks)
{
    tccbtest::Store store(kBlockBytes);
    QanZTccb* t = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_NE(t, nullptr);
    const QanZRect r(0, 0, 32 * 4, 32 * 2);
    QanZTccbSequential* w = t->OpenSequential(r, true, 1, false, 17, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    std::vector<uint8_t> row;
    for (int32_t x = 0; x < r.right; ++x) {
        const std::vector<uint8_t> p = Px(7, 8, 9, 255);
        row.insert(row.end(), p.begin(), p.end());
    }
    for (int32_t y = 0; y < r.bottom; ++y)
        ASSERT_EQ(w->WriteLine(row.data()), 0);
    EXPECT_EQ(t->CloseSequential(w), 0);
    const int32_t block = t->GetBlockId(0, 0);
    EXPECT_NE(block, t->GetFillBlock());
    for (int32_t by = 0; by < 2; ++by)
        for (int32_t bx = 0; bx < 4; ++bx)
            EXPECT_EQ(t->GetBlockId(bx, by), block) << bx << "," << by;
    EXPECT_EQ(Read(t, 100, 50), Px(7, 8, 9, 255));
}

} // namespace
