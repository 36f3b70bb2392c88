#include "qanbasiclibs/qanz/math/QanZProfileCounter.h"

#include <gtest/gtest.h>

#include <string>

#include "qanbasiclibs/qanz/colour/QanZColorLCC.h"
#include "qanbasiclibs/qanz/core/QanZStringEx2.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

TEST(QanZProfileCounter, CountsOnlyWhileEnabledAndReportsInFirstCountOrder)
{
    QanZProfileCounter::SetEnable(0);
    QanZProfileCounter first("first");
    QanZProfileCounter second("second");
    first.Count();
    EXPECT_EQ(first.m_Total, 0u);
    EXPECT_FALSE(QanZProfileCounter::IsCounted());
    QanZStorageMemoryWrite none;
    EXPECT_EQ(QanZProfileCounter::WriteReport(&none), 0);
    EXPECT_EQ(none.GetSize(), 0);
    EXPECT_EQ(QanZProfileCounter::WriteReport(nullptr), -1);

    QanZProfileCounter::SetEnable(1);
    second.Count();
    for (int32_t i = 0; i < 10; ++i)
        first.Count();
    for (int32_t i = 0; i < 7; ++i)
        first.CountPass(3);
    second.CountPass(-1);
    second.CountPass(64);
    QanZProfileCounter::SetEnable(0);
    EXPECT_TRUE(QanZProfileCounter::IsCounted());
    EXPECT_EQ(second.m_OutOfRange, 2u);

    QanZStringEx2 text;
    ASSERT_EQ(QanZProfileCounter::MakeReport(text), 2);
    const std::string s = static_cast<const char*>(text);
    EXPECT_LT(s.find("second\r\n"), s.find("first\r\n")) << "second counted first";
    EXPECT_NE(s.find("first\r\n\tカウンタ\t回数    \t％     \r\n\t合計    \t      10\t100.000\r\n"), std::string::npos);
    EXPECT_NE(s.find("\tPass#003\t       7\t 70.000\r\n\tそれ以外\t       3\t 30.000\r\n"), std::string::npos);
    EXPECT_NE(s.find("\t範囲外\t       2\t200.000\r\n"), std::string::npos);

    QanZStorageMemoryWrite storage;
    ASSERT_EQ(QanZProfileCounter::WriteReport(&storage), 2);
    const std::string written(reinterpret_cast<const char*>(storage.GetBuffer()), static_cast<size_t>(storage.GetSize()));
    EXPECT_EQ(written.rfind("QanZProfileCounter::WriteReport() : プロファイルカウンタ結果", 0), 0u);
    EXPECT_NE(written.find(s), std::string::npos);
}

TEST(QanZProfileCounter, ColourRoundTripErrors)
{
    QanZProfileCounter::SetEnable(1);
    QanZColorLCC::TestProfileGosa(100, 100, 100, 101, 100, 60);
    QanZProfileCounter::SetEnable(0);
    QanZStringEx2 text;
    QanZProfileCounter::MakeReport(text);
    const std::string s = static_cast<const char*>(text);
    EXPECT_NE(s.find("変換・逆変換誤差(B)\r\n"), std::string::npos);
    EXPECT_NE(s.find("\tPass#017\t       1\t100.000\r\n"), std::string::npos) << "B error +1";
    EXPECT_NE(s.find("\tPass#016\t       1\t100.000\r\n"), std::string::npos) << "G error 0";
    EXPECT_NE(s.find("\t範囲外\t       1\t100.000\r\n"), std::string::npos) << "R error -40";
}
