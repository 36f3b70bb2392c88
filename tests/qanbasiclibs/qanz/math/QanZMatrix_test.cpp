#include "qanbasiclibs/qanz/math/QanZMatrix.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/math/QanZVector.h"

namespace {

QanZMatrixN Rows(const std::vector<std::vector<double>>& rows)
{
    QanZMatrixN m(static_cast<int32_t>(rows.size()), static_cast<int32_t>(rows.empty() ? 0 : rows[0].size()));
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c)
            m.At(static_cast<int32_t>(r), static_cast<int32_t>(c)) = rows[r][c];
    }
    return m;
}

void ExpectRows(const QanZMatrixN& m, const std::vector<std::vector<double>>& rows, double tolerance)
{
    ASSERT_EQ(m.GetRows(), static_cast<int32_t>(rows.size()));
    ASSERT_EQ(m.GetColumns(), static_cast<int32_t>(rows[0].size()));
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c)
            EXPECT_NEAR(m.At(static_cast<int32_t>(r), static_cast<int32_t>(c)), rows[r][c], tolerance) << r << "," << c;
    }
}

TEST(QanZMatrix3, InverseEps)
{
    QanZMatrix3 out;
    ASSERT_EQ(QanZMatrix3::Unit().InverseEps(&out), 0);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(out.m[i][j], i == j ? 1.0 : 0.0);
    }
    QanZMatrix3 m;
    const double v[3][3] = {{2, 1, 0}, {0.5, 3, 1}, {1, -1, 4}};
    std::memcpy(m.m, v, sizeof(v));
    ASSERT_EQ(m.InverseEps(&out), 0);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k)
                s += v[i][k] * out.m[k][j];
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-15);
        }
    }
    // Invertible, but the determinant 5e-11 is below the absolute threshold.
    QanZMatrix3 tiny;
    tiny.m[0][0] = 5e-11;
    tiny.m[1][1] = 1;
    tiny.m[2][2] = 1;
    QanZMatrix3 untouched;
    untouched.m[0][0] = 42;
    EXPECT_EQ(tiny.InverseEps(&untouched), -10101);
    EXPECT_EQ(untouched.m[0][0], 42.0);
}

TEST(QanZMatrix3, SmoothWeightsAndVectorNearness)
{
    QanZMatrix3 m;
    QanZSetSmooth3Weights(&m, -2);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(m.m[i][j], 1.0 / 3, 1e-16);
    }
    QanZSetSmooth3Weights(&m, 2);
    EXPECT_NEAR(m.m[0][0], 5.0 / 3, 1e-15);
    EXPECT_NEAR(m.m[0][1], -1.0 / 3, 1e-15);
    QanZSetSmooth3Weights(&m, 1);
    EXPECT_EQ(m.m[1][1], 1.0);
    EXPECT_EQ(m.m[1][2], 0.0);

    EXPECT_TRUE(QanZVector3::IsNear({0, 0, 0}, {0, 0, 0}));
    EXPECT_FALSE(QanZVector3::IsNear({0, 0, 0}, {1e-20, 0, 0}));
    EXPECT_TRUE(QanZVector3::IsNear({1, 2, 3}, {1, 2, 3 + 1e-12}));
    EXPECT_FALSE(QanZVector3::IsNear({1, 2, 3}, {1, 2, 3 + 1e-6}));
}

TEST(QanZMatrixN, InverseCases)
{
    QanZMatrixN out;
    ASSERT_EQ(Rows({{0, 1}, {1, 0}}).Inverse(out), 0);
    ExpectRows(out, {{0, 1}, {1, 0}}, 0);
    ASSERT_EQ(Rows({{2, 0}, {0, 4}}).Inverse(out), 0);
    ExpectRows(out, {{0.5, 0}, {0, 0.25}}, 0);
    EXPECT_EQ(Rows({{1, 2}, {2, 4}}).Inverse(out), -10101);
    EXPECT_EQ(Rows({{1e-101, 0}, {0, 1}}).Inverse(out), -10101);
    QanZMatrixN wide = Rows({{1, 2, 3}, {4, 5, 6}});
    EXPECT_EQ(wide.Inverse(out), -1);
    EXPECT_EQ(wide.SetIdentity(), -1);
    // A 4 x 4 against numpy.linalg.inv; 5 x 5 rows live on the heap.
    ASSERT_EQ(Rows({{4, -2, 1, 0.5}, {3, 6, -4, 2}, {2, 1, 8, -1}, {1, -3, 2, 7}}).Inverse(out), 0);
    ExpectRows(out,
               {{0.21235324144971923, 0.054619703930576816, 0.00816743236345074, -0.029606942317508933},
                {-0.1153649821337417, 0.10974987238386931, 0.07248596222562532, -0.012761613067891779},
                {-0.046962736089841764, -0.021694742215416028, 0.11357835630423686, 0.0257784583971414},
                {-0.06636038795303727, 0.04543134252169474, -0.0025523226135783575, 0.13425216947422153}},
               1e-15);
    QanZMatrixN five = Rows({{0, 0, 0, 0, 2}, {0, 0, 0, 3, 0}, {0, 0, 5, 0, 0}, {0, 4, 0, 0, 0}, {1, 0, 0, 0, 0}});
    ASSERT_EQ(five.Inverse(out), 0);
    QanZMatrixN product;
    ASSERT_EQ(out.Multiply(product, five), 0);
    QanZMatrixN unit(5, 5);
    unit.SetIdentity();
    ExpectRows(product, {{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 1}}, 1e-15);
}

TEST(QanZMatrixN, PseudoInverseMatchesNumpy)
{
    const QanZMatrixN a = Rows({{1, 2}, {3, 5}, {4, -1.5}});
    QanZMatrixN p;
    ASSERT_EQ(a.PseudoInverse(p), 0);
    ExpectRows(p,
               {{0.013376717281272613, 0.05603759942154737, 0.2046276211135212},
                {0.05929139551699199, 0.14027476500361535, -0.1200289226319595}},
               1e-15);
    QanZMatrixN unit;
    ASSERT_EQ(a.Multiply(unit, p), 0); // p × a
    ExpectRows(unit, {{1, 0}, {0, 1}}, 1e-14);
    EXPECT_EQ(Rows({{1, 1}, {2, 2}, {3, 3}}).PseudoInverse(p), -10101);
}

TEST(QanZVectorN, ProductDotAndText)
{
    QanZVectorN v(3);
    v[0] = 1;
    v[1] = 2;
    v[2] = 3;
    QanZMatrixN unit(3, 3);
    unit.SetIdentity();
    const QanZVectorN r = v * unit;
    ASSERT_EQ(r.GetCount(), 3);
    EXPECT_EQ(r[0], 1.0);
    EXPECT_EQ(r[2], 3.0);
    const QanZVectorN m = v * Rows({{1, 0, 0}, {1, 1, 1}});
    ASSERT_EQ(m.GetCount(), 3);
    EXPECT_EQ(m[0], 1.0);
    EXPECT_EQ(m[1], 6.0);
    EXPECT_EQ(v[7], 1.0); // outside selects element 0

    QanZString s;
    EXPECT_STREQ(QanZVectorN().ToString(s).GetText(), "()");
    EXPECT_STREQ(QanZVectorN().ToStringTab(s).GetText(), "\n");
    EXPECT_STREQ(v.ToString(s).GetText(), "(   1.000,    2.000,    3.000)");
    EXPECT_STREQ(v.ToStringTab(s).GetText(), "1\t2\t3\n");
    EXPECT_STREQ(v.ToString(s, "%.1f").GetText(), "(1.0, 2.0, 3.0)");
}

TEST(QanZMatrixN, TextForms)
{
    QanZMatrixN unit(2, 2);
    unit.SetIdentity();
    QanZString s;
    EXPECT_STREQ(unit.ToString(s).GetText(), "|   1.000,    0.000|\n|   0.000,    1.000|\n");
    EXPECT_STREQ(Rows({{1, 2}, {3, 4}}).ToStringTab(s).GetText(), "1\t3\n2\t4\n");
    char buffer[64];
    unit.ToText(buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "|   1.000,    0.000|\n|   0.000,    1.000|\n");
    char small[8];
    unit.ToText(small, sizeof(small));
    EXPECT_EQ(std::strlen(small), 7u);
}

} // namespace
