#include "qanbasiclibs/qanz/math/QanZMathTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "qanbasiclibs/qanz/math/QanZMatrix.h"

namespace {

TEST(QanZMathTables, TablesAgainstTheirDefinitions)
{
    QanZMathInitTables();
    QanZMathInitTables();
    const uint8_t* root = QanZSqrtTable();
    const uint8_t* div = QanZDiv255Table();
    for (int32_t i = 0; i <= 65025; ++i) {
        ASSERT_EQ(root[i], static_cast<uint8_t>(std::floor(std::sqrt(static_cast<double>(i)) + 1e-10))) << i;
        ASSERT_EQ(div[i], (i + 254) / 255) << i;
    }
    EXPECT_EQ(div[0], 0);
    EXPECT_EQ(div[1], 1);
    EXPECT_EQ(div[255], 1);
    EXPECT_EQ(div[256], 2);
    EXPECT_EQ(QanZProductTable()[200 * 256 + 201], 40200);
    EXPECT_EQ(QanZSqrtInt(1000000), 1000);
    EXPECT_EQ(QanZSqrtInt(999999), 999);
}

TEST(QanZMathTables, AngleFunction)
{
    EXPECT_EQ(QanZAtan2Deg65536(0, -5), 11796480);
    EXPECT_EQ(QanZAtan2Deg65536(-1, 0), -5898240);
    EXPECT_EQ(QanZAtan2Deg65536(0, 0), 0);
    // Every quadrant inside the table and beyond it agrees with the formula.
    for (int32_t y = -300; y <= 300; y += 7)
        for (int32_t x = -300; x <= 300; x += 11) {
            if (x == 0 && y == 0)
                continue;
            const int32_t expected = static_cast<int32_t>(std::floor(std::atan2(y, x) * 3754936.206169363 + 0.5));
            ASSERT_EQ(QanZAtan2Deg65536(y, x), expected) << y << "," << x;
        }
}

TEST(QanZDivU, ExactBelowTheBoundAndAtMostOneAbove)
{
    QanZDivU seven(7);
    EXPECT_EQ(seven.Div(4294967291u), 4294967291u / 7 + 1);
    for (uint32_t a = 0; a < 4294967296u / 6; a += 9973)
        ASSERT_EQ(seven.Div(a), a / 7) << a;
    EXPECT_EQ(QanZDivU(1).Div(123456), 123456u);
    EXPECT_TRUE(QanZDivU::TestCode(300, 20000));
}

TEST(QanZMathTables, DivisorPairsAndTiles)
{
    int32_t pairs[8];
    EXPECT_EQ(QanZListDivisorPairs(12, pairs, 8), 3);
    EXPECT_EQ(pairs[4], 3);
    EXPECT_EQ(pairs[5], 4);
    EXPECT_EQ(QanZListDivisorPairs(36, pairs, 8), kErrBufferFull);
    int32_t a = 0, b = 0;
    QanZFindTileDivision(1000, 500, 4, &a, &b);
    EXPECT_EQ(a, 4);
    EXPECT_EQ(b, 1);
    QanZFindTileDivision(500, 1000, 6, &a, &b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 3);
}

TEST(QanZMathTables, GeneratedSourceText)
{
    std::string text;
    {
        char* buffer = nullptr;
        size_t size = 0;
        FILE* memory = open_memstream(&buffer, &size);
        FILE* saved = stdout;
        stdout = memory;
        QanZPrintDivFastTemplate(3);
        stdout = saved;
        std::fclose(memory);
        text.assign(buffer, size);
        free(buffer);
    }
    EXPECT_NE(text.find("\tcase    3:\tret = a /    3;\t\tbreak;\n"), std::string::npos);
    EXPECT_NE(text.find("正しくない値を戻しました"), std::string::npos);
    EXPECT_EQ(text.find("case    4"), std::string::npos);
}

TEST(QanZMatrix4, TextDumps)
{
    QanZMatrix4 m;
    for (int32_t i = 0; i < 16; ++i)
        m.m_Values[i] = i;
    char text[161];
    EXPECT_EQ(m.ToText(text, sizeof text), 160);
    EXPECT_EQ(std::string(text).substr(0, 40), "|    0.000    4.000    8.000   12.000 |\n");
    QanZVectorN v(2);
    v[0] = 1.5;
    v[1] = -2.25;
    char vtext[24];
    EXPECT_EQ(v.ToText(vtext, sizeof vtext), 20);
    EXPECT_EQ(std::string(vtext), "(   1.500,   -2.250)");
    QanZVectorN empty;
    EXPECT_EQ(empty.ToText(vtext, sizeof vtext), 2);
    EXPECT_EQ(std::string(vtext), "()");
}

} // namespace
