#include "qanbasiclibs/qanz/math/QanZZoomParam.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/formats/QanZFileFormat.h"
#include "tests/support/ChunkFile.h"
#include "tests/support/FileTreeSupport.h"

namespace {

struct Expected {
    double scale, offsetX, offsetY;
    int32_t intOffsetX, intOffsetY, fixedScale, fixedInverse;
};

void ExpectZoom(const QanZZoomParam& z, const Expected& e)
{
    EXPECT_EQ(z.m_ScaleX, e.scale);
    EXPECT_EQ(z.m_ScaleY, e.scale);
    EXPECT_EQ(z.m_OffsetX, e.offsetX);
    EXPECT_EQ(z.m_OffsetY, e.offsetY);
    EXPECT_EQ(z.m_IntOffsetX, e.intOffsetX);
    EXPECT_EQ(z.m_IntOffsetY, e.intOffsetY);
    EXPECT_EQ(z.m_FixedScale, e.fixedScale);
    EXPECT_EQ(z.m_FixedInverse, e.fixedInverse);
}

const Expected kUnit{1.0, 0.0, 0.0, 0, 0, 65536, 65536};

TEST(QanZZoomParam, DefaultIsUnit)
{
    ExpectZoom(QanZZoomParam(), kUnit);
}

// Fixed-point values from python3 floor(v + 0.5), computed with the test.
TEST(QanZZoomParam, SetScaleAndOffsetRoundHalfUpAndSaturate)
{
    struct Case {
        double scale;
        int32_t fixedScale, fixedInverse;
    };
    const Case cases[] = {
        {3.0, 196608, 21845}, {0.3, 19661, 218453},      {1.0 / 3.0, 21845, 196608},
        {2.5, 163840, 26214}, {1e-6, 0, INT32_MAX},      {1e5, INT32_MAX, 1},
    };
    for (const Case& c : cases) {
        QanZZoomParam z;
        z.m_ScaleX = c.scale;
        z.m_ScaleY = 99.0; // not read
        z.SetScale();
        EXPECT_EQ(z.m_FixedScale, c.fixedScale) << c.scale;
        EXPECT_EQ(z.m_FixedInverse, c.fixedInverse) << c.scale;
    }

    QanZZoomParam z;
    z.m_OffsetX = -2.5;
    z.m_OffsetY = 1e10;
    z.SetOffset();
    EXPECT_EQ(z.m_IntOffsetX, -2);
    EXPECT_EQ(z.m_IntOffsetY, INT32_MAX);
}

TEST(QanZZoomParam, Set)
{
    QanZZoomParam z;
    EXPECT_EQ(z.Set(2.0, {10.4, -3.5}), 0);
    ExpectZoom(z, {2.0, 10.4, -3.5, 10, -3, 131072, 32768});

    for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        QanZZoomParam u;
        EXPECT_EQ(u.Set(bad, {5.0, 7.0}), QanZZoomParam::kErrScale) << bad;
        ExpectZoom(u, kUnit);
    }
}

// A case of FitRect or CoverRect: the rectangles, the scales asked for, and
// what comes out.
struct RectCase {
    const char* name;
    QanZRect source, destination;
    double requested, maximum;
    int16_t result;
    Expected zoom;
};

using RectMethod = int16_t (QanZZoomParam::*)(const QanZRect&, const QanZRect&, double, double);

template <size_t N>
void ExpectRectCases(RectMethod method, const RectCase (&cases)[N])
{
    for (const RectCase& c : cases) {
        SCOPED_TRACE(c.name);
        QanZZoomParam z;
        EXPECT_EQ((z.*method)(c.source, c.destination, c.requested, c.maximum), c.result);
        ExpectZoom(z, c.zoom);
    }
}

// Expected scales and offsets from python3 with the same formula, computed with the test.
TEST(QanZZoomParam, CoverRect)
{
    const RectCase cases[] = {
        {"overflows horizontally, centred", {0, 0, 100, 50}, {0, 0, 200, 200}, 0, 10, 0,
         {4.0, -100.0, 0.0, -100, 0, 262144, 16384}},
        {"requested above the ratio is used", {0, 0, 100, 50}, {0, 0, 200, 200}, 5, 10, 0,
         {5.0, -150.0, -25.0, -150, -25, 327680, 13107}},
        {"limited by the maximum", {0, 0, 100, 50}, {0, 0, 200, 200}, 0, 3, 0,
         {3.0, -50.0, 25.0, -50, 25, 196608, 21845}},
        {"offset rectangles", {10, 20, 110, 70}, {-50, 30, 150, 130}, 0, 100, 0,
         {2.0, -70.0, -10.0, -70, -10, 131072, 32768}},
        {"width beyond int32", {INT32_MIN, 0, INT32_MAX, 1}, {0, 0, 1, 1}, 0, 10, 0,
         {1.0, 1.0, 0.0, 1, 0, 65536, 65536}},
        {"empty source", {0, 0, 0, 50}, {0, 0, 200, 200}, 0, 10, QanZZoomParam::kErrEmptyRect, kUnit},
        {"inverted destination", {0, 0, 10, 10}, {0, 200, 200, 0}, 0, 10, QanZZoomParam::kErrEmptyRect, kUnit},
        {"maximum zero", {0, 0, 100, 50}, {0, 0, 200, 200}, 0, 0, QanZZoomParam::kErrScale, kUnit},
        {"negative maximum", {0, 0, 100, 50}, {0, 0, 200, 200}, -1, -2, QanZZoomParam::kErrScale, kUnit},
    };
    ExpectRectCases(&QanZZoomParam::CoverRect, cases);
}

TEST(QanZZoomParam, InitRefusesNonPositiveScaleWithItsOffsets)
{
    QanZZoomParam z;
    z.Set(3.0, {1.0, 2.0});
    ExpectZoom(z.Init(0.0, 5, 7), kUnit);
    ExpectZoom(z.Init(-2.0, 5, 7), kUnit);
    ExpectZoom(z.Init(2.0, 5, -7), {2.0, 5.0, -7.0, 5, -7, 131072, 32768});
}

void ExpectRect(const QanZRect& r, const QanZRect& e)
{
    EXPECT_EQ(r.left, e.left);
    EXPECT_EQ(r.top, e.top);
    EXPECT_EQ(r.right, e.right);
    EXPECT_EQ(r.bottom, e.bottom);
}

// Hand-computed: floor(v · s + 0.01) + offset, with the one-pixel rule on the far
// edges when the mapping shrinks (forward) or grows (backward).
TEST(QanZZoomParam, MapAndConvertRect)
{
    struct Case {
        const char* name;
        double scale;
        _QANZVECTOR2 offset;
        QanZRect source, mapped;  // MapRect(source)
        QanZRect display, back;   // ConvertRect(display)
    };
    const Case cases[] = {
        {"halving keeps the last source pixel", 0.5, {0, 0}, {0, 0, 101, 51}, {0, 0, 51, 26}, {0, 0, 51, 26},
         {0, 0, 102, 52}},
        {"doubling", 2.0, {0, 0}, {0, 0, 10, 10}, {0, 0, 20, 20}, {0, 0, 20, 20}, {0, 0, 10, 10}},
        {"unit with offset", 1.0, {10.4, -3.6}, {0, 0, 5, 5}, {10, -4, 15, 1}, {10, -4, 15, 1}, {0, 0, 5, 5}},
        // 49 · (1 / 49) is 0.9999999999999999 in doubles.
        {"a hair below an integer lands on it", 1.0 / 49.0, {0, 0}, {49, 98, 147, 196}, {1, 2, 3, 4},
         {1, 2, 3, 4}, {49, 98, 147, 196}},
        {"tripling with offset", 3.0, {-2.0, 5.0}, {1, 1, 4, 3}, {1, 8, 10, 14}, {1, 8, 10, 14}, {1, 1, 4, 3}},
        {"extent beyond int32 saturates", 2.0, {0, 0}, {INT32_MIN, 0, INT32_MAX, 1}, {INT32_MIN, 0, INT32_MAX, 2},
         {INT32_MIN, 0, INT32_MAX, 2}, {-1073741824, 0, 1073741824, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QanZZoomParam z;
        ASSERT_EQ(z.Set(c.scale, c.offset), 0);
        QanZRect out;
        EXPECT_EQ(z.MapRect(&out, c.source), &out);
        ExpectRect(out, c.mapped);
        EXPECT_EQ(z.ConvertRect(&out, c.display), &out);
        ExpectRect(out, c.back);
        EXPECT_EQ(z.MapX(c.source.left), c.mapped.left);
        EXPECT_EQ(z.MapY(c.source.top), c.mapped.top);
    }
}

TEST(QanZZoomParam, ComposeEqualsMappingTwice)
{
    QanZZoomParam first, second, out;
    first.Set(2.0, {10.0, 0.0});
    second.Set(0.5, {1.0, 1.0});
    first.Compose(&out, second);
    ExpectZoom(out, {1.0, 6.0, 1.0, 6, 1, 65536, 65536});

    // Offsets that stay whole through the scales: the composed map equals the two
    // maps in turn at every point.
    first.Set(4.0, {-4.0, 8.0});
    second.Set(0.25, {2.0, -5.0});
    first.Compose(&out, second);
    for (int32_t x = -20; x <= 20; ++x) {
        EXPECT_EQ(out.MapX(x), second.MapX(first.MapX(x))) << x;
        EXPECT_EQ(out.MapY(x), second.MapY(first.MapY(x))) << x;
    }

    // Aliasing the output with an input.
    first.Compose(&first, second);
    ExpectZoom(first, {1.0, 1.0, -3.0, 1, -3, 65536, 65536});

    // A product scale not above 0 gives the unit descriptor.
    QanZZoomParam bad;
    bad.m_ScaleX = 0.0;
    bad.Compose(&out, second);
    ExpectZoom(out, kUnit);
}

TEST(QanZZoomParam, FitRect)
{
    const RectCase cases[] = {
        {"fit limited by the width", {0, 0, 400, 300}, {0, 0, 200, 200}, 0, 1, 0,
         {0.5, 0.0, 25.0, 0, 25, 32768, 131072}},
        {"maximum below the fit", {0, 0, 400, 300}, {0, 0, 200, 200}, 0, 0.25, 0,
         {0.25, 50.0, 62.5, 50, 63, 16384, 262144}},
        {"requested above the fit is used", {0, 0, 400, 300}, {0, 0, 200, 200}, 2, 1, 0,
         {2.0, -300.0, -200.0, -300, -200, 131072, 32768}},
        {"requested below the fit asks for the fit", {0, 0, 400, 300}, {0, 0, 200, 200}, 0.1, 10, 0,
         {0.5, 0.0, 25.0, 0, 25, 32768, 131072}},
        {"empty destination", {0, 0, 400, 300}, {0, 0, 200, 0}, 0, 1, QanZZoomParam::kErrEmptyRect, kUnit},
        {"maximum not above 0", {0, 0, 400, 300}, {0, 0, 200, 200}, 0, 0, QanZZoomParam::kErrScale, kUnit},
    };
    ExpectRectCases(&QanZZoomParam::FitRect, cases);
}

TEST(QanZZoomParam, FitAndMapCoversWholeDisplayPixels)
{
    struct Case {
        const char* name;
        QanZRect source, destination;
        double requested, maximum;
        double scale;
    };
    const Case cases[] = {
        // Fit 1/3: the source maps onto (0, 33, 100, 67), 34 rows high for 100
        // source rows, so the cover scale is 0.34.
        {"rounded rows", {0, 0, 300, 100}, {0, 0, 100, 100}, 0, 1, 0.34},
        {"exact fit keeps the scale", {0, 0, 400, 300}, {0, 0, 200, 200}, 0, 1, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QanZZoomParam fit;
        ASSERT_EQ(fit.FitRect(c.source, c.destination, c.requested, c.maximum), 0);
        QanZRect r;
        fit.MapRect(&r, c.source);
        QanZZoomParam z;
        EXPECT_EQ(z.FitAndMap(c.source, c.destination, c.requested, c.maximum), 0);
        EXPECT_DOUBLE_EQ(z.m_ScaleX, c.scale);
        // The scaled source reaches every edge of the pixel rectangle.
        const double s = z.m_ScaleX;
        EXPECT_LE(c.source.left * s + z.m_OffsetX, r.left + 1e-9);
        EXPECT_LE(c.source.top * s + z.m_OffsetY, r.top + 1e-9);
        EXPECT_GE(c.source.right * s + z.m_OffsetX, r.right - 1e-9);
        EXPECT_GE(c.source.bottom * s + z.m_OffsetY, r.bottom - 1e-9);
    }

    QanZZoomParam z;
    z.Set(3.0, {1.0, 2.0});
    EXPECT_EQ(z.FitAndMap({0, 0, 0, 10}, {0, 0, 10, 10}, 0, 1), QanZZoomParam::kErrEmptyRect);
    EXPECT_EQ(z.m_ScaleX, 3.0);
    EXPECT_EQ(z.m_OffsetY, 2.0);
}

TEST(QanZZoomParam, Tables)
{
    QanZZoomParam z;
    z.Set(0.5, {10.0, -4.0});
    QanZBuffer<int32_t> t;
    ASSERT_EQ(z.MakeTableX(t, 0, 3), 0);
    ASSERT_EQ(t.GetCount(), 4);
    EXPECT_EQ(std::vector<int32_t>(t.GetData(), t.GetData() + 4), (std::vector<int32_t>{10, 10, 11, 11}));
    ASSERT_EQ(z.MakeInverseTableX(t, 10, 13), 0);
    EXPECT_EQ(std::vector<int32_t>(t.GetData(), t.GetData() + 4), (std::vector<int32_t>{0, 2, 4, 6}));
    ASSERT_EQ(z.MakeInverseTableY(t, -4, -2), 0);
    EXPECT_EQ(std::vector<int32_t>(t.GetData(), t.GetData() + 3), (std::vector<int32_t>{0, 2, 4}));

    // The forward tables agree with MapX and MapY over a range with negatives.
    z.Set(0.37, {-2.4, 3.6});
    ASSERT_EQ(z.MakeTableX(t, -50, 50), 0);
    QanZBuffer<int32_t> ty;
    ASSERT_EQ(z.MakeTableY(ty, -50, 50), 0);
    for (int32_t i = -50; i <= 50; ++i) {
        EXPECT_EQ(t.GetData()[i + 50], z.MapX(i)) << i;
        EXPECT_EQ(ty.GetData()[i + 50], z.MapY(i)) << i;
    }

    // One entry; an empty or oversized range leaves the buffer as it was.
    ASSERT_EQ(z.MakeTableX(t, 7, 7), 0);
    EXPECT_EQ(t.GetCount(), 1);
    const int32_t* kept = t.GetData();
    EXPECT_EQ(z.MakeTableX(t, 7, 6), -1);
    EXPECT_EQ(z.MakeInverseTableX(t, INT32_MIN, INT32_MAX), -1);
    EXPECT_EQ(t.GetData(), kept);
    EXPECT_EQ(t.GetCount(), 1);
}

using chunkfile::ChunkFile;
using chunkfile::Real;
using chunkfile::Word;

TEST(QanZZoomParam, StoredRecordRoundTrip)
{
    filetree::TempDir dir;
    const std::string path = dir / "zoom.qmf";
    QanZZoomParam z;
    ASSERT_EQ(z.Set(0.375, {-12.25, 40.5}), 0);
    {
        QanZFileFormat file;
        ASSERT_EQ(file.Create(path.c_str()), 0);
        ASSERT_EQ(file.BeginChunk(3, 0), 0);
        ASSERT_EQ(z.WriteTo(&file), 0);
        ASSERT_EQ(z.WriteTo(&file), 0);
        ASSERT_EQ(file.EndChunk(), 0);
        ASSERT_EQ(file.Close(), 0);
        // Without an open chunk the file refuses the write.
        QanZFileFormat closed;
        EXPECT_EQ(z.WriteTo(&closed), QanZFileFormat::kErrTell);
    }
    // The record as bytes: version 0, size 32, then the three doubles.
    const std::string bytes = filetree::ReadFile(path);
    ASSERT_EQ(bytes.size(), 76u + 20u + 64u);
    EXPECT_EQ(bytes.substr(96, 32), Word(0) + Word(32) + Real(0.375) + Real(-12.25) + Real(40.5));

    QanZFileFormat file;
    ASSERT_EQ(file.Open(path.c_str()), 0);
    ASSERT_EQ(file.NextChunk(nullptr, nullptr, nullptr), 0);
    for (int i = 0; i < 2; ++i) {
        QanZZoomParam back;
        ASSERT_EQ(back.ReadFrom(&file), 0);
        ExpectZoom(back, {0.375, -12.25, 40.5, -12, 41, 24576, 174763});
    }
}

TEST(QanZZoomParam, StoredRecordsThatAreSkippedOrRefused)
{
    const std::string good = Word(0) + Word(32) + Real(2.0) + Real(1.0) + Real(3.0);
    struct Case {
        const char* name;
        std::string data;
        int16_t result;
        int64_t advance; // from the record start; -1: not checked
        bool changed;
    };
    const Case cases[] = {
        {"later version with a longer record is skipped whole",
         Word(1) + Word(40) + Real(2.0) + Real(1.0) + Real(3.0) + Real(9.0), 0, 40, false},
        {"version 0 with appended fields", Word(0) + Word(40) + Real(2.0) + Real(1.0) + Real(3.0) + Real(9.0), 0, 40,
         true},
        {"scale 0 leaves the descriptor", Word(0) + Word(32) + Real(0.0) + Real(1.0) + Real(3.0), 0, 32, false},
        {"size beyond the chunk", Word(0) + Word(1000) + Real(2.0) + Real(1.0) + Real(3.0),
         QanZZoomParam::kErrRecord, -1, false},
        {"size below the fields", Word(0) + Word(16) + Real(2.0) + Real(1.0) + Real(3.0), QanZZoomParam::kErrRecord,
         -1, false},
        {"negative size", Word(1) + Word(0xFFFFFFF0u) + Real(2.0), QanZZoomParam::kErrRecord, -1, false},
        {"truncated fields", good.substr(0, 20), QanZZoomParam::kErrRecord, -1, false},
        {"truncated header", good.substr(0, 5), QanZFileFormat::kErrRead, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChunkFile chunk(c.data);
        const int64_t start = chunk.Position();
        QanZZoomParam z;
        EXPECT_EQ(z.ReadFrom(&chunk.file()), c.result);
        if (c.advance >= 0) {
            EXPECT_EQ(chunk.Position(), start + c.advance);
        }
        if (c.changed)
            ExpectZoom(z, {2.0, 1.0, 3.0, 1, 3, 131072, 32768});
        else
            ExpectZoom(z, kUnit);
    }
}

} // namespace
