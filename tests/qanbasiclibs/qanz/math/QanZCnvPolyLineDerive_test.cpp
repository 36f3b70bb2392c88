#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "qanbasiclibs/qanz/math/QanZCacheMan.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"

namespace {

QanZCnvPolyLine Curve(std::vector<_QANZVECTOR2> pts)
{
    QanZCnvPolyLine c;
    EXPECT_EQ(c.SetPoints(pts.data(), static_cast<int32_t>(pts.size()), false), 0);
    return c;
}

QanZCacheManKey Tag(int32_t n)
{
    QanZCacheManKey k;
    k.AddInt(n);
    k.AddInt(0x5eed);
    return k;
}

void ExpectPoints(const QanZCnvPolyLine& c, const std::vector<_QANZVECTOR2>& pts)
{
    ASSERT_EQ(c.GetCount(), static_cast<int32_t>(pts.size()));
    for (size_t i = 0; i < pts.size(); ++i) {
        EXPECT_NEAR(c.GetPoints()[i].x, pts[i].x, 1e-15) << i;
        EXPECT_NEAR(c.GetPoints()[i].y, pts[i].y, 1e-15) << i;
    }
}

// The cache is process-wide: each test sets the limit it needs.
class QanZCnvPolyLineDerive : public ::testing::Test {
protected:
    void SetUp() override { QanZCnvPolyLine::SetCacheLimit(128); }
    void TearDown() override { QanZCnvPolyLine::SetCacheLimit(0); }
};

TEST_F(QanZCnvPolyLineDerive, InverseExchangesAndSorts)
{
    QanZCnvPolyLine c;
    ASSERT_EQ(c.MakeInverse(Curve({{0, 0}, {0.5, 0.25}, {1, 1}})), 0);
    ExpectPoints(c, {{0, 0}, {0.25, 0.5}, {1, 1}});
    ASSERT_EQ(c.MakeInverse(QanZCnvPolyLine()), 0);
    EXPECT_EQ(c.GetCount(), 0);
    // Its own inverse in place.
    QanZCnvPolyLine d = Curve({{0, 0}, {0.5, 0.25}, {1, 1}});
    ASSERT_EQ(d.MakeInverse(d), 0);
    ExpectPoints(d, {{0, 0}, {0.25, 0.5}, {1, 1}});
}

TEST_F(QanZCnvPolyLineDerive, DoubleInverseRestoresPointsAndExtendsTheRecipe)
{
    QanZCnvPolyLine src = Curve({{0, 0}, {0.2, 0.5}, {0.7, 0.8}, {1, 1}});
    src.SetRecipeKey(Tag(1));
    QanZCnvPolyLine once;
    QanZCnvPolyLine twice;
    ASSERT_EQ(once.MakeInverse(src), 0);
    ASSERT_EQ(twice.MakeInverse(once), 0);
    ExpectPoints(twice, {{0, 0}, {0.2, 0.5}, {0.7, 0.8}, {1, 1}});
    QanZCacheManKey expected = Tag(1);
    expected.AddInt(100);
    EXPECT_TRUE(once.GetRecipeKey() == expected);
    expected.AddInt(100);
    EXPECT_TRUE(twice.GetRecipeKey() == expected);
    EXPECT_FALSE(twice.GetRecipeKey() == src.GetRecipeKey());
}

TEST_F(QanZCnvPolyLineDerive, ThinKeepsEndsAndDropsCollinearPoints)
{
    std::vector<_QANZVECTOR2> line;
    for (int i = 0; i < 1024; ++i)
        line.push_back({i / 1023.0, 0.5 * i / 1023.0});
    QanZCnvPolyLine c = Curve(line);
    ASSERT_EQ(c.Thin(1e-6), 0);
    ExpectPoints(c, {line[0], line[1], line[1021], line[1022], line[1023]});

    QanZCnvPolyLine five = Curve({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}});
    ASSERT_EQ(five.Thin(1.0), 0);
    EXPECT_EQ(five.GetCount(), 5);
    QanZCnvPolyLine zero = Curve(line);
    ASSERT_EQ(zero.Thin(0.0), 0);
    EXPECT_EQ(zero.GetCount(), 1024);
    // A bend survives.
    std::vector<_QANZVECTOR2> bent;
    for (int i = 0; i <= 100; ++i)
        bent.push_back({i / 100.0, i <= 50 ? i / 100.0 : 0.5});
    QanZCnvPolyLine b = Curve(bent);
    ASSERT_EQ(b.Thin(1e-6), 0);
    EXPECT_LT(b.GetCount(), 10);
    for (int i = 0; i <= 100; ++i)
        EXPECT_NEAR(b.Calc(i / 100.0), bent[i].y, 1e-6) << i;
}

TEST_F(QanZCnvPolyLineDerive, SmoothOfTheIdentityStaysOnIt)
{
    QanZCnvPolyLine c = Curve({{0, 0}, {1, 1}});
    ASSERT_EQ(c.Smooth(0.2, 0.1, 1e-9), 0);
    ASSERT_GE(c.GetCount(), 2);
    EXPECT_NEAR(c.GetPoints()[0].x, -0.2, 1e-15);
    EXPECT_LT(c.GetPoints()[c.GetCount() - 1].x, 1.25);
    EXPECT_GT(c.GetPoints()[c.GetCount() - 1].x, 1.1);
    for (int32_t i = 0; i < c.GetCount(); ++i)
        EXPECT_NEAR(c.GetPoints()[i].y, c.GetPoints()[i].x, 1e-12);
}

TEST_F(QanZCnvPolyLineDerive, SmoothRefusesAStepOfZeroOrLess)
{
    QanZCnvPolyLine c = Curve({{0, 0}, {1, 1}});
    for (double step : {0.0, -0.1, std::nan("")}) {
        EXPECT_EQ(c.Smooth(0.2, step, 1e-6), -1) << step;
        EXPECT_EQ(c.GetCount(), 2);
    }
    EXPECT_EQ(QanZCnvPolyLine().Smooth(0.2, 0.0, 1e-6), 0); // nothing to smooth
}

TEST_F(QanZCnvPolyLineDerive, ComposeEqualsTheCompositionEverywhere)
{
    QanZCnvPolyLine f = Curve({{0, 0}, {0.3, 0.5}, {0.6, 0.7}, {1, 1}});
    QanZCnvPolyLine g = Curve({{0, 0}, {0.1, 0.05}, {0.5, 0.4}, {0.8, 0.9}, {1, 1}});
    const QanZCnvPolyLine r = f.Compose(g);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < 2000; ++i) {
        const double x = u(rng);
        EXPECT_NEAR(r.Calc(x), f.Calc(g.Calc(x)), 1e-12) << x;
    }
    // Identity on either side.
    QanZCnvPolyLine id = Curve({{0, 0}, {1, 1}});
    const QanZCnvPolyLine rg = id.Compose(g);
    const QanZCnvPolyLine rf = f.Compose(id);
    for (int i = 0; i <= 100; ++i) {
        EXPECT_NEAR(rg.Calc(i / 100.0), g.Calc(i / 100.0), 1e-12);
        EXPECT_NEAR(rf.Calc(i / 100.0), f.Calc(i / 100.0), 1e-12);
    }
    EXPECT_TRUE(QanZCnvPolyLine::IsEqual(QanZCnvPolyLine().Compose(g), g));
    EXPECT_TRUE(QanZCnvPolyLine::IsEqual(f.Compose(QanZCnvPolyLine()), f));
}

TEST_F(QanZCnvPolyLineDerive, ComposeWithInverseUndoesTheBase)
{
    QanZCnvPolyLine target = Curve({{0, 0}, {0.4, 0.6}, {1, 1}});
    QanZCnvPolyLine base = Curve({{0, 0}, {0.5, 0.3}, {1, 1}});
    QanZCnvPolyLine d;
    EXPECT_EQ(QanZCnvPolyLine::ComposeWithInverse(nullptr, target, base), -1);
    ASSERT_EQ(QanZCnvPolyLine::ComposeWithInverse(&d, target, base), 0);
    for (int i = 0; i <= 100; ++i)
        EXPECT_NEAR(base.Calc(d.Calc(i / 100.0)), target.Calc(i / 100.0), 1e-12) << i;
}

TEST_F(QanZCnvPolyLineDerive, RelativeComposition)
{
    QanZCnvPolyLine zero = Curve({{0, 0}, {1, 0}});
    QanZCnvPolyLine d;
    ASSERT_EQ(QanZCnvPolyLine::ComposeRelative(&d, zero, zero), 0);
    for (int32_t i = 0; i < d.GetCount(); ++i)
        EXPECT_NEAR(d.GetPoints()[i].y, 0.0, 1e-15);
    // Constant relative gains 0.1 and 0.2 compose to 1.1 · 1.2 - 1.
    QanZCnvPolyLine p = Curve({{0, 0.1}, {1, 0.1}});
    QanZCnvPolyLine q = Curve({{0, 0.2}, {1, 0.2}});
    ASSERT_EQ(QanZCnvPolyLine::ComposeRelative(&d, p, q), 0);
    // The first point is (0, 0) by definition; from the next point on the gain
    // is the product.
    EXPECT_EQ(d.GetPoints()[0].x, 0.0);
    EXPECT_EQ(d.GetPoints()[0].y, 0.0);
    EXPECT_NEAR(d.Calc(0.9), 0.32, 1e-12);
    EXPECT_NEAR(d.Calc(1.0), 0.32, 1e-12);
    // Curves that do not reach x = 0 cannot be put in relative form.
    EXPECT_EQ(QanZCnvPolyLine::ComposeRelative(&d, Curve({{0.5, 0.1}, {1, 0.1}}), Curve({{0.5, 0}, {1, 0}})), -1);
    EXPECT_EQ(QanZCnvPolyLine::ComposeRelative(nullptr, p, q), -1);
}

TEST_F(QanZCnvPolyLineDerive, PairKeyNeedsBothRecipes)
{
    QanZCnvPolyLine a = Curve({{0, 0}, {1, 1}});
    QanZCnvPolyLine b = Curve({{0, 0}, {1, 2}});
    EXPECT_EQ(QanZCnvPolyLine::MakePairKey(a, b, 200).GetValue(), 0u);
    a.SetRecipeKey(Tag(1));
    EXPECT_EQ(QanZCnvPolyLine::MakePairKey(a, b, 200).GetValue(), 0u);
    b.SetRecipeKey(Tag(2));
    QanZCacheManKey expected = Tag(1);
    expected.AddInt(static_cast<int32_t>(Tag(2).m_Low.m_State));
    expected.AddInt(static_cast<int32_t>(Tag(2).m_High.m_State));
    expected.AddInt(200);
    EXPECT_TRUE(QanZCnvPolyLine::MakePairKey(a, b, 200) == expected);
    EXPECT_FALSE(QanZCnvPolyLine::MakePairKey(a, b, 200) == QanZCnvPolyLine::MakePairKey(b, a, 200));
}

TEST_F(QanZCnvPolyLineDerive, DerivationsOfRecipeCurvesAreCached)
{
    QanZCnvPolyLine src = Curve({{0, 0}, {0.2, 0.5}, {1, 1}});
    src.SetRecipeKey(Tag(77));
    QanZCnvPolyLine first;
    ASSERT_EQ(first.MakeInverse(src), 0);
    QanZCacheManKey key = Tag(77);
    key.AddInt(100);
    QanZObjContainer<QanZCnvPolyLine> found;
    ASSERT_EQ(QanZCnvPolyLine::GetCurveCache().Find(key, &found, false, nullptr), 0);
    EXPECT_TRUE(QanZCnvPolyLine::IsEqual(*found.Get(), first));
    EXPECT_TRUE(found.Get()->GetRecipeKey() == key);
    // A second request copies the cached curve: change the cached one to see it.
    const _QANZVECTOR2 marker[] = {{0, 0}, {0.5, 0.123}, {1, 1}};
    {
        QanZObjContainerLock lock(&found, false);
        found.Get()->SetPoints(marker, 3, false);
        found.Get()->SetRecipeKey(key);
    }
    QanZCnvPolyLine second;
    ASSERT_EQ(second.MakeInverse(src), 0);
    EXPECT_EQ(second.GetPoints()[1].y, 0.123);
    EXPECT_TRUE(second.GetRecipeKey() == key);
    // Plain curves are never cached.
    const int32_t before = QanZCnvPolyLine::GetCurveCache().GetCount();
    QanZCnvPolyLine plain;
    ASSERT_EQ(plain.MakeInverse(Curve({{0, 0}, {0.3, 0.6}, {1, 1}})), 0);
    EXPECT_EQ(QanZCnvPolyLine::GetCurveCache().GetCount(), before);
    EXPECT_EQ(plain.GetRecipeKey().GetValue(), 0u);
}

TEST_F(QanZCnvPolyLineDerive, AFailedDerivationLeavesNothingInTheCache)
{
    QanZCnvPolyLine p = Curve({{0.5, 0.1}, {1, 0.1}});
    QanZCnvPolyLine q = Curve({{0.5, 0}, {1, 0}});
    p.SetRecipeKey(Tag(11));
    q.SetRecipeKey(Tag(12));
    const QanZCacheManKey key = QanZCnvPolyLine::MakePairKey(p, q, 201);
    QanZCnvPolyLine d = Curve({{0, 5}, {1, 5}});
    EXPECT_EQ(QanZCnvPolyLine::ComposeRelative(&d, p, q), -1);
    EXPECT_EQ(QanZCnvPolyLine::GetCurveCache().Find(key, nullptr, false, nullptr), -1);
    // Asking again fails again instead of handing out an empty (identity) curve.
    EXPECT_EQ(QanZCnvPolyLine::ComposeRelative(&d, p, q), -1);
    EXPECT_EQ(d.GetCount(), 2);
}

TEST_F(QanZCnvPolyLineDerive, AnUnfilledElementIsComputedNotHandedOut)
{
    QanZCnvPolyLine src = Curve({{0, 0}, {0.4, 0.2}, {1, 1}});
    src.SetRecipeKey(Tag(21));
    QanZCacheManKey key = Tag(21);
    key.AddInt(100);
    {
        // A caller that looked the key up and never filled its element.
        QanZObjContainer<QanZCnvPolyLine> c;
        QanZObjContainerLock h;
        EXPECT_FALSE(QanZCnvPolyLine::LookUpCache(key, &c, &h));
        ASSERT_NE(h.GetObj(), nullptr);
    }
    QanZCnvPolyLine inv;
    ASSERT_EQ(inv.MakeInverse(src), 0);
    ExpectPoints(inv, {{0, 0}, {0.2, 0.4}, {1, 1}});
    // The element is now filled.
    QanZObjContainer<QanZCnvPolyLine> c;
    QanZObjContainerLock h;
    EXPECT_TRUE(QanZCnvPolyLine::LookUpCache(key, &c, &h));
}

TEST_F(QanZCnvPolyLineDerive, DisabledCacheComputesEveryTime)
{
    QanZCnvPolyLine::SetCacheLimit(0);
    QanZCnvPolyLine src = Curve({{0, 0}, {0.25, 0.5}, {1, 1}});
    src.SetRecipeKey(Tag(31));
    QanZCacheManKey key = Tag(31);
    key.AddInt(100);
    QanZCnvPolyLine inv;
    ASSERT_EQ(inv.MakeInverse(src), 0);
    EXPECT_TRUE(inv.GetRecipeKey() == key);
    EXPECT_EQ(QanZCnvPolyLine::GetCurveCache().Find(key, nullptr, false, nullptr), -1);
    QanZObjContainer<QanZCnvPolyLine> c;
    QanZObjContainerLock h;
    EXPECT_FALSE(QanZCnvPolyLine::LookUpCache(key, &c, &h));
    EXPECT_EQ(h.GetObj(), nullptr);
}

TEST_F(QanZCnvPolyLineDerive, ThreadsShareTheCacheAndGetEqualCurves)
{
    QanZCnvPolyLine src = Curve({{0, 0}, {0.1, 0.3}, {0.5, 0.6}, {1, 1}});
    std::vector<std::thread> threads;
    std::vector<int> mismatches(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                QanZCnvPolyLine s = src;
                s.SetRecipeKey(Tag(1000 + i % 13));
                QanZCnvPolyLine inv;
                if (inv.MakeInverse(s) != 0 || inv.GetCount() != 4 || inv.GetPoints()[1].x != 0.3)
                    ++mismatches[t];
                QanZCnvPolyLine gamma;
                if (gamma.MakeGammaCurve(64, 1 / 2.2 + (i % 5) * 0.01, 0, 1) != 0 || gamma.GetCount() != 64)
                    ++mismatches[t];
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    for (int m : mismatches)
        EXPECT_EQ(m, 0);
    EXPECT_LE(QanZCnvPolyLine::GetCurveCache().GetCount(), 128);
}

} // namespace
