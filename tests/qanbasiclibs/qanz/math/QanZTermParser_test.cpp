// Expressions in text values: numbers of every base, precedence, prefix
// operators, failures and deep nesting.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "qanbasiclibs/qanz/math/QanZTermParser.h"

namespace {

struct Case {
    const char* text;
    bool octal;
    bool ok;
    double value;
};

} // namespace

TEST(QanZTermParser, Values)
{
    const Case cases[] = {
        {"0x1F", false, true, 31},       {"0xFFFFFFFF", false, true, -1}, {"010", true, true, 8},
        {"010", false, true, 10},        {"010+0.5", true, true, 10.5},  {"-5", false, true, -5},
        {"-(2+3)", false, true, -5},     {"2^3^2", false, true, 64},     {"1 2", false, true, 12},
        {"7%3", false, true, 1},         {"-7%3", false, true, -1},      {"3>2", false, true, 1},
        {"2[2", false, true, 1},         {"1=1.0", false, true, 1},      {"2a", false, true, 2},
        {"1.2.3", false, true, 1.2},     {"1+2*3", false, true, 7},      {"(1+2)*3", false, true, 9},
        {"1\n2+5", false, true, 7},      {"!0", false, true, 1},         {"~0", false, true, 4294967295.0},
        {"6&3|8", false, true, 10},      {"10-4-3", false, true, 3},     {"8/2/2", false, true, 2},
        // Exponents and prefix operators after an operator.
        {"1.2e-05", false, true, 1.2e-05}, {"3E2", false, true, 300},   {"2e", false, true, 2},
        {"2*-3", false, true, -6},       {"1+-2", false, true, -1},      {"2^-1", false, true, 0.5},
        {"-2^2", false, true, -4},       {"\t4", false, true, 4},
        // Out-of-range integer operands saturate.
        {"1e30%7", false, true, 2147483647 % 7}, {"~1e30", false, true, 0},
        {"(1+2", false, false, 0},       {")1+2(", false, false, 0},     {"1/0", false, false, 0},
        {"5%0", false, false, 0},        {"", false, false, 0},          {"=1", false, false, 0},
        {"1 (2)", false, false, 0},
    };
    for (const Case& c : cases) {
        QanZTermParser parser;
        double v = -99;
        EXPECT_EQ(parser.Evaluate(c.text, &v, c.octal), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
}

TEST(QanZTermParser, PostfixAndDepth)
{
    QanZTermParser parser;
    ASSERT_TRUE(parser.Parse("-(1+2)*3", false));
    EXPECT_STREQ(parser.GetPostfix().GetText(), "1 2 +-_3 *");
    // A parser is reusable; deep nesting grows the operator stack.
    const std::string deep = std::string(5000, '(') + "1" + std::string(5000, ')');
    double v = 0;
    ASSERT_TRUE(parser.Evaluate(deep.c_str(), &v, false));
    EXPECT_EQ(v, 1);
    const std::string chain = std::string(3000, '-') + "2";
    ASSERT_TRUE(parser.Evaluate(chain.c_str(), &v, false));
    EXPECT_EQ(v, 2);
    EXPECT_EQ(QanZTermParser::FindUnaryOperator('-'), 18);
    EXPECT_EQ(QanZTermParser::FindUnaryOperator('/'), -1);

    QanZTermParser peek;
    ASSERT_TRUE(peek.Parse("", false));
    QanZTermParser::Token t;
    t.m_Type = 3;
    t.m_Value = 4;
    peek.PutBackToken(t);
    EXPECT_EQ(peek.NextToken(false).m_Value, 4);
}
