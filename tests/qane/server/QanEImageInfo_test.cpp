#include "qane/server/QanEImageInfo.h"

#include <gtest/gtest.h>

#include <string>

#include "qane/engine/QanE.h"
#include "qane/input/QanERawInfo.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifTag.h"

namespace {

TEST(QanEImageInfo, ANewRecordHoldsTheDefaults)
{
    QanE::SetSoftwareName("Engine 1.0");
    QanEImageInfo info;
    EXPECT_EQ(info.GetQuality(), 95);
    EXPECT_EQ(info.GetJpegQualityMode(), 1);
    EXPECT_EQ(info.GetSrcPixelFormat(), -2);
    EXPECT_EQ(info.GetOrientation(), 1);
    EXPECT_EQ(info.GetThumbnailOrientation(), 1);
    EXPECT_EQ(info.GetOutputOrientation(), 1);
    EXPECT_EQ(info.GetColorSpace(), -1);
    EXPECT_EQ(info.GetResolution(), -1);
    EXPECT_EQ(info.GetICCData(), nullptr);
    EXPECT_EQ(info.GetDateTime(), nullptr);
    EXPECT_STREQ(info.GetSoftware(), "Engine 1.0");
    EXPECT_EQ(info.GetShadingValue1(), 21.6);
    EXPECT_EQ(info.GetShadingValue3(), 35.0);
    EXPECT_EQ(info.GetValue22(), 1);
    QanE::SetSoftwareName(nullptr);
    QanEImageInfo unnamed;
    EXPECT_EQ(unnamed.GetSoftware(), nullptr);
}

TEST(QanEImageInfo, SettersRefuseWhatTheyCannotHold)
{
    QanEImageInfo info;
    EXPECT_EQ(info.SetQuality(101), -1);
    EXPECT_EQ(info.SetQuality(-1), -1);
    EXPECT_EQ(info.GetQuality(), 95);
    EXPECT_EQ(info.SetQuality(0), 0);
    EXPECT_EQ(info.GetQuality(), 0);
    const double r = 1.5;
    EXPECT_EQ(info.SetWBGainFactors(&r, nullptr), QanEImageInfo::kErrNullArgument);
    EXPECT_EQ(info.SetReferenceLevel(nullptr), QanEImageInfo::kErrNullArgument);
    EXPECT_EQ(info.SetWBGainFactors(&r, &r), 0);
    double b = 0;
    EXPECT_EQ(info.GetWBGainFactors(nullptr, &b), 0);
    EXPECT_EQ(b, 1.5);
    info.SetFlag2(0x1FF);
    EXPECT_EQ(info.GetFlag2(), 0xFF);
}

TEST(QanEImageInfo, DistortionCurvesAreGeneratedFromTheStrength)
{
    QanEImageInfo info;
    EXPECT_EQ(info.GetDistortionCurve(-0.1), info.GetDistortionCurve(-1.0));
    const QanZCnvPolyLine* flat = info.GetDistortionCurve(0.5);
    ASSERT_EQ(flat->GetCount(), 10);
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_EQ(flat->GetPoints()[i].y, 0.0);
    const QanZCnvPolyLine* full = info.GetDistortionCurve(1.0);
    EXPECT_NEAR(full->GetPoints()[9].y, 0.2, 1e-12);
    EXPECT_NEAR(full->GetPoints()[4].y, 0.05, 1e-12);
}

TEST(QanEImageInfo, ClonesShareTheRawDigestAndCopyTheRest)
{
    QanEImageInfo info;
    QanERawInfo digest;
    ASSERT_EQ(info.SetRawInfo(&digest), 0);
    QanERawInfo* held = info.GetRawInfo();
    ASSERT_NE(held, nullptr);
    EXPECT_NE(held, &digest);
    info.SetOrientation(8);
    info.SetDateTime("2020:01:02 03:04:05");
    QanEImageInfo* clone = info.Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetRawInfo(), held);
    EXPECT_EQ(held->m_RefCount, 2);
    EXPECT_EQ(clone->GetOrientation(), 8);
    EXPECT_STREQ(clone->GetDateTime(), "2020:01:02 03:04:05");
    delete clone;
    EXPECT_EQ(held->m_RefCount, 1);
    info.SetRawInfo(nullptr);
    EXPECT_EQ(info.GetRawInfo(), nullptr);
}

TEST(QanEImageInfo, ExportWritesSoftwareDateOrientationAndMakesIFDZero)
{
    QanEImageInfo info;
    EXPECT_EQ(info.ExportToTiffExif(nullptr), -1);
    QanZTiffExif exif;
    ASSERT_EQ(exif.GetIFDCount(), 0);
    info.SetSoftware("Writer");
    info.SetOutputOrientation(6);
    ASSERT_EQ(info.ExportToTiffExif(&exif), 0);
    ASSERT_EQ(exif.GetIFDCount(), 1);
    EXPECT_STREQ(exif.GetSoftware(0).GetText(), "Writer");
    EXPECT_EQ(exif.GetOrientation(0), 6);
    EXPECT_EQ(exif.GetDateTime(0).GetLength(), 19) << "now, as YYYY:MM:DD HH:MM:SS";
    info.SetSoftware(nullptr);
    info.ExportToTiffExif(&exif);
    EXPECT_TRUE(exif.GetSoftware(0).IsEmpty());

    QanZObjContainer<QanZTiffExif> holder;
    EXPECT_EQ(info.MakeExifForOutput(holder), -1) << "no Exif object held";
    info.SetTiffExif(&exif);
    ASSERT_EQ(info.MakeExifForOutput(holder), 0);
    ASSERT_NE(holder.Get(), nullptr);
    EXPECT_NE(holder.Get(), info.GetTiffExif());

    // Import takes a valid orientation and leaves an invalid one.
    QanEImageInfo reader;
    reader.SetTiffExif(&exif);
    ASSERT_EQ(reader.ImportFromTiffExif(), 0);
    EXPECT_EQ(reader.GetOrientation(), 6);
    EXPECT_EQ(reader.GetThumbnailOrientation(), 6);
}

} // namespace
