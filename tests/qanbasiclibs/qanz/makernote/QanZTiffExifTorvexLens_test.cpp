// Lens identification and names, the curve helpers, the tangent table, the lens
// corrections of both record generations, the camera settings of the maker note
// and the partner calibration block with its dump.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "qanbasiclibs/qanz/makernote/QanZSamsungMakerNoteData.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvex.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"
#include "qanbasiclibs/qanz/math/QanZTorvexShading.h"
#include "tests/qanbasiclibs/qanz/makernote/MakerNoteFixture.h"

namespace {

using namespace makernotetest;
using T = QanZTiffExifTorvex;

class TorvexLens : public ::testing::Test {
protected:
    void Set(const QanZTiffExifTag& tag) { ASSERT_EQ(model.SetMakerNoteTag(tag, 0), 0); }
    TestCameraTable cameras;
    QanZTiffExifTorvex model;
};

// --- Lens identification -----------------------------------------------------------------

TEST_F(TorvexLens, LensIdentifierAndSeriesRefinement)
{
    int32_t series = 9, extra = 9;
    uint16_t number = 9;
    ASSERT_EQ(model.GetLensID(&series, &number, &extra), 0);
    EXPECT_EQ(series + number + extra, -1);
    Set(Byte(63, {4, 1}));
    model.GetLensID(&series, &number, &extra);
    EXPECT_EQ(series, 4);
    EXPECT_EQ(number, 1);
    Set(Byte(63, {4, 1, 2}));
    model.GetLensID(&series, &number, &extra);
    EXPECT_EQ(number, 513);
    EXPECT_EQ(extra, -1);
    Set(Byte(63, {4, 1, 2, 8}));
    model.GetLensID(&series, &number, &extra);
    EXPECT_EQ(extra, 8);
    Bytes record(67, 0);
    record[25] = 0x50;
    Set(Undefined(519, record));
    model.GetLensID(&series, &number, &extra);
    EXPECT_EQ(series, 17);
    record[25] = 0x40;
    Set(Undefined(519, record));
    model.GetLensID(&series, &number, &extra);
    EXPECT_EQ(series, 18);
}

TEST_F(TorvexLens, LensNamesFromTheTable)
{
    const T::LensNameRow lenses[] = {{1, 0, "Lens one"}, {7, 200, "Lens seven two hundred"}};
    T::SetLensNameTable(lenses, 2);
    QanZString text("prepared");
    EXPECT_EQ(T::LookupLensName(&text, 1, 0), 0);
    EXPECT_STREQ(text.GetText(), "Lens one");
    EXPECT_EQ(T::LookupLensName(&text, 1, 1), -2);
    EXPECT_EQ(T::LookupLensName(&text, 20, 0), -2);
    text = "prepared";
    EXPECT_EQ(T::LookupLensName(&text, 15, 3), 0);
    EXPECT_STREQ(text.GetText(), "prepared");
    Set(Byte(63, {7, 200}));
    ASSERT_EQ(model.GetLensName(&text, true), 0);
    EXPECT_STREQ(text.GetText(), "<TORVEX>LensID=7, 200");
    ASSERT_EQ(model.GetLensName(&text, false), 0);
    EXPECT_STREQ(text.GetText(), "Lens seven two hundred");
    T::ResetCameraTables();
    EXPECT_EQ(model.GetLensName(&text, false), -2) << "no lens names without the list";
}

TEST_F(TorvexLens, MovieTexts)
{
    EXPECT_TRUE(model.GetArtistMovie().IsEmpty());
    Set(Ascii(559, "copyright"));
    EXPECT_STREQ(model.GetCopyrightMovie().GetText(), "copyright");
    Set(Byte(560, {'a', 'b', 0}));
    EXPECT_TRUE(model.GetSoftwareMovie().IsEmpty());
    QanZString text;
    EXPECT_EQ(model.GetText575(&text), -1);
    Set(Ascii(575, "note"));
    EXPECT_EQ(model.GetText575(&text), 0);
    EXPECT_STREQ(text.GetText(), "note");
}

// --- Curve helpers ----------------------------------------------------------------------

TEST(QanZTiffExifTorvexCurves, DistortionLateralColourAndCentre)
{
    QanZCnvPolyLine curve;
    ASSERT_EQ(T::MakeDistortionCurve(&curve, 0.1, 0.2, 0.3, 1.0), 0);
    ASSERT_EQ(curve.GetCount(), 11);
    EXPECT_DOUBLE_EQ(curve.GetPoints()[0].y, 0.0);
    EXPECT_DOUBLE_EQ(curve.GetPoints()[10].y, 0.6);
    EXPECT_DOUBLE_EQ(curve.GetPoints()[5].y, 0.1 * std::pow(0.5, 7) + 0.2 * std::pow(0.5, 5) + 0.3 * 0.125);
    EXPECT_EQ(T::MakeDistortionCurve(nullptr, 0, 0, 0, 1), -1);

    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    QanZCnvPolyLine red;
    QanZCnvPolyLine blue;
    ASSERT_EQ(T::MakeLateralColourCurves(&red, &blue, 0, 0, 0, 0, 0, 0, 1.0, identity), 0);
    for (int32_t i = 0; i <= 10; ++i) {
        EXPECT_DOUBLE_EQ(red.GetPoints()[i].y, 0.0);
        EXPECT_DOUBLE_EQ(blue.GetPoints()[i].y, 0.0);
    }
    ASSERT_EQ(T::MakeLateralColourCurves(&red, &blue, 0, 0, 0.01, 0, 0, -0.02, 2.0, identity), 0);
    EXPECT_NEAR(red.GetPoints()[10].y, 0.02, 1e-12);
    EXPECT_NEAR(blue.GetPoints()[10].y, -0.04, 1e-12);
    const double noGreen[9] = {1, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(T::MakeLateralColourCurves(&red, &blue, 0, 0, 0, 0, 0, 0, 1.0, noGreen), -1);

    double x = 0, y = 0;
    const int32_t rect[4] = {0, 0, 4000, 3000};
    ASSERT_EQ(T::GetOpticalCentre(&x, &y, 0, 0, 30, 1, rect), 0);
    EXPECT_DOUBLE_EQ(x, 0.5);
    EXPECT_DOUBLE_EQ(y, 0.5);
    ASSERT_EQ(T::GetOpticalCentre(&x, &y, 0.01, 0, 0, 2500, rect), 0);
    EXPECT_DOUBLE_EQ(x, (2000 - 0.01 * 2500 / 2500) / 4000);
    EXPECT_DOUBLE_EQ(y, 0.5);
    const int32_t empty[4] = {0, 0, 0, 0};
    EXPECT_EQ(T::GetOpticalCentre(&x, &y, 0.01, 0, 0, 2500, empty), -1);
    EXPECT_DOUBLE_EQ(x, 0.5);
}

// The table is the process's: checked in a process of its own.
TEST(QanZTiffExifTorvexCurves, TangentTableIsBuiltOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool ok = T::AngleFromTangent(1.0) == 0.0 && T::TangentFromTable(1.0) == -1.0;
            ok = ok && T::BuildTangentTable(-80, 80, 0.5) == 0;
            ok = ok && T::BuildTangentTable(0, 45, 1) == -1 && T::BuildTangentTable(-80, 80, 0.5) == 0;
            ok = ok && T::TangentFromTable(85) == -1.0 && std::fabs(T::TangentFromTable(45) - 1.0) < 1e-12;
            ok = ok && T::TangentFromTable(-80) == std::tan(-80 * 3.14159265358979323846 / 180);
            ok = ok && T::AngleFromTangent(1.0) == 45.0 && T::AngleFromTangent(1e9) == 80.0;
            ok = ok && T::AngleFromTangent(-1e9) == -80.0 && T::AngleFromTangent(1.005) == 45.0 && T::AngleFromTangent(1.015) == 45.5;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// --- Lens corrections -------------------------------------------------------------------

Bytes Record566(uint8_t modes, uint8_t modeC, uint8_t modeD, uint8_t modeE)
{
    Bytes v(110, 0);
    v[0] = modes;
    auto put16 = [&v](size_t at, int32_t x) {
        v[at] = static_cast<uint8_t>(static_cast<uint16_t>(x) >> 8);
        v[at + 1] = static_cast<uint8_t>(x);
    };
    put16(1, 1000);  // Ratio[0]
    put16(3, 2000);  // Ratio[1]
    put16(13, 1638); // Distortion[0]
    v[19] = 10;      // DistortionScale 1
    v[52] = modeC;
    put16(53, 21640); // ValueC 21.64
    const uint8_t falloff[7] = {2, 2, 3, 3, 4, 4, 6};
    for (int32_t k = 0; k < 7; ++k) {
        v[55 + k] = falloff[k];  // row 0
        v[62 + k] = 4;           // row 1
        v[69 + k] = 1;           // row 2
    }
    v[87] = 7; // LimitC 1.0 each
    v[88] = 7;
    v[89] = 7;
    v[90] = 8;  // open aperture 1
    v[91] = 16; // shooting aperture 2
    v[92] = modeD;
    v[107] = modeE;
    v[108] = 48;
    v[109] = 48;
    return v;
}

void SetAreas(QanZTiffExifTorvex& model, uint32_t pitch)
{
    Bytes areas;
    for (uint32_t v : {0u, 0u, 6000u, 4000u, 0u, 0u, 6000u, 4000u})
        Put16(areas, v, true);
    Put32(areas, pitch, true);
    model.SetMakerNoteTag(Undefined(573, areas), 0);
    model.SetMakerNoteTag(Undefined(574, {0, 0, 0, 0, 0x17, 0x70, 0x0F, 0xA0}), 0);
}

TEST_F(TorvexLens, RecordCurvesFlagsAndCentre)
{
    model.m_bMakerNoteBigEndian = true;
    QanZCnvPolyLine distortion, red, blue, illumination;
    double cx = 0, cy = 0;
    bool dOn = true, caOn = true, iOn = true;
    const int32_t rect[4] = {0, 0, 6000, 4000};
    EXPECT_EQ(model.GetLensCorrection(rect, &distortion, &red, &blue, &cx, &cy, &dOn, &caOn), -1);

    Set(Undefined(566, Record566(0x42, 1, 0, 0)));
    ASSERT_EQ(model.GetLensCorrection(rect, &distortion, &red, &blue, &cx, &cy, &dOn, &caOn), 0);
    EXPECT_FALSE(dOn) << "ModeA 4";
    EXPECT_TRUE(caOn);
    EXPECT_EQ(distortion.GetCount(), 0);
    EXPECT_EQ(red.GetCount(), 0);
    EXPECT_DOUBLE_EQ(cx, 0.5);

    Set(Undefined(566, Record566(0x21, 1, 0, 0)));
    SetAreas(model, 39000);
    ASSERT_EQ(model.GetLensCorrection(rect, &distortion, &red, &blue, &cx, &cy, &dOn, &caOn, &illumination, &iOn), 0);
    EXPECT_TRUE(dOn);
    EXPECT_FALSE(caOn);
    ASSERT_EQ(distortion.GetCount(), 11);
    EXPECT_NEAR(distortion.GetPoints()[10].y, 1638 / 16384.0 * std::pow(2.0, 7), 1e-12) << "k7 with scale 2";
    EXPECT_FALSE(iOn) << "ModeC 1 builds the curve without switching it on";
    ASSERT_EQ(illumination.GetCount(), 8);
    EXPECT_DOUBLE_EQ(illumination.GetPoints()[0].y, 1.0);
    const double e = 0.5 * std::sqrt(23.4 * 23.4 + 15.6 * 15.6);
    EXPECT_NEAR(illumination.GetPoints()[7].x, 21.64 / e, 1e-12);
    for (int32_t k = 1; k < 8; ++k) {
        EXPECT_LE(illumination.GetPoints()[k].y, 1.0);
        EXPECT_GT(illumination.GetPoints()[k].y, 0.2);
    }
}

// Models of several threads build the shared tangent table and read the camera
// table at once; each gets the curve one thread alone gets.
TEST_F(TorvexLens, IlluminationCurvesOfSeveralThreads)
{
    auto curveOf = [](QanZCnvPolyLine* curve) {
        QanZTiffExifTorvex m;
        m.m_bMakerNoteBigEndian = true;
        SetCameraType(m, 22);
        m.SetMakerNoteTag(Undefined(566, Record566(0x22, 2, 0, 0)), 0);
        SetAreas(m, 39000);
        T::_VXR_LENS_CORRECTION record{};
        bool on = false;
        return m.GetCameraType() == 22 && m.GetLensCorrectionData(&record) == 0 &&
               m.GetIlluminationCurve(curve, &on, record) == 0 && on;
    };
    constexpr int32_t kThreads = 4;
    QanZCnvPolyLine curves[kThreads];
    bool ok[kThreads] = {};
    std::vector<std::thread> threads;
    for (int32_t i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] { ok[i] = curveOf(&curves[i]); });
    for (std::thread& t : threads)
        t.join();
    QanZCnvPolyLine alone;
    ASSERT_TRUE(curveOf(&alone));
    for (int32_t i = 0; i < kThreads; ++i) {
        ASSERT_TRUE(ok[i]) << i;
        ASSERT_EQ(curves[i].GetCount(), alone.GetCount());
        for (int32_t k = 0; k < alone.GetCount(); ++k)
            EXPECT_EQ(curves[i].GetPoints()[k].y, alone.GetPoints()[k].y);
    }
}

// The shading engine's curves from the record: the same as the engine gives for
// the record's fields taken from its bytes.
TEST_F(TorvexLens, ShadingCurvesFromTheEngine)
{
    model.m_bMakerNoteBigEndian = true;
    QanZBuffer<QanZCnvPolyLine> curves;
    ASSERT_TRUE(curves.Alloc(4, true));
    const int32_t channels[4] = {2, 3, 4, 5};
    bool on = false;
    EXPECT_EQ(model.GetShadingCurves(curves, channels, &on), -1) << "no record";
    Set(Undefined(566, Record566(0x22, 2, 0, 0)));
    EXPECT_EQ(model.GetShadingCurves(curves, channels, &on), -1) << "no image areas";
    SetAreas(model, 39000);
    EXPECT_EQ(model.GetShadingCurves(curves, nullptr, &on), -1);
    ASSERT_EQ(model.GetShadingCurves(curves, channels, &on), 0);
    EXPECT_TRUE(on);

    QanZTorvexShadingRecord record;
    record.m_Kind = 2;
    record.m_Radius = 21.64;
    const uint8_t falloff[7] = {2, 2, 3, 3, 4, 4, 6};
    for (int32_t k = 0; k < 7; ++k) {
        record.m_Tables[0][k] = falloff[k] / 64.0;
        record.m_Tables[1][k] = 4 / 64.0;
        record.m_Tables[2][k] = 1 / 64.0;
    }
    record.m_RangeStart = 1.0;
    record.m_RangeWidth[0] = record.m_RangeWidth[1] = record.m_RangeWidth[2] = 1.0;
    record.m_StartAperture = 2.0;
    QanZTorvexSensorRecord sensor;
    sensor.m_Width = 6000;
    sensor.m_Height = 4000;
    sensor.m_Pitch = 39000;
    QanZTorvexShading engine(record, sensor, model.GetISO());
    for (int32_t i = 0; i < 4; ++i) {
        QanZCnvPolyLine expected;
        ASSERT_EQ(engine.MakeCurve(&expected, channels[i]), 0);
        ASSERT_GT(expected.GetCount(), 1);
        ASSERT_EQ(curves.GetData()[i].GetCount(), expected.GetCount()) << i;
        for (int32_t k = 0; k < expected.GetCount(); ++k) {
            EXPECT_EQ(curves.GetData()[i].GetPoints()[k].x, expected.GetPoints()[k].x);
            EXPECT_EQ(curves.GetData()[i].GetPoints()[k].y, expected.GetPoints()[k].y);
        }
    }

    // ModeC 1: curves, not switched on; a zero aperture byte: no curves at all.
    Set(Undefined(566, Record566(0x22, 1, 0, 0)));
    ASSERT_EQ(model.GetShadingCurves(curves, channels, &on), 0);
    EXPECT_FALSE(on);
    Bytes off = Record566(0x22, 2, 0, 0);
    off[90] = 0;
    Set(Undefined(566, off));
    QanZBuffer<QanZCnvPolyLine> untouched;
    ASSERT_TRUE(untouched.Alloc(1, true));
    ASSERT_EQ(model.GetShadingCurves(untouched, channels, &on), 0);
    EXPECT_EQ(untouched.GetData()[0].GetCount(), 0);
}

TEST_F(TorvexLens, IlluminationGuardsAndSensitivity)
{
    model.m_bMakerNoteBigEndian = true;
    QanZCnvPolyLine curve;
    bool on = false;
    T::_VXR_LENS_CORRECTION record{};
    Set(Undefined(566, Record566(0x22, 2, 0, 0)));
    ASSERT_EQ(model.GetLensCorrectionData(&record), 0);
    EXPECT_EQ(model.GetIlluminationCurve(&curve, &on, record), -1) << "no image areas";
    SetAreas(model, 0);
    EXPECT_EQ(model.GetIlluminationCurve(&curve, &on, record), -1) << "a zero pitch gives no sensor size";
    SetAreas(model, 39000);
    ASSERT_EQ(model.GetIlluminationCurve(&curve, &on, record), 0);
    EXPECT_TRUE(on);
    const QanZCnvPolyLine plain = curve;

    // ISO 6400 changes nothing; 12800 lifts the fall-off by at most a tenth.
    model.InsertExifIFD(QanZTiffExifIFD(), -1);
    model.SetExifTag(Short(34855, {6400}), 0);
    ASSERT_EQ(model.GetIlluminationCurve(&curve, &on, record), 0);
    for (int32_t k = 0; k < 8; ++k)
        EXPECT_DOUBLE_EQ(curve.GetPoints()[k].y, plain.GetPoints()[k].y);
    model.SetExifTag(Short(34855, {12800}), 0);
    ASSERT_EQ(model.GetIlluminationCurve(&curve, &on, record), 0);
    for (int32_t k = 1; k < 8; ++k) {
        const double before = 1.0 / plain.GetPoints()[k].y - 1.0;
        const double after = 1.0 / curve.GetPoints()[k].y - 1.0;
        EXPECT_LE(after, before + 1e-12);
        EXPECT_GE(after, before * 0.9 - 1e-12);
    }
    record.ModeC = 0;
    curve.Reset();
    EXPECT_EQ(model.GetIlluminationCurve(&curve, &on, record), 0);
    EXPECT_EQ(curve.GetCount(), 0);
}

// The packed record of tag 519 for camera type 14 (class 2, 91 bytes).
Bytes Record519(bool converter)
{
    Bytes v(91, 0);
    v[2] = 0x20; // valid, reference radius 21.64
    if (converter) {
        v[30] = 4 << 3;
        v[31] = 16;
    }
    v[65] = 0x10; // D1 = 256
    return v;
}

TEST_F(TorvexLens, PackedRecordPath)
{
    SetCameraType(model, 14);
    int32_t lensClass = -5;
    ASSERT_EQ(model.GetLensDataClass(&lensClass), 0);
    EXPECT_EQ(lensClass, 2);
    QanZCnvPolyLine distortion, red, blue;
    double cx = 0, cy = 0;
    bool dOn = false, caOn = true;
    const int32_t rect[4] = {0, 0, 6000, 4000};
    Set(Undefined(519, Bytes(90, 0x20)));
    EXPECT_EQ(model.GetLensCorrection(rect, &distortion, &red, &blue, &cx, &cy, &dOn, &caOn), -1) << "90 bytes";
    Set(Byte(125, {1, 0, 0}));
    Set(Undefined(519, Record519(false)));
    ASSERT_EQ(model.GetLensCorrection(rect, &distortion, &red, &blue, &cx, &cy, &dOn, &caOn), 0);
    EXPECT_TRUE(dOn);
    EXPECT_FALSE(caOn);
    const double plain = distortion.GetPoints()[10].y;
    EXPECT_NEAR(plain, 256 / 16384.0 * std::pow(14.131 / 21.64, 7), 1e-15);
    EXPECT_EQ(red.GetCount(), 11) << "the recorded sRGB default is invertible";
    EXPECT_DOUBLE_EQ(cx, 0.5) << "no tag 555";
    Set(Undefined(519, Record519(true)));
    Set(Undefined(555, {0, 0, 0, 0, 0, 16, 0, 0}));
    ASSERT_EQ(model.GetLensCorrection(rect, &distortion, &red, &blue, &cx, &cy, &dOn, &caOn), 0);
    EXPECT_NEAR(distortion.GetPoints()[10].y, plain / 128.0, 1e-15) << "the converter doubles the radius";
    EXPECT_NEAR(cx, (3000 - std::sqrt(3000.0 * 3000 + 2000.0 * 2000) / 14.131) / 6000, 1e-12);
}

TEST_F(TorvexLens, DefaultsAndApertureCorrection)
{
    model.m_bMakerNoteBigEndian = true;
    bool dFrom = true, caFrom = true, iOn = false, fOn = false;
    int32_t dSet = -9, caSet = -9, iLevel = 0, fLevel = 0, fifth = 9;
    EXPECT_EQ(model.GetLensCorrectionDefaults(&dFrom, &dSet, &caFrom, &caSet, &iOn, &iLevel, &fOn, &fLevel, &fifth),
              -1);
    Set(Byte(125, {0, 0, 0x05, 0x1B}));
    Set(Undefined(566, Record566(0x13, 2, 1, 0)));
    ASSERT_EQ(model.GetLensCorrectionDefaults(&dFrom, &dSet, &caFrom, &caSet, &iOn, &iLevel, &fOn, &fLevel, &fifth),
              0);
    EXPECT_TRUE(dFrom);
    EXPECT_EQ(dSet, 0);
    EXPECT_FALSE(caFrom);
    EXPECT_EQ(caSet, 1);
    EXPECT_TRUE(iOn);
    EXPECT_EQ(iLevel, 3);
    EXPECT_TRUE(fOn);
    EXPECT_EQ(fLevel, 2);
    EXPECT_EQ(fifth, 1);

    // Aperture correction: ModeE -1 takes the F-number; type 22, F8 gives 0.75.
    const Bytes withoutE = Record566(0x22, 2, 0, 0);
    Set(Undefined(566, Bytes(withoutE.begin(), withoutE.begin() + 107)));
    SetCameraType(model, 22);
    Set(Short(19, {80}));
    double strength = -1;
    ASSERT_EQ(model.GetApertureCorrectionStrength(&strength, nullptr), 0);
    EXPECT_DOUBLE_EQ(strength, 0.75);
    EXPECT_TRUE(model.IsApertureCorrectionAvailable());
    Set(Short(19, {20}));
    ASSERT_EQ(model.GetApertureCorrectionStrength(&strength, nullptr), 0);
    EXPECT_DOUBLE_EQ(strength, 0.0);
    Set(Short(19, {0}));
    EXPECT_EQ(model.GetApertureCorrectionStrength(&strength, nullptr), -1);
    EXPECT_FALSE(model.IsApertureCorrectionAvailable());
    SetCameraType(model, 16);
    Set(Short(19, {80}));
    EXPECT_FALSE(model.IsApertureCorrectionAvailable());
    Set(Undefined(566, Record566(0x22, 2, 0, 1)));
    EXPECT_TRUE(model.IsApertureCorrectionAvailable()) << "ModeE 1";
}

// --- Camera settings ----------------------------------------------------------------------

TEST_F(TorvexLens, FinishingBlockAndSoftwareVersion)
{
    model.InsertIFD(QanZTiffExifIFD(), -1);
    Set(Undefined(583, Bytes(47, 1)));
    EXPECT_FALSE(model.HasFinishingBlock());
    Bytes block(48, 0);
    block[1] = 5;
    block[34] = 0xAB;
    block[47] = 9;
    Set(Undefined(583, block));
    SetCameraType(model, 35);
    model.SetTag(Ascii(305, "Photryx 5 Ver. 5.9.1"), 0);
    EXPECT_FALSE(model.HasFinishingBlock());
    EXPECT_FALSE(model.IsNewAdjustmentScale());
    model.SetTag(Ascii(305, "Photryx 5 Ver. 5.9.3"), 0);
    ASSERT_TRUE(model.HasFinishingBlock());
    T::_VXR_FINISHING_BLOCK b{};
    ASSERT_EQ(model.GetFinishingBlock(&b), 0);
    EXPECT_EQ(b.Element[0], model.IsMakerNoteBigEndian() ? 5 : 0x500);
    EXPECT_EQ(b.Bytes[0], 0xAB);
    EXPECT_TRUE(model.IsNewAdjustmentScale());
    model.SetTag(Ascii(305, "Photryx 5 Ver. 6.0.0"), 0);
    EXPECT_TRUE(model.IsNewAdjustmentScale());
    model.SetTag(Ascii(305, "Other"), 0);
    EXPECT_TRUE(model.IsNewAdjustmentScale()) << "type 35 is beyond 34";
    SetCameraType(model, 22);
    EXPECT_FALSE(model.IsNewAdjustmentScale());
}

TEST_F(TorvexLens, BracketSettings)
{
    int16_t code = 0, step = 0;
    bool extended = true;
    int32_t form = 0;
    double ev = 7;
    SetCameraType(model, 20);
    Set(Short(24, {4}));
    EXPECT_EQ(model.GetBracketSettings(&code, &extended, &form, &step, &ev), -1);
    EXPECT_EQ(code, 4);
    EXPECT_FALSE(extended);
    struct Case {
        uint16_t code;
        uint16_t second;
        int16_t result;
        double ev;
    };
    for (const Case c : {Case{4100, 0x0000, 0, 2.0}, Case{13, 0x0000, 0, 0.0}, Case{0, 0x08C4, 0, -1.0},
                         Case{0, 0x0884, 0, 1.0}, Case{0, 0x0844, -1, 1.0}, Case{0, 0x0307, 0, 7.0}}) {
        Set(Short(24, {c.code, c.second}));
        ev = 99;
        EXPECT_EQ(model.GetBracketSettings(&code, &extended, &form, &step, &ev), c.result) << c.second;
        EXPECT_DOUBLE_EQ(ev, c.ev) << c.second;
        EXPECT_TRUE(extended);
    }
    SetCameraType(model, 3);
    EXPECT_EQ(model.GetBracketSettings(&code, &extended, &form, &step, &ev), -1);
}

TEST_F(TorvexLens, FinishingChoiceDisplaySettingsAndSensorSize)
{
    int32_t out[10] = {};
    SetCameraType(model, 28);
    ASSERT_EQ(model.GetFinishingChoice(2, &out[0], nullptr, &out[1], &out[2], &out[3], &out[4], &out[5], &out[6],
                                       &out[7], &out[8]),
              0);
    EXPECT_EQ(out[0], 24);
    EXPECT_EQ(out[2], -2) << "level 5";
    SetCameraType(model, 16);
    Set(Undefined(565, {5, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    ASSERT_EQ(model.GetFinishingChoice(0, &out[0], nullptr, &out[1], &out[2], &out[3], &out[4], &out[5], &out[6],
                                       &out[7], &out[8]),
              0);
    EXPECT_EQ(out[0], 25);
    EXPECT_EQ(out[1], 3) << "level 4 less its offset";
    EXPECT_EQ(out[8], 12);

    int32_t s[5];
    Set(Byte(125, {1, 1, 1, 1}));
    ASSERT_EQ(model.GetLensCorrectionSettingsForDisplay(&s[0], &s[1], &s[2], &s[3], &s[4]), 0);
    EXPECT_EQ(s[1], -1);
    EXPECT_EQ(s[2], -1);
    SetCameraType(model, 22);
    ASSERT_EQ(model.GetLensCorrectionSettingsForDisplay(&s[0], &s[1], &s[2], &s[3], &s[4]), 0);
    EXPECT_EQ(s[1], 1);

    double w = 0, h = 0;
    ASSERT_EQ(model.GetSensorDimensions(&w, &h), 0);
    EXPECT_DOUBLE_EQ(w, 23.5700828) << "the type's row";
    SetAreas(model, 39000);
    ASSERT_EQ(model.GetSensorDimensions(&w, &h), 0);
    EXPECT_DOUBLE_EQ(w, 23.4);
    Set(Short(53, {1024, 512}));
    ASSERT_EQ(model.GetSensorDimensions(&w, &h), 0);
    EXPECT_DOUBLE_EQ(w, 2.0);
    EXPECT_DOUBLE_EQ(h, 1.0);
}

// --- Partner calibration block ---------------------------------------------------------

Bytes PartnerBlock()
{
    Bytes b(7792, 0);
    std::memcpy(b.data() + 7424, "Samsung", 7);
    std::memcpy(b.data() + 7432, "1.2\0" "3", 5);
    auto put = [&b](size_t at, int32_t v) {
        for (int32_t i = 0; i < 4; ++i)
            b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (24 - 8 * i));
    };
    for (int32_t k = 0; k < 11; ++k) {
        put(7492 + 4 * k, k == 0 ? 100 : 0);
        put(7536 + 4 * k, k == 0 ? 3995 : 4095 * k / 10);
        put(7616 + 4 * k, k == 0 ? 355 : 255 * k / 10);
    }
    put(7580 + 0, 128 - 100); // s[0] + key[0] = 128: row 2, column 2
    put(7580 + 4, 64);         // s[1]: row 1, column 2
    put(7580 + 8, 256);        // s[2]: row 0, column 2
    put(7660 + 0, 356);        // t[0] - key[0] = 256
    for (int32_t r = 0; r < 5; ++r)
        put(7712 + 16 * r + 12, r * 1000);
    put(7696, -7);
    return b;
}

TEST(QanZSamsungMakerNoteData, DecodesTheBlock)
{
    QanZTiffExifTag tag = Undefined(1023, PartnerBlock());
    QanZSamsungMakerNoteData data;
    ASSERT_EQ(tag.DecodeSamsungCalibration(data), 0);
    EXPECT_STREQ(static_cast<const char*>(data.m_strVersion), "1.23");
    EXPECT_DOUBLE_EQ(data.m_ariTone[0].x, 1.0);
    EXPECT_DOUBLE_EQ(data.m_ariTone[0].y, 1.0);
    EXPECT_DOUBLE_EQ(data.m_CMsRGB.m[2][2], 0.5);
    EXPECT_DOUBLE_EQ(data.m_CMsRGB.m[1][2], 0.25);
    EXPECT_DOUBLE_EQ(data.m_CMsRGB.m[0][2], 1.0);
    EXPECT_DOUBLE_EQ(data.m_CMadobeRGB.m[2][2], 1.0);
    EXPECT_EQ(data.m_ariCTtable[4][3], 4000);
    EXPECT_EQ(data.m_ariCapGain[0], -7);
    ASSERT_EQ(tag.DecodeSamsungCalibration(data), 0);
    EXPECT_STREQ(static_cast<const char*>(data.m_strVersion), "1.23") << "replaced, not appended";

    Bytes shortBlock = PartnerBlock();
    shortBlock.pop_back();
    EXPECT_EQ(Undefined(1023, shortBlock).DecodeSamsungCalibration(data), -1);
    Bytes upper = PartnerBlock();
    std::memcpy(upper.data() + 7424, "SAMSUNG", 7);
    EXPECT_EQ(Undefined(1023, upper).DecodeSamsungCalibration(data), -1);
    EXPECT_EQ(Byte(1023, PartnerBlock()).DecodeSamsungCalibration(data), -1);
}

const char* Collect(const char* text, void* user)
{
    static_cast<std::string*>(user)->append(text);
    return text;
}

TEST(QanZSamsungMakerNoteData, DumpAddsTheBlockInOnePiece)
{
    QanZTiffExifTorvex model;
    model.SetMakerNoteTag(Short(8, {4}), 0);
    std::string plain;
    ASSERT_EQ(model.Dump(Collect, &plain), 0);
    EXPECT_EQ(plain.find("Samsung MakerNote Data:"), std::string::npos);
    EXPECT_NE(plain.find("ImagQuality"), std::string::npos);
    model.SetMakerNoteTag(Undefined(1023, PartnerBlock()), 0);
    std::string text;
    ASSERT_EQ(model.Dump(Collect, &text), 0);
    const size_t at = text.find("Samsung MakerNote Data:\n");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(text.find("\tm_strVersion: 1.23\n"), std::string::npos);
    EXPECT_NE(text.find("\tm_CMsRGB: (1.000000, 0.250000, 0.500000)\n"), std::string::npos);
    EXPECT_NE(text.find("\tm_ariKey: 100 0 0 0 0 0 0 0 0 0 0\n"), std::string::npos);
    EXPECT_NE(text.find("\t4: 0, 0, 0, 4000\n"), std::string::npos);
    EXPECT_NE(text.find("\tm_ariCapGain: -7, 0, 0, 0\n"), std::string::npos);
}

} // namespace
