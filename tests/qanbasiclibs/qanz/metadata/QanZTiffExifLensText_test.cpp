// Exposure fractions, lens values and descriptions, the model's lens text and
// APEX values, the standard shutter speeds; and the identity tag setters.
#include "qanbasiclibs/qanz/metadata/QanZTiffExifLensText.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"

namespace {

std::string Fraction(double seconds, bool usePrefix = false, const char* separator = nullptr)
{
    QanZString out("stale");
    QanZFormatExposureFraction(out, seconds, nullptr, usePrefix, QanZString("S"), separator);
    return out.GetText();
}

TEST(QanZTiffExifLensText, ExposureFractions)
{
    EXPECT_EQ(Fraction(0.004), "1/250");
    EXPECT_EQ(Fraction(0.004, true), "S250");
    EXPECT_EQ(Fraction(1.3), "1,3");
    EXPECT_EQ(Fraction(1.3, false, "."), "1.3");
    EXPECT_EQ(Fraction(61.5), "62");
    EXPECT_EQ(Fraction(2.0), "2");
    EXPECT_EQ(Fraction(0.0), "");
    EXPECT_EQ(Fraction(-1.0), "");
    EXPECT_EQ(Fraction(0.65), "0,7");
}

TEST(QanZTiffExifLensText, LensValuesAndDescriptions)
{
    struct Case {
        double value;
        const char* text;
    } values[] = {{18, "18"}, {18.4, "18.4"}, {10, "10.0"}, {12, "12"}, {5.6, "5.6"}, {12.04, "12"}, {11.96, "11.9"}};
    for (const Case& c : values) {
        QanZString out;
        EXPECT_STREQ(QanZFormatLensValue(out, c.value).GetText(), c.text) << c.value;
    }
    struct Spec {
        double minFocal, maxFocal, minF, maxF;
        int16_t code;
        const char* text;
    } specs[] = {
        {18, 55, 3.5, 5.6, 0, "18-55mm F/3.5-5.6"},
        {50, 50, 1.4, 1.4, 0, "50mm F/1.4"},
        {50, 50, 0, 0, 0, "50mm"},
        {24, 70, 2.8, 0, 0, "24-70mm"},
        {0, 50, 1.4, 1.4, -1, "kept"},
        {50, -1, 1.4, 1.4, -1, "kept"},
    };
    for (const Spec& s : specs) {
        QanZString out("kept");
        EXPECT_EQ(QanZFormatLensSpec(out, s.minFocal, s.maxFocal, s.minF, s.maxF), s.code) << s.text;
        EXPECT_STREQ(out.GetText(), s.text);
    }
}

TEST(QanZTiffExifLensText, ShutterSpeedTable)
{
    QanZBuffer<QanZTiffExifRational> rationals;
    QanZBuffer<QanZString> texts;
    QanZMakeShutterSpeedTable(&rationals, nullptr);
    EXPECT_EQ(rationals.GetCount(), 0);
    QanZMakeShutterSpeedTable(&rationals, &texts);
    ASSERT_EQ(rationals.GetCount(), 70);
    ASSERT_EQ(texts.GetCount(), 70);
    EXPECT_EQ(rationals.GetData()[0].denominator, 16000u);
    EXPECT_STREQ(texts.GetData()[0].GetText(), "1/16000");
    EXPECT_STREQ(texts.GetData()[45].GetText(), "1/4");
    EXPECT_EQ(rationals.GetData()[46].numerator, 1u);
    EXPECT_EQ(rationals.GetData()[46].denominator, 3u);
    EXPECT_STREQ(texts.GetData()[46].GetText(), "0.3");
    EXPECT_EQ(rationals.GetData()[59].numerator, 32u);
    EXPECT_STREQ(texts.GetData()[59].GetText(), "3.2");
    EXPECT_STREQ(texts.GetData()[69].GetText(), "30");
    // Every entry is an increasing exposure time.
    for (int32_t i = 1; i < 70; ++i) {
        const auto& a = rationals.GetData()[i - 1];
        const auto& b = rationals.GetData()[i];
        EXPECT_LT(static_cast<double>(a.numerator) / a.denominator, static_cast<double>(b.numerator) / b.denominator)
            << i;
    }
}

// A model with the given Exif IFD 0 rationals (numerator, denominator; 0/0 left out).
QanZTiffExif ModelWith(uint32_t fNumber, uint32_t exposureDenominator, int32_t iso)
{
    QanZTiffExif model;
    model.InsertIFD(QanZTiffExifIFD(), -1);
    model.InsertExifIFD(QanZTiffExifIFD(), -1);
    QanZTiffExifTag tag;
    if (fNumber) {
        tag.SetRATIONAL(33437, fNumber, 1);
        model.SetExifTag(tag, 0);
    }
    if (exposureDenominator) {
        tag.SetRATIONAL(33434, 1, exposureDenominator);
        model.SetExifTag(tag, 0);
    }
    if (iso > 0) {
        tag.SetSHORT(34855, iso);
        model.SetExifTag(tag, 0);
    }
    return model;
}

TEST(QanZTiffExifLensText, ApexValues)
{
    constexpr double kAbsent = QanZTiffExifBasicFunctions::kAbsentValue;
    QanZTiffExif model = ModelWith(4, 125, 100);
    double av = 0, tv = 0, sv = 0, bv = 0, ev = 0;
    model.CalcExposureApex(&av, &tv, &sv, &bv, &ev);
    EXPECT_NEAR(av, 4.0, 1e-12);
    EXPECT_NEAR(tv, std::log2(125.0), 1e-12);
    EXPECT_NEAR(sv, 5.0, 1e-12);
    EXPECT_NEAR(bv, 4.0 + std::log2(125.0) - 5.0, 1e-12);
    EXPECT_NEAR(ev, 4.0 + std::log2(125.0), 1e-12);

    // Only an exposure time: the aperture is estimated for Bv and EV only.
    QanZTiffExif timeOnly = ModelWith(0, 30, 0);
    timeOnly.CalcExposureApex(&av, &tv, &sv, &bv, &ev);
    EXPECT_EQ(av, kAbsent);
    EXPECT_EQ(sv, kAbsent);
    EXPECT_NEAR(tv, std::log2(30.0), 1e-12);
    EXPECT_NEAR(bv, 4.0 + std::log2(30.0) - 5.0, 1e-12);
    EXPECT_NEAR(ev, 4.0 + std::log2(30.0), 1e-12);
    // Between Tv 6 and 10 the estimate is Tv - 2; the outputs are optional.
    QanZTiffExif fast = ModelWith(0, 256, 0);
    fast.CalcExposureApex(nullptr, nullptr, nullptr, nullptr, &ev);
    EXPECT_NEAR(ev, 8.0 - 2.0 + 8.0, 1e-12);
    QanZTiffExif nothing = ModelWith(0, 0, 0);
    nothing.CalcExposureApex(&av, &tv, &sv, &bv, &ev);
    EXPECT_EQ(tv, kAbsent);
    EXPECT_EQ(bv, kAbsent);
    EXPECT_EQ(ev, kAbsent);
}

TEST(QanZTiffExifLensText, LensTextOfTheModel)
{
    QanZTiffExif model;
    QanZString text("kept");
    EXPECT_EQ(model.GetLensSpecText(text, true), -1);
    EXPECT_STREQ(text.GetText(), "kept");
    model.SetLensSpec(18, 55, 3.5, 5.6);
    ASSERT_EQ(model.GetLensSpecText(text, true), 0);
    EXPECT_STREQ(text.GetText(), "18-55mm F/3.5-5.6");
}

TEST(QanZTiffExifIdentityTags, MakeModelAndOrientation)
{
    QanZTiffExif model;
    EXPECT_EQ(model.SetMake("Qan", 0), -1) << "no IFD 0";
    model.InsertIFD(QanZTiffExifIFD(), -1);
    ASSERT_EQ(model.SetMake("Qan", 0), 0);
    QanZTiffExifTag tag;
    ASSERT_EQ(model.GetTag(&tag, 0, 271, nullptr), 0);
    EXPECT_EQ(tag.type, QanZTiffExifTypeDefine::kTypeASCII);
    EXPECT_EQ(tag.count, 4u);
    ASSERT_EQ(model.SetMake("Qa", 0), 0);
    EXPECT_EQ(model.GetTagCount(0), 1);
    ASSERT_EQ(model.GetTag(&tag, 0, 271, nullptr), 0);
    EXPECT_EQ(tag.count, 3u);
    ASSERT_EQ(model.SetModel("Model X", 0), 0);
    EXPECT_EQ(model.SetModel(nullptr, 0), -1);
    EXPECT_EQ(model.SetMake("Qan", 1), -1);

    // SetOrientation only replaces; SetOrientationTag adds.
    EXPECT_EQ(model.SetOrientation(6, 0), 1);
    EXPECT_EQ(model.GetOrientation(0), -1);
    ASSERT_EQ(model.SetOrientationTag(6, 0), 0);
    EXPECT_EQ(model.GetOrientation(0), 6);
    // Tags stay in id order.
    QanZTiffExifTag a;
    model.GetTagAt(a, 0, 0);
    EXPECT_EQ(a.tagId, 271);
    model.GetTagAt(a, 0, 2);
    EXPECT_EQ(a.tagId, 274);
}

} // namespace
