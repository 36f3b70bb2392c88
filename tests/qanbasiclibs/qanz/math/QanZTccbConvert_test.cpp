#include "qanbasiclibs/qanz/math/QanZTccbConvert.h"

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "tests/qanbasiclibs/qanz/core/AllocSeams.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbTestSupport.h"

namespace {

std::array<uint8_t, 4> Bytes(const QanZTccbConvertParam& p, uint16_t c0, uint16_t c1, uint16_t c2, uint16_t c3)
{
    const uint16_t in[4] = {c0, c1, c2, c3};
    std::array<uint8_t, 4> out{};
    p.ConvertPixel64(in, out.data());
    return out;
}

} // namespace

TEST(QanZRangeCurve, LinearRangeAndClamping)
{
    QanZTccbConvertParam p;
    ASSERT_EQ(p.SetColorRange(1.0, 1000.0, 3000.0, 0.0, 255.0), 0);
    EXPECT_EQ(Bytes(p, 500, 1000, 2000, 9), (std::array<uint8_t, 4>{0, 0, 127, 9}));
    EXPECT_EQ(Bytes(p, 3000, 4000, 2999, 0), (std::array<uint8_t, 4>{255, 255, 254, 0}));
    const double in[4] = {2000, 2000, 2000, 7};
    double out[4];
    p.Convert(in, out);
    EXPECT_DOUBLE_EQ(out[0], 127.5);

    QanZRangeCurve same;
    ASSERT_EQ(same.Set(1.0, 0.0, 100.0, 0.0, 100.0, 10), 0);
    EXPECT_FALSE(same.m_bActive);
    EXPECT_EQ(same.Calc(-5.0), 0.0);
    EXPECT_EQ(same.Calc(50.5), 50.5);
    EXPECT_EQ(same.Calc(150.0), 100.0);
    QanZRangeCurve standard;
    EXPECT_FALSE(standard.m_bActive);
    EXPECT_EQ(standard.m_pLut, nullptr);
}

TEST(QanZRangeCurve, PowerTable)
{
    QanZRangeCurve c;
    ASSERT_EQ(c.Set(2.2, 100.0, 1100.0, 10.0, 265.0, 1001), 0);
    EXPECT_TRUE(c.m_bActive);
    ASSERT_EQ(c.m_LutCount, 1001);
    EXPECT_EQ(c.m_pLut[0], 0);
    EXPECT_EQ(c.m_pLut[1000], 65535);
    for (double x : {100.5, 333.0, 600.0, 1099.9}) {
        const int j = static_cast<int>((x - 100.0) * 1000.0 / 1000.0);
        const double entry = std::trunc(std::pow(j / 1000.0, 2.2) * 65535.0);
        EXPECT_DOUBLE_EQ(c.Calc(x), 10.0 + entry * 255.0 / 65535.0) << x;
    }
    EXPECT_EQ(c.Calc(50.0), 10.0);
    EXPECT_EQ(c.Calc(1100.0), 265.0);
    EXPECT_EQ(c.Calc(NAN), 10.0);
    // Back to linear: the table goes.
    ASSERT_EQ(c.Set(1.0, 0.0, 10.0, 0.0, 20.0, 1001), 0);
    EXPECT_EQ(c.m_pLut, nullptr);
    EXPECT_EQ(c.m_LutCount, 0);
    EXPECT_DOUBLE_EQ(c.Calc(2.5), 5.0);
}

TEST(QanZRangeCurve, FailedSetKeepsTableAndScalesTogether)
{
    QanZRangeCurve c;
    ASSERT_EQ(c.Set(2.0, 0.0, 1000.0, 0.0, 255.0, 256), 0);
    const double before = c.Calc(400.0);
    {
        AllocSeams seams;
        seams.FailNext(-1);
        EXPECT_EQ(c.Set(0.5, 0.0, 10.0, 0.0, 1.0, 65536), kErrNoMemory);
    }
    EXPECT_EQ(c.m_LutCount, 256);
    EXPECT_EQ(c.m_Exponent, 2.0);
    EXPECT_EQ(c.m_InMax, 1000.0);
    EXPECT_EQ(c.Calc(400.0), before);
    EXPECT_EQ(c.Set(2.0, 0.0, 1.0, 0.0, 1.0, 1), -1); // a table needs two entries
    EXPECT_EQ(c.m_LutCount, 256);
}

TEST(QanZTccbConvertParam, MatrixAlphaAndPacking)
{
    QanZTccbConvertParam p;
    p.m_bMatrixEnabled = true; // the unit matrix
    EXPECT_EQ(Bytes(p, 10, 20, 30, 40), (std::array<uint8_t, 4>{10, 20, 30, 40}));
    const double swap[3][3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 0.5}};
    std::memcpy(p.m_Matrix, swap, sizeof swap);
    EXPECT_EQ(Bytes(p, 10, 20, 30, 40), (std::array<uint8_t, 4>{20, 10, 15, 40}));

    ASSERT_EQ(p.SetAlphaRange(0.0, 65535.0, 0.0, 255.0), 0);
    EXPECT_EQ(Bytes(p, 10, 20, 30, 65535)[3], 255);

    const double raw[4] = {300.0, -5.0, 12.7, 255.0};
    uint8_t bytes[4];
    QanZTccbConvertParam::ToBytes(raw, bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{255, 0, 12, 255}));

    QanZTccbConvertParam plain;
    const uint16_t line[8] = {300, 0, 12, 255, 1, 2, 3, 4};
    uint32_t packed[2];
    ASSERT_EQ(plain.ConvertLine(packed, line, 2), 0);
    EXPECT_EQ(packed[0], 0xFF0C00FFu);
    EXPECT_EQ(packed[1], 0x04030201u);

    // Separate output curves per channel.
    p.m_bOutEnabled = true;
    p.m_bOutShared = false;
    p.m_pOutCurve[2] = new QanZRangeCurve;
    ASSERT_EQ(p.m_pOutCurve[2]->Set(1.0, 0.0, 10.0, 100.0, 200.0, 2), 0);
    EXPECT_EQ(Bytes(p, 10, 20, 10, 40)[2], 150);
}

TEST(QanZTccbConvertParam, CopiesAreDeep)
{
    QanZTccbConvertParam p;
    ASSERT_EQ(p.SetColorRange(2.0, 0.0, 1000.0, 0.0, 255.0), 0);
    std::unique_ptr<QanZTccbConvertParam> copy(p.Clone());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->m_pInCurve[0], p.m_pInCurve[0]);
    ASSERT_NE(copy->m_pInCurve[0]->m_pLut, p.m_pInCurve[0]->m_pLut);
    ASSERT_EQ(p.SetColorRange(1.0, 0.0, 10.0, 0.0, 255.0), 0);
    EXPECT_EQ(Bytes(*copy, 500, 500, 500, 0)[0], Bytes(*copy, 500, 0, 0, 0)[0]);
    EXPECT_EQ(Bytes(*copy, 500, 0, 0, 0)[0], 63); // 0.25 of 255 from the power table
    EXPECT_EQ(Bytes(p, 5, 0, 0, 0)[0], 127);

    ASSERT_EQ(p.SetColorRange(3.0, 0.0, 10.0, 0.0, 255.0), 0);
    AllocSeams seams;
    seams.FailNext(-1);
    EXPECT_EQ(copy->Copy(p), kErrNoMemory); // the table copy fails: nothing changes
    EXPECT_EQ(copy->m_pInCurve[0]->m_Exponent, 2.0);
}

TEST(QanZTccbConvert, CreateDestinations)
{
    tccbtest::Store store;
    const uint16_t background[4] = {1000, 2000, 3000, 65535};
    QanZTccb* source = store.m_pSection->CreateTccb(8, background, 8);
    ASSERT_NE(source, nullptr);
    source->SetName("src");

    QanZTccbConvert64to32 converter;
    QanZTccb* plain = converter.CreateDest(source);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetPixelSize(), 4);
    EXPECT_EQ(plain->GetSection(), store.m_pSection);
    EXPECT_EQ(tccbtest::Read(plain, 5, -7), (std::vector<uint8_t>{0, 0, 0, 255}));

    QanZTccbConvertParam p;
    ASSERT_EQ(p.SetColorRange(1.0, 0.0, 4000.0, 0.0, 255.0), 0);
    ASSERT_EQ(converter.SetParam(&p), 0);
    QanZTccb* converted = converter.CreateDest(source);
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(tccbtest::Read(converted, 100, 100), (std::vector<uint8_t>{63, 127, 191, 255}));

    QanZTccbConvertBase base;
    QanZTccb* copy = base.CreateDest(source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetPixelSize(), 8);
    EXPECT_STREQ(copy->GetName(), "src-Cct");
    EXPECT_EQ(base.CreateDest(nullptr), nullptr);
    EXPECT_EQ(base.Reserved1(), -1);
    EXPECT_EQ(converter.Reserved2(), -1);
}

TEST(QanZTccbConvert, ConvertsRectanglesAcrossBlocks)
{
    tccbtest::Store store;
    QanZTccb* source = store.m_pSection->CreateTccb(8, nullptr, 0);
    QanZTccb* destination = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(destination, nullptr);
    const QanZRect rect(-5, 60, 140, 70); // crosses block columns and rows
    std::mt19937 rng(3);
    for (int32_t y = rect.top - 1; y <= rect.bottom; ++y) {
        for (int32_t x = rect.left - 1; x <= rect.right; ++x) {
            const uint16_t px[4] = {static_cast<uint16_t>(rng()), static_cast<uint16_t>(rng()),
                                    static_cast<uint16_t>(rng()), static_cast<uint16_t>(rng())};
            ASSERT_EQ(source->PutPixel(x, y, px), 0);
        }
    }
    QanZTccbConvert64to32 converter;
    QanZRect out(1, 2, 3, 4);
    EXPECT_EQ(converter.Convert(destination, source, rect, &out), -1); // no parameter
    EXPECT_EQ(out.right, 0);

    QanZTccbConvertParam p;
    ASSERT_EQ(p.SetColorRange(1.0, 0.0, 65535.0, 0.0, 255.0), 0);
    ASSERT_EQ(p.SetAlphaRange(0.0, 65535.0, 0.0, 255.0), 0);
    ASSERT_EQ(converter.SetParam(&p), 0);
    ASSERT_EQ(converter.Convert(destination, source, rect, &out), 0);
    EXPECT_EQ(out.left, rect.left);
    EXPECT_EQ(out.bottom, rect.bottom);
    for (int32_t y = rect.top - 1; y <= rect.bottom; ++y) {
        for (int32_t x = rect.left - 1; x <= rect.right; ++x) {
            uint16_t px[4];
            ASSERT_EQ(source->GetPixel(x, y, px), 0);
            const bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
            std::array<uint8_t, 4> expected{0, 0, 0, 0};
            if (inside)
                p.ConvertPixel64(px, expected.data());
            const std::vector<uint8_t> got = tccbtest::Read(destination, x, y);
            ASSERT_EQ(got, std::vector<uint8_t>(expected.begin(), expected.end())) << x << "," << y;
        }
    }
    // The clone converts the same.
    std::unique_ptr<QanZTccbConvertBase> clone(converter.Clone());
    ASSERT_NE(clone, nullptr);
    QanZTccb* second = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_EQ(clone->Convert(second, source, rect, &out), 0);
    EXPECT_EQ(tccbtest::Read(second, 7, 65), tccbtest::Read(destination, 7, 65));

    EXPECT_EQ(converter.Convert(source, destination, rect, &out), -1); // sizes swapped
    EXPECT_EQ(converter.Convert(destination, source, QanZRect(3, 3, 3, 9), &out), -1);
    ASSERT_EQ(converter.SetParam(nullptr), 0);
    EXPECT_EQ(converter.m_pParam, nullptr);
}

TEST(QanZTccbConvert, BaseCopiesTheRectangle)
{
    tccbtest::Store store;
    for (int32_t size : {4, 6}) {
        QanZTccb* source = store.m_pSection->CreateTccb(size, nullptr, 0);
        QanZTccb* destination = store.m_pSection->CreateTccb(size, nullptr, 0);
        ASSERT_NE(source, nullptr);
        ASSERT_NE(destination, nullptr);
        const QanZRect rect(120, -3, 260, 90);
        uint32_t seed = 1;
        for (int32_t y = rect.top - 1; y <= rect.bottom; y += 3) {
            for (int32_t x = rect.left - 1; x <= rect.right; x += 5)
                ASSERT_EQ(source->PutPixel(x, y, tccbtest::Pixel(size, seed++).data()), 0);
        }
        QanZTccbConvertBase base;
        QanZRect out;
        ASSERT_EQ(base.Convert(destination, source, rect, &out), 0);
        EXPECT_EQ(out.right, rect.right);
        const std::vector<uint8_t> zero(static_cast<size_t>(size), 0);
        for (int32_t y = rect.top - 1; y <= rect.bottom; y += 3) {
            for (int32_t x = rect.left - 1; x <= rect.right; x += 5) {
                const bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
                EXPECT_EQ(tccbtest::Read(destination, x, y), inside ? tccbtest::Read(source, x, y) : zero)
                    << x << "," << y;
            }
        }
        QanZRect image;
        destination->GetImageRect(&image);
        EXPECT_EQ(image.left, rect.left);
        EXPECT_EQ(image.bottom, rect.bottom);
    }
    QanZTccb* four = store.m_pSection->CreateTccb(4, nullptr, 0);
    QanZTccb* eight = store.m_pSection->CreateTccb(8, nullptr, 0);
    QanZTccbConvertBase base;
    QanZRect out(1, 1, 1, 1);
    EXPECT_EQ(base.Convert(four, eight, QanZRect(0, 0, 4, 4), &out), kErrTccbPixelSize);
    EXPECT_EQ(out.left, 0);
    std::unique_ptr<QanZTccbConvertBase> clone(base.Clone());
    EXPECT_NE(clone, nullptr);
}
