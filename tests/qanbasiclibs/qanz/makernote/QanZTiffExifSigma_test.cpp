#include "qanbasiclibs/qanz/makernote/QanZTiffExifSigma.h"

#include <gtest/gtest.h>

#include "qanbasiclibs/qanz/math/QanZRatioOfDistances.h"

namespace {

TEST(QanZTiffExifSigma, BadPixelListsPerColour)
{
    QanZBadPixelList lists[3];
    ASSERT_EQ(QanZTiffExifSigma::CreateBadPixelLists(lists, 99, 49, 2), 0);
    ASSERT_EQ(QanZTiffExifSigma::AddBadPixel(lists, 10, 20, 5), 0);
    EXPECT_EQ(lists[0].GetCount(), 1);
    EXPECT_EQ(lists[1].GetCount(), 0);
    EXPECT_EQ(lists[2].GetCount(), 1);
    EXPECT_EQ(lists[2].Get(0).column, 10);
    EXPECT_EQ(lists[2].Get(0).row, 20);
    // Outside the limits, and a full list: -1, later lists untouched.
    EXPECT_EQ(QanZTiffExifSigma::AddBadPixel(lists, 100, 0, 7), -1);
    EXPECT_EQ(QanZTiffExifSigma::AddBadPixel(lists, 1, 1, 1), 0);
    EXPECT_EQ(QanZTiffExifSigma::AddBadPixel(lists, 2, 2, 3), -1);
    EXPECT_EQ(lists[1].GetCount(), 0);
    EXPECT_EQ(QanZTiffExifSigma::CreateBadPixelLists(lists, 70000, 1, 1), -1);
}

TEST(QanZTiffExifSigma, ShadingFactorsAndModelIndex)
{
    QanZTiffExifSigma::CamFileData::ColorShadingElement e;
    const double a[8] = {1, 2, 3, 4, 5, 6, 7, 8}, b[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    EXPECT_EQ(QanZTiffExifSigma::CamFileData::SetColorShadingFactors(&e, a, b, 3), 0);
    EXPECT_EQ(e.count, 3);
    EXPECT_EQ(e.second[2], 7);
    EXPECT_EQ(QanZTiffExifSigma::CamFileData::SetColorShadingFactors(&e, b, a, 8), 0);
    EXPECT_EQ(e.count, 3);
    EXPECT_EQ(e.first[0], 1);

    QanZTiffExifSigma sigma;
    const int32_t codes[][2] = {{1, 0}, {3, 3}, {4, 2}, {11, 9}, {12, 8}, {9, -1}, {-1, -1}};
    for (const auto& c : codes) {
        sigma.m_CameraType = c[0];
        EXPECT_EQ(sigma.GetModelIndex(), c[1]) << c[0];
    }
    sigma.m_ModelIndexOverride = 6;
    EXPECT_EQ(sigma.GetModelIndex(), 6);
}

TEST(QanZRatioOfDistances, RatiosAndDegenerateInputs)
{
    double p = 1, q = 3, r = 5;
    EXPECT_DOUBLE_EQ(QanZRatioOfDistances(&p, &q, &r), 4.0 / 6.0);
    EXPECT_EQ(QanZRatioOfDistances(&p, &p, &r), 1.0);
    double a = 2, b = 4, c = 8;
    EXPECT_DOUBLE_EQ(QanZRatioOfReciprocalDistances(&a, &b, &c), (0.5 - 0.125) / (0.25 - 0.125));
    double zero = 0;
    EXPECT_EQ(QanZRatioOfReciprocalDistances(&zero, &b, &c), 1.0);
    EXPECT_EQ(QanZRatioOfReciprocalDistances(&a, &c, &c), 1.0);
}

} // namespace
