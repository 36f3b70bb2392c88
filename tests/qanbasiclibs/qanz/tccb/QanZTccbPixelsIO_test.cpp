#include "qanbasiclibs/qanz/tccb/QanZTccbPixelsIO.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbModel.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbTestSupport.h"

using tccbtest::Image;
using tccbtest::ImageRect;
using tccbtest::Pixel;
using tccbtest::Read;
using tccbtest::SameRect;

namespace {

constexpr int32_t kBlockBytes = 4096;
// Negative coordinates, no block edges, several blocks in both directions.
const QanZRect kRect(-45, -30, 70, 52);

struct Position {
    int32_t x, y;
};

// Pixel j of run i in a scan order, as the order's table says.
Position RunPixel(const QanZRect& r, int32_t order, int32_t i, int32_t j)
{
    const int32_t l = r.left, t = r.top, rr = r.right - 1, b = r.bottom - 1;
    switch (order) {
    case 1: return {l + j, t + i};
    case 2: return {rr - j, t + i};
    case 3: return {rr - j, b - i};
    case 4: return {l + j, b - i};
    case 5: return {l + i, t + j};
    case 6: return {rr - i, t + j};
    case 7: return {rr - i, b - j};
    default: return {l + i, b - j};
    }
}

int32_t Runs(const QanZRect& r, int32_t order)
{
    return order <= 4 ? r.bottom - r.top : r.right - r.left;
}

int32_t RunLength(const QanZRect& r, int32_t order)
{
    return order <= 4 ? r.right - r.left : r.bottom - r.top;
}

TEST(QanZTccbPixelsIO, ReadsRunsInAllScanOrdersOnEveryPixelFormat)
{
    for (int32_t p : tccbtest::kPixelSizes) {
        tccbtest::Store store(kBlockBytes);
        QanZTccb* t = store.m_pSection->CreateTccb(p, nullptr, 0);
        ASSERT_NE(t, nullptr);
        Image image(kRect, p);
        image.Randomize(static_cast<uint32_t>(p) * 11);
        image.PutInto(t);
        for (int32_t order = 1; order <= 8; ++order) {
            QanZTccbPixelsIO io;
            ASSERT_EQ(io.Open(t, order, false), 0) << p << "/" << order;
            EXPECT_EQ(io.WriteRun(image.bytes.data()), -1) << "a reader does not write";
            const int32_t n = RunLength(kRect, order);
            std::vector<uint8_t> run(static_cast<size_t>(n) * p);
            for (int32_t i = 0; i < Runs(kRect, order); ++i) {
                ASSERT_EQ(io.ReadRun(run.data()), 0) << p << "/" << order << " run " << i;
                for (int32_t j = 0; j < n; ++j) {
                    const Position at = RunPixel(kRect, order, i, j);
                    ASSERT_EQ(std::memcmp(run.data() + static_cast<size_t>(j) * p, image.At(at.x, at.y), p), 0)
                        << p << "/" << order << " run " << i << " pixel " << j;
                }
            }
            EXPECT_EQ(io.ReadRun(run.data()), -1) << "no run past the rectangle";
            QanZRect written(1, 1, 2, 2);
            EXPECT_EQ(io.Close(&written), 0);
            EXPECT_TRUE(SameRect(written, QanZRect())) << "a reader reports the empty rectangle";
        }
    }
}

TEST(QanZTccbPixelsIO, WritesRunsInAllScanOrdersOnEveryPixelFormat)
{
    for (int32_t p : tccbtest::kPixelSizes) {
        for (int32_t order = 1; order <= 8; ++order) {
            tccbtest::Store store(kBlockBytes);
            const std::vector<uint8_t> fill = Pixel(p, 3);
            QanZTccb* t = store.m_pSection->CreateTccb(p, fill.data(), p);
            ASSERT_NE(t, nullptr);
            Image image(kRect, p);
            image.Randomize(static_cast<uint32_t>(p * 100 + order));
            QanZTccbPixelsIO io;
            ASSERT_EQ(io.Open(t, order, true, &kRect), 0);
            EXPECT_EQ(io.ReadRun(nullptr), -1) << "a writer does not read";
            const int32_t n = RunLength(kRect, order);
            std::vector<uint8_t> run(static_cast<size_t>(n) * p);
            for (int32_t i = 0; i < Runs(kRect, order); ++i) {
                for (int32_t j = 0; j < n; ++j) {
                    const Position at = RunPixel(kRect, order, i, j);
                    std::memcpy(run.data() + static_cast<size_t>(j) * p, image.At(at.x, at.y), p);
                }
                ASSERT_EQ(io.WriteRun(run.data()), 0) << p << "/" << order << " run " << i;
            }
            EXPECT_EQ(io.WriteRun(run.data()), -1) << "no run past the rectangle";
            QanZRect written;
            EXPECT_EQ(io.Close(&written), 0);
            EXPECT_TRUE(SameRect(written, kRect)) << p << "/" << order;
            EXPECT_TRUE(SameRect(ImageRect(t), kRect)) << p << "/" << order;
            EXPECT_TRUE(image.Matches(t)) << p << "/" << order;
            EXPECT_EQ(Read(t, kRect.left - 1, 0), fill);
            EXPECT_EQ(Read(t, 0, kRect.bottom), fill);
        }
    }
}

TEST(QanZTccbPixelsIO, RefusalsLeaveTheObjectClosed)
{
    tccbtest::Store store(kBlockBytes);
    QanZTccb* t = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_NE(t, nullptr);
    QanZTccbPixelsIO io;
    const QanZRect flat(0, 0, 0, 5);
    EXPECT_EQ(io.Open(t, 1, false, &flat), -1);
    EXPECT_EQ(io.Open(nullptr, 1, false), -1);
    const QanZRect r(0, 0, 4, 4);
    EXPECT_EQ(io.Open(t, 0, false, &r), -1);
    EXPECT_EQ(io.Open(t, 9, false, &r), -1);
    EXPECT_FALSE(io.IsOpen());
    EXPECT_EQ(io.Open(t, 1, false), -1) << "an empty image rectangle";
    EXPECT_EQ(io.SetUpRuns(t, 0, 0, 0, 1, false), -1);
    EXPECT_EQ(io.SetUpRuns(t, 0, 0, 5, 9, false), -1);
    EXPECT_FALSE(io.IsOpen());
    EXPECT_EQ(io.ReadRun(nullptr), -1);
    EXPECT_EQ(io.OpenShared(nullptr, 1, false, &r), -1);
}

TEST(QanZTccbPixelsIO, SkippedAndEmptyRuns)
{
    tccbtest::Store store(kBlockBytes);
    const std::vector<uint8_t> fill = Pixel(4, 1);
    QanZTccb* t = store.m_pSection->CreateTccb(4, fill.data(), 4);
    ASSERT_NE(t, nullptr);

    // Reading where the TCCB holds no block gives the fill; a null destination
    // skips a run.
    const QanZRect r(-100, -100, -60, -90);
    QanZTccbPixelsIO reader;
    ASSERT_EQ(reader.Open(t, 3, false, &r), 0);
    EXPECT_EQ(reader.ReadRun(nullptr), 0);
    std::vector<uint8_t> run(40 * 4);
    EXPECT_EQ(reader.ReadRun(run.data()), 0);
    for (int32_t j = 0; j < 40; ++j)
        EXPECT_EQ(std::memcmp(run.data() + 4 * j, fill.data(), 4), 0);
    reader.Close();
    EXPECT_FALSE(tccbtest::HasOwnBlock(t, -4, -4));

    // A null source locks the run's blocks, which become blocks of their own
    // holding the fill, and widens the written rectangle.
    const QanZRect before = ImageRect(t);
    QanZTccbPixelsIO writer;
    const QanZRect column(10, 0, 11, 70);
    ASSERT_EQ(writer.Open(t, 5, true, &column), 0);
    EXPECT_EQ(writer.WriteRun(nullptr), 0);
    QanZRect written;
    EXPECT_EQ(writer.Close(&written), 0);
    EXPECT_TRUE(SameRect(written, column));
    EXPECT_TRUE(SameRect(ImageRect(t), column));
    EXPECT_TRUE(tccbtest::HasOwnBlock(t, 0, 2));
    EXPECT_EQ(Read(t, 10, 69), fill);

    // A writer that wrote nothing leaves the image rectangle.
    ASSERT_EQ(writer.Open(t, 1, true, &r), 0);
    EXPECT_EQ(writer.Close(&written), 0);
    EXPECT_TRUE(SameRect(written, QanZRect()));
    EXPECT_TRUE(SameRect(ImageRect(t), column));
    (void)before;
}

TEST(QanZTccbPixelsIO, RunsOverOneBlockAndBlockEdges)
{
    tccbtest::Store store(kBlockBytes);
    QanZTccb* t = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_NE(t, nullptr);
    Image image(QanZRect(0, 0, 64, 2), 4);
    image.Randomize(4);
    image.PutInto(t);
    struct Case {
        int32_t x, length, order;
    };
    // Inside one block, exactly one block from its edge, from the middle of one
    // to the middle of the next, backwards over an edge.
    const Case cases[] = {{3, 5, 1}, {32, 32, 1}, {0, 32, 1}, {20, 30, 1}, {40, 20, 2}, {63, 64, 2}};
    for (const Case& c : cases) {
        QanZTccbPixelsIO io;
        ASSERT_EQ(io.SetUpRuns(t, c.x, 1, c.length, c.order, false), 0);
        std::vector<uint8_t> run(static_cast<size_t>(c.length) * 4);
        ASSERT_EQ(io.ReadRun(run.data()), 0);
        for (int32_t j = 0; j < c.length; ++j) {
            const int32_t x = c.order == 1 ? c.x + j : c.x - j;
            EXPECT_EQ(std::memcmp(run.data() + 4 * j, image.At(x, 1), 4), 0) << c.x << "+" << c.length << " " << j;
        }
        EXPECT_EQ(io.Close(), 0);
    }
}

TEST(QanZTccbPixelsIO, RunsAtTheEdgeOfThePlane)
{
    tccbtest::Store store(kBlockBytes);
    QanZTccb* t = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_NE(t, nullptr);
    QanZTccbPixelsIO io;
    const int32_t right = INT32_MAX;
    EXPECT_EQ(io.SetUpRuns(t, right - 1, 0, 5, 1, true), -1) << "a run past the plane";
    // Columns moving right from the next to last column of the plane: two
    // runs, then none.
    ASSERT_EQ(io.SetUpRuns(t, right - 1, 0, 3, 5, true), 0);
    const uint8_t run[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(io.WriteRun(run), 0);
    EXPECT_EQ(io.WriteRun(run), 0);
    EXPECT_EQ(io.WriteRun(run), -1);
    EXPECT_EQ(io.Close(), 0);
    EXPECT_EQ(Read(t, right, 2), (std::vector<uint8_t>{9, 10, 11, 12}));
    EXPECT_EQ(Read(t, right - 1, 0), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(QanZTccbPixelsIO, TransferImageTurnsAndMirrors)
{
    tccbtest::Store store(kBlockBytes);
    QanZTccb* source = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_NE(source, nullptr);
    // A 3 x 2 image at (5, 7): pixel value 10·row + column in byte 0.
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) {
            const uint8_t px[4] = {static_cast<uint8_t>(10 * y + x), 0, 0, 255};
            ASSERT_EQ(source->PutPixel(5 + x, 7 + y, px), 0);
        }
    struct Case {
        int32_t order;
        int32_t width, height;
        std::vector<int> rows; // byte 0 of the destination, row by row
    };
    const Case cases[] = {
        {1, 3, 2, {0, 1, 2, 10, 11, 12}},   {2, 3, 2, {2, 1, 0, 12, 11, 10}}, {3, 3, 2, {12, 11, 10, 2, 1, 0}},
        {4, 3, 2, {10, 11, 12, 0, 1, 2}},   {5, 2, 3, {0, 10, 1, 11, 2, 12}}, {6, 2, 3, {2, 12, 1, 11, 0, 10}},
        {7, 2, 3, {12, 2, 11, 1, 10, 0}},   {8, 2, 3, {10, 0, 11, 1, 12, 2}},
    };
    for (const Case& c : cases) {
        for (bool toOrigin : {true, false}) {
            QanZTccb* d = store.m_pSection->CreateTccb(4, nullptr, 0);
            ASSERT_NE(d, nullptr);
            ASSERT_EQ(QanZTccbPixelsIO::TransferImage(d, source, c.order, nullptr, toOrigin, true), 0) << c.order;
            const int32_t ox = toOrigin ? 0 : 5, oy = toOrigin ? 0 : 7;
            EXPECT_TRUE(SameRect(ImageRect(d), QanZRect(ox, oy, ox + c.width, oy + c.height))) << c.order;
            for (int32_t y = 0; y < c.height; ++y)
                for (int32_t x = 0; x < c.width; ++x)
                    EXPECT_EQ(Read(d, ox + x, oy + y)[0], c.rows[static_cast<size_t>(y * c.width + x)])
                        << c.order << " at " << x << "," << y;

            // Without order-on-read the inverse arrangement: reading it back in
            // the order gives the source again.
            QanZTccb* inverse = store.m_pSection->CreateTccb(4, nullptr, 0);
            ASSERT_EQ(QanZTccbPixelsIO::TransferImage(inverse, source, c.order, nullptr, true, false), 0);
            QanZTccb* back = store.m_pSection->CreateTccb(4, nullptr, 0);
            ASSERT_EQ(QanZTccbPixelsIO::TransferImage(back, inverse, c.order, nullptr, true, true), 0);
            for (int32_t y = 0; y < 2; ++y)
                for (int32_t x = 0; x < 3; ++x)
                    EXPECT_EQ(Read(back, x, y)[0], 10 * y + x) << c.order;
        }
    }
    QanZTccb* other = store.m_pSection->CreateTccb(3, nullptr, 0);
    EXPECT_EQ(QanZTccbPixelsIO::TransferImage(other, source, 1), kErrTccbPixelSize);
    EXPECT_EQ(QanZTccbPixelsIO::TransferImage(nullptr, source, 1), -1);
}

TEST(QanZTccbPixelsIO, FailedLocksAreReportedAndEndTheRuns)
{
    // Room for the fill block and two more.
    tccbtest::Store store(kBlockBytes, 64, 3);
    QanZTccb* t = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_NE(t, nullptr);
    // The first block row's blocks are stored when the runs move on to the
    // second: four new blocks do not fit.
    const QanZRect r(0, 0, 32 * 4, 64);
    QanZTccbPixelsIO io;
    ASSERT_EQ(io.Open(t, 1, true, &r), 0);
    std::vector<uint8_t> run(32 * 4 * 4, 9);
    int16_t result = 0;
    for (int32_t i = 0; i < 64 && result == 0; ++i)
        result = io.WriteRun(run.data());
    EXPECT_NE(result, 0);
    EXPECT_EQ(io.WriteRun(run.data()), -1) << "no blocks after a failed lock";
    io.Close();
}

TEST(QanZTccbPixelsIO, SharedOpenKeepsTheTccb)
{
    tccbtest::Store store(kBlockBytes);
    QanZTccb* t = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_NE(t, nullptr);
    const uint8_t px[4] = {1, 2, 3, 4};
    ASSERT_EQ(t->PutPixel(0, 0, px), 0);
    QanZObjContainer<QanZTccb> holder;
    holder.Set(t, 0);
    QanZTccbPixelsIO io;
    const QanZRect r(0, 0, 1, 1);
    ASSERT_EQ(io.OpenShared(&holder, 1, false, &r), 0);
    holder.Set(nullptr, 0);
    EXPECT_EQ(store.m_pSection->GetTccbCount(), 1) << "the object still holds it";
    uint8_t got[4] = {};
    EXPECT_EQ(io.ReadRun(got), 0);
    EXPECT_EQ(std::memcmp(got, px, 4), 0);
    EXPECT_EQ(io.Close(), 0);
    EXPECT_EQ(store.m_pSection->GetTccbCount(), 0) << "released with the last share";
}

TEST(QanZTccbPixelsIO, ThreadsWorkOnDifferentBlocksOfOneTccb)
{
    tccbtest::Store store(kBlockBytes, 512, 8192);
    QanZTccb* t = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_NE(t, nullptr);
    // Four bands of whole block rows: three writers in different orders and a
    // reader of a band written before they start.
    Image fixed(QanZRect(0, 96, 96, 128), 4);
    fixed.Randomize(40);
    fixed.PutInto(t);
    std::vector<Image> bands;
    for (int32_t i = 0; i < 3; ++i) {
        bands.emplace_back(QanZRect(0, 32 * i, 96, 32 * i + 32), 4);
        bands.back().Randomize(static_cast<uint32_t>(41 + i));
    }
    std::vector<int16_t> results(4, -99);
    std::vector<std::thread> threads;
    for (int32_t i = 0; i < 3; ++i) {
        threads.emplace_back([&, i]() {
            const int32_t order = 1 + 4 * (i % 2); // rows or columns
            QanZTccbPixelsIO io;
            int16_t r = io.Open(t, order, true, &bands[i].rect);
            const int32_t n = RunLength(bands[i].rect, order);
            std::vector<uint8_t> run(static_cast<size_t>(n) * 4);
            for (int32_t k = 0; k < Runs(bands[i].rect, order) && r == 0; ++k) {
                for (int32_t j = 0; j < n; ++j) {
                    const Position at = RunPixel(bands[i].rect, order, k, j);
                    std::memcpy(run.data() + 4 * j, bands[i].At(at.x, at.y), 4);
                }
                r = io.WriteRun(run.data());
            }
            const int16_t closed = io.Close();
            results[static_cast<size_t>(i)] = r != 0 ? r : closed;
        });
    }
    threads.emplace_back([&]() {
        int16_t r = 0;
        for (int pass = 0; pass < 20 && r == 0; ++pass) {
            QanZTccbPixelsIO io;
            r = io.Open(t, 3, false, &fixed.rect);
            std::vector<uint8_t> run(96 * 4);
            for (int32_t k = 0; k < 32 && r == 0; ++k) {
                r = io.ReadRun(run.data());
                if (r == 0 && std::memcmp(run.data() + 95 * 4, fixed.At(0, 127 - k), 4) != 0)
                    r = -50;
            }
            io.Close();
        }
        results[3] = r;
    });
    for (std::thread& th : threads)
        th.join();
    for (int16_t r : results)
        EXPECT_EQ(r, 0);
    for (Image& band : bands)
        EXPECT_TRUE(band.Matches(t));
    EXPECT_TRUE(SameRect(ImageRect(t), QanZRect(0, 0, 96, 128)));
}

} // namespace
