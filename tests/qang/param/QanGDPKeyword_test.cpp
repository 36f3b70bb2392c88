#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qanbasiclibs/qany/storage/QanZIniFileIO.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "qang/env/QanGStringTable.h"
#include "qang/engine/QanG.h"
#include "qang/param/QanGDPSet.h"

namespace {

int32_t Size(const QanZKeyword* table)
{
    int32_t n = 0;
    while (table[n].m_Name)
        ++n;
    EXPECT_EQ(table[n].m_Value, -1);
    return n;
}

QanZIniFileIO FromText(const char* text)
{
    QanZIniFileIO file;
    std::string bytes(text);
    QanZStorageMemory storage(bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(file.Read(&storage), 0);
    return file;
}

} // namespace

TEST(QanGDPKeyword, TablesBothWays)
{
    using T = QanGDPStringTable;
    struct Row {
        const QanZKeyword* table;
        int32_t size;
    };
    const Row sizes[] = {{T::kReduceMethod, 10}, {T::kParamVersion, 10}, {T::kPresetCategory, 37},
                         {T::kWBMethod, 49},     {T::kSharpMethod, 21},  {T::kToneMethod, 22},
                         {T::kColorSpace, 5},    {T::kID3D, 33},         {T::kCMMethod, 127},
                         {T::kSatMethod, 13},    {T::kDAMethod, 11},     {QanGStringTable::kFileType, 12},
                         {QanGStringTable::kAWBCalcType, 4}};
    for (const Row& r : sizes)
        EXPECT_EQ(Size(r.table), r.size);

    struct Lookup {
        const QanZKeyword* table;
        const char* word;
        int32_t value;     // read value of word
        const char* write; // word written for value
    };
    const Lookup cases[] = {
        {T::kWBMethod, "c_FiNe", 6, "C_FINE"},
        {T::kReduceMethod, "DEFAULT", 0, "AREA_AVE"},
        {T::kWBMethod, "L_FLUORESCENT_DAYTIMEWHITE", 21, "L_FLUORESCENT_DAYTIMEWHITE"},
        {T::kWBMethod, "L_FLUORESCENT_WHITE", 22, "L_FLUORESCENT_WHITE"},
        {T::kPresetCategory, "ALL", 999999, "ALL"},
        {T::kPresetCategory, "JPG_ALL", 999997, "JPG_ALL"},
        {T::kCMMethod, "PRESET_sRGB_SK1", 6, "PRESET_sRGB_SK1"},
        {T::kSharpMethod, "lowlow", 9, "LOWLOW"},
        {T::kColorSpace, "EmbededICCProfile", 100, "EmbededICCProfile"},
        {QanGStringTable::kViewMode, "ViewMode_Undefined", -1, "ViewMode_Undefined"},
    };
    for (const Lookup& c : cases) {
        int32_t v = 12345;
        EXPECT_EQ(QanGDPFindKeyword(c.table, c.word, &v), 0) << c.word;
        EXPECT_EQ(v, c.value) << c.word;
        EXPECT_STREQ(QanGDPFindKeywordName(c.table, c.value), c.write);
    }
    EXPECT_EQ(QanGDPFindKeywordName(T::kPresetCategory, 30), nullptr);
    // Every colour-matrix method 0..126 exactly once.
    int32_t seen[127] = {};
    for (const QanZKeyword* e = T::kCMMethod; e->m_Name; ++e) {
        ASSERT_GE(e->m_Value, 0);
        ASSERT_LT(e->m_Value, 127);
        ++seen[e->m_Value];
    }
    for (int32_t n : seen)
        EXPECT_EQ(n, 1);
}

TEST(QanGDPKeyword, SectionHelpers)
{
    QanZIniFileIOSection section;
    ASSERT_EQ(section.SetName("S"), 0);
    const int32_t values[2] = {3, 5};
    EXPECT_EQ(QanGDPWriteKeywordList(&section, "K", values, 2, QanGDPStringTable::kSharpMethod), 0);
    QanZString text;
    int32_t index = -1;
    ASSERT_EQ(section.FindKey("K", &text, &index), 0);
    EXPECT_STREQ(text.GetText(), "CAMERA,S_USM_MANUAL");
    const int32_t bad[2] = {3, 99};
    EXPECT_EQ(QanGDPWriteKeywordList(&section, "L", bad, 2, QanGDPStringTable::kSharpMethod), -1);
    EXPECT_NE(section.FindKey("L", &text, &index), 0);
    EXPECT_EQ(QanGDPWriteKeywordList(&section, "L", values, 0, QanGDPStringTable::kSharpMethod), -1);

    int32_t v = -7;
    EXPECT_EQ(section.SetValue("M", "lowlow", -1, true, -3), 0);
    EXPECT_EQ(QanGDPReadKeyword(&section, "M", &v, QanGDPStringTable::kSharpMethod), 0);
    EXPECT_EQ(v, 9);
    EXPECT_EQ(section.SetValue("N", "nothing", -1, true, -3), 0);
    EXPECT_EQ(QanGDPReadKeyword(&section, "N", &v, QanGDPStringTable::kSharpMethod), -1);
    EXPECT_EQ(v, 9);

    // A list ends at its first unknown word.
    EXPECT_EQ(section.SetValue("Mask", "WB, TONE BOGUS,SAT", -1, true, -3), 0);
    int32_t list[8] = {};
    EXPECT_EQ(QanGDPReadValueList(&section, "Mask", list, QanGDPStringTable::kPresetCategory, 8), 2);
    EXPECT_EQ(list[0], 1);
    EXPECT_EQ(list[1], 2);
    EXPECT_EQ(QanGDPReadValueList(&section, "Missing", list, QanGDPStringTable::kPresetCategory, 8), 0);

    EXPECT_TRUE(QanGDPIsStringTableKey("KRS_G_X"));
    EXPECT_TRUE(QanGDPIsStringTableKey("<@KRS_G_X#y@>"));
    EXPECT_FALSE(QanGDPIsStringTableKey("KRS_X"));
}

TEST(QanG, VersionTests)
{
    struct Row {
        int32_t code;
        bool v3, v5, isNew;
    };
    const Row rows[] = {{15, false, false, true}, {30, true, false, true}, {49, true, false, true},
                        {50, true, true, true},   {10, false, false, false}};
    EXPECT_FALSE(QanG::IsNewParamVersion());
    for (const Row& r : rows) {
        ASSERT_EQ(QanG::Init(r.code), 0);
        EXPECT_EQ(QanG::IsDevelopParamVersion3OrLater(), r.v3) << r.code;
        EXPECT_EQ(QanG::IsDevelopParamVersion5OrLater(), r.v5) << r.code;
        EXPECT_EQ(QanG::IsNewParamVersion(), r.isNew) << r.code;
    }
    QanG::End();
    EXPECT_FALSE(QanG::IsDevelopParamVersion3OrLater());
    EXPECT_EQ(QanG::SetLanguage(5), -1);
    EXPECT_EQ(QanG::SetLanguage(4), 0);
    EXPECT_EQ(QanG::GetLanguage(), 4);
    EXPECT_EQ(QanG::SetLanguage(0), 0);
}

TEST(QanGDPSetWB, ReadWrite)
{
    QanZIniFileIO file = FromText("[WB_METHOD]\nMETHOD=c_flash\n"
                                  "[WB_AUTO]\nKelvin=5200\n"
                                  "[WB_SET]\nWBR=12\nWBB=1.5\nOBShift=0.2\nTitle=Mine\n"
                                  "[WB_CAMERA]\nWBR=2\nWBB=1.5\nWBRAdjust=5\nWBBAdjust=1\nOBShift=-0.1\n"
                                  "[WB_C_FINE]\nKelvin=5000\nDeltaBlackBody=0.01\n");
    QanGDPSetWB wb;
    EXPECT_EQ(wb.Read(&file), 0);
    EXPECT_EQ(static_cast<int32_t>(wb.m_Method), 13);
    EXPECT_TRUE(wb.At(0).m_bFixed); // neutral method 0 even without its section
    EXPECT_FALSE(wb.At(3).m_bFixed); // Kelvin alone: automatic method unfixed
    EXPECT_EQ(wb.At(3).Kelvin, 5200.0);
    EXPECT_TRUE(wb.At(2).m_bFixed);
    EXPECT_EQ(wb.At(2).WBR, 1.0); // 12 refused
    EXPECT_EQ(wb.At(2).OBShift, 0.0);
    EXPECT_STREQ(wb.At(2).GetTitle(), "Mine");
    EXPECT_EQ(wb.At(1).WBR, 2.0);
    EXPECT_EQ(wb.At(1).WBRAdjust, 1.0); // 5 refused, both neutral
    EXPECT_EQ(wb.At(1).OBShift, -0.1);
    EXPECT_TRUE(wb.At(6).m_bFixed);
    EXPECT_FALSE(wb.At(6).bGainsValid);

    // Round trip: every fixed method, the Kelvin-only one included.
    QanZIniFileIO out;
    ASSERT_EQ(wb.Write(&out), 0);
    QanGDPSetWB back;
    EXPECT_EQ(back.Read(&out), 0);
    EXPECT_EQ(back.m_Method, wb.m_Method);
    for (int32_t i : {0, 1, 2, 6}) {
        EXPECT_TRUE(back.At(i).m_bFixed) << i;
        EXPECT_TRUE(back.At(i).IsEqual(wb.At(i))) << i;
    }
    EXPECT_EQ(back.At(6).Kelvin, 5000.0);
    EXPECT_EQ(back.At(6).DeltaBlackBody, 0.01);
    EXPECT_EQ(out.GetSection("WB_C_FLUORESCENT_WHITE", nullptr, false, true), nullptr);

    QanZIniFileIO bad = FromText("[WB_METHOD]\nMETHOD=BOGUS\n");
    QanGDPSetWB none;
    EXPECT_EQ(none.Read(&bad), kQanGDPNotInFile);
    EXPECT_EQ(static_cast<int32_t>(none.m_Method), 0);

    // Section order: 11 before 10, 22 before 21.
    EXPECT_EQ(QanGDPSetWB::GetSectionOrder(10), 11);
    EXPECT_EQ(QanGDPSetWB::GetSectionOrder(22), 21);
    EXPECT_STREQ(QanGDPSetWB::GetSectionName(11).GetText(), "WB_C_FLUORESCENT_WHITE");
}

TEST(QanGDPSetWB, AdjustAndTakeOver)
{
    QanGDPWB a;
    QanGDPWB b;
    b.WBRAdjust = 5.0;
    b.HueValue = 2.0;
    EXPECT_EQ(a.AssignAdjust(b), 0);
    EXPECT_EQ(a.WBRAdjust, 1.0);
    EXPECT_EQ(a.HueValue, 2.0);
    b.MAWB = 3;
    EXPECT_EQ(a.AssignMAWB(b), 0);
    EXPECT_EQ(a.MAWB, 3);

    QanGDPSetWB mine;
    QanGDPSetWB other;
    EXPECT_EQ(mine.TakeOverAuto(other, nullptr), 1);
    QanGDPWB* autoValue = other.GetWritableParam(3);
    autoValue->SetGain(2.0, 1.5);
    autoValue->m_bFixed = true;
    other.GetWritableParam(4)->m_bFixed = true;
    mine.GetWritableParam(3)->SetAdjust(1.2, 0.8);
    EXPECT_EQ(mine.TakeOverAuto(other, nullptr), 0);
    EXPECT_TRUE(mine.At(3).m_bFixed);
    EXPECT_EQ(mine.At(3).WBR, 2.0);
    EXPECT_EQ(mine.At(3).WBRAdjust, 1.2);
    EXPECT_FALSE(mine.At(4).m_bFixed);
}

#include "qang/param/QanGDPSoftware.h"

TEST(QanGDPSoftware, TextsAndMarkers)
{
    EXPECT_STREQ(kQanGDPDeleteMarker, "!!!DELETETHISDATA!!!");
    EXPECT_STREQ(kQanGDPDefaultMarker, "!!!DEFAULTDATA!!!");
    QanGDPSetSoftwareTexts("1.60", "", nullptr, "c");
    EXPECT_STREQ(QanGDPGetSoftwareVersion(), "1.60");
    EXPECT_EQ(QanGDPGetSoftwareSerial(), nullptr);
    EXPECT_EQ(QanGDPGetSoftwareProductName(), nullptr);
    EXPECT_STREQ(QanGDPGetSoftwareComment(), "c");
    QanGDPSetSoftwareTexts(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(QanGDPGetSoftwareVersion(), nullptr);
}
