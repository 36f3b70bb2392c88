// Tone curves, white balance, colour matrices and the white-balance calibration
// from the maker note.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "qanbasiclibs/qanz/colour/QanZColorCIE.h"
#include "qanbasiclibs/qanz/colour/QanZWBCalc.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvex.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"
#include "tests/qanbasiclibs/qanz/makernote/MakerNoteFixture.h"

namespace {

using namespace makernotetest;
using T = QanZTiffExifTorvex;

class TorvexTone : public ::testing::Test {
protected:
    void Set(const QanZTiffExifTag& tag) { ASSERT_EQ(model.SetMakerNoteTag(tag, 0), 0); }
    TestCameraTable cameras;
    QanZTiffExifTorvex model;
};

// --- Tone ----------------------------------------------------------------------------

TEST_F(TorvexTone, ImageFinishingModeFromExposureOrFinishing)
{
    int32_t mode = 0;
    EXPECT_EQ(model.GetImageFinishingMode(&mode), -1);
    EXPECT_EQ(mode, -1);
    Set(Byte(51, {0, 23, 0}));
    ASSERT_EQ(model.GetImageFinishingMode(&mode), 0);
    EXPECT_EQ(mode, 21);
    Set(Byte(51, {21, 23, 0}));
    Set(Short(79, {10}));
    ASSERT_EQ(model.GetImageFinishingMode(&mode), 0);
    EXPECT_EQ(mode, 1) << "first byte 21 ignores the program";
    Set(Short(79, {7}));
    ASSERT_EQ(model.GetImageFinishingMode(&mode), 0);
    EXPECT_EQ(mode, 23);
    Set(Short(79, {0x8001}));
    ASSERT_EQ(model.GetImageFinishingMode(&mode), 0);
    EXPECT_EQ(mode, 0x8001);
}

QanZBufferINT8U Table(uint8_t base, uint8_t last)
{
    QanZBufferINT8U t(4096, true);
    std::memset(t.GetData(), base, 4096);
    t.GetData()[4095] = last;
    return t;
}

TEST_F(TorvexTone, TablesBecomeFullOrCompactCurves)
{
    QanZCnvPolyLine curve;
    ASSERT_EQ(T::ToneTableToCurve(Table(10, 200), true, &curve), 0);
    ASSERT_EQ(curve.GetCount(), 3);
    EXPECT_DOUBLE_EQ(curve.GetPoints()[1].x, 1.0);
    EXPECT_DOUBLE_EQ(curve.GetPoints()[2].x, 1.0);
    ASSERT_EQ(T::ToneTableToCompactCurve(Table(10, 10), &curve), 0);
    EXPECT_EQ(curve.GetCount(), 2);
    ASSERT_EQ(T::ToneTableToCurve(Table(10, 10), false, &curve), 0);
    EXPECT_EQ(curve.GetCount(), 4096);
    QanZBufferINT8U small(100, true);
    EXPECT_EQ(T::ToneTableToCurve(small, false, &curve), -2);
    EXPECT_EQ(T::ToneTableToCurve(small, false, nullptr), -1);
}

TEST_F(TorvexTone, BuiltInTablesKeepTheirTellingRows)
{
    struct Row {
        int32_t table;
        uint8_t v64, v256, v1024, v2048, v3072;
        int32_t first255;
    };
    const Row rows[] = {{1, 9, 57, 179, 226, 246, 4072},  {2, 24, 118, 223, 246, 252, 4011},
                        {3, 22, 74, 165, 212, 238, 3982}, {4, 40, 118, 205, 238, 250, 3840},
                        {5, 28, 87, 176, 219, 241, 4014}, {6, 28, 87, 184, 231, 250, 4005},
                        {7, 12, 72, 195, 237, 249, 4042}};
    for (const Row& r : rows) {
        QanZBufferINT8U t;
        ASSERT_TRUE(T::GetBuiltInToneTable(r.table, &t));
        const uint8_t* v = t.GetData();
        EXPECT_EQ(v[0], 0);
        EXPECT_EQ(v[64], r.v64);
        EXPECT_EQ(v[256], r.v256);
        EXPECT_EQ(v[1024], r.v1024);
        EXPECT_EQ(v[2048], r.v2048);
        EXPECT_EQ(v[3072], r.v3072);
        EXPECT_EQ(v[r.first255 - 1], 254);
        EXPECT_EQ(v[r.first255], 255);
        for (int32_t i = 1; i < 4096; ++i)
            ASSERT_LE(v[i - 1], v[i]) << r.table;
    }
    QanZBufferINT16U pre;
    ASSERT_TRUE(T::GetPreToneTable(&pre));
    EXPECT_EQ(pre.GetValidCount(), 16385);
    EXPECT_EQ(pre.GetData()[4096], 4229);
    EXPECT_EQ(pre.GetData()[12288], 12197);
    EXPECT_EQ(pre.GetData()[16383], 16383);
    EXPECT_EQ(pre.GetData()[16384], 16383);
    QanZBufferINT8U s1;
    QanZBufferINT8U s2;
    ASSERT_TRUE(T::GetShadowTable(1, &s1));
    ASSERT_TRUE(T::GetShadowTable(2, &s2));
    EXPECT_EQ(s1.GetData()[0], 255);
    EXPECT_EQ(s1.GetData()[128], 201);
    EXPECT_EQ(s1.GetData()[507], 129);
    EXPECT_EQ(s1.GetData()[508], 128);
    EXPECT_EQ(s2.GetData()[32], s1.GetData()[64]);
    EXPECT_EQ(s2.GetData()[254], 128);
    EXPECT_EQ(s2.GetData()[3000], 128);
    QanZBufferINT16U gain;
    ASSERT_TRUE(T::GetRangeGainTable(&gain));
    const int32_t rowsAt[] = {0, 127, 128, 256, 512, 768, 958, 959, 1023};
    const uint16_t values[] = {8192, 8192, 8187, 7556, 6296, 5036, 4100, 4096, 4096};
    for (int32_t i = 0; i < 9; ++i)
        EXPECT_EQ(gain.GetData()[rowsAt[i]], values[i]) << rowsAt[i];
}

TEST_F(TorvexTone, BuiltInCurveChoice)
{
    QanZCnvPolyLine curve;
    EXPECT_EQ(T::GetBuiltInToneCurve(0, 19, 0, false, &curve), -3);
    ASSERT_EQ(T::GetBuiltInToneCurve(23, 19, 1, false, &curve), 0);
    EXPECT_DOUBLE_EQ(curve.GetPoints()[64].y, 24 / 255.0) << "tone 2";
    ASSERT_EQ(T::GetBuiltInToneCurve(5, 16, 0, false, &curve), 0);
    EXPECT_DOUBLE_EQ(curve.GetPoints()[64].y, 22 / 255.0) << "tone 3";
    ASSERT_EQ(T::GetBuiltInToneCurve(65537, 31, -1, false, &curve), 0);
    EXPECT_DOUBLE_EQ(curve.GetPoints()[1024].y, 184 / 255.0) << "tone 6";
    EXPECT_EQ(T::GetBuiltInToneCurve(0, 30, -1, false, nullptr), -1);
}

// A "CompressToneTbl" value of one entry in the maker note's order.
Bytes Compressed(int32_t kind, const std::vector<uint32_t>& plain, bool big)
{
    Bytes entry;
    Put32(entry, 0, big);
    Put16(entry, static_cast<uint32_t>(kind), big);
    Put16(entry, static_cast<uint32_t>(plain.size()), big);
    const uint32_t step = 0x01010101;
    const uint32_t key = 0x13572468;
    Put32(entry, step, big);
    Put32(entry, key, big);
    uint32_t accumulator = 0;
    for (uint32_t w : plain) {
        Put32(entry, w ^ ~accumulator ^ key, big);
        accumulator += step;
    }
    Bytes value;
    Put16(value, 1, big);
    Put16(value, static_cast<uint32_t>(entry.size()), big);
    value.insert(value.end(), entry.begin(), entry.end());
    return value;
}

TEST_F(TorvexTone, CompressedToneTables)
{
    for (bool big : {true, false}) {
        model.m_bMakerNoteBigEndian = big;
        std::vector<uint32_t> words(1024);
        for (uint32_t i = 0; i < 1024; ++i)
            words[i] = (i & 0xFF) * 0x01010101u;
        QanZBufferINT8U value;
        Bytes bytes = Compressed(4096, words, big);
        value.Alloc(static_cast<int32_t>(bytes.size()), true);
        std::memcpy(value.GetData(), bytes.data(), bytes.size());
        QanZBuffer<QanZBufferINT8U> tables;
        int32_t kind = 0;
        ASSERT_EQ(model.DecodeCompressToneTbl(value, tables, &kind), 0);
        EXPECT_EQ(kind, 4096);
        EXPECT_EQ(tables.GetData()[0].GetData()[4 * 5 + 2], 5);

        // Run-length: 256 runs of value v, run 16 each (the two 16-bit halves in
        // the maker note's order).
        std::vector<uint32_t> runs(256);
        for (uint32_t i = 0; i < 256; ++i)
            runs[i] = big ? (i << 16) | 16 : (16u << 16) | i;
        bytes = Compressed(512, runs, big);
        value.Alloc(static_cast<int32_t>(bytes.size()), true);
        std::memcpy(value.GetData(), bytes.data(), bytes.size());
        ASSERT_EQ(model.DecodeCompressToneTbl(value, tables, &kind), 0);
        EXPECT_EQ(kind, 512);
        EXPECT_EQ(tables.GetData()[0].GetData()[16 * 7 + 3], 7);
        EXPECT_EQ(tables.GetData()[0].GetData()[4095], 255);

        bytes = Compressed(4096, std::vector<uint32_t>(10, 0), big);
        value.Alloc(static_cast<int32_t>(bytes.size()), true);
        std::memcpy(value.GetData(), bytes.data(), bytes.size());
        EXPECT_EQ(model.DecodeCompressToneTbl(value, tables, &kind), -1) << "an incomplete last entry";
        bytes.resize(bytes.size() - 4);
        value.Alloc(static_cast<int32_t>(bytes.size()), true);
        std::memcpy(value.GetData(), bytes.data(), bytes.size());
        EXPECT_EQ(model.DecodeCompressToneTbl(value, tables, &kind), -1) << "words past the value";
    }
}

TEST_F(TorvexTone, DefaultToneCurveSources)
{
    QanZCnvPolyLine curve;
    EXPECT_EQ(model.GetToneCurve(0, false, nullptr), -10007);
    // Mode 5 on type 19 without any table: the parametric curve.
    SetCameraType(model, 19);
    ASSERT_EQ(model.GetToneCurve(5, true, &curve), 0);
    QanZCnvPolyLine parametric;
    parametric.MakeToneCurve(1.15, 1.5, 0.461);
    ASSERT_EQ(curve.GetCount(), parametric.GetCount());
    EXPECT_DOUBLE_EQ(curve.GetPoints()[1].y, parametric.GetPoints()[1].y);
    // Mode 23 on type 13 uses the built-in table even with a tone table.
    SetCameraType(model, 13);
    Set(Byte(1026, Bytes(4096, 200)));
    ASSERT_EQ(model.GetToneCurve(23, false, &curve), 0);
    EXPECT_DOUBLE_EQ(curve.GetPoints()[64].y, 9 / 255.0);
    // Mode 0 on type 22 with version 6 and compressed tables takes the table of
    // the mode's set.
    SetCameraType(model, 22);
    Set(Byte(0, {6, 0, 0, 0}));
    std::vector<uint32_t> words(1024, 0x40404040);
    Set(Undefined(1028, Compressed(4096, words, model.IsMakerNoteBigEndian())));
    ASSERT_EQ(model.GetToneCurve(0, true, &curve), 0) << "no set: table 1026";
    EXPECT_DOUBLE_EQ(curve.GetPoints()[0].y, 200 / 255.0);
    Bytes sets;
    const bool big = model.IsMakerNoteBigEndian();
    Put16(sets, 12, big);
    for (uint16_t id : {129, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 263})
        Put16(sets, id, big);
    Put16(sets, 1, big);
    Put16(sets, 0, big);
    Put16(sets, 0, big); // tone table 0
    sets.resize(sets.size() + 22, 0);
    Set(Undefined(538, sets));
    ASSERT_EQ(model.GetToneCurve(0, true, &curve), 0);
    EXPECT_DOUBLE_EQ(curve.GetPoints()[0].y, 0x40 / 255.0);
}

TEST_F(TorvexTone, PreToneAndShadowCurves)
{
    QanZCnvPolyLine curve;
    SetCameraType(model, 32);
    ASSERT_EQ(model.GetPreToneCurve(1, &curve), 0);
    EXPECT_EQ(curve.GetCount(), 2);
    ASSERT_EQ(model.GetPreToneCurve(2, &curve), 0);
    ASSERT_EQ(curve.GetCount(), 16385);
    EXPECT_DOUBLE_EQ(curve.GetPoints()[16384].x, 16384 / 16383.0);
    SetCameraType(model, 22);
    ASSERT_EQ(model.GetPreToneCurve(2, &curve), 0);
    EXPECT_EQ(curve.GetCount(), 2) << "not a later type";

    ASSERT_EQ(model.GetShadowCorrectionCurve(true, false, 0.0, &curve), 0);
    ASSERT_EQ(curve.GetCount(), 4096);
    for (int32_t i = 0; i < 4096; i += 97)
        EXPECT_DOUBLE_EQ(curve.GetPoints()[i].y, 1.0);
    ASSERT_EQ(model.GetShadowCorrectionCurve(true, false, 1.0, &curve), 0);
    EXPECT_DOUBLE_EQ(curve.GetPoints()[0].y, 255 / 128.0);
    // A later type with range setting 1: the range gain on top.
    SetCameraType(model, 33);
    Set(Undefined(105, {1}));
    ASSERT_EQ(model.GetShadowCorrectionCurve(false, false, 1.0, &curve), 0);
    ASSERT_EQ(curve.GetCount(), 1024);
    EXPECT_DOUBLE_EQ(curve.GetPoints()[0].y, 2.0);
    ASSERT_EQ(model.GetShadowCorrectionCurve(true, false, 1.0, &curve), 0);
    EXPECT_DOUBLE_EQ(curve.GetPoints()[0].y, 2.0 * 255 / 128.0);
    ASSERT_EQ(model.GetShadowCorrectionCurve(false, true, 1.0, &curve), 0);
    EXPECT_EQ(curve.GetCount(), 0);
    EXPECT_EQ(model.GetShadowCorrectionCurve(false, true, 1.0, nullptr), -10007);
}

// --- White balance and matrices ---------------------------------------------------------

TEST_F(TorvexTone, PresetsTakeTargetsOnlyFromSupportedTypes)
{
    Set(Short(526, {8192, 8192, 8192, 4096}));
    Set(Undefined(84, {0xBC, 0x3E, 0, 0}));
    double r = 0, b = 0, g = 0, t = 1, o = 1;
    SetCameraType(model, 1);
    ASSERT_EQ(model.GetPresetWBShady(&r, &b, &g, &t, &o), 0);
    EXPECT_DOUBLE_EQ(t, 7593);
    EXPECT_DOUBLE_EQ(o, -0.004);
    EXPECT_DOUBLE_EQ(b, 0.5);
    SetCameraType(model, 22);
    ASSERT_EQ(model.GetPresetWBShady(&r, &b, &g, &t, &o), 0);
    EXPECT_DOUBLE_EQ(t, 5000);
    model.DeleteMakerNoteTag(0, 84);
    t = 3;
    EXPECT_EQ(model.GetPresetWBShady(&r, &b, &g, &t, &o), -1);
    EXPECT_DOUBLE_EQ(t, 3);
    EXPECT_EQ(model.GetPresetWBShady(&r, &b, &g, nullptr, &o), 0);
}

TEST_F(TorvexTone, AnalogGainsTargetListAndPresetGain)
{
    double r = 0, b = 0, g = 0;
    SetCameraType(model, 22);
    model.m_bMakerNoteBigEndian = true;
    Bytes analog;
    for (uint32_t v : {8192u, 4096u, 4096u, 4096u})
        Put16(analog, v, true);
    Set(Undefined(542, analog));
    ASSERT_EQ(model.GetWBAnalog(&r, &b, &g), 0);
    EXPECT_DOUBLE_EQ(r, 2.0);
    EXPECT_DOUBLE_EQ(b, 1.0);
    SetCameraType(model, 1);
    ASSERT_EQ(model.GetWBAnalog(&r, &b, &g), 0);
    EXPECT_DOUBLE_EQ(r, 1.0);

    QanZBuffer<T::_VXR_WBPRESET_TARGET> list;
    EXPECT_EQ(model.GetPresetWBTargetList(list), -1);
    SetCameraType(model, 20);
    ASSERT_EQ(model.GetPresetWBTargetList(list), 0);
    ASSERT_EQ(list.GetValidCount(), 9);
    EXPECT_DOUBLE_EQ(list.GetData()[3].Temperature, 2857);
    SetCameraType(model, 22);
    Bytes targets = {9};
    for (uint32_t i = 0; i < 9; ++i) {
        targets.push_back(static_cast<uint8_t>(i));
        Put16(targets, i == 0 ? 0 : 48190, true);
        Put16(targets, static_cast<uint16_t>(-50), true);
    }
    Set(Undefined(556, Bytes(targets.begin(), targets.begin() + 45)));
    EXPECT_EQ(model.GetPresetWBTargetList(list), -1);
    Set(Undefined(556, targets));
    ASSERT_EQ(model.GetPresetWBTargetList(list), 0);
    EXPECT_DOUBLE_EQ(list.GetData()[0].Temperature, 53190);
    EXPECT_DOUBLE_EQ(list.GetData()[1].Temperature, 5000);
    EXPECT_DOUBLE_EQ(list.GetData()[1].Offset, -0.005);

    EXPECT_EQ(model.GetPresetWBGain(0, nullptr, &b), -10007);
    EXPECT_EQ(model.GetPresetWBGain(0, &r, &b), -1);
    Bytes gains = {9};
    for (uint32_t i = 0; i < 9; ++i) {
        gains.push_back(static_cast<uint8_t>(i + 1));
        for (uint32_t v : {8192u * (i + 1), 8192u, 8192u, 8192u})
            Put16(gains, v & 0xFFFF, true);
    }
    Set(Undefined(557, gains));
    ASSERT_EQ(model.GetPresetWBGain(3, &r, &b), 0);
    EXPECT_DOUBLE_EQ(r, 3.0);
    EXPECT_EQ(model.GetPresetWBGain(0, &r, &b), -10002);
    EXPECT_DOUBLE_EQ(r, 1.0);
}

TEST_F(TorvexTone, MatricesAndTheirDefaults)
{
    double m[9];
    double a[9];
    SetCameraType(model, 1);
    EXPECT_EQ(model.GetSRGBToAdobeRGBMatrix(m), -1);
    ASSERT_EQ(model.GetSensorToSRGBMatrix(m), 0);
    EXPECT_DOUBLE_EQ(m[0], 1.38218706927127);
    SetCameraType(model, 20);
    Set(Undefined(541, Bytes(18, 0)));
    ASSERT_EQ(model.GetSensorToSRGBMatrix(m), 0);
    EXPECT_DOUBLE_EQ(m[0], 1.32813) << "type 20 keeps its fixed matrix";
    ASSERT_EQ(model.GetSRGBToAdobeRGBMatrix(m), 0);
    EXPECT_DOUBLE_EQ(m[8], 0.714966);
    SetCameraType(model, 22);
    Bytes stored;
    for (int32_t k = 0; k < 9; ++k)
        Put16(stored, k == 0 ? 8192 : 0, model.IsMakerNoteBigEndian());
    Set(Undefined(540, stored));
    ASSERT_EQ(model.GetSRGBToAdobeRGBMatrix(m), 0);
    EXPECT_DOUBLE_EQ(m[8], 1.0) << "stored element 0 lands in row 2, column 2";
    EXPECT_DOUBLE_EQ(m[0], 0.0);
    model.DeleteMakerNoteTag(0, 541);
    m[0] = 9;
    EXPECT_EQ(model.GetSensorToSRGBMatrix(m), -1);
    EXPECT_DOUBLE_EQ(m[0], 9);

    // Only tag 515: both defaults, S and S·F.
    Set(SShort(515, {1, 2, 3, 4, 5, 6, 7, 8, 9}));
    ASSERT_EQ(model.GetColorMatrices(m, a), 0);
    EXPECT_DOUBLE_EQ(m[0], 1.2976);
    EXPECT_NEAR(a[0], 1.239777, 1e-6);
    EXPECT_NEAR(a[1], -0.1125, 1e-6);
    EXPECT_NEAR(a[2], -0.046495, 1e-6);
    EXPECT_NEAR(a[5], -0.196275, 1e-6);
    EXPECT_NEAR(a[8], 1.242648, 1e-6);
    Set(SShort(516, {8192, 0, 0, 0, 8192, 0, 0, 0, 8192}));
    ASSERT_EQ(model.GetColorMatrices(m, a), 0);
    EXPECT_DOUBLE_EQ(a[4], 1.0);
    EXPECT_DOUBLE_EQ(m[0], 9 / 8192.0);
    SetCameraType(model, 37);
    model.DeleteMakerNoteTag(0, 516);
    ASSERT_EQ(model.GetColorMatrices(m, a), 0);
    EXPECT_DOUBLE_EQ(m[0] + m[4] + m[8] + a[0] + a[4] + a[8], 6.0);
}

TEST_F(TorvexTone, WBAdjustmentByCameraType)
{
    T::WBAdjustment adjustment{};
    QanZBufferINT8U raw;
    ASSERT_EQ(model.GetWBAdjustment(&adjustment, &raw), 0);
    EXPECT_DOUBLE_EQ(adjustment.Factor[7], 0.97);
    EXPECT_EQ(raw.GetValidCount(), 0);
    Bytes v;
    for (uint32_t i = 0; i < 8; ++i)
        Put16(v, 1024 * (i + 1), model.IsMakerNoteBigEndian());
    v.push_back(3);
    v.push_back(4);
    Set(Undefined(546, v));
    SetCameraType(model, 24);
    ASSERT_EQ(model.GetWBAdjustment(&adjustment, &raw), 0);
    EXPECT_DOUBLE_EQ(adjustment.Factor[4], 7 / 8.0);
    EXPECT_DOUBLE_EQ(adjustment.Factor[6], 5 / 8.0);
    EXPECT_EQ(adjustment.Setting[1], 4);
    EXPECT_EQ(raw.GetValidCount(), 18);
    SetCameraType(model, 22);
    ASSERT_EQ(model.GetWBAdjustment(&adjustment, nullptr), 0);
    EXPECT_DOUBLE_EQ(adjustment.Factor[4], 5 / 8.0);
}

// --- Calibration ------------------------------------------------------------------------

Bytes GainTable(const std::vector<std::array<uint32_t, 4>>& records, bool big)
{
    Bytes v;
    Put16(v, static_cast<uint32_t>(records.size()), big);
    for (const auto& r : records)
        for (uint32_t x : r)
            Put16(v, x, big);
    v.resize(std::max<size_t>(v.size(), 53), 0);
    return v;
}

TEST_F(TorvexTone, ColourTemperatureGainTable)
{
    const bool big = model.IsMakerNoteBigEndian();
    // Reference 5200 K between records at 3000 K and 7000 K.
    Set(Undefined(545, GainTable({{53190 - 5200, 30, 8192, 8192}, {53190 - 3000, 0, 16384, 4096},
                                  {53190 - 7000, 0, 4096, 16384}},
                                 big)));
    T::ColortempGainTable table;
    ASSERT_EQ(model.GetColortempGainTable(&table), 0);
    ASSERT_EQ(table.Count, 3);
    EXPECT_DOUBLE_EQ(table.Temperatures.GetData()[0], 3000);
    EXPECT_DOUBLE_EQ(table.Temperatures.GetData()[1], 5200);
    EXPECT_DOUBLE_EQ(table.Temperatures.GetData()[2], 7000);
    EXPECT_DOUBLE_EQ(table.Offsets.GetData()[1], 0.003);
    EXPECT_DOUBLE_EQ(table.Gains.GetData()[0].x, 2.0);
    // A reference outside the records' range: the records alone.
    Set(Undefined(545, GainTable({{53190 - 9000, 0, 8192, 8192}, {53190 - 3000, 0, 8192, 8192},
                                  {53190 - 7000, 0, 8192, 8192}},
                                 big)));
    ASSERT_EQ(model.GetColortempGainTable(&table), 0);
    EXPECT_EQ(table.Count, 2);
    Set(Undefined(545, GainTable({{1, 0, 0, 0}}, big)));
    EXPECT_EQ(model.GetColortempGainTable(&table), -1);
    EXPECT_EQ(model.GetColortempGainTable(nullptr), -1);
}

TEST_F(TorvexTone, CalibrationFromTheTableWithAnalogGains)
{
    const bool big = model.IsMakerNoteBigEndian();
    SetCameraType(model, 22);
    Set(Undefined(541, Bytes(18, 0)));
    Bytes analog;
    for (uint32_t v : {16384u, 8192u, 8192u, 4096u})
        Put16(analog, v, big);
    Set(Undefined(542, analog));
    Set(Undefined(545, GainTable({{53190 - 5200, 30, 8192, 8192}, {53190 - 3000, 0, 8192, 8192},
                                  {53190 - 7000, 0, 8192, 8192}},
                                 big)));
    T::WBCalibration calibration;
    bool scratch = true;
    ASSERT_EQ(model.GetColorCalibrationData(&calibration, &scratch), 0);
    EXPECT_FALSE(scratch);
    ASSERT_EQ(calibration.Count, 3);
    EXPECT_DOUBLE_EQ(calibration.Temperature.GetData()[1], 5200);
    EXPECT_DOUBLE_EQ(calibration.GainR.GetData()[0], 2.0);
    EXPECT_DOUBLE_EQ(calibration.GainB.GetData()[0], 0.5);
    EXPECT_DOUBLE_EQ(calibration.RefGainR, 2.0);
    EXPECT_DOUBLE_EQ(calibration.RefTemperature, 5200);
}

TEST_F(TorvexTone, CalibrationFromTheTagsOfUnsupportedTypes)
{
    T::WBCalibration calibration;
    bool scratch = true;
    EXPECT_EQ(model.GetColorCalibrationData(nullptr, &scratch), -1);
    ASSERT_EQ(model.GetColorCalibrationData(&calibration, &scratch), 0);
    ASSERT_EQ(calibration.Count, 4);
    const double expected[4] = {2785, 5295, 6188, 7593};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(calibration.Temperature.GetData()[i], expected[i]);
    EXPECT_DOUBLE_EQ(calibration.RefTemperature, 5200);
    EXPECT_DOUBLE_EQ(calibration.RefGainR, 1.432129);
    EXPECT_DOUBLE_EQ(calibration.SensorMatrix.m[0][0], 1.38218706927127);

    SetCameraType(model, 37);
    Set(Undefined(541, Bytes(18, 0)));
    ASSERT_EQ(model.GetColorCalibrationData(&calibration, &scratch), 0);
    EXPECT_TRUE(scratch);
    EXPECT_EQ(calibration.Count, 0);
    EXPECT_DOUBLE_EQ(calibration.RefTemperature, 6500);
}

TEST_F(TorvexTone, CalibrationFromThePresetLists)
{
    const bool big = model.IsMakerNoteBigEndian();
    SetCameraType(model, 22);
    Set(Undefined(541, Bytes(18, 0)));
    Bytes targets = {3};
    for (uint32_t i : {1u, 0u, 9u}) {
        targets.push_back(static_cast<uint8_t>(i));
        Put16(targets, 53190 - (i == 1 ? 7000 : 4000), big);
        Put16(targets, 0, big);
    }
    targets.resize(46, 0);
    Bytes gains = {3};
    for (uint32_t i : {0u, 1u, 9u}) {
        gains.push_back(static_cast<uint8_t>(i));
        for (uint32_t v : {8192u * 2, 8192u, 8192u, 8192u})
            Put16(gains, v, big);
    }
    gains.resize(81, 0);
    Set(Undefined(556, targets));
    Set(Undefined(557, gains));
    T::WBCalibration calibration;
    bool scratch = false;
    ASSERT_EQ(model.GetColorCalibrationData(&calibration, &scratch), 0);
    ASSERT_EQ(calibration.Count, 2) << "preset 9 is skipped";
    EXPECT_DOUBLE_EQ(calibration.Temperature.GetData()[0], 4000);
    EXPECT_DOUBLE_EQ(calibration.Temperature.GetData()[1], 7000);
    EXPECT_DOUBLE_EQ(calibration.RefTemperature, 4000) << "preset 0 is the reference";
    EXPECT_DOUBLE_EQ(calibration.RefGainR, 2.0);
}

// The calibration handed to the calculator: its reference, its points and the
// primaries of the sensor matrix, which convert back to the reference gains.
TEST_F(TorvexTone, CalibrationSetsUpTheCalculator)
{
    QanZWBCalc calc;
    EXPECT_EQ(model.GetColorCalibration(nullptr), -1);
    ASSERT_EQ(model.GetColorCalibration(&calc), 0);
    EXPECT_DOUBLE_EQ(calc.m_RefKelvin, 5200.0);
    EXPECT_DOUBLE_EQ(calc.m_RefGain[0], 1.432129);
    EXPECT_EQ(calc.m_TablePointCount, 4 + 2) << "the four per-preset points";
    // The rows of the default sensor matrix are the calculator's primaries.
    double m[9];
    ASSERT_EQ(model.GetSensorToSRGBMatrix(m), 0);
    _QANZVECTOR2 xy;
    ASSERT_EQ(QanZColorCIE::Gain2xySRGB(&xy, {m[3], m[4], m[5]}), 0);
    EXPECT_DOUBLE_EQ(calc.m_Primaries[2], xy.x);
    EXPECT_DOUBLE_EQ(calc.m_Primaries[3], xy.y);

    // Type 37 checks its calibration on a calculator of its own.
    SetCameraType(model, 37);
    Set(Undefined(541, Bytes(18, 0)));
    QanZWBCalc untouched;
    EXPECT_EQ(model.GetColorCalibration(&untouched), 0);
    EXPECT_EQ(untouched.m_RefKelvin, 0.0);
    EXPECT_EQ(untouched.m_TablePointCount, -1);

    // A single point is refused by the calculator, which stays as it was.
    T::WBCalibration one;
    one.RefGainR = 1.5;
    one.RefGainB = 1.2;
    one.RefTemperature = 5000;
    one.SensorMatrix = QanZMatrix3::Unit();
    one.Count = 1;
    for (QanZBufferFLT64* b : {&one.GainR, &one.GainB, &one.Temperature, &one.Offset}) {
        ASSERT_TRUE(b->Alloc(1, true));
        b->GetData()[0] = 1.0;
    }
    EXPECT_EQ(T::SetUpCalculator(&calc, one), -1);
    EXPECT_DOUBLE_EQ(calc.m_RefKelvin, 5200.0);
    one.Count = 2;
    EXPECT_EQ(T::SetUpCalculator(&calc, one), -1) << "fewer values than points";
}

// --- Mode colour matrices ---------------------------------------------------------------

TEST_F(TorvexTone, ModeMatricesFromTheRecordedList)
{
    const bool big = model.IsMakerNoteBigEndian();
    SetCameraType(model, 22);
    Bytes list;
    Put32(list, 14, big);
    for (int32_t i = 0; i < 14; ++i)
        for (int32_t k = 0; k < 9; ++k)
            Put16(list, k == 8 ? static_cast<uint32_t>(8192 * (i + 1) / 16) : 0, big);
    Set(Undefined(539, list));
    Bytes sets;
    Put16(sets, 12, big);
    for (uint16_t id : {128, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 263})
        Put16(sets, id, big);
    Put16(sets, 2, big);
    for (uint32_t mode : {3u, 19u}) {
        Bytes record;
        Put16(record, mode, big);
        Put16(record, mode == 3 ? 5 : 10, big);
        record.resize(26, 0);
        sets.insert(sets.end(), record.begin(), record.end());
    }
    Set(Undefined(538, sets));
    QanZMatrix3 m;
    QanZMatrix3 combined;
    ASSERT_EQ(model.GetModeColorMatrix(3, 0, false, &m, &combined, nullptr), 0);
    EXPECT_DOUBLE_EQ(m.m[0][0], 6 / 16.0) << "matrix 5";
    EXPECT_DOUBLE_EQ(combined.m[0][0], 0.958984 * 6 / 16.0) << "no tag 540: the fixed factor";
    ASSERT_EQ(model.GetModeColorMatrix(19, 2, false, &m, nullptr, nullptr), 0);
    EXPECT_DOUBLE_EQ(m.m[0][0], 14 / 16.0) << "matrix 13";
    const int32_t weights[3] = {11, 59, 30};
    ASSERT_EQ(model.GetModeColorMatrix(19, 254, false, &m, nullptr, weights), 0);
    EXPECT_DOUBLE_EQ(m.m[1][0], 0.59 * 11 / 16.0);
    EXPECT_DOUBLE_EQ(m.m[1][1], 0.0);
    // Mode 40: no matrix, outputs untouched.
    m.m[2][2] = 5;
    EXPECT_EQ(model.GetModeColorMatrix(40, 0, false, &m, nullptr, nullptr), -1);
    EXPECT_DOUBLE_EQ(m.m[2][2], 5);
}

TEST_F(TorvexTone, ModeMatricesBuiltIn)
{
    QanZMatrix3 m;
    // Type 1, mode 0: the recorded sRGB default, or the built-in type 0.
    SetCameraType(model, 1);
    ASSERT_EQ(model.GetModeColorMatrix(0, 0, false, &m, nullptr, nullptr), 0);
    EXPECT_DOUBLE_EQ(m.m[0][0], 1.2976);
    ASSERT_EQ(model.GetModeColorMatrix(0, 0, true, &m, nullptr, nullptr), 0);
    EXPECT_DOUBLE_EQ(m.m[2][2], 391 / 256.0);
    // Monochrome on the built-in path: the filter after the mode-0 matrix.
    SetCameraType(model, 3);
    QanZMatrix3 base;
    ASSERT_EQ(model.GetModeColorMatrix(0, 0, false, &base, nullptr, nullptr), 0);
    ASSERT_EQ(model.GetModeColorMatrix(19, 1, false, &m, nullptr, nullptr), 0);
    QanZMatrix3 filter;
    T::GetMonochromeFilterMatrix(0, 1, &filter);
    double expected = 0;
    for (int32_t k = 0; k < 3; ++k)
        expected += filter.m[0][k] * base.m[k][0];
    EXPECT_DOUBLE_EQ(m.m[0][0], expected);
    // Special mode: the identity.
    ASSERT_EQ(model.GetModeColorMatrix(0x8000, 0, false, &m, nullptr, nullptr), 0);
    EXPECT_DOUBLE_EQ(m.m[1][1], 1.0);
    EXPECT_EQ(model.GetModeColorMatrix(0x10001, 0, false, &m, nullptr, nullptr), -1) << "not a compact camera";
}

} // namespace
