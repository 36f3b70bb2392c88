#include "qanbasiclibs/qanz/core/QanZFIFOPixelLine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZTypes.h"

namespace {

using Fifo = QanZFIFOPixelLine<unsigned char>;

int32_t TotalAsserts()
{
    int total = 0;
    QanZDebug::GetAssertCount(&total);
    return total;
}

TEST(QanZFIFOPixelLine, LinesBecomeVisibleInTheOrderTheyWereHandedOut)
{
    Fifo fifo(3, 8, 0);
    unsigned char *a, *b, *c;
    ASSERT_EQ(fifo.GetFreeLine(&a), 0);
    ASSERT_EQ(fifo.GetFreeLine(&b), 0);
    ASSERT_EQ(fifo.GetFreeLine(&c), 0);
    unsigned char* none = a;
    EXPECT_EQ(fifo.GetFreeLine(&none), Fifo::kNotReady);
    EXPECT_EQ(none, nullptr);

    EXPECT_EQ(fifo.PutLine(c, 0), 0);
    EXPECT_EQ(fifo.GetFilledCount(), 0);
    EXPECT_EQ(fifo.IsFilled(1), Fifo::kNotReady);
    EXPECT_EQ(fifo.PutLine(a, 0), 0);
    EXPECT_EQ(fifo.GetFilledCount(), 1);
    EXPECT_EQ(fifo.GetAt(0), a);
    EXPECT_EQ(fifo.PutLine(b, 0), 0);
    ASSERT_EQ(fifo.GetFilledCount(), 3);
    EXPECT_EQ(fifo.GetAt(0), a);
    EXPECT_EQ(fifo.GetAt(1), b);
    EXPECT_EQ(fifo.GetAt(2), c);
    EXPECT_EQ(fifo.GetAt(-1), c);
    EXPECT_EQ(fifo.GetAt(3), nullptr);
    EXPECT_EQ(fifo.GetAt(-4), nullptr);

    unsigned char* lines[3] = {};
    EXPECT_EQ(fifo.GetLines(lines, 2, 1), 0);
    EXPECT_EQ(lines[0], b);
    EXPECT_EQ(lines[1], c);
    EXPECT_EQ(fifo.GetLines(lines, 3, 1), -1);
    EXPECT_EQ(fifo.GetLines(lines, 1, -1), -1);

    EXPECT_EQ(fifo.IsFilled(0), 0);
    EXPECT_EQ(fifo.IsFilled(3), 0);
    EXPECT_EQ(fifo.IsFilled(4), Fifo::kNotReady);
    EXPECT_EQ(fifo.PutLine(a, 0), -1) << "a line that is not busy";
}

TEST(QanZFIFOPixelLine, AnErrorLineNeverBecomesVisibleAndStopsEveryone)
{
    Fifo fifo(3, 4, 0);
    unsigned char *a, *b;
    ASSERT_EQ(fifo.GetFreeLine(&a), 0);
    ASSERT_EQ(fifo.GetFreeLine(&b), 0);
    EXPECT_EQ(fifo.PutLine(b, -7), 0);
    EXPECT_EQ(fifo.GetBusyCount(), 1);
    EXPECT_EQ(fifo.GetFreeCount(), 2);
    unsigned char* line = nullptr;
    EXPECT_EQ(fifo.GetFreeLine(&line), -7);
    EXPECT_EQ(fifo.IsFilled(0), -7);
    // Lines already taken can still be returned.
    EXPECT_EQ(fifo.PutLine(a, 0), 0);
    EXPECT_EQ(fifo.GetFilledCount(), 1);
    EXPECT_EQ(fifo.IsFilled(1), -7) << "the error wins over filled lines";
    // Init clears it.
    EXPECT_EQ(fifo.Init(2, 4, 0), 0);
    EXPECT_EQ(fifo.IsFilled(0), 0);
}

TEST(QanZFIFOPixelLine, CodeOneHundredIsReservedAndNullLinesAreRefused)
{
    Fifo fifo(2, 4, 0);
    unsigned char* a;
    ASSERT_EQ(fifo.GetFreeLine(&a), 0);
    const int32_t before = TotalAsserts();
    EXPECT_EQ(fifo.PutLine(a, 100), 0);
    EXPECT_EQ(fifo.GetErrorCommunication(), Fifo::kErrFIFO);
    EXPECT_EQ(TotalAsserts(), before + 1);

    fifo.SetErrorCommunication(0);
    EXPECT_EQ(fifo.PutLine(nullptr, 0), -1);
    EXPECT_EQ(fifo.GetErrorCommunication(), 0);
    EXPECT_EQ(fifo.PutLine(nullptr, 5), -1);
    EXPECT_EQ(fifo.GetErrorCommunication(), 5);
}

TEST(QanZFIFOPixelLine, DiscardedLinesRestInTheReserveForSpareDiscards)
{
    Fifo fifo(2, 4, 1);
    EXPECT_EQ(fifo.GetFreeCount(), 3);
    unsigned char* l[3];
    for (auto& p : l) {
        ASSERT_EQ(fifo.GetFreeLine(&p), 0);
        p[0] = static_cast<unsigned char>(&p - l);
    }
    for (auto* p : l)
        ASSERT_EQ(fifo.PutLine(p, 0), 0);
    EXPECT_EQ(fifo.Discard(1), 0);
    EXPECT_EQ(fifo.Discard(1), 0);
    EXPECT_EQ(fifo.GetReserveCount(), 1);
    EXPECT_EQ(fifo.GetFreeCount(), 1);
    EXPECT_EQ(l[1][0], 1) << "the last discarded line is still readable";
    EXPECT_EQ(fifo.Discard(1), 0);
    EXPECT_EQ(fifo.GetReserveCount(), 1);
    EXPECT_EQ(fifo.GetFreeCount(), 2);
    // The free list hands out the line that has been free longest.
    unsigned char* next = nullptr;
    ASSERT_EQ(fifo.GetFreeLine(&next), 0);
    EXPECT_EQ(next, l[0]);

    EXPECT_EQ(fifo.Discard(0), 0);
    EXPECT_EQ(fifo.Discard(5), -1);
    EXPECT_EQ(fifo.Discard(-1), 0);
    EXPECT_EQ(fifo.GetErrorCommunication(), Fifo::kErrFIFO);
}

TEST(QanZFIFOPixelLine, InitRefusesWhileAProducerHoldsALineAndResizesOtherwise)
{
    QanZFIFOPixelLine<_QANZPIXEL48> fifo(2, 10, 0);
    _QANZPIXEL48* line;
    ASSERT_EQ(fifo.GetFreeLine(&line), 0);
    EXPECT_EQ(fifo.Init(4, 20, 0), -1);
    EXPECT_EQ(fifo.GetTotal(), 2);
    EXPECT_EQ(fifo.PutLineUnordered(line, 0), 0);
    EXPECT_EQ(fifo.Init(4, 20, 0), 0);
    EXPECT_EQ(fifo.GetTotal(), 4);
    EXPECT_EQ(fifo.GetFreeCount(), 4);
    ASSERT_EQ(fifo.GetFreeLine(&line), 0);
    line[19].R = 7; // the new width is usable
    EXPECT_EQ(fifo.PutLine(line, 0), 0);
    fifo.Clear(true);
    EXPECT_EQ(fifo.GetTotal(), 0);
    EXPECT_EQ(fifo.GetFreeLine(&line), Fifo::kNotReady);
}

TEST(QanZFIFOPixelLine, PutLineUnorderedPublishesAtOnceAndAGiveUpFreesTheOnlyBusyLine)
{
    Fifo fifo(3, 4, 0);
    unsigned char *a, *b;
    ASSERT_EQ(fifo.GetFreeLine(&a), 0);
    ASSERT_EQ(fifo.GetFreeLine(&b), 0);
    EXPECT_EQ(fifo.PutLineUnordered(b, 0), 0);
    EXPECT_EQ(fifo.GetAt(0), b);
    EXPECT_EQ(fifo.PutLineUnordered(b, 0), -1);
    EXPECT_EQ(fifo.PutLineUnordered(nullptr, 0), 0);
    EXPECT_EQ(fifo.GetBusyCount(), 0);
    EXPECT_EQ(fifo.GetErrorCommunication(), Fifo::kErrFIFO);
}

TEST(QanZFIFOPixelLine, ClearWaitsForBusyLinesButNotForLinesGivenUp)
{
    Fifo fifo(3, 4, 0);
    unsigned char *a, *b;
    ASSERT_EQ(fifo.GetFreeLine(&a), 0);
    ASSERT_EQ(fifo.GetFreeLine(&b), 0);
    std::atomic<bool> returned{false};
    std::thread producer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        returned = true;
        fifo.PutLine(a, 0);
    });
    // One of two producers gives up without naming its line.
    EXPECT_EQ(fifo.PutLineUnordered(nullptr, -3), 0);
    fifo.Clear(true);
    EXPECT_TRUE(returned.load());
    producer.join();
    EXPECT_EQ(fifo.GetTotal(), 0);
}

// Several producers finish rows in random order; the consumer sees them in order.
TEST(QanZFIFOPixelLine, ProducersOnManyThreadsDeliverRowsInOrder)
{
    constexpr int32_t kRows = 400;
    constexpr int32_t kWidth = 16;
    QanZFIFOPixelLine<uint16_t> fifo(4, kWidth, 0);
    std::atomic<int32_t> nextRow{0};
    QanZSemaphoreX takeLock; // a line and its row number are taken together
    std::vector<std::thread> producers;
    for (int t = 0; t < 3; ++t) {
        producers.emplace_back([&, t] {
            std::mt19937 random(static_cast<uint32_t>(t));
            for (;;) {
                uint16_t* line = nullptr;
                int32_t row;
                {
                    QanZSemaphoreX::ScopedLock lock(&takeLock, QANZ_HERE);
                    row = nextRow.load();
                    if (row >= kRows)
                        return;
                    const int16_t r = fifo.GetFreeLine(&line);
                    if (r == Fifo::kNotReady) {
                        lock.Unlock();
                        fifo.WaitFreeEvent(1);
                        continue;
                    }
                    ASSERT_EQ(r, 0);
                    nextRow = row + 1;
                }
                if (random() % 3 == 0)
                    std::this_thread::yield();
                for (int32_t x = 0; x < kWidth; ++x)
                    line[x] = static_cast<uint16_t>(row * 7 + x);
                ASSERT_EQ(fifo.PutLine(line, 0), 0);
            }
        });
    }
    for (int32_t row = 0; row < kRows; ++row) {
        int16_t r;
        while ((r = fifo.IsFilled(1)) == Fifo::kNotReady)
            fifo.WaitEvent(1);
        ASSERT_EQ(r, 0);
        const uint16_t* line = fifo.GetAt(0);
        for (int32_t x = 0; x < kWidth; ++x)
            ASSERT_EQ(line[x], static_cast<uint16_t>(row * 7 + x)) << "row " << row;
        ASSERT_EQ(fifo.Discard(1), 0);
    }
    for (auto& p : producers)
        p.join();
    fifo.Clear(true);
}

} // namespace
