#include "qane/server/QanEISFilterNxNBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "qane/engine/QanE.h"
#include "qane/filter/QanERegion.h"
#include "qanbasiclibs/qanz/core/QanZThreadService.h"
#include "tests/qane/QaneTestSupport.h"

namespace {

using qanetest::PixelByte;
using qanetest::ReadAll;
using qanetest::TestSource;

// A position-sensitive weighted sum over a (2rx + 1) × (2ry + 1) window of 48-bit
// pixels, wrapping at 16 bits.
uint16_t Weight(int32_t i, int32_t j)
{
    return static_cast<uint16_t>(7 * i + 13 * j + 31);
}

class WindowSum : public QanEISFilterNxNBase {
public:
    WindowSum(int32_t rx, int32_t ry) : m_Rx(rx), m_Ry(ry) {}
    ~WindowSum() override = default;
    int32_t GetClassID() override { return 3370; }
    int32_t GetMaxThreadCount() override { return 8; }
    int32_t GetMaxThreadNum() override { return 128; }
    bool SupportsRegion() override { return m_Region; }
    int16_t StartFiltering(int32_t* rx, int32_t* ry, int32_t) override
    {
        *rx = m_Rx;
        *ry = m_Ry;
        return 0;
    }
    int16_t FilteringLine(uint8_t* dst, RowTable rows, int32_t width, int32_t*, int32_t worker, int32_t count,
                          const QanEFilterPosition&) override
    {
        uint16_t* out = reinterpret_cast<uint16_t*>(dst);
        ForEachJobItem(worker, count, width, [&](int32_t x) {
            m_Items.fetch_add(1, std::memory_order_relaxed);
            for (int32_t c = 0; c < 3; ++c) {
                uint16_t sum = 0;
                for (int32_t j = -m_Ry; j <= m_Ry; ++j) {
                    const uint16_t* row = reinterpret_cast<const uint16_t*>(rows[j]);
                    for (int32_t i = -m_Rx; i <= m_Rx; ++i)
                        sum = static_cast<uint16_t>(sum + Weight(i, j) * row[(x + i) * 3 + c]);
                }
                out[x * 3 + c] = sum;
            }
        });
        return m_KernelResult;
    }
    int16_t EndFiltering() override { return 0; }

    int32_t m_Rx, m_Ry;
    bool m_Region = false;
    int16_t m_KernelResult = 0;
    std::atomic<int64_t> m_Items{0};
};

// 16-bit channels of an image over rect.
struct Plane {
    QanZRect rect;
    std::vector<uint16_t> v;
    uint16_t At(int32_t x, int32_t y, int32_t c) const
    {
        x = qanetest::MirrorParity(x, rect.left, rect.right);
        y = qanetest::MirrorParity(y, rect.top, rect.bottom);
        const size_t w = static_cast<size_t>(rect.right - rect.left);
        return v[((static_cast<size_t>(y - rect.top) * w) + (x - rect.left)) * 3 + c];
    }
};

Plane SourcePlane(const QanZRect& rect)
{
    Plane p{rect, {}};
    for (int32_t y = rect.top; y < rect.bottom; ++y)
        for (int32_t x = rect.left; x < rect.right; ++x)
            for (int32_t c = 0; c < 3; ++c)
                p.v.push_back(static_cast<uint16_t>(PixelByte(x, y, 2 * c) | PixelByte(x, y, 2 * c + 1) << 8));
    return p;
}

uint16_t Sum(const Plane& p, int32_t rx, int32_t ry, int32_t x, int32_t y, int32_t c)
{
    uint16_t sum = 0;
    for (int32_t j = -ry; j <= ry; ++j)
        for (int32_t i = -rx; i <= rx; ++i)
            sum = static_cast<uint16_t>(sum + Weight(i, j) * p.At(x + i, y + j, c));
    return sum;
}

Plane Filtered(const Plane& p, int32_t rx, int32_t ry)
{
    Plane out{p.rect, {}};
    for (int32_t y = p.rect.top; y < p.rect.bottom; ++y)
        for (int32_t x = p.rect.left; x < p.rect.right; ++x)
            for (int32_t c = 0; c < 3; ++c)
                out.v.push_back(Sum(p, rx, ry, x, y, c));
    return out;
}

// The expected rows of a read of area from a stage of radii (rx, ry) over p.
std::vector<uint8_t> Reference(const Plane& p, int32_t rx, int32_t ry, const QanZRect& area)
{
    std::vector<uint8_t> out;
    for (int32_t y = area.top; y < area.bottom; ++y)
        for (int32_t x = area.left; x < area.right; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                const uint16_t v = Sum(p, rx, ry, x, y, c);
                out.push_back(static_cast<uint8_t>(v));
                out.push_back(static_cast<uint8_t>(v >> 8));
            }
    return out;
}

struct Mode {
    int32_t mode;
    int32_t count;
};

const Mode kModes[] = {{QanEThread::MTDA_SIMPLE, 1}, {QanEThread::MTDA_SIMPLE, 3}, {QanEThread::MTDA_SIMPLE, 8},
                       {QanEThread::ODD_EVEN, 2},    {QanEThread::ODD_EVEN, 5},    {QanEThread::LEFT_RIGHT, 2},
                       {QanEThread::MTDA_PML, 1},    {QanEThread::MTDA_PML, 2},    {QanEThread::MTDA_PML, 3},
                       {QanEThread::MTDA_PML, 6},    {QanEThread::MTDA_PML, 17}};

std::string Name(const Mode& m)
{
    return "mode " + std::to_string(m.mode) + " × " + std::to_string(m.count);
}

TEST(QanEISFilterNxNBase, ChainsGiveTheSameBytesInEveryThreadModeAndCount)
{
    const QanZRect image(0, 0, 83, 29);
    const Plane source = SourcePlane(image);
    const Plane first = Filtered(source, 1, 2);
    struct Area {
        QanZRect rect;
    } areas[] = {{image}, {QanZRect(5, 3, 40, 20)}, {QanZRect(-7, -9, 90, 33)}, {QanZRect(70, 20, 120, 60)}};
    for (const Mode& m : kModes) {
        TestSource src(image);
        WindowSum a(1, 2), b(2, 1);
        ASSERT_EQ(a.SetSrc(&src), 0);
        ASSERT_EQ(b.SetSrc(&a), 0);
        for (WindowSum* s : {&a, &b}) {
            s->SetThreadMode(m.mode);
            s->SetThreadCount(m.count, nullptr);
        }
        for (const Area& area : areas) {
            int16_t r = -9;
            const std::vector<uint8_t> rows = ReadAll(b, area.rect, &r);
            ASSERT_EQ(r, 0) << Name(m);
            ASSERT_EQ(rows, Reference(first, 2, 1, area.rect))
                << Name(m) << " area " << area.rect.left << "," << area.rect.top;
        }
        EXPECT_EQ(src.m_Opens, src.m_Closes);
    }
}

TEST(QanEISFilterNxNBase, BordersOfThinImagesRepeatTheirOnlyRowOrColumn)
{
    const QanZRect shapes[] = {QanZRect(0, 0, 1, 1), QanZRect(0, 0, 1, 17), QanZRect(0, 0, 19, 1),
                               QanZRect(3, 4, 5, 6)};
    for (const QanZRect& image : shapes) {
        const Plane source = SourcePlane(image);
        for (const Mode& m : {Mode{QanEThread::MTDA_SIMPLE, 3}, Mode{QanEThread::MTDA_PML, 4}}) {
            TestSource src(image);
            WindowSum s(2, 3);
            s.SetSrc(&src);
            s.SetThreadMode(m.mode);
            s.SetThreadCount(m.count, nullptr);
            const QanZRect area(image.left - 2, image.top - 3, image.right + 4, image.bottom + 2);
            int16_t r = -9;
            const std::vector<uint8_t> rows = ReadAll(s, area, &r);
            ASSERT_EQ(r, 0) << image.right << "×" << image.bottom << " " << Name(m);
            ASSERT_EQ(rows, Reference(source, 2, 3, area)) << image.right << "×" << image.bottom << " " << Name(m);
        }
    }
}

TEST(QanEISFilterNxNBase, AreasFarOffTheSourceFollowTheParityRule)
{
    const QanZRect image(0, 0, 12, 10);
    const Plane source = SourcePlane(image);
    // Thousands of rows and columns beyond the source, in a ring of a few lines.
    const QanZRect areas[] = {QanZRect(-3000, 2, 4, 6), QanZRect(5, -4000, 9, 3), QanZRect(8, 7, 5000, 9),
                              QanZRect(1, 8, 3, 3000)};
    for (const QanZRect& area : areas) {
        TestSource src(image);
        WindowSum s(1, 1);
        s.SetSrc(&src);
        int16_t r = -9;
        const std::vector<uint8_t> rows = ReadAll(s, area, &r);
        ASSERT_EQ(r, 0);
        ASSERT_EQ(rows, Reference(source, 1, 1, area)) << area.left << "," << area.top;
        EXPECT_LE(s.GetRingRadiusY(), 2);
    }
    // Wholly outside: only a fill pixel can serve it.
    TestSource src(image);
    WindowSum s(1, 1);
    s.SetSrc(&src);
    const QanZRect outside(100, 100, 104, 102);
    int16_t r = 0;
    ReadAll(s, outside, &r);
    EXPECT_EQ(r, -1);
    qanetest::CancelNow cancel;
    EXPECT_EQ(s.OpenSequentialRead(&outside, &cancel), 1);
    const uint8_t fill[6] = {1, 2, 3, 4, 5, 6};
    s.SetFillPixel(fill);
    const std::vector<uint8_t> rows = ReadAll(s, outside, &r);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(src.m_Opens, 0) << "the source is never read";
    uint16_t expected[3];
    for (int32_t c = 0; c < 3; ++c) {
        uint16_t sum = 0;
        for (int32_t j = -1; j <= 1; ++j)
            for (int32_t i = -1; i <= 1; ++i)
                sum = static_cast<uint16_t>(sum + Weight(i, j) * (fill[2 * c] | fill[2 * c + 1] << 8));
        expected[c] = sum;
    }
    for (size_t p = 0; p < rows.size() / 6; ++p)
        ASSERT_EQ(std::memcmp(&rows[p * 6], expected, 6), 0);
}

TEST(QanEISFilterNxNBase, RegionSpansAreFilteredAloneInEveryMode)
{
    const QanZRect image(0, 0, 40, 16);
    QanZPolygon2 triangle;
    for (auto p : {_QANZVECTOR2{2.3, 1.5}, {35.6, 4.2}, {10.1, 14.7}})
        triangle.AddTail(p);
    QanERegion region(&triangle);
    qanetest::RegionsOn regions;
    std::vector<uint8_t> first;
    for (const Mode& m : kModes) {
        TestSource src(image);
        WindowSum s(1, 1);
        s.m_Region = true;
        s.SetSrc(&src);
        s.SetRegion(&region);
        s.SetThreadMode(m.mode);
        s.SetThreadCount(m.count, nullptr);
        int16_t r = -9;
        const std::vector<uint8_t> rows = ReadAll(s, image, &r, 0xEE);
        ASSERT_EQ(r, 0) << Name(m);
        if (first.empty())
            first = rows;
        ASSERT_EQ(rows.size(), first.size()) << Name(m);
        for (size_t i = 0; i < rows.size(); ++i)
            ASSERT_EQ(rows[i], first[i]) << Name(m) << " pixel " << i / 6 % 40 << "," << i / 6 / 40;
    }
    // Rows 0 and 15 meet no span: left as the caller's memory.
    EXPECT_EQ(first[0], 0xEE);
    EXPECT_EQ(first[first.size() - 1], 0xEE);
    const Plane source = SourcePlane(image);
    const std::vector<uint8_t> all = Reference(source, 1, 1, image);
    const size_t at = (static_cast<size_t>(5) * 40 + 15) * 6; // inside the triangle
    EXPECT_EQ(std::memcmp(&first[at], &all[at], 6), 0);
    EXPECT_EQ(first[(static_cast<size_t>(5) * 40 + 0) * 6], 0xEE); // outside
}

// Adds to each pixel the reduced pixel under it: every worker, pipelined or not,
// must see the reduced rows.
class WithReduced : public WindowSum {
public:
    WithReduced() : WindowSum(2, 2) {}
    int16_t StartFiltering(int32_t* rx, int32_t* ry, int32_t) override
    {
        *rx = *ry = 2;
        return SetReducedImageScale(2.0);
    }
    int16_t FilteringLine(uint8_t*, RowTable, int32_t, int32_t*, int32_t, int32_t, const QanEFilterPosition&) override
    {
        return -77; // the reduced form must be called
    }
    int16_t FilteringLineWithReducedImage(uint8_t* dst, RowTable rows, int32_t width, RowTable reduced, int32_t,
                                          double, int32_t*, int32_t worker, int32_t count,
                                          const QanEFilterPosition& position) override
    {
        uint16_t* out = reinterpret_cast<uint16_t*>(dst);
        ForEachJobItem(worker, count, width, [&](int32_t x) {
            const int32_t rxr = (position.x + x) / 2 - position.reducedX;
            for (int32_t c = 0; c < 3; ++c) {
                const uint16_t* here = reinterpret_cast<const uint16_t*>(rows[0]);
                const uint16_t* small = reinterpret_cast<const uint16_t*>(reduced[-1]);
                out[x * 3 + c] = static_cast<uint16_t>(here[x * 3 + c] + 3 * small[rxr * 3 + c]);
            }
        });
        return 0;
    }
};

TEST(QanEISFilterNxNBase, ReducedRowsReachEveryWorker)
{
    const QanZRect image(0, 0, 50, 31);
    std::vector<uint8_t> first;
    for (const Mode& m : kModes) {
        TestSource src(image);
        WithReduced s;
        s.SetSrc(&src);
        s.SetThreadMode(m.mode);
        s.SetThreadCount(m.count, nullptr);
        int16_t r = -9;
        const std::vector<uint8_t> rows = ReadAll(s, QanZRect(3, 2, 47, 29), &r);
        ASSERT_EQ(r, 0) << Name(m);
        if (first.empty())
            first = rows;
        ASSERT_EQ(rows, first) << Name(m);
    }
}

TEST(QanEISFilterNxNBase, ThreadNumbersAndCountsFollowTheCaps)
{
    WindowSum s(1, 1);
    s.SetThreadMode(QanEThread::MTDA_PML);
    int32_t n = 0;
    s.SetThreadCount(64, &n);
    EXPECT_EQ(n, std::min(64, 2 * QanYGetProcessorCount() + 1));
    EXPECT_EQ(s.GetThreadCount(), n);
    EXPECT_EQ(s.m_nThreadCount, 1);
    s.SetThreadMode(QanEThread::MTDA_SIMPLE);
    EXPECT_EQ(s.GetThreadCount(), std::min(n, 8)) << "the pipeline's count carried over, capped at eight workers";
    EXPECT_EQ(s.GetThreadNum(), 1);

    class Single : public WindowSum {
    public:
        Single() : WindowSum(1, 1) {}
        int32_t GetMaxThreadNum() override { return 1; }
    } one;
    one.SetThreadMode(QanEThread::MTDA_PML);
    one.SetThreadCount(8, &n);
    EXPECT_EQ(n, 1);

    // Without the thread service nothing runs beside the caller's thread.
    QanZObjContainer<QanZThreadService> service(QanZThreadService::s_spService);
    QanZThreadService::s_spService.Set(nullptr, 0);
    s.SetThreadMode(QanEThread::MTDA_PML);
    s.SetThreadCount(9, &n);
    EXPECT_EQ(n, 1);
    s.SetThreadMode(QanEThread::MTDA_SIMPLE);
    s.SetThreadCount(9, &n);
    EXPECT_EQ(n, 2) << "two workers at most without the service";
    QanZThreadService::s_spService = service;
}

TEST(QanEISFilterNxNBase, CancelAndEarlyCloseEndThePipelineCleanly)
{
    const QanZRect image(0, 0, 64, 200);
    TestSource src(image);
    WindowSum s(1, 1);
    s.SetSrc(&src);
    s.SetThreadMode(QanEThread::MTDA_PML);
    s.SetThreadCount(5, nullptr);
    qanetest::CancelAfter cancel(30);
    ASSERT_EQ(s.OpenSequentialRead(&image, &cancel), 0);
    EXPECT_EQ(s.GetJobCount(), 4);
    std::vector<uint8_t> row(64 * 6);
    int16_t r = 0;
    int32_t rows = 0;
    while (rows < 200 && (r = s.GetLine(row.data())) == 0)
        ++rows;
    EXPECT_EQ(r, 1);
    EXPECT_LT(rows, 200);
    EXPECT_EQ(s.GetLine(row.data()), 1) << "cancel stays";
    EXPECT_EQ(s.CloseSequentialRead(), 0);

    // Half the rows, then close while jobs may still run.
    ASSERT_EQ(s.OpenSequentialRead(&image, nullptr), 0);
    for (int32_t y = 0; y < 100; ++y)
        ASSERT_EQ(s.GetLine(row.data()), 0);
    EXPECT_EQ(s.CloseSequentialRead(), 0);
    EXPECT_EQ(src.m_Opens, src.m_Closes);

    // A failing kernel reaches GetLine as its code.
    s.m_KernelResult = -33;
    ASSERT_EQ(s.OpenSequentialRead(&image, nullptr), 0);
    r = 0;
    for (int32_t y = 0; y < 200 && r == 0; ++y)
        r = s.GetLine(row.data());
    EXPECT_EQ(r, -33);
    EXPECT_EQ(s.CloseSequentialRead(), 0);
}

TEST(QanEISFilterNxNBase, ANeighbourhoodOfZeroSeesOneSourceRow)
{
    class Copy : public WindowSum {
    public:
        Copy() : WindowSum(0, 0) {}
        int16_t FilteringLine(uint8_t* dst, RowTable rows, int32_t width, int32_t*, int32_t worker, int32_t count,
                              const QanEFilterPosition&) override
        {
            ForEachJobItem(worker, count, width, [&](int32_t x) { std::memcpy(dst + 6 * x, rows[0] + 6 * x, 6); });
            return 0;
        }
    };
    const QanZRect image(0, 0, 21, 9);
    for (const Mode& m : kModes) {
        TestSource src(image);
        Copy c;
        c.SetSrc(&src);
        c.SetThreadMode(m.mode);
        c.SetThreadCount(m.count, nullptr);
        int16_t r = -9;
        ASSERT_EQ(ReadAll(c, QanZRect(2, 1, 19, 9), &r), qanetest::Expected(QanZRect(2, 1, 19, 9), 6)) << Name(m);
        EXPECT_EQ(r, 0);
        if (m.mode != QanEThread::MTDA_PML || m.count == 1) {
            EXPECT_EQ(c.GetRingRadiusY(), 1);
        }
    }
}

} // namespace
