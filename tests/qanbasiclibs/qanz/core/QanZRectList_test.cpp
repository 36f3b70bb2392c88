#include "qanbasiclibs/qanz/core/QanZRectList.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

namespace {

bool Same(const QanZRect& a, const QanZRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::vector<QanZRect> Rects(QanZRectList& list)
{
    std::vector<QanZRect> out;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        out.push_back(list.GetRect(i));
    return out;
}

// Pixel coverage on a fixed grid that holds every rectangle the tests make.
class Grid {
public:
    static constexpr int kLow = -8;
    static constexpr int kSize = 72; // -8 .. 63

    void Fill(const QanZRect& r, int delta)
    {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                At(x, y) += delta;
    }
    void Clear(const QanZRect& r)
    {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                At(x, y) = 0;
    }
    void Set(const QanZRect& r)
    {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                At(x, y) = 1;
    }
    int& At(int x, int y) { return m_Cells.at((y - kLow) * kSize + (x - kLow)); }
    int At(int x, int y) const { return m_Cells.at((y - kLow) * kSize + (x - kLow)); }
    bool operator==(const Grid& o) const { return m_Cells == o.m_Cells; }

private:
    std::vector<int> m_Cells = std::vector<int>(kSize * kSize, 0);
};

// The list covers exactly the model's pixels, each once.
void ExpectRegion(QanZRectList& list, const Grid& model)
{
    Grid seen;
    for (const QanZRect& r : Rects(list)) {
        ASSERT_FALSE(QanZRectList::IsEmptyRect(r)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
        seen.Fill(r, 1);
    }
    for (int y = Grid::kLow; y < Grid::kLow + Grid::kSize; ++y)
        for (int x = Grid::kLow; x < Grid::kLow + Grid::kSize; ++x)
            ASSERT_EQ(seen.At(x, y), model.At(x, y)) << "pixel " << x << "," << y;
}

QanZRect RandomRect(std::mt19937& rng)
{
    const int l = static_cast<int>(rng() % 50) - 4;
    const int t = static_cast<int>(rng() % 50) - 4;
    return QanZRect(l, t, l + 1 + static_cast<int>(rng() % 14), t + 1 + static_cast<int>(rng() % 14));
}

TEST(QanZRectList, SubtractRectPieces)
{
    const QanZRect a(0, 0, 10, 10);
    struct Case {
        const char* name;
        QanZRect a, b;
        std::vector<QanZRect> pieces;
    };
    const Case cases[] = {
        {"b equal to a", a, a, {}},
        {"b inside a", a, QanZRect(3, 3, 6, 6),
         {QanZRect(0, 0, 10, 3), QanZRect(0, 3, 3, 6), QanZRect(6, 3, 10, 6), QanZRect(0, 6, 10, 10)}},
        {"b over the left half", a, QanZRect(-5, -5, 5, 15), {QanZRect(5, 0, 10, 10)}},
        {"b touching the right edge", a, QanZRect(10, 0, 20, 10), {a}},
        {"b empty", a, QanZRect(3, 3, 3, 6), {a}},
        {"a empty", QanZRect(5, 5, 5, 5), QanZRect(0, 0, 10, 10), {QanZRect(5, 5, 5, 5)}},
        {"b across the middle", a, QanZRect(-1, 4, 11, 6), {QanZRect(0, 0, 10, 4), QanZRect(0, 6, 10, 10)}},
        {"b over a corner", a, QanZRect(7, 7, 12, 12), {QanZRect(0, 0, 10, 7), QanZRect(0, 7, 7, 10)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QanZRect out[4];
        const int32_t n = QanZRectList::SubtractRect(out, c.a, c.b);
        ASSERT_EQ(n, static_cast<int32_t>(c.pieces.size()));
        for (int32_t i = 0; i < n; ++i)
            EXPECT_TRUE(Same(out[i], c.pieces[i])) << i;
    }
}

TEST(QanZRectList, SubtractRectCoversExactlyTheDifference)
{
    std::mt19937 rng(3);
    for (int round = 0; round < 2000; ++round) {
        const QanZRect a = RandomRect(rng);
        const QanZRect b = RandomRect(rng);
        QanZRect out[4];
        const int32_t n = QanZRectList::SubtractRect(out, a, b);
        Grid expect, seen;
        expect.Set(a);
        expect.Clear(b);
        for (int32_t i = 0; i < n; ++i)
            seen.Fill(out[i], 1);
        ASSERT_TRUE(seen == expect) << "round " << round;
    }
}

TEST(QanZRectList, RandomEditsKeepADisjointExactRegion)
{
    std::mt19937 rng(11);
    QanZRectList list;
    Grid model;
    for (int step = 0; step < 400; ++step) {
        const QanZRect r = RandomRect(rng);
        switch (rng() % 4) {
        case 0:
        case 1:
            list.AddRect(r);
            model.Set(r);
            break;
        case 2:
            list.Subtract(r);
            model.Clear(r);
            break;
        case 3: {
            QanZRectList cut;
            cut.AddRect(r);
            const QanZRect s = RandomRect(rng);
            cut.AddRect(s);
            list.Subtract(cut);
            model.Clear(r);
            model.Clear(s);
            break;
        }
        }
        ASSERT_NO_FATAL_FAILURE(ExpectRegion(list, model)) << "step " << step;
    }
}

TEST(QanZRectList, EmptyInputsChangeNothing)
{
    QanZRectList list;
    list.Subtract(QanZRect(0, 0, 10, 10));
    EXPECT_EQ(list.GetCount(), 0);
    list.AddRect(QanZRect(0, 0, 10, 10));
    list.AddRect(QanZRect(5, 5, 5, 20));
    list.Subtract(QanZRect(3, 3, 3, 8));
    list.AddRect(QanZRect(2, 2, 8, 8)); // already covered
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_TRUE(Same(list.GetRect(0), QanZRect(0, 0, 10, 10)));
    EXPECT_TRUE(Same(list.GetRect(1), QanZRect()));
    EXPECT_TRUE(Same(list.GetRect(-1), QanZRect()));
}

TEST(QanZRectList, OverlappingAddsBecomeDisjoint)
{
    QanZRectList list;
    list.AddRect(QanZRect(0, 0, 10, 10));
    list.AddRect(QanZRect(5, 5, 15, 15));
    Grid model;
    model.Set(QanZRect(0, 0, 10, 10));
    model.Set(QanZRect(5, 5, 15, 15));
    ExpectRegion(list, model);
    // The first rectangle stays whole; the second's uncovered part follows it.
    EXPECT_TRUE(Same(list.GetRect(0), QanZRect(0, 0, 10, 10)));
}

TEST(QanZRectList, CopyAppendAndSelf)
{
    QanZRectList a;
    a.AddRect(QanZRect(0, 0, 4, 4));
    a.AddRect(QanZRect(10, 0, 14, 4));
    QanZRectList b;
    b.AddRect(QanZRect(20, 20, 30, 30));
    b.Copy(a);
    ASSERT_EQ(b.GetCount(), 2);
    EXPECT_TRUE(Same(b.GetRect(1), QanZRect(10, 0, 14, 4)));
    b.Copy(b);
    EXPECT_EQ(b.GetCount(), 2);

    QanZRectList c;
    c.AddRect(QanZRect(40, 40, 41, 41));
    c.AppendFrom(a);
    EXPECT_EQ(a.GetCount(), 0);
    ASSERT_EQ(c.GetCount(), 3);
    EXPECT_TRUE(Same(c.GetRect(2), QanZRect(10, 0, 14, 4)));
    c.AppendFrom(c);
    EXPECT_EQ(c.GetCount(), 3);

    // The difference of a region with itself is empty.
    b.Subtract(b);
    EXPECT_EQ(b.GetCount(), 0);
}

TEST(QanZRectList, BoundingRect)
{
    struct Case {
        const char* name;
        std::vector<QanZRect> rects;
        QanZRect box;
    };
    const Case cases[] = {
        {"empty list", {}, QanZRect()},
        {"single empty rectangle kept as it is", {QanZRect(5, 5, 5, 5)}, QanZRect(5, 5, 5, 5)},
        {"empty union resets to zero", {QanZRect(5, 5, 5, 5), QanZRect(5, 5, 5, 5), QanZRect(10, 10, 20, 20)},
         QanZRect(0, 0, 20, 20)},
        {"plain union", {QanZRect(3, 4, 5, 6), QanZRect(-2, 8, 1, 9)}, QanZRect(-2, 4, 5, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QanZRectList list;
        for (const QanZRect& r : c.rects)
            list.InsBottom(QanZRectList::NewElement(r));
        EXPECT_TRUE(Same(QanZRectList::GetBoundingRect(list), c.box));
    }
}

TEST(QanZRectList, MergeExamples)
{
    struct Case {
        const char* name;
        std::vector<QanZRect> rects;
        std::vector<QanZRect> merged;
    };
    const Case cases[] = {
        {"side by side", {QanZRect(0, 0, 10, 10), QanZRect(10, 0, 20, 10)}, {QanZRect(0, 0, 20, 10)}},
        {"box not filled", {QanZRect(0, 0, 10, 10), QanZRect(10, 0, 20, 5)},
         {QanZRect(0, 0, 10, 10), QanZRect(10, 0, 20, 5)}},
        {"four quadrants",
         {QanZRect(0, 0, 5, 5), QanZRect(5, 0, 10, 5), QanZRect(0, 5, 5, 10), QanZRect(5, 5, 10, 10)},
         {QanZRect(0, 0, 10, 10)}},
        {"empty rectangles never merge with themselves", {QanZRect(5, 5, 5, 5), QanZRect(5, 5, 5, 5)},
         {QanZRect(5, 5, 5, 5), QanZRect(5, 5, 5, 5)}},
        {"one rectangle", {QanZRect(1, 2, 3, 4)}, {QanZRect(1, 2, 3, 4)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QanZRectList source, destination;
        for (const QanZRect& r : c.rects)
            source.InsBottom(QanZRectList::NewElement(r));
        destination.AddRect(QanZRect(30, 30, 40, 40)); // replaced
        ASSERT_EQ(QanZRectList::Merge(&destination, &source), 0);
        const std::vector<QanZRect> got = Rects(destination);
        ASSERT_EQ(got.size(), c.merged.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(Same(got[i], c.merged[i])) << i;
        EXPECT_EQ(source.GetCount(), static_cast<int32_t>(c.rects.size()));
    }
    QanZRectList any;
    EXPECT_EQ(QanZRectList::Merge(nullptr, &any), -1);
    EXPECT_EQ(QanZRectList::Optimize(nullptr, &any), -1);
}

// Normalising keeps the area exactly, never overlaps, and never needs more
// rectangles than a merge of the source itself would.
TEST(QanZRectList, OptimizeAndCopyConstructorKeepTheArea)
{
    std::mt19937 rng(29);
    for (int round = 0; round < 60; ++round) {
        QanZRectList source;
        Grid model;
        const int adds = 1 + static_cast<int>(rng() % 25);
        for (int i = 0; i < adds; ++i) {
            const QanZRect r = RandomRect(rng);
            if (rng() % 4 == 0) {
                source.Subtract(r);
                model.Clear(r);
            } else {
                source.AddRect(r);
                model.Set(r);
            }
        }
        SCOPED_TRACE(round);
        QanZRectList optimized;
        ASSERT_EQ(QanZRectList::Optimize(&optimized, &source), 0);
        ASSERT_NO_FATAL_FAILURE(ExpectRegion(optimized, model));
        QanZRectList merged;
        ASSERT_EQ(QanZRectList::Merge(&merged, &source), 0);
        ASSERT_NO_FATAL_FAILURE(ExpectRegion(merged, model));
        EXPECT_LE(merged.GetCount(), source.GetCount());
        QanZRectList copy(source);
        ASSERT_NO_FATAL_FAILURE(ExpectRegion(copy, model));
        ASSERT_NO_FATAL_FAILURE(ExpectRegion(source, model));
        // In place: destination and source the same list.
        ASSERT_EQ(QanZRectList::Optimize(&source, &source), 0);
        ASSERT_NO_FATAL_FAILURE(ExpectRegion(source, model));
    }
}

TEST(QanZRectList, OptimizeOfAnEmptyRegionIsEmpty)
{
    QanZRectList source, destination;
    destination.AddRect(QanZRect(0, 0, 3, 3));
    EXPECT_EQ(QanZRectList::Optimize(&destination, &source), 0);
    EXPECT_EQ(destination.GetCount(), 0);
    QanZRectList copy(source);
    EXPECT_EQ(copy.GetCount(), 0);
}

TEST(QanZRectList, CopyConstructorJoinsAFragmentedRegion)
{
    // A 10 x 10 square cut into 1 x 10 columns comes back as one rectangle.
    QanZRectList source;
    for (int x = 0; x < 10; ++x)
        source.AddRect(QanZRect(x, 0, x + 1, 10));
    QanZRectList copy(source);
    ASSERT_EQ(copy.GetCount(), 1);
    EXPECT_TRUE(Same(copy.GetRect(0), QanZRect(0, 0, 10, 10)));
}

TEST(QanZRectList, PoolKeepsAtMostItsLimit)
{
    QanZRectList& pool = QanZRectList::GetPool();
    {
        std::vector<QanZRectListElement*> taken;
        while (pool.GetCount() > 0)
            taken.push_back(QanZRectList::NewElement(QanZRect(0, 0, 1, 1)));
        QanZRectList big;
        for (QanZRectListElement* e : taken)
            big.InsBottom(e);
        for (int i = 0; i < 5000; ++i)
            big.InsBottom(QanZRectList::NewElement(QanZRect(i, 0, i + 1, 1)));
        EXPECT_EQ(pool.GetCount(), 0);
    }
    EXPECT_EQ(pool.GetCount(), QanZRectList::kPoolLimit);

    // Many cuts of large lists: the pool never grows past its limit.
    std::mt19937 rng(5);
    QanZRectList region;
    for (int i = 0; i < 3000; ++i)
        region.AddRect(QanZRect(i % 60, i / 60, i % 60 + 1, i / 60 + 1));
    for (int i = 0; i < 50; ++i) {
        region.Subtract(QanZRect(static_cast<int>(rng() % 60), 0, static_cast<int>(rng() % 60) + 5, 50));
        region.AddRect(QanZRect(static_cast<int>(rng() % 60), 0, static_cast<int>(rng() % 60) + 3, 50));
        ASSERT_LE(pool.GetCount(), QanZRectList::kPoolLimit);
    }
    region.DelAll();
    EXPECT_LE(pool.GetCount(), QanZRectList::kPoolLimit);
    EXPECT_EQ(region.GetCount(), 0);
}

// Regions built on several threads at once share the pool.
TEST(QanZRectList, ThreadsShareThePool)
{
    constexpr int kThreads = 4;
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures]() {
            std::mt19937 rng(100 + t);
            for (int round = 0; round < 20; ++round) {
                QanZRectList list;
                Grid model;
                for (int step = 0; step < 40; ++step) {
                    const QanZRect r = RandomRect(rng);
                    if (step % 3 == 2) {
                        list.Subtract(r);
                        model.Clear(r);
                    } else {
                        list.AddRect(r);
                        model.Set(r);
                    }
                }
                QanZRectList copy(list);
                Grid seen;
                for (int32_t i = 0; i < copy.GetCount(); ++i)
                    seen.Fill(copy.GetRect(i), 1);
                if (!(seen == model))
                    ++failures[t];
            }
        });
    }
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
    EXPECT_LE(QanZRectList::GetPool().GetCount(), QanZRectList::kPoolLimit);
}

} // namespace

TEST(QanZRectList, CoverageAreaAndLargestRectangle)
{
    QanZRectList list;
    list.AddRect(QanZRect(0, 0, 10, 10));
    list.AddRect(QanZRect(10, 0, 20, 10));
    EXPECT_TRUE(QanZRectList::Covers(list, QanZRect(0, 0, 20, 10)));
    EXPECT_FALSE(QanZRectList::Covers(list, QanZRect(0, 0, 20, 11)));
    EXPECT_TRUE(QanZRectList::Covers(list, QanZRect(5, 5, 5, 5)));
    EXPECT_EQ(QanZRectList::GetTotalArea(list), 200u);
    QanZRect largest = QanZRectList::GetLargestRect(list);
    EXPECT_EQ(largest.left, 0); // equal areas: the first wins
    list.AddRect(QanZRect(0, 20, 5, 22));
    EXPECT_EQ(QanZRectList::GetTotalArea(list), 210u);
    QanZRectList empty;
    largest = QanZRectList::GetLargestRect(empty);
    EXPECT_EQ(largest.right, 0);
    // Areas beyond 32 bits do not wrap.
    QanZRectList big;
    big.AddRect(QanZRect(0, 0, 100000, 100000));
    EXPECT_EQ(QanZRectList::GetTotalArea(big), 10000000000ull);
}
