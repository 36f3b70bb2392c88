// The packed records of the maker note: multi-shot information and replacement
// map, mode-parameter sets, colour and tone-table records, lens, image-area and
// capture records. Values that claim more than they hold are refused.
#include <gtest/gtest.h>

#include <cstring>

#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvex.h"
#include "tests/qanbasiclibs/qanz/makernote/MakerNoteFixture.h"

namespace {

using namespace makernotetest;
using T = QanZTiffExifTorvex;

class TorvexRecords : public ::testing::Test {
protected:
    void Set(const QanZTiffExifTag& tag) { ASSERT_EQ(model.SetMakerNoteTag(tag, 0), 0); }
    QanZTiffExifTorvex model;
};

// --- Multi-shot --------------------------------------------------------------------------

TEST_F(TorvexRecords, VQSInformation)
{
    int32_t kind = -9;
    T::_VXR_VQS_INFO info{};
    Set(Undefined(579, {1, 0, 2, 7, 32, 0, 0, 9}));
    EXPECT_EQ(model.GetVQSInformation(&kind, nullptr), 0);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(model.GetVQSInformation(&kind, &info), -1) << "fewer than 10 bytes";

    // Shift entry with scale 64 and 32, setting entry with codes 0x12 0x15 0x27.
    Set(Undefined(579, {1, 1, 2, 7, 32, 0, 0, 9, 1, 4, 64, 0x31, 0x10, 0x02, 32, 3, 0x12, 0x15, 0x27, 0}));
    ASSERT_EQ(model.GetVQSInformation(&kind, &info), 0);
    EXPECT_EQ(info.Variant, 1);
    EXPECT_EQ(info.FrameCount, 2);
    EXPECT_EQ(info.SettingA, 7);
    EXPECT_EQ(info.MotionFlag, 32);
    EXPECT_EQ(info.SettingB, 9);
    EXPECT_EQ(info.ShotShift.x, 1);
    EXPECT_EQ(info.ShotShift.y, 3);
    ASSERT_EQ(info.FrameShifts.GetValidCount(), 2);
    EXPECT_EQ(info.FrameShifts.GetData()[0].y, 1);
    EXPECT_EQ(info.FrameShifts.GetData()[1].x, 2);
    EXPECT_EQ(info.SettingC, 2);
    EXPECT_EQ(info.SettingD, 7);
    Set(Undefined(579, {1, 1, 2, 0, 0, 0, 0, 0, 1, 3, 32, 0x31, 0x10}));
    ASSERT_EQ(model.GetVQSInformation(&kind, &info), -1) << "a shift entry without its frames";
    Set(Undefined(579, {1, 1, 2, 0, 0, 0, 0, 0, 1, 4, 32, 0x31, 0x10, 0x02}));
    ASSERT_EQ(model.GetVQSInformation(&kind, &info), 0);
    EXPECT_EQ(info.ShotShift.x, 0);
    EXPECT_EQ(info.ShotShift.y, 1);
    Set(Undefined(579, {1, 1, 2, 0, 0, 0, 0, 0, 1, 200, 32}));
    EXPECT_EQ(model.GetVQSInformation(&kind, &info), -1) << "an entry longer than the value";

    info.FrameCount = 99;
    Set(Undefined(579, {0, 2, 5, 5, 16, 0, 0, 0, 0, 0}));
    ASSERT_EQ(model.GetVQSInformation(&kind, &info), 0);
    EXPECT_EQ(info.Variant, 2);
    EXPECT_EQ(info.FrameCount, 99);
    Set(Undefined(579, {0, 0, 5, 5, 16, 0, 0, 0, 0, 0}));
    EXPECT_EQ(model.GetVQSInformation(&kind, &info), -1);
    Set(Undefined(579, {2}));
    EXPECT_EQ(model.GetVQSInformation(&kind, nullptr), -1);
}

TEST_F(TorvexRecords, ReplacementMap)
{
    QanZBufferINT8U map;
    int32_t size[2] = {0, 0};
    uint32_t cell = 0;
    int32_t offset[2] = {0, 0};
    Set(Undefined(1033, {0x20, 0x01, 0x03, 0x20, 0x00, 0x00, 0xFE, 0x02, 0xA0}));
    ASSERT_EQ(model.GetVQSReplaceMapInfo(map, size, &cell, offset), 0);
    EXPECT_EQ(size[0], 3);
    EXPECT_EQ(size[1], 2);
    EXPECT_EQ(cell, 256u);
    EXPECT_EQ(offset[0], -2);
    EXPECT_EQ(offset[1], 2);
    ASSERT_EQ(map.GetValidCount(), 6);
    const uint8_t expected[6] = {255, 0, 255, 0, 0, 0};
    EXPECT_EQ(std::memcmp(map.GetData(), expected, 6), 0);

    // Two blocks: the second wins. A depth of 2 gives a clear map of W × H.
    Set(Undefined(1033, {0x20, 0x01, 0x03, 0x20, 0x00, 0x00, 0xFE, 0x02, 0xA0, 0x20, 0x02, 0x02, 0x10, 0x00, 0x04,
                         0x01, 0x01, 0xFF}));
    ASSERT_EQ(model.GetVQSReplaceMapInfo(map, size, &cell, offset), 0);
    EXPECT_EQ(size[0], 2);
    EXPECT_EQ(size[1], 1);
    EXPECT_EQ(cell, 4u);
    ASSERT_EQ(map.GetValidCount(), 2);
    EXPECT_EQ(map.GetData()[0] + map.GetData()[1], 0);

    // A bitmap reaching past the value is refused before anything is allocated.
    Set(Undefined(1033, {0x20, 0x01, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0xFF}));
    EXPECT_EQ(model.GetVQSReplaceMapInfo(map, size, &cell, offset), -1);
    size[0] = 77;
    Set(Undefined(1033, {0x21, 0x01}));
    EXPECT_EQ(model.GetVQSReplaceMapInfo(map, size, &cell, offset), 0);
    EXPECT_EQ(size[0], 77);
}

TEST_F(TorvexRecords, SetVQSInformation)
{
    EXPECT_EQ(model.SetVQSInformation(0, 0, 0), 1);
    Set(Undefined(579, {1, 2, 3, 4}));
    ASSERT_EQ(model.SetVQSInformation(0, 0, 0), 0);
    QanZTiffExifTag tag;
    model.GetMakerNoteTag(&tag, 579);
    EXPECT_EQ(tag.value.GetData()[0], 0);
    EXPECT_EQ(tag.value.GetData()[3], 4);
    Set(Undefined(579, {1, 0, 0, 0, 32, 0, 0, 0, 0, 0}));
    EXPECT_EQ(model.SetVQSInformation(0, 16, 0), -1);
    model.GetMakerNoteTag(&tag, 579);
    EXPECT_EQ(tag.value.GetData()[0], 1) << "nothing stored";
    EXPECT_EQ(model.SetVQSInformation(2, 0, 0), -1);
    EXPECT_EQ(model.SetVQSInformation(0, 0, 1), -1);
}

// --- Mode parameters ----------------------------------------------------------------------

Bytes ModeParameters(int32_t ids, const std::vector<std::vector<uint16_t>>& records, bool big)
{
    // Field ids 1 (saturation), 257, 128 (matrix), 129 (tone table), 265, then
    // filler ids up to the count.
    static const uint16_t kIds[23] = {1, 257, 128, 129, 265, 769, 2, 3, 258, 5, 6, 7, 8, 9, 10, 4, 259, 260, 261, 262,
                                      263, 264, 515};
    Bytes b;
    Put16(b, static_cast<uint32_t>(ids), big);
    for (int32_t i = 0; i < ids; ++i)
        Put16(b, i < 23 ? kIds[i] : 1, big);
    Put16(b, static_cast<uint32_t>(records.size()), big);
    const int32_t size = ids == 12 ? 26 : 52;
    for (const auto& r : records) {
        Bytes record;
        for (uint16_t v : r)
            Put16(record, v, big);
        record.resize(size, 0);
        b.insert(b.end(), record.begin(), record.end());
    }
    return b;
}

TEST_F(TorvexRecords, ModeParameterSets)
{
    model.m_bMakerNoteBigEndian = false;
    // Mode 30: saturation 0xFFFE by id 1, then 0xFFFE by id 257 (ignored), matrix 3,
    // tone table 2, toning-bleach -5 (stored as 0), hue 0xFFFF by id 258 (ignored);
    // mode 34 is left out.
    const Bytes value =
        ModeParameters(12, {{30, 0xFFFE, 0xFFFE, 3, 2, 0xFFFB, 0x1234, 0x5678, 0, 0, 0xFFFF}, {34, 1}}, false);
    Set(Undefined(538, value));
    QanZBuffer<T::_VXR_MODEPRM_SET> sets;
    ASSERT_EQ(model.GetModeParameterSets(sets), 0);
    ASSERT_EQ(sets.GetValidCount(), 1);
    const T::_VXR_MODEPRM_SET& s = sets.GetData()[0];
    EXPECT_EQ(s.ModePrmNo, 30);
    EXPECT_EQ(s.Saturation, -2);
    EXPECT_EQ(s.ColorMatrixNo, 3);
    EXPECT_EQ(s.ToneTableNo, 2);
    EXPECT_EQ(s.ToningBleach, 0);
    EXPECT_EQ(s.Hue, -1);
    EXPECT_EQ(s.Param769[0], 0x34);
    EXPECT_EQ(s.Param769[3], 0x56);
    EXPECT_TRUE(model.HasModeParameter30());
    EXPECT_FALSE(model.HasModeParameter29());
    EXPECT_FALSE(model.HasModeParameter31());
    EXPECT_FALSE(model.HasModeParameter32());
    static_assert(sizeof(T::_VXR_MODEPRM_SET) == 60, "the set's size");
}

TEST_F(TorvexRecords, ModeParameterSetsLengthAndCounts)
{
    QanZBuffer<T::_VXR_MODEPRM_SET> sets;
    Bytes value = ModeParameters(12, {{0}, {1}}, true);
    EXPECT_EQ(value.size(), 2u + 24 + 2 + 52);
    value.pop_back();
    Set(Undefined(538, value));
    EXPECT_EQ(model.GetModeParameterSets(sets), -1);
    Set(Undefined(538, ModeParameters(13, {{0}, {1}}, true)));
    EXPECT_EQ(model.GetModeParameterSets(sets), -1);
    Set(Undefined(538, ModeParameters(23, {{31}, {3}}, true)));
    ASSERT_EQ(model.GetModeParameterSets(sets), 0);
    EXPECT_EQ(sets.GetValidCount(), 2);
    EXPECT_TRUE(model.HasModeParameter31());
}

// --- Colour and tone-table records ----------------------------------------------------

TEST_F(TorvexRecords, FineColorControl)
{
    Bytes value = {0, 2, 0, 1, 0x01, 0x00, 0x02, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x40};
    const Bytes twoPoints = {0, 2, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0, 9, 0, 10, 0, 11, 0, 12};
    QanZBufferQANZVECTOR3 from;
    QanZBufferQANZVECTOR3 to;
    Set(Undefined(547, value));
    ASSERT_EQ(model.GetFineColorControl(0, &from, &to), 0);
    EXPECT_EQ(from.GetData()[0].x, 2.0);
    EXPECT_EQ(from.GetData()[0].y, -1.0);
    EXPECT_EQ(from.GetData()[0].z, 1.0);
    EXPECT_EQ(to.GetData()[0].x, 0.5);
    EXPECT_EQ(to.GetData()[0].y, 0.25);
    EXPECT_EQ(to.GetData()[0].z, 0.0);
    EXPECT_EQ(model.GetFineColorControl(1, &from, &to), -1) << "the wanted set lies beyond the data";
    EXPECT_EQ(from.GetValidCount(), 0);
    value.insert(value.end(), twoPoints.begin(), twoPoints.end());
    Set(Undefined(547, value));
    ASSERT_EQ(model.GetFineColorControl(1, &from, &to), 0);
    EXPECT_EQ(from.GetValidCount(), 2);
    EXPECT_DOUBLE_EQ(to.GetData()[1].z, 10 / 256.0);
    EXPECT_EQ(model.GetFineColorControl(2, &from, &to), -1);
}

TEST_F(TorvexRecords, PresetGainsMatricesAndToneTables)
{
    model.m_bMakerNoteBigEndian = true;
    Bytes gains = {9};
    for (int32_t i = 0; i < 9; ++i) {
        gains.push_back(static_cast<uint8_t>(i));
        Put16(gains, 8192, true);
        Put16(gains, 8192, true);
        Put16(gains, 8192, true);
        Put16(gains, 4096, true);
    }
    Set(Undefined(557, Bytes(gains.begin(), gains.begin() + 81)));
    QanZBuffer<T::_VXR_WBPRESET_GAIN> list;
    EXPECT_EQ(model.GetPresetWBGainList(list), -1);
    Set(Undefined(557, gains));
    ASSERT_EQ(model.GetPresetWBGainList(list), 0);
    ASSERT_EQ(list.GetValidCount(), 9);
    EXPECT_EQ(list.GetData()[8].Kind, 8);
    EXPECT_DOUBLE_EQ(list.GetData()[8].Green, 1.0);
    EXPECT_DOUBLE_EQ(list.GetData()[8].RatioR, 1.0);
    EXPECT_DOUBLE_EQ(list.GetData()[8].RatioB, 0.5);

    Bytes matrices;
    Put32(matrices, 2, true);
    for (int32_t k = 0; k < 9; ++k)
        Put16(matrices, k % 4 == 0 ? 8192 : 0, true);
    for (int32_t k = 0; k < 9; ++k)
        Put16(matrices, k == 2 ? 8192 : 0, true);
    uint32_t count = 0;
    QanZBufferQANZMATRIX3 list539;
    Set(Undefined(539, matrices));
    ASSERT_EQ(model.GetColorMatrixList(&count, list539), 0);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(list539.GetData()[0].m[1][1], 1.0);
    EXPECT_EQ(list539.GetData()[0].m[0][1], 0.0);
    EXPECT_EQ(list539.GetData()[1].m[0][2], 1.0) << "stored m2 lands in row 0, column 2";
    EXPECT_EQ(list539.GetData()[1].m[2][0], 0.0);
    Bytes wrapping = matrices;
    wrapping[0] = 0x0E;
    wrapping[1] = 0x38;
    wrapping[2] = 0xE3;
    wrapping[3] = 0x8F; // 4 + 18 c wraps to a small number in 32 bits
    Set(Undefined(539, wrapping));
    EXPECT_EQ(model.GetColorMatrixList(&count, list539), -1);
    EXPECT_EQ(list539.GetValidCount(), 0);

    Bytes tables;
    Put32(tables, 4096, true);
    Put32(tables, 3, true);
    tables.resize(8 + 3 * 4096, 5);
    uint32_t k = 0;
    QanZBuffer<QanZBufferINT8U> toneTables;
    Set(Undefined(1027, tables));
    ASSERT_EQ(model.GetToneTables(&k, toneTables), 0);
    EXPECT_EQ(k, 3u);
    EXPECT_EQ(toneTables.GetData()[2].GetValidCount(), 4096);
    tables.push_back(0);
    Set(Undefined(1027, tables));
    EXPECT_EQ(model.GetToneTables(&k, toneTables), -1);
    // Size and count whose product passes 64 signed bits.
    Bytes huge;
    Put32(huge, 0xA4DA4B21, true);
    Put32(huge, 0xE3051D3A, true);
    huge.resize(16, 0);
    Set(Undefined(1027, huge));
    EXPECT_EQ(model.GetToneTables(&k, toneTables), -1);
}

Bytes ScrambledEntry(const std::vector<uint32_t>& words, uint32_t step, uint32_t key, int32_t size, bool big)
{
    Bytes e;
    Put32(e, 0, big);
    Put16(e, static_cast<uint32_t>(size), big);
    Put16(e, static_cast<uint32_t>(words.size()), big);
    Put32(e, step, big);
    Put32(e, key, big);
    uint32_t accumulator = 0;
    for (uint32_t w : words) {
        Put32(e, w ^ ~accumulator ^ key, big);
        accumulator += step;
    }
    return e;
}

TEST_F(TorvexRecords, ShadowCorrectFactorsDescramble)
{
    model.m_bMakerNoteBigEndian = false;
    Bytes value;
    Put16(value, 1, false);
    const Bytes entry = ScrambledEntry({0x01020304, 0xA0B0C0D0}, 77, 0x5A5A5A5A, 8, false);
    Put16(value, static_cast<uint32_t>(entry.size()), false);
    value.insert(value.end(), entry.begin(), entry.end());
    Set(Undefined(1030, value));
    int32_t size = 0;
    QanZBuffer<QanZBufferINT8U> tables;
    ASSERT_EQ(model.GetShadowCorrectFactors(&size, tables), 0);
    EXPECT_EQ(size, 8);
    const uint8_t expected[8] = {1, 2, 3, 4, 0xA0, 0xB0, 0xC0, 0xD0};
    EXPECT_EQ(std::memcmp(tables.GetData()[0].GetData(), expected, 8), 0);
    EXPECT_TRUE(model.HasShadowCorrectFactors());

    // A word whose key alone makes it zero; an entry whose size does not match.
    Bytes bad;
    Put16(bad, 1, false);
    const Bytes mismatch = ScrambledEntry({0}, 0, 1, 8, false);
    Put16(bad, static_cast<uint32_t>(mismatch.size()), false);
    bad.insert(bad.end(), mismatch.begin(), mismatch.end());
    Set(Undefined(1030, bad));
    EXPECT_EQ(model.GetShadowCorrectFactors(&size, tables), -1);
    Set(Undefined(1030, {3, 0, 1, 0, 0, 0}));
    EXPECT_EQ(model.GetShadowCorrectFactors(&size, tables), -10307);
    EXPECT_EQ(model.GetShadowCorrectFactors(nullptr, tables), -1);
}

// --- Lens, image-area and capture records --------------------------------------------

Bytes LensRecord(size_t length)
{
    Bytes v(length, 0);
    v[0] = 0x23;
    v[1] = 0x03; // Ratio[0] = 0x03E8 big-endian = 1000
    v[2] = 0xE8;
    if (length > 52)
        v[52] = 5;
    return v;
}

TEST_F(TorvexRecords, LensCorrectionRecordStages)
{
    T::_VXR_LENS_CORRECTION r{};
    Set(Undefined(566, LensRecord(52)));
    ASSERT_EQ(model.GetLensCorrectionData(&r), 0);
    EXPECT_EQ(r.ModeA, 2);
    EXPECT_EQ(r.ModeB, 3);
    EXPECT_DOUBLE_EQ(r.Ratio[0], 1.0);
    EXPECT_EQ(r.ModeC, -1);
    EXPECT_EQ(r.ModeD, -1);
    EXPECT_EQ(r.ModeE, -1);
    Bytes v = LensRecord(110);
    v[90] = 8;
    v[91] = 16;
    v[92] = 2;
    v[107] = 1;
    v[108] = 8;
    v[109] = 8;
    v[87] = 7;
    Set(Undefined(566, v));
    ASSERT_EQ(model.GetLensCorrectionData(&r), 0);
    EXPECT_EQ(r.ModeC, -1) << "byte 52 = 5";
    EXPECT_DOUBLE_EQ(r.GainC[1], 2.0);
    EXPECT_DOUBLE_EQ(r.LimitC[0], 1.0);
    EXPECT_EQ(r.ModeD, 2);
    EXPECT_EQ(r.ModeE, 1);
    v[52] = 3;
    v[90] = 0;
    Set(Undefined(566, v));
    ASSERT_EQ(model.GetLensCorrectionData(&r), 0);
    EXPECT_EQ(r.ModeC, 0) << "a zero gain switches the group off";
    Set(Undefined(566, Bytes(51, 0)));
    EXPECT_EQ(model.GetLensCorrectionData(&r), -1);
}

TEST_F(TorvexRecords, FinishingSettingsByCameraType)
{
    int8_t r[19] = {};
    Set(Undefined(565, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    ASSERT_EQ(model.GetFinishingSettings(r, 16), 0);
    EXPECT_EQ(r[1], 0);
    EXPECT_EQ(r[5], 4);
    EXPECT_EQ(r[9], 12);
    ASSERT_EQ(model.GetFinishingSettings(r, 32), 0);
    EXPECT_EQ(r[1], 4);
    Set(Undefined(565, {3, 2, 5, 6, 7, 8, 9, 10, 11, 12}));
    ASSERT_EQ(model.GetFinishingSettings(r, 16), 0);
    EXPECT_EQ(static_cast<uint8_t>(r[1]), 254);
    Set(Undefined(565, Bytes(9, 0)));
    EXPECT_EQ(model.GetFinishingSettings(r, 16), -1);
}

TEST_F(TorvexRecords, AreasCentreAndCodeTable)
{
    model.m_bMakerNoteBigEndian = true;
    QanZBufferINT8U centre;
    Set(Undefined(555, Bytes(9, 0)));
    EXPECT_EQ(model.GetOpticalCentreRecord(&centre), -1);
    Set(Undefined(555, Bytes(8, 1)));
    EXPECT_EQ(model.GetOpticalCentreRecord(&centre), 0);

    Bytes areas;
    for (uint32_t v : {1u, 2u, 6000u, 4000u, 8u, 9u, 5990u, 3990u})
        Put16(areas, v, true);
    Put32(areas, 0xFFFFFFFF, true);
    Set(Undefined(573, areas));
    T::_VXR_IMAGE_AREAS a{};
    ASSERT_EQ(model.GetImageAreas(&a), 0);
    EXPECT_EQ(a.Area[2], 6000);
    EXPECT_EQ(a.Valid[3], 3990);
    EXPECT_EQ(a.Scalar, -1);

    Bytes table;
    Put16(table, 3, true);
    for (int32_t i = 0; i < 6; ++i)
        Put16(table, static_cast<uint32_t>(100 + i), true);
    for (int32_t i = 0; i < 15; ++i)
        Put16(table, static_cast<uint32_t>(1000 + i), true);
    for (int32_t i = 0; i < 15; ++i)
        table.push_back(static_cast<uint8_t>(i + 1));
    ASSERT_EQ(table.size(), 59u);
    T::_VXR_RAW_COMP_TABLE t{};
    Set(Undefined(544, table));
    ASSERT_EQ(model.GetRAWCompTable(&t), 0);
    EXPECT_EQ(t.Code[14], 1014);
    EXPECT_EQ(t.Length[14], 15);
    EXPECT_EQ(t.Word[6], 105);
    Set(Undefined(544, Bytes(table.begin(), table.begin() + 56)));
    EXPECT_EQ(model.GetRAWCompTable(&t), -1) << "a version-3 table needs 59 bytes";
    table[1] = 2;
    Set(Undefined(544, table));
    EXPECT_EQ(model.GetRAWCompTable(&t), -1);
    EXPECT_EQ(t.Word[0], 2);
}

TEST_F(TorvexRecords, DigitalFilterHistory)
{
    model.m_bMakerNoteBigEndian = true;
    Bytes v = {0, 1, 0, 2, 7};
    Bytes first(17, 9);
    first[0] = 3;
    Bytes second(17, 9);
    second[0] = 0;
    v.insert(v.end(), first.begin(), first.end());
    v.insert(v.end(), second.begin(), second.end());
    Set(Undefined(554, v));
    T::_VXR_DIGITAL_FILTER_HIST h{};
    ASSERT_EQ(model.GetDigitalFilterHist(&h), 0);
    EXPECT_EQ(h.Count, 2);
    EXPECT_EQ(h.Filter[0].Param[15], 9);
    EXPECT_EQ(h.Filter[1].Param[0], 0);
    Set(Undefined(554, Bytes(23, 1)));
    EXPECT_EQ(model.GetDigitalFilterHist(&h), -1);
    Bytes many = {0, 1, 0, 0, 0};
    many.resize(5 + 17 * 25, 1);
    Set(Undefined(554, many));
    ASSERT_EQ(model.GetDigitalFilterHist(&h), 0);
    EXPECT_EQ(h.Count, 20) << "the record holds twenty filters";
}

TEST_F(TorvexRecords, CachedCaptureRecordAndAFPoints)
{
    model.m_bMakerNoteBigEndian = true;
    Bytes capture = {1, 33, 34, 4};
    Put16(capture, 500, true);
    for (uint32_t i = 0; i < 7; ++i)
        Put32(capture, 1000 + i, true);
    Set(Undefined(591, capture));
    T::_VXR_CAPTURE_RECORD c{};
    ASSERT_EQ(model.GetCaptureRecord(&c), 0);
    EXPECT_EQ(c.Value, 500);
    EXPECT_FLOAT_EQ(c.Values[6], 1006.0f);
    static_assert(sizeof(T::_VXR_CAPTURE_RECORD) == 36, "the record's size");

    Bytes af = {1, 2};
    Put16(af, 3, true);
    Put16(af, 4, true);
    Put16(af, 2, true);
    Put16(af, 5, true);
    Put32(af, 0, true);
    for (uint32_t p = 0; p < 2; ++p)
        for (uint32_t w = 0; w < 7; ++w)
            Put16(af, 0x100 * p + w + (w == 6 ? 0x1200 : 0), true);
    ASSERT_EQ(af.size(), 42u);
    Set(Undefined(1036, af));
    T::_VXR_AF_POINT_HEADER header{};
    QanZBuffer<T::_VXR_AF_POINT_INFO> points;
    ASSERT_EQ(model.GetAFPointInfo(&header, &points), 0);
    EXPECT_EQ(header.PointCount, 2);
    EXPECT_EQ(header.Word8, 5);
    ASSERT_EQ(points.GetValidCount(), 2);
    EXPECT_EQ(points.GetData()[1].Value[5], 0x105);
    EXPECT_EQ(points.GetData()[1].Flag, 0x06);
    af.pop_back();
    af.pop_back();
    Set(Undefined(1036, af));
    EXPECT_EQ(model.GetAFPointInfo(nullptr, &points), -1) << "the points reach past the value";
    EXPECT_FALSE(model.HasAFPointInfo());
}

} // namespace
