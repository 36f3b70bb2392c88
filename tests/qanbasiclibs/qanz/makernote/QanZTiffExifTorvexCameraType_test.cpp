// Camera types, their switches and classes, and the fixed per-camera tables.
#include <gtest/gtest.h>

#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvex.h"
#include "tests/qanbasiclibs/qanz/makernote/MakerNoteFixture.h"

namespace {

using namespace makernotetest;
using T = QanZTiffExifTorvex;

// Restores the switches of types 10, 11 and 12 (off at start).
struct SwitchGuard {
    ~SwitchGuard()
    {
        T::SetCameraTypeSwitch10(false);
        T::SetCameraTypeSwitch11(false);
        T::SetCameraTypeSwitch12(false);
    }
};

TEST(QanZTiffExifTorvexCameraType, DecadeOfTheModelIdAndSwitches)
{
    TestCameraTable cameras;
    SwitchGuard guard;
    QanZTiffExifTorvex model;
    EXPECT_EQ(model.GetCameraType(), -1);
    SetCameraType(model, 22);
    EXPECT_EQ(model.GetCameraType(), 22);
    int32_t type = 0;
    EXPECT_EQ(model.GetCameraType(&type), 0);
    EXPECT_EQ(type, 22);
    EXPECT_EQ(model.GetCameraType(nullptr), -10007);
    model.SetMakerNoteTag(Long(5, {12345}), 0);
    EXPECT_EQ(model.GetCameraType(), 0) << "an id the table does not know";

    SetCameraType(model, 10);
    EXPECT_EQ(model.GetCameraType(), 0) << "type 10 is switched off";
    T::SetCameraTypeSwitch10(true);
    EXPECT_EQ(model.GetCameraType(), 10);
}

TEST(QanZTiffExifTorvexCameraType, ClassesOfTypes)
{
    SwitchGuard guard;
    struct Case {
        int32_t type;
        bool supported, older, middle, earlier, compact, newer;
    };
    const Case cases[] = {
        {1, true, true, false, true, true, false},    {7, true, true, false, true, true, false},
        {8, true, true, false, true, true, false},    {10, false, false, false, false, false, false},
        {14, true, true, false, true, true, false},   {16, true, false, true, true, true, false},
        {22, true, false, false, true, true, true},   {29, true, false, false, true, true, true},
        {30, false, false, false, false, true, false}, {31, false, false, false, false, true, false},
        {32, true, false, false, false, true, true},  {36, false, false, false, false, false, false},
        {37, true, false, false, false, false, true}, {-1, false, false, false, false, false, false},
        {0, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(T::IsCameraTypeSupported(c.type), c.supported) << c.type;
        EXPECT_EQ(T::IsOlderCameraType(c.type), c.older) << c.type;
        EXPECT_EQ(T::IsMiddleCameraType(c.type), c.middle) << c.type;
        EXPECT_EQ(T::IsEarlierCameraType(c.type), c.earlier) << c.type;
        EXPECT_EQ(T::IsEarlierOrCompactCameraType(c.type), c.compact) << c.type;
        EXPECT_EQ(T::IsNewerCameraType(c.type), c.newer) << c.type;
    }
    EXPECT_TRUE(T::IsCameraTypeUpTo9(9));
    EXPECT_FALSE(T::IsCameraTypeUpTo10(10));
    EXPECT_TRUE(T::IsSupportedCameraTypeAbove9(13));
    EXPECT_FALSE(T::IsSupportedCameraTypeAbove9(9));
    EXPECT_FALSE(T::IsSupportedCameraTypeOtherThan1(1));
    EXPECT_TRUE(T::IsSupportedCameraTypeAbove7(14));
    EXPECT_TRUE(T::IsCameraTypeUpTo5(5));
    EXPECT_FALSE(T::IsCameraTypeUpTo7(8));
    T::SetCameraTypeSwitch10(true);
    EXPECT_TRUE(T::IsCameraTypeUpTo10Again(10));
    EXPECT_FALSE(T::IsSupportedCameraTypeAbove10(10));
}

TEST(QanZTiffExifTorvexCameraType, ColourSpaceAndSmallAccessors)
{
    QanZTiffExifTorvex model;
    EXPECT_EQ(model.GetColorSpaceUserSelect(), -1);
    EXPECT_EQ(model.GetColorSpaceKind(), -1) << "no fallback to Adobe RGB";
    model.SetMakerNoteTag(Short(55, {0}), 0);
    EXPECT_EQ(model.GetColorSpaceKind(), 1);
    model.SetMakerNoteTag(Short(55, {1}), 0);
    EXPECT_EQ(model.GetColorSpaceKind(), 2);
    model.SetMakerNoteTag(Short(55, {2}), 0);
    EXPECT_EQ(model.GetColorSpaceKind(), -1);
    EXPECT_EQ(model.GetColorSpaceUserSelect(), 2);
    EXPECT_DOUBLE_EQ(model.GetDevelopGain(), 1.0);
    model.SetMakerNoteTag(Short(61, {4096}), 0);
    EXPECT_DOUBLE_EQ(model.GetDevelopGain(), 0.5);
    uint16_t zero[4] = {1, 2, 3, 4};
    EXPECT_EQ(model.GetFixedZeroOffsets(zero), 0);
    EXPECT_EQ(zero[0] + zero[1] + zero[2] + zero[3], 0);
}

TEST(QanZTiffExifTorvexCameraType, SensorSizes)
{
    double w = 0, h = 0;
    EXPECT_EQ(T::GetSensorDimensions(30, &w, &h), 0);
    EXPECT_DOUBLE_EQ(w, 23.7);
    EXPECT_EQ(T::GetSensorDimensions(13, &w, &h), 0);
    EXPECT_DOUBLE_EQ(h, 32.638671875);
    EXPECT_EQ(T::GetSensorDimensions(37, &w, &h), 0);
    EXPECT_DOUBLE_EQ(w, 23.40224);
    w = 5;
    EXPECT_EQ(T::GetSensorDimensions(36, &w, &h), -1);
    EXPECT_DOUBLE_EQ(w, 5);
    for (int32_t t = 1; t <= 35; ++t)
        EXPECT_EQ(T::GetSensorDimensions(t, &w, &h), 0) << t;
}

TEST(QanZTiffExifTorvexCameraType, ModeMatrices)
{
    int32_t type = 0;
    EXPECT_EQ(T::GetModeMatrixType(23, &type), 0);
    EXPECT_EQ(type, 7);
    EXPECT_EQ(T::GetModeMatrixType(34, &type), -1);
    EXPECT_EQ(T::GetModeMatrixType(-1, &type), -1);
    EXPECT_EQ(T::GetModeMatrixType(65537, &type), 0);
    EXPECT_EQ(type, 65536);

    // The given matrix: type 0, group 0, placed reversed and transposed.
    QanZMatrix3 m;
    ASSERT_EQ(T::GetBuiltInModeMatrix(0, 26, 0, &m), 0) << "type 0 has no group for camera type 26";
    EXPECT_DOUBLE_EQ(m.m[0][0], 318 / 256.0);
    EXPECT_DOUBLE_EQ(m.m[0][1], -60 / 256.0);
    EXPECT_DOUBLE_EQ(m.m[2][2], 391 / 256.0);
    EXPECT_DOUBLE_EQ(m.m[0][2], 10 / 256.0);
    // Each stored row sums to 256: each column of the placed matrix sums to 1.
    for (int32_t c = 0; c < 3; ++c)
        EXPECT_DOUBLE_EQ(m.m[0][c] + m.m[1][c] + m.m[2][c], 1.0);
    QanZMatrix3 unknown;
    EXPECT_EQ(T::GetBuiltInModeMatrix(14, 3, 0, &unknown), 0) << "another type takes type 0 of group 0";
    EXPECT_DOUBLE_EQ(unknown.m[0][0], m.m[0][0]);
    ASSERT_EQ(T::GetBuiltInModeMatrix(32769, 7, 0, &m), 0);
    EXPECT_DOUBLE_EQ(m.m[1][1], 1.0);
    EXPECT_DOUBLE_EQ(m.m[0][1], 0.0);
    QanZMatrix3 keep = m;
    EXPECT_EQ(T::GetBuiltInModeMatrix(65536, 7, 0, &m), -1);
    EXPECT_DOUBLE_EQ(m.m[1][1], keep.m[1][1]);

    // Group selection through a table of the test's own: type 12 and camera 26
    // use group 13, type 65536 and camera 30 group 12 index 9.
    const T::ModeMatrixRow rows[] = {{13, 11, {256, 0, 0, 0, 256, 0, 0, 0, 256}},
                                     {12, 9, {0, 0, 256, 0, 256, 0, 256, 0, 0}}};
    T::SetModeMatrixTable(rows, 2);
    EXPECT_EQ(T::GetBuiltInModeMatrix(12, 26, 0, &m), 0);
    EXPECT_DOUBLE_EQ(m.m[0][0], 1.0);
    EXPECT_EQ(T::GetBuiltInModeMatrix(65536, 30, 0, &m), 0);
    EXPECT_DOUBLE_EQ(m.m[0][2], 1.0);
    EXPECT_EQ(T::GetBuiltInModeMatrix(0, 1, 0, &m), -1) << "the replaced table has no type 0";
    T::ResetCameraTables();

    QanZBuffer<T::_VXR_MODEPRM_SET> sets;
    sets.Alloc(2, true);
    sets.GetData()[0] = {};
    sets.GetData()[0].ModePrmNo = 3;
    sets.GetData()[0].ColorMatrixNo = 5;
    sets.GetData()[1] = {};
    sets.GetData()[1].ModePrmNo = 3;
    sets.GetData()[1].ColorMatrixNo = 1;
    QanZBuffer<QanZMatrix3> matrices;
    matrices.Alloc(2, true);
    matrices.GetData()[1].m[2][2] = 7.0;
    int32_t index = -1;
    EXPECT_EQ(T::FindModeMatrix(sets, 3, matrices, &m, &index), 0);
    EXPECT_EQ(index, 1);
    EXPECT_DOUBLE_EQ(m.m[2][2], 7.0);
    EXPECT_EQ(T::FindModeMatrix(sets, 4, matrices, &m, &index), -1);
}

TEST(QanZTiffExifTorvexCameraType, MonochromeFiltersAndCodes)
{
    QanZMatrix3 m;
    ASSERT_EQ(T::GetMonochromeFilterMatrix(0, 3, &m), 0);
    EXPECT_DOUBLE_EQ(m.m[0][1], 0.0546875);
    EXPECT_DOUBLE_EQ(m.m[1][2], 0.23828125);
    EXPECT_DOUBLE_EQ(m.m[2][0], 0.70703125);
    for (int32_t f = 0; f <= 8; ++f) {
        T::GetMonochromeFilterMatrix(0, f, &m);
        EXPECT_NEAR(m.m[0][0] + m.m[1][0] + m.m[2][0], 1.0, 1e-12) << f;
    }
    ASSERT_EQ(T::GetMonochromeFilterMatrix(0, 9, &m), 0);
    EXPECT_DOUBLE_EQ(m.m[2][0], 0.0);
    EXPECT_EQ(T::GetMonochromeFilterMatrix(0, 1, nullptr), -1);

    EXPECT_EQ(T::SaturationLevelFromCode(0), -2);
    EXPECT_EQ(T::HueLevelFromCode(12), 6);
    EXPECT_EQ(T::ContrastLevelFromCode(13), 0);
    EXPECT_EQ(T::ToningStepFromIndex(8), 4);
    EXPECT_EQ(T::SignedLevelFromByte(252), -4);
    EXPECT_EQ(T::SignedLevelFromByte(5), 0);
    EXPECT_DOUBLE_EQ(T::LevelToFactor(3), 1.0);
    EXPECT_DOUBLE_EQ(T::LevelToFactor(-4), 0.3);
    double a = 0, b = 0;
    T::GetLevelBlendWeights(5, &a, &b);
    EXPECT_DOUBLE_EQ(a, 1.0);
    EXPECT_DOUBLE_EQ(b, 0.0);
    T::GetLevelBlendWeights(-3, &a, &b);
    EXPECT_DOUBLE_EQ(a, 0.25);
    EXPECT_DOUBLE_EQ(b, 0.75);
    T::GetLevelBlendWeights(0, nullptr, nullptr);

    EXPECT_EQ(T::MapImageFinishingCode(5, 14), 20);
    EXPECT_EQ(T::MapImageFinishingCode(5, 16), 25);
    EXPECT_EQ(T::MapImageFinishingCode(5, 22), 19);
    EXPECT_EQ(T::MapImageFinishingCode(9, 37), 25);
    EXPECT_EQ(T::MapImageFinishingCode(0, 3), 1);

    int32_t mode = 0;
    int8_t bytes[10];
    ASSERT_EQ(T::GetImageFinishingPreset(&mode, bytes, 3, 28), 0);
    EXPECT_EQ(mode, 20);
    EXPECT_EQ(bytes[3], -2);
    ASSERT_EQ(T::GetImageFinishingPreset(&mode, bytes, 1, 5), 0);
    EXPECT_EQ(mode, 20);
    EXPECT_EQ(bytes[4], -4);
    EXPECT_EQ(T::GetImageFinishingPreset(&mode, bytes, 4, 5), -1);

    const double p = 0.5, one = 1.0, half = 0.5, r = 0.8, s = 0.9;
    EXPECT_DOUBLE_EQ(T::ScaleOdds(&p, &one), 0.5);
    EXPECT_DOUBLE_EQ(T::ScaleOdds(&p, &half), 1.0 / 1.5);
    EXPECT_DOUBLE_EQ(T::ScaleOddsRatio(&p, &half, &r, &s), (0.8 / 0.9 - 0.5) / 0.5);
}

} // namespace
