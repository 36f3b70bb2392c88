#include "qanbasiclibs/qanz/core/QanZPolygon2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/formats/QanZFileFormat.h"
#include "tests/support/ChunkFile.h"
#include "tests/support/FileTreeSupport.h"
#include "tests/support/TextStorage.h"

namespace {

TEST(QanZPolygon2, PointsByIndex)
{
    QanZPolygon2 polygon;
    for (int i = 0; i < 6; ++i) {
        QanZPolygon2Element* e = polygon.AddTail(_QANZVECTOR2{i * 1.5, -i * 0.25});
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->m_List, &polygon);
    }
    ASSERT_EQ(polygon.GetCount(), 6);
    for (int i = 0; i < 6; ++i) {
        const _QANZVECTOR2 p = polygon.GetAt(i);
        EXPECT_EQ(p.x, i * 1.5);
        EXPECT_EQ(p.y, -i * 0.25);
    }
    for (int index : {-1, 6, 100}) {
        const _QANZVECTOR2 p = polygon.GetAt(index);
        EXPECT_EQ(p.x, 0.0);
        EXPECT_EQ(p.y, 0.0);
    }
}

TEST(QanZPolygon2, CopyReplacesThePoints)
{
    QanZPolygon2 a, b;
    a.AddTail(_QANZVECTOR2{1, 2});
    a.AddTail(_QANZVECTOR2{3, 4});
    b.AddTail(_QANZVECTOR2{9, 9});
    b.Copy(a);
    ASSERT_EQ(b.GetCount(), 2);
    EXPECT_EQ(b.GetAt(1).x, 3.0);
    EXPECT_EQ(b.GetAt(1).y, 4.0);
    b.Copy(b);
    ASSERT_EQ(b.GetCount(), 2);
    EXPECT_EQ(b.GetAt(0).x, 1.0);
    // Destroying both deletes every point (checked by the leak sanitizer).
}

} // namespace

namespace {

using Points = std::vector<_QANZVECTOR2>;

void Fill(QanZPolygon2& polygon, const Points& points)
{
    polygon.DelAll();
    for (const _QANZVECTOR2& p : points)
        ASSERT_NE(polygon.AddTail(p), nullptr);
}

Points Vertices(QanZPolygon2& polygon)
{
    Points out;
    for (int32_t i = 0; i < polygon.GetCount(); ++i)
        out.push_back(polygon.GetAt(i));
    return out;
}

bool Same(const Points& a, const Points& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y)
            return false;
    return true;
}

// Even-odd ray casting: the reference for points off the outline.
bool BruteInside(const Points& poly, double x, double y)
{
    bool inside = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const _QANZVECTOR2 a = poly[i], b = poly[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

const Points kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

TEST(QanZPolygon2, HeadInsertSetAtAndOffset)
{
    QanZPolygon2 polygon;
    Fill(polygon, {{1, 1}, {2, 2}});
    // Put the cursor on index 1, then insert at the head: it must follow.
    EXPECT_EQ(polygon.GetAt(1).x, 2.0);
    ASSERT_NE(polygon.AddHead({0, 0}), nullptr);
    EXPECT_EQ(polygon.GetAt(1).x, 1.0);
    EXPECT_EQ(polygon.GetAt(2).x, 2.0);
    EXPECT_EQ(polygon.GetAt(0).x, 0.0);
    EXPECT_EQ(polygon.SetAt(1, {5, 6}), 0);
    EXPECT_EQ(polygon.SetAt(3, {5, 6}), -1);
    EXPECT_EQ(polygon.SetAt(-1, {5, 6}), -1);
    polygon.Offset(-3, 4);
    EXPECT_TRUE(Same(Vertices(polygon), {{-3, 4}, {2, 10}, {-1, 6}}));
}

TEST(QanZPolygon2, ScanlineCrossings)
{
    // A dent in the top edge (a plateau that is a local minimum) and a step (a
    // plateau on a monotone run).
    const Points dent = {{0, 0}, {10, 0}, {10, 10}, {7, 10}, {7, 5}, {3, 5}, {3, 10}, {0, 10}};
    const Points step = {{0, 0}, {10, 0}, {10, 10}, {5, 10}, {5, 5}, {0, 5}};
    const Points diamond = {{5, 0}, {10, 5}, {5, 10}, {0, 5}};
    struct Case {
        const char* name;
        const Points* polygon;
        bool vertical;
        double line;
        std::vector<double> crossings;
    };
    const Case cases[] = {
        {"square across", &kSquare, false, 5, {0, 10}},
        {"square bottom edge", &kSquare, false, 0, {0, 10}},
        {"square top edge", &kSquare, false, 10, {0, 10}},
        {"square above", &kSquare, false, 11, {}},
        {"square, vertical line", &kSquare, true, 2.5, {0, 10}},
        {"dent: extremum plateau counts twice", &dent, false, 5, {0, 3, 7, 10}},
        {"dent below the plateau", &dent, false, 4, {0, 10}},
        {"step: monotone plateau counts once", &step, false, 5, {5, 10}},
        {"diamond apex turns back", &diamond, false, 0, {}},
        {"diamond side vertices are passed", &diamond, false, 5, {0, 10}},
        {"diamond, vertical line through the side vertex", &diamond, true, 10, {}},
        {"diamond slanted edges", &diamond, false, 2.5, {2.5, 7.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QanZPolygon2 polygon;
        Fill(polygon, *c.polygon);
        double out[8];
        const int32_t n = c.vertical ? polygon.GetCrossY(c.line, out, 8) : polygon.GetCrossX(c.line, out, 8);
        ASSERT_EQ(n, static_cast<int32_t>(c.crossings.size()));
        for (int32_t i = 0; i < n; ++i)
            EXPECT_DOUBLE_EQ(out[i], c.crossings[i]) << i;
    }

    QanZPolygon2 two;
    Fill(two, {{0, 0}, {5, 5}});
    double out[4];
    EXPECT_EQ(two.GetCrossX(1, out, 4), 0);
}

// A comb with 20 teeth crosses the line through them 40 times.
TEST(QanZPolygon2, TooManyCrossings)
{
    Points comb = {{0, 0}};
    for (int32_t t = 0; t < 20; ++t) {
        comb.push_back({t * 10.0 + 2, 0});
        comb.push_back({t * 10.0 + 2, 10});
        comb.push_back({t * 10.0 + 8, 10});
        comb.push_back({t * 10.0 + 8, 0});
    }
    comb.push_back({200, 0});
    comb.push_back({200, -5});
    comb.push_back({0, -5});
    QanZPolygon2 polygon;
    Fill(polygon, comb);
    std::vector<double> out(64, -1.0);
    EXPECT_EQ(polygon.GetCrossX(5, out.data(), 64), 40);
    std::fill(out.begin(), out.end(), -1.0);
    EXPECT_EQ(polygon.GetCrossX(5, out.data(), 32), -1);
    // The array is full, ascending, when the overflow is reported.
    EXPECT_TRUE(std::is_sorted(out.begin(), out.begin() + 32));
    EXPECT_EQ(out[32], -1.0);
    EXPECT_FALSE(polygon.IsInclude({5, 5}));
    EXPECT_TRUE(polygon.IsInclude({5, -2}));
}

TEST(QanZPolygon2, InsideTest)
{
    QanZPolygon2 square;
    Fill(square, kSquare);
    EXPECT_TRUE(square.IsInclude({10, 5}));  // closed spans
    EXPECT_TRUE(square.IsInclude({0, 0}));
    EXPECT_FALSE(square.IsInclude({11, 5}));
    EXPECT_FALSE(square.IsInclude({5, -0.001}));

    // A star with concave corners against even-odd ray casting.
    Points star;
    for (int32_t i = 0; i < 14; ++i) {
        const double a = i * 3.14159265358979 / 7;
        const double r = i % 2 ? 40.0 : 100.0;
        star.push_back({r * std::cos(a), r * std::sin(a)});
    }
    QanZPolygon2 polygon;
    Fill(polygon, star);
    std::mt19937 random(99);
    std::uniform_real_distribution<double> coordinate(-110.0, 110.0);
    for (int32_t i = 0; i < 3000; ++i) {
        const double x = coordinate(random), y = coordinate(random);
        EXPECT_EQ(polygon.IsInclude({x, y}), BruteInside(star, x, y)) << x << "," << y;
    }
}

TEST(QanZPolygon2, SelfCrossing)
{
    struct Case {
        const char* name;
        Points polygon;
        int32_t n;
        bool withPoint;
        _QANZVECTOR2 point;
        bool crosses;
    };
    const Case cases[] = {
        {"triangle never", {{0, 0}, {10, 0}, {5, 9}}, 0, true, {20, 20}, false},
        {"square", kSquare, 0, false, {}, false},
        {"bow tie", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, 0, false, {}, true},
        {"moving a corner across the far edge", kSquare, 0, true, {5, 15}, true},
        {"moving a corner inside", kSquare, 0, true, {3, 3}, false},
        // The edge from the moved point to the next vertex stays clear; the
        // one from the previous vertex to it crosses the top edge.
        {"the edge into the moved point", kSquare, 1, true, {5, 15}, true},
        // Crossings within 0.01 of an end do not count.
        {"crossing 0.0056 from the end", kSquare, 0, true, {5, 10.005}, false},
        {"crossing 0.022 from the end", kSquare, 0, true, {5, 10.02}, true},
        {"index out of range", kSquare, 4, true, {5, 15}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QanZPolygon2 polygon;
        Fill(polygon, c.polygon);
        EXPECT_EQ(polygon.IsCrossEdge(c.n, c.withPoint ? &c.point : nullptr), c.crosses);
    }
    QanZPolygon2 tie;
    Fill(tie, {{0, 0}, {10, 10}, {10, 0}, {0, 10}});
    EXPECT_TRUE(tie.IsSelfCross());
    QanZPolygon2 square;
    Fill(square, kSquare);
    EXPECT_FALSE(square.IsSelfCross());
}

TEST(QanZPolygon2, BoundAndInnerRectangles)
{
    QanZPolygon2 polygon;
    Fill(polygon, {{0.3, 0.2}, {9.7, 0.4}, {9.5, 9.9}, {4.0, 6.0}, {0.1, 9.6}});
    const QanZRectW b = polygon.GetBoundRectW();
    EXPECT_EQ(b.left, 0.1);
    EXPECT_EQ(b.top, 0.2);
    EXPECT_EQ(b.right, 9.7);
    EXPECT_EQ(b.bottom, 9.9);
    QanZRect r;
    EXPECT_EQ(polygon.GetBoundRect(&r, false), &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 10);
    EXPECT_EQ(r.bottom, 10);
    polygon.GetBoundRect(&r, true);
    EXPECT_EQ(r.right, 11);
    EXPECT_EQ(r.bottom, 11);
    // (4, 6) is the only vertex strictly inside: above 5.8 · 9.6, below 3.9 ·
    // 9.6, left 3.9 · 9.7, right 5.7 · 9.7 -> the bottom moves up to 6.
    const QanZRectW in = polygon.GetInnerRectW();
    EXPECT_DOUBLE_EQ(in.left, 0.1);
    EXPECT_DOUBLE_EQ(in.top, 0.2);
    EXPECT_DOUBLE_EQ(in.right, 9.7);
    EXPECT_DOUBLE_EQ(in.bottom, 6.0);
    EXPECT_EQ(polygon.GetInnerRect(&r), &r);
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.top, 1);
    EXPECT_EQ(r.right, 9);
    EXPECT_EQ(r.bottom, 6);

    // Integral coordinates within the tolerance stay where they are.
    Fill(polygon, {{1e-12, 2}, {5 - 1e-12, 2}, {5, 7 + 1e-12}});
    polygon.GetBoundRect(&r, false);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 5);
    EXPECT_EQ(r.bottom, 7);

    QanZPolygon2 empty;
    const QanZRectW z = empty.GetBoundRectW();
    EXPECT_EQ(z.right, 0.0);
    EXPECT_EQ(empty.GetInnerRectW().right, 0.0);
    Fill(empty, {{0, 3}, {5, 3}});
    EXPECT_EQ(empty.GetBoundRectW().right, 0.0);
}

TEST(QanZPolygon2, Resample)
{
    Points circle;
    for (int32_t i = 0; i < 100; ++i) {
        const double a = i * 2 * 3.14159265358979 / 100;
        circle.push_back({50 * std::cos(a), 30 * std::sin(a)});
    }
    QanZPolygon2 source;
    Fill(source, circle);
    for (bool alongY : {false, true}) {
        for (int32_t count : {4, 9, 10, 40}) {
            SCOPED_TRACE(testing::Message() << "count " << count << (alongY ? " along y" : " along x"));
            QanZPolygon2 out;
            ASSERT_EQ(out.SetResample(source, count, alongY), 0);
            EXPECT_LE(out.GetCount(), count);
            EXPECT_EQ(out.GetCount(), 2 * (count / 2));
            // Every vertex lies on the source's outline (within the chords),
            // and the result does not cross itself.
            for (const _QANZVECTOR2& p : Vertices(out)) {
                const double r = (p.x / 50) * (p.x / 50) + (p.y / 30) * (p.y / 30);
                EXPECT_NEAR(r, 1.0, 0.01) << p.x << "," << p.y;
            }
            EXPECT_FALSE(out.IsSelfCross());
            // The extremes of the main axis are kept.
            const QanZRectW b = out.GetBoundRectW();
            if (alongY) {
                EXPECT_NEAR(b.top, -30.0, 1e-9);
                EXPECT_NEAR(b.bottom, 30.0, 1e-9);
            } else {
                EXPECT_NEAR(b.left, -50.0, 1e-9);
                EXPECT_NEAR(b.right, 50.0, 1e-9);
            }
        }
    }
    QanZPolygon2 copy;
    ASSERT_EQ(copy.SetResample(source, 100, false), 0);
    EXPECT_TRUE(Same(Vertices(copy), circle));
    ASSERT_EQ(copy.SetResample(source, 1000, true), 0);
    EXPECT_TRUE(Same(Vertices(copy), circle));
    // A source may resample itself.
    ASSERT_EQ(copy.SetResample(copy, 12, true), 0);
    EXPECT_EQ(copy.GetCount(), 12);

    QanZPolygon2 kept;
    Fill(kept, kSquare);
    EXPECT_EQ(kept.SetResample(source, 3, false), -1);
    QanZPolygon2 flat;
    Fill(flat, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}});
    EXPECT_EQ(kept.SetResample(flat, 4, true), -1);
    EXPECT_TRUE(Same(Vertices(kept), kSquare));
}

TEST(QanZPolygon2, RoughPolygonOfAPointCloud)
{
    std::mt19937 random(5);
    std::normal_distribution<double> spread(0.0, 30.0);
    Points cloud;
    for (int32_t i = 0; i < 1000; ++i)
        cloud.push_back({spread(random) * 2, spread(random)});
    for (bool byY : {false, true}) {
        for (int32_t limit : {4, 5, 8, 20}) {
            SCOPED_TRACE(testing::Message() << "limit " << limit << (byY ? " by y" : " by x"));
            QanZPolygon2 polygon;
            ASSERT_EQ(polygon.SetIncludeRough(cloud.data(), 1000, limit, byY), 0);
            EXPECT_LE(polygon.GetCount(), limit);
            EXPECT_GE(polygon.GetCount(), 3);
            // Its vertices are points of the cloud, the extremes of the main
            // axis among them.
            double lo = 1e30, hi = -1e30;
            for (const _QANZVECTOR2& p : cloud) {
                lo = std::min(lo, byY ? p.y : p.x);
                hi = std::max(hi, byY ? p.y : p.x);
            }
            const QanZRectW b = polygon.GetBoundRectW();
            EXPECT_EQ(byY ? b.top : b.left, lo);
            EXPECT_EQ(byY ? b.bottom : b.right, hi);
            for (const _QANZVECTOR2& v : Vertices(polygon)) {
                EXPECT_TRUE(std::any_of(cloud.begin(), cloud.end(),
                                        [&v](const _QANZVECTOR2& p) { return p.x == v.x && p.y == v.y; }));
            }
        }
    }

    QanZPolygon2 polygon;
    Fill(polygon, kSquare);
    const Points three = {{0, 0}, {4, 1}, {2, 5}};
    ASSERT_EQ(polygon.SetIncludeRough(three.data(), 3, 3, false), 0);
    EXPECT_TRUE(Same(Vertices(polygon), three));
    Fill(polygon, kSquare);
    EXPECT_EQ(polygon.SetIncludeRough(cloud.data(), 1000, 3, false), -1);
    EXPECT_EQ(polygon.SetIncludeRough(cloud.data(), 2, 8, false), -1);
    EXPECT_EQ(polygon.SetIncludeRough(nullptr, 10, 8, false), -1);
    const Points column = {{1, 0}, {1, 5}, {1, 9}, {1, 2}};
    EXPECT_EQ(polygon.SetIncludeRough(column.data(), 4, 8, false), -1);
    EXPECT_TRUE(Same(Vertices(polygon), kSquare));
}

// ---------------------------------------------------------------------------
// Stored forms.

using chunkfile::ChunkFile;
using chunkfile::Real;
using chunkfile::Word;

TEST(QanZPolygon2, BinaryFormRoundTrip)
{
    filetree::TempDir dir;
    const std::string path = dir / "polygon.qmf";
    QanZPolygon2 polygon;
    Fill(polygon, {{1.5, -2.25}, {1e6, 3}, {-7, 0.125}});
    QanZPolygon2 empty;
    {
        QanZFileFormat file;
        ASSERT_EQ(file.Create(path.c_str()), 0);
        ASSERT_EQ(file.BeginChunk(9, 0), 0);
        ASSERT_EQ(polygon.WriteTo(&file), 0);
        ASSERT_EQ(empty.WriteTo(&file), 0);
        ASSERT_EQ(file.EndChunk(), 0);
        ASSERT_EQ(file.Close(), 0);
        // Without an open chunk the first write fails and is returned.
        EXPECT_EQ(polygon.WriteTo(&file), QanZFileFormat::kErrWrite);
    }
    const std::string bytes = filetree::ReadFile(path);
    EXPECT_EQ(bytes.substr(96), Word(3) + Real(1.5) + Real(-2.25) + Real(1e6) + Real(3) + Real(-7) + Real(0.125) +
                                    Word(0));
    QanZFileFormat file;
    ASSERT_EQ(file.Open(path.c_str()), 0);
    ASSERT_EQ(file.NextChunk(nullptr, nullptr, nullptr), 0);
    QanZPolygon2 back;
    Fill(back, kSquare);
    ASSERT_EQ(back.ReadFrom(&file), 0);
    EXPECT_TRUE(Same(Vertices(back), Vertices(polygon)));
    ASSERT_EQ(back.ReadFrom(&file), 0);
    EXPECT_EQ(back.GetCount(), 0);
    // At the end of the data: nothing to read, nothing left.
    Fill(back, kSquare);
    EXPECT_NE(back.ReadFrom(&file), 0);
    EXPECT_EQ(back.GetCount(), 0);
}

TEST(QanZPolygon2, TruncatedOrLyingDataLeavesNoPolygon)
{
    const std::string two = Word(2) + Real(1) + Real(2) + Real(3) + Real(4);
    struct Case {
        const char* name;
        std::string data;
        int16_t result;
    };
    const Case cases[] = {
        {"count beyond the data", Word(1000000) + Real(1) + Real(2), QanZPolygon2::kErrRecord},
        {"vertex cut short", two.substr(0, two.size() - 3), QanZPolygon2::kErrRecord},
        {"negative count", Word(0x80000000u) + Real(1), QanZPolygon2::kErrRecord},
        {"count cut short", two.substr(0, 3), QanZFileFormat::kErrRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChunkFile chunk(c.data, 9);
        QanZPolygon2 polygon;
        Fill(polygon, kSquare);
        EXPECT_EQ(polygon.ReadFrom(&chunk.file()), c.result);
        EXPECT_EQ(polygon.GetCount(), 0);
    }
    QanZPolygon2 polygon;
    EXPECT_EQ(polygon.ReadFrom(nullptr), -1);
    QanZFileFormat closed;
    EXPECT_EQ(polygon.ReadFrom(&closed), QanZFileFormat::kErrTell);
}

TEST(QanZPolygon2, TextForm)
{
    QanZPolygon2 polygon;
    Fill(polygon, {{1.5, -2.25}, {1234567.125, 0.0000004}});
    teststorage::TextStorage storage;
    ASSERT_EQ(polygon.WriteText(&storage, nullptr), 0);
    EXPECT_EQ(storage.m_Text, "QanZPolygon2=\t2\r\n1.500000\t-2.250000\r\n1234567.125000\t0.000000\r\n");
    teststorage::TextStorage named;
    ASSERT_EQ(polygon.WriteText(&named, "Outline"), 0);
    EXPECT_EQ(named.m_Text.substr(0, 10), "Outline\t2\r");
    // A storage that stops taking bytes: its code comes back.
    teststorage::TextStorage full;
    full.m_WriteLimit = 20;
    EXPECT_EQ(polygon.WriteText(&full, nullptr), -1);
    EXPECT_EQ(polygon.WriteText(nullptr, nullptr), -1);
}

} // namespace
