// Conversion of a develop-parameter set into the raw-read record and the
// develop cache key. The record's dump of a converted set is compared with a
// golden text (QAN_UPDATE_GOLDEN=1 rewrites it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "qanbasiclibs/qanz/core/QanZStringEx2.h"
#include "qang/engine/QanG.h"
#include "qang/param/QanGDevelopParam.h"
#include "qang/param/QanGDevelopParamCacheKey.h"
#include "tests/support/TestData.h"

namespace {

using TD = QanGDPTypeDefine;
using Key = QanGDevelopParamCacheKey;

std::string DumpText(const QanBRawReadParam& record)
{
    QanZStringEx2 out;
    record.Dump(out, "\n");
    return std::string(static_cast<const char*>(out));
}

void FixCM(QanGDevelopParam& set, int32_t method, const double m[9], double gamma, int32_t cs, int32_t id3d,
           int32_t parent)
{
    QanGDPCM value;
    ASSERT_EQ(value.SetValue(m, gamma, cs, id3d, -1.0, 0, nullptr, nullptr, nullptr, parent, false, 1), 0);
    value.m_bFixed = true;
    ASSERT_EQ(set.m_CM.SetParam(method, &value, false), 0);
}

QanGDevelopParam RichSet()
{
    QanGDevelopParam set;
    set.m_bRaw = true;
    set.m_bAfterVer5 = true;
    set.m_RVDLocalVersion = 3;
    set.m_HalfResolutionFact = 2;
    set.m_ReduceMethod = 2;
    set.m_SensorSize[0] = 23.5;
    set.m_SensorSize[1] = 15.6;
    set.m_SensorPixelSize[0] = 6000;
    set.m_SensorPixelSize[1] = 4000;
    set.m_SensorRangeType = 7;
    set.m_RectList.AddTail(QanZRect(10, 20, 30, 40));
    QanZPCParam item;
    item.m_Number = 4;
    item.m_ShapeKind = 5;
    item.m_Outline.AddTail(QanZPoint{3, 4});
    set.m_PCParamList.AddTail(item);
    // A preset with the sRGB preset as parent: the parent's matrix first.
    const double base[9] = {1.5, -0.25, -0.25, -0.125, 1.25, -0.125, 0, -0.5, 1.5};
    const double look[9] = {1.1, 0, 0, 0, 1, 0, 0, 0, 0.9};
    FixCM(set, 3, base, 2.2, 0, 0, 0);
    FixCM(set, 33, look, 2.4, 0, 220, 3);
    set.m_CM.m_Method = static_cast<TD::_CM_METHOD>(33);
    set.m_CM.m_InputCS = -1;
    set.m_CM.m_RecognisedInputCS = 100;
    set.m_CM.m_CMapSatLimit = 0.5;
    QanGDPMarine marine;
    marine.SetValue(0.0, 0.0, 0.3, 0.0);
    marine.m_bFixed = true;
    set.m_Marine.SetParam(TD::MARINE_SET, &marine, true);
    set.m_Marine.m_Method = TD::MARINE_SET;
    return set;
}

TEST(QanGDevelopParamRaw, RefusesWithoutTargetOrDevelopParameters)
{
    QanGDevelopParam set;
    QanBRawReadParam record;
    Key key;
    EXPECT_EQ(set.MakeUpRawReadParam(&record, nullptr, &key), -1);
    EXPECT_TRUE(record == QanBRawReadParam());
    EXPECT_FALSE(key.m_bValid);
    set.m_bRaw = true;
    EXPECT_EQ(set.MakeUpRawReadParam(nullptr, nullptr, nullptr), -1);
}

TEST(QanGDevelopParamRaw, RecordMatchesGolden)
{
    QanG::Init(30);
    const QanGDevelopParam set = RichSet();
    QanBRawReadParam record;
    ASSERT_EQ(set.MakeUpRawReadParam(&record, nullptr, nullptr), 0);
    QanG::End();
    EXPECT_EQ(record.m_ID3D, 220);
    EXPECT_EQ(record.m_ID3Ds[0], 220);
    EXPECT_EQ(record.m_ID3Ds[1], 0);
    EXPECT_EQ(record.m_InputCS, 100);
    EXPECT_EQ(record.m_ColorLimitGLFact, 179);
    EXPECT_EQ(record.m_ToneOSMethod, 1);
    EXPECT_EQ(record.m_SensorRangeType, 0);
    EXPECT_EQ(record.m_spPixelCopyParam.Get(), set.m_PixelCopyParam.Get());

    const std::string text = DumpText(record);
    const auto path = testsupport::FixturePath("qang/param/develop_param_record.txt");
    if (const char* update = std::getenv("QAN_UPDATE_GOLDEN"); update && std::string(update) == "1")
        testsupport::WriteWholeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
    const auto golden = testsupport::ReadWholeFile(path);
    EXPECT_EQ(text, std::string(golden.begin(), golden.end()));
}

TEST(QanGDevelopParamRaw, ToneOSOnlyFromVersion30)
{
    const QanGDevelopParam set = RichSet();
    for (int32_t version : {-1, 20, 15, 40}) {
        if (version < 0)
            QanG::End();
        else
            QanG::Init(version);
        QanBRawReadParam record;
        record.m_ToneOSMethod = 5;
        ASSERT_EQ(set.MakeUpRawReadParam(&record, nullptr, nullptr), 0);
        EXPECT_EQ(record.m_ToneOSMethod, (version == 15 || version >= 30) ? 1 : 5) << version;
    }
    QanG::End();
}

TEST(QanGDevelopParamRaw, KeyChangesOnlyInTheChangedMember)
{
    const QanGDevelopParam a = RichSet();
    Key ka;
    Key kb;
    ASSERT_EQ(a.MakeUpRawReadParam(nullptr, nullptr, &ka), 0);
    ASSERT_EQ(a.MakeUpRawReadParam(nullptr, nullptr, &kb), 0);
    EXPECT_TRUE(ka.m_bValid);
    for (int32_t i = 0; i < Key::kStageCount; ++i)
        EXPECT_EQ(ka.m_Keys[i], kb.m_Keys[i]) << i;
    EXPECT_FALSE(ka.m_Keys[Key::kCM].IsEmpty());

    QanGDevelopParam b(a);
    b.m_OutputRect = QanZRect(1, 2, 3, 4);
    ASSERT_EQ(b.MakeUpRawReadParam(nullptr, nullptr, &kb), 0);
    for (int32_t i = 0; i < Key::kStageCount; ++i)
        EXPECT_EQ(ka.m_Keys[i] != kb.m_Keys[i], i == Key::kOutputRect) << i;

    QanGDevelopParam c(a);
    c.m_PCParamList.GetAt(0)->m_Outline.GetAt(0)->x = 9;
    ASSERT_EQ(c.MakeUpRawReadParam(nullptr, nullptr, &kb), 0);
    EXPECT_NE(ka.m_Keys[Key::kPCParamList], kb.m_Keys[Key::kPCParamList]);
}

TEST(QanGDevelopParamRaw, ColourMatrixCameraLookAndCycles)
{
    QanGDevelopParam set;
    set.m_bRaw = true;
    set.m_CM.m_Method = static_cast<TD::_CM_METHOD>(1);
    const double m[9] = {2, 0, 0, 0, 1, 0, 0, 0, 1};
    FixCM(set, 71, m, 2.2, 1, 0, 0);
    QanGShotInfo shot;
    shot.bColorSpace = true;
    shot.ColorSpace = 1;
    shot.bCameraMatrix[1] = true;
    const double camera[9] = {1, 0, 0, 0, 3, 0, 0, 0, 1};
    std::copy(camera, camera + 9, shot.CameraMatrix[1]);
    QanBRawReadParam record;
    ASSERT_EQ(set.MakeUpRawReadParam(&record, &shot, nullptr), 0);
    EXPECT_EQ(record.m_ColorSpace, 2);
    EXPECT_DOUBLE_EQ(record.m_Matrix.m[1][1], 3.0);
    shot.ColorSpace = 5;
    QanBRawReadParam plain;
    ASSERT_EQ(set.MakeUpRawReadParam(&plain, &shot, nullptr), 0);
    EXPECT_EQ(plain.m_ColorSpace, 0);

    // Two presets naming each other as parent: the chain ends with a refusal.
    QanGDevelopParam loop;
    loop.m_bRaw = true;
    FixCM(loop, 4, m, 2.2, 0, 0, 5);
    FixCM(loop, 5, m, 2.2, 0, 0, 4);
    loop.m_CM.m_Method = static_cast<TD::_CM_METHOD>(4);
    QanBRawReadParam r;
    EXPECT_EQ(loop.m_CM.MakeUpRawReadParam(&r, nullptr, nullptr, nullptr), -1);
}

} // namespace
