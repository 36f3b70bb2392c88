// The metadata model's colour profile: the gamma and white level that reading
// a file sets, and its copies with the model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "tests/support/TestData.h"
#include "tests/support/TiffBuilder.h"

namespace {

using testsupport::TiffBuilder;

int16_t ReadBytes(QanZTiffExif& model, const std::vector<uint8_t>& bytes)
{
    QanZStorageMemBrowse storage(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return model.Read(&storage);
}

QanZCnvPolyLine Curve(const std::vector<_QANZVECTOR2>& points)
{
    QanZCnvPolyLine c;
    EXPECT_EQ(c.SetPoints(points.data(), static_cast<int32_t>(points.size()), true), 0);
    return c;
}

void ExpectFileDefaults(QanZTiffExif& model, double white, const std::string& name)
{
    const QanZColorProfile* p = model.GetToneCurve();
    ASSERT_EQ(p, &model.m_ColorProfile) << name;
    EXPECT_EQ(p->m_Gamma, 2.2) << name;
    EXPECT_EQ(p->m_MaxValue, white) << name;
    EXPECT_EQ(p->m_InvMaxValue, 1.0 / white) << name;
    EXPECT_DOUBLE_EQ(p->m_GammaExponent, 1.0 / 2.2) << name;
    EXPECT_EQ(p->m_ToneCurve.GetCount(), 0) << name;
    EXPECT_EQ(p->m_NonlinearISOASA, 100) << name;
    EXPECT_EQ(p->m_NonlinearWBR, 1) << name;
    EXPECT_EQ(p->m_NonlinearWBB, 1) << name;
    EXPECT_EQ(p->m_NonlinearBrightness, 1) << name;
    EXPECT_EQ(p->m_NonlinearPre.PointxMax, white) << name;
}

} // namespace

TEST(QanZTiffExifColorProfile, SampleFilesSetTheirWhiteLevel)
{
    struct Case {
        const char* sample;
        double white;
    };
    const Case cases[] = {
        {"jpeg/camera/exif-samples/DSCN0010.jpg", 255},
        {"jpeg/makernote-stubs/exiftool/Casio.jpg", 255},
        // BitsPerSample 16.
        {"tiff/16bit/oiio-images-libtiffpic/flower-rgb-contig-16.tif", 65535},
        {"tiff/16bit/image-tiff/minisblack-1c-16b.tiff", 65535},
        // MaxSampleValue 255 (SHORT) with BitsPerSample 8.
        {"tiff/8bit/oiio-images-libtiffpic/quad-tile.tif", 255},
        // ReferenceBlackWhite of type LONG: its second value, 235.
        {"tiff/8bit/oiio-images-libtiffpic/zackthecat.tif", 235},
    };
    for (const Case& k : cases) {
        QAN_REQUIRE_SAMPLE(file, k.sample);
        const std::vector<uint8_t> bytes = testsupport::ReadWholeFile(file);
        QanZTiffExif model;
        ASSERT_EQ(ReadBytes(model, bytes), 0) << k.sample;
        ExpectFileDefaults(model, k.white, k.sample);
    }
}

TEST(QanZTiffExifColorProfile, WhiteLevelOfTiffTags)
{
    struct Case {
        const char* name;
        bool maxSample;
        uint16_t maxSampleType;
        uint32_t maxSampleValue;
        bool blackWhite;
        uint16_t blackWhiteType;
        bool bits;
        uint32_t bitsValue;
        double white;
    };
    const Case cases[] = {
        {"MaxSampleValue before the others", true, 3, 4095, true, 4, true, 16, 4095},
        {"MaxSampleValue of type LONG is passed over", true, 4, 4095, false, 0, true, 10, 1023},
        {"ReferenceBlackWhite LONG", false, 0, 0, true, 4, true, 16, 1000},
        {"ReferenceBlackWhite RATIONAL is passed over", false, 0, 0, true, 5, true, 10, 1023},
        {"BitsPerSample 14", false, 0, 0, false, 0, true, 14, 16383},
        {"BitsPerSample 32", false, 0, 0, false, 0, true, 32, 4294967295.0},
        // Wider than any sample: no shift past 32 bits.
        {"BitsPerSample 40", false, 0, 0, false, 0, true, 40, 255},
        {"BitsPerSample 0", false, 0, 0, false, 0, true, 0, 255},
        {"no tag", false, 0, 0, false, 0, false, 0, 255},
    };
    for (const bool big : {true, false}) {
        for (const Case& k : cases) {
            TiffBuilder b(big);
            std::vector<TiffBuilder::Entry> entries;
            entries.push_back(b.Short(256, {8}));
            if (k.bits)
                entries.push_back(b.Short(258, {k.bitsValue, k.bitsValue, k.bitsValue}));
            if (k.maxSample) {
                entries.push_back(k.maxSampleType == 3 ? b.Short(281, {k.maxSampleValue, k.maxSampleValue})
                                                       : b.Long(281, {k.maxSampleValue}));
            }
            if (k.blackWhite) {
                if (k.blackWhiteType == 4) {
                    entries.push_back(b.Long(532, {0, 1000, 0, 1000, 0, 1000}));
                } else {
                    entries.push_back(b.Long(532, {0, 1, 1000, 1, 0, 1, 1000, 1, 0, 1, 1000, 1}, 5));
                    entries.back().count = 6;
                }
            }
            b.SetFirst(b.AddIFD(entries));
            QanZTiffExif model;
            ASSERT_EQ(ReadBytes(model, b.Bytes()), 0) << k.name;
            ExpectFileDefaults(model, k.white, std::string(k.name) + (big ? " MM" : " II"));
        }
    }
}

TEST(QanZTiffExifColorProfile, ReadingReplacesGammaAndWhiteAndKeepsTheOtherSettings)
{
    QanZTiffExif model;
    const double ratio = 2.0;
    model.GetToneCurve()->SetBalanceRatio(&ratio, &ratio);
    const QanZCnvPolyLine tone = Curve({{0, 0}, {0.5, 0.8}, {1, 1}});
    model.GetToneCurve()->SetToneCurve(&tone);
    TiffBuilder b(false);
    b.SetFirst(b.AddIFD({b.Short(258, {12})}));
    ASSERT_EQ(ReadBytes(model, b.Bytes()), 0);
    ExpectFileDefaults(model, 4095, "12-bit");
    EXPECT_EQ(model.GetToneCurve()->m_Balance[2], 2.0);
}

TEST(QanZTiffExifColorProfile, CopiesOfTheModelCarryTheProfile)
{
    QanZTiffExif source;
    QanZColorProfile profile;
    const QanZCnvPolyLine tone = Curve({{0, 0}, {0.25, 0.5}, {1, 1}});
    const double gamma = 1.0;
    profile.SetGamma(2.2, 4095, nullptr, 100, 1, 1, 1);
    profile.SetToneCurve(&tone);
    profile.SetGammaValue(&gamma);
    ASSERT_EQ(source.SetToneCurve(&profile), 0);
    EXPECT_NE(source.GetToneCurve(), &profile);
    QanZCacheManKey sourceKey;
    source.GetToneCurve()->GetCacheManKey(&sourceKey, true);

    auto expectSame = [&](QanZTiffExif& copy, const char* how) {
        const QanZColorProfile* p = copy.GetToneCurve();
        EXPECT_EQ(p->m_MaxValue, 4095) << how;
        EXPECT_EQ(p->m_Gamma, 1.0) << how;
        EXPECT_TRUE(QanZCnvPolyLine::IsEqual(p->m_ToneCurve, tone)) << how;
        QanZCacheManKey key;
        copy.GetToneCurve()->GetCacheManKey(&key, true);
        EXPECT_EQ(key, sourceKey) << how;
    };
    QanZTiffExif constructed(source);
    expectSame(constructed, "copy constructor");
    QanZTiffExif assigned;
    ASSERT_EQ(assigned.CopyValues(source), 0);
    expectSame(assigned, "CopyValues");
    QanZTiffExif* clone = source.Clone();
    ASSERT_NE(clone, nullptr);
    expectSame(*clone, "Clone");
    delete clone;

    // Null: the settings of a new profile.
    ASSERT_EQ(assigned.SetToneCurve(nullptr), 0);
    QanZCacheManKey key;
    assigned.GetToneCurve()->GetCacheManKey(&key, true);
    QanZColorProfile fresh;
    QanZCacheManKey freshKey;
    fresh.GetCacheManKey(&freshKey, true);
    EXPECT_EQ(key, freshKey);
    EXPECT_EQ(assigned.GetToneCurve()->m_MaxValue, 255);
    EXPECT_EQ(assigned.GetToneCurve()->m_ToneCurve.GetCount(), 0);
}
