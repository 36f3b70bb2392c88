#include "qanbasiclibs/qanz/metadata/QanZTiffExifBasicFunctions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qany/storage/QanZIniFileIO.h"

namespace {

using F = QanZTiffExifBasicFunctions;
using Matrix = std::array<int, 4>; // row by row

// Linear part of the transform from stored to displayed pixel coordinates (y down)
// of each Exif orientation, built from its definition rather than from the tables.
const Matrix kOrientationMatrix[9] = {
    {0, 0, 0, 0},
    {1, 0, 0, 1},   // 1 normal
    {-1, 0, 0, 1},  // 2 mirrored left-right
    {-1, 0, 0, -1}, // 3 rotated 180
    {1, 0, 0, -1},  // 4 mirrored top-bottom
    {0, 1, 1, 0},   // 5 transposed
    {0, -1, 1, 0},  // 6 turned 90 clockwise: x' = H-1-y, y' = x
    {0, -1, -1, 0}, // 7 transverse
    {0, 1, -1, 0},  // 8 turned 90 counter-clockwise: x' = y, y' = W-1-x
};

Matrix Multiply(const Matrix& a, const Matrix& b)
{
    return {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2],
            a[2] * b[1] + a[3] * b[3]};
}

int OrientationOf(const Matrix& m)
{
    for (int v = 1; v <= 8; ++v) {
        if (kOrientationMatrix[v] == m)
            return v;
    }
    return -1;
}

TEST(QanZTiffExifOrientation, CompositionTableAgreesWithTheTransforms)
{
    for (int a = 1; a <= 8; ++a) {
        for (int b = 1; b <= 8; ++b) {
            // Stored with a, then transformed by b: a applies first.
            const int expected = OrientationOf(Multiply(kOrientationMatrix[b], kOrientationMatrix[a]));
            EXPECT_EQ(F::CombineOrientation(a, b), expected) << a << "," << b;
        }
    }
    EXPECT_EQ(F::CombineOrientation(6, 6), 3);
    EXPECT_EQ(F::CombineOrientation(6, 8), 1);
    for (const auto& bad : {std::array<int, 2>{0, 1}, {1, 0}, {9, 1}, {1, 9}, {-1, -1}})
        EXPECT_EQ(F::CombineOrientation(bad[0], bad[1]), -1);
}

TEST(QanZTiffExifOrientation, InverseUndoesEveryOrientation)
{
    for (int v = 1; v <= 8; ++v) {
        const int inverse = F::InvertOrientation(v);
        EXPECT_EQ(OrientationOf(Multiply(kOrientationMatrix[inverse], kOrientationMatrix[v])), 1) << v;
        EXPECT_EQ(F::CombineOrientation(v, inverse), 1) << v;
        for (int b = 1; b <= 8; ++b) {
            const int expected = OrientationOf(Multiply(kOrientationMatrix[b], kOrientationMatrix[inverse]));
            EXPECT_EQ(F::CombineInverseOrientation(v, b), expected) << v << "," << b;
        }
    }
    EXPECT_EQ(F::InvertOrientation(6), 8);
    EXPECT_EQ(F::InvertOrientation(5), 5);
    EXPECT_EQ(F::InvertOrientation(0), -1);
    EXPECT_EQ(F::CombineInverseOrientation(6, 6), 1);
    EXPECT_EQ(F::CombineInverseOrientation(8, 6), 3);
    EXPECT_EQ(F::CombineInverseOrientation(0, 1), -1);
    EXPECT_EQ(F::CombineInverseOrientation(1, 9), -1);
}

TEST(QanZTiffExifOrientation, ValidationAndRotation)
{
    EXPECT_FALSE(F::IsValidOrientation(0));
    EXPECT_TRUE(F::IsValidOrientation(8));
    EXPECT_EQ(F::ValidateOrientation(9, true), 1);
    EXPECT_EQ(F::ValidateOrientation(9, false), -1);
    EXPECT_EQ(F::ValidateOrientation(4, false), 4);

    for (int v = 1; v <= 8; ++v) {
        int32_t angle = 999;
        bool mirror = false;
        ASSERT_EQ(F::GetRotation(v, &angle, &mirror), 0);
        // A rotation of the angle, mirrored or not: the determinant tells the mirror.
        const Matrix& m = kOrientationMatrix[v];
        EXPECT_EQ(mirror, m[0] * m[3] - m[1] * m[2] < 0) << v;
        EXPECT_EQ(F::GetOrientationFromRotation(angle, mirror), v) << v;
        EXPECT_EQ(F::GetOrientationFromRotation(angle + 360, mirror), v) << v;
        EXPECT_EQ(F::GetOrientationFromRotation(angle - 360, mirror), v) << v;
    }
    int32_t angle = 123;
    bool mirror = true;
    EXPECT_EQ(F::GetRotation(9, &angle, &mirror), -1);
    EXPECT_EQ(angle, 123);
    EXPECT_EQ(F::GetRotation(6, nullptr, nullptr), 0);
    EXPECT_EQ(F::GetOrientationFromRotation(-90, false), 8);
    EXPECT_EQ(F::GetOrientationFromRotation(-90, true), 5);
    EXPECT_EQ(F::GetOrientationFromRotation(45, false), -1);
    EXPECT_EQ(F::GetOrientationFromRotation(720, false), -1);
}

TEST(QanZTiffExifOrientation, RotateRectMapsEveryPixel)
{
    const int32_t w = 7, h = 5;
    const QanZRect frame(0, 0, w, h);
    const QanZRect src(1, 2, 4, 5);
    // Pixel mappings of the orientations on a w x h image.
    const auto map = [&](int v, int x, int y) -> std::array<int, 2> {
        switch (v) {
        case 2: return {w - 1 - x, y};
        case 3: return {w - 1 - x, h - 1 - y};
        case 4: return {x, h - 1 - y};
        case 5: return {y, x};
        case 6: return {h - 1 - y, x};
        case 7: return {h - 1 - y, w - 1 - x};
        case 8: return {y, w - 1 - x};
        default: return {x, y};
        }
    };
    for (int v = 0; v <= 9; ++v) {
        int l = INT_MAX, t = INT_MAX, r = INT_MIN, b = INT_MIN;
        for (int y = src.top; y < src.bottom; ++y) {
            for (int x = src.left; x < src.right; ++x) {
                const auto p = map(v, x, y);
                l = std::min(l, p[0]), t = std::min(t, p[1]);
                r = std::max(r, p[0] + 1), b = std::max(b, p[1] + 1);
            }
        }
        QanZRect out;
        F::RotateRect(&out, src, frame, v);
        EXPECT_EQ(out.left, l) << v;
        EXPECT_EQ(out.top, t) << v;
        EXPECT_EQ(out.right, r) << v;
        EXPECT_EQ(out.bottom, b) << v;
    }
    // In place, and against a frame away from the origin.
    QanZRect rect(20, 30, 40, 60);
    F::RotateRect(&rect, rect, QanZRect(10, 20, 110, 220), 6);
    EXPECT_EQ(rect.left, 220 - 40);
    EXPECT_EQ(rect.top, 20 + 10);
    EXPECT_EQ(rect.right, 220 - 10);
    EXPECT_EQ(rect.bottom, 20 + 30);
}

TEST(QanZTiffExifOrientation, CFAPatternBytes)
{
    uint8_t out[4] = {9, 9, 9, 9};
    ASSERT_EQ(F::GetCFAPatternBytes(0, out), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[3], 2);
    ASSERT_EQ(F::GetCFAPatternBytes(11, out), 0);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 4);
    EXPECT_EQ(F::GetCFAPatternBytes(12, out), -1);
    EXPECT_EQ(F::GetCFAPatternBytes(-1, out), -1);
}

void AddItem(QanZIniFileIOSection& section, const char* key, const char* value)
{
    QanZIniFileIOSection::ITEM item;
    item.m_Key = key;
    item.m_KeyHash = QanZIniFileIOSection::HashName(key);
    item.m_Value = value;
    section.m_Items.AddTail(item);
}

void IgnoreTrace(const char*) {}

TEST(QanZTiffExifOrientation, OrientationKeysReadKeywordsOnly)
{
    QanZDebug::SetTraceCallback(&IgnoreTrace); // unknown names are traced
    QanZIniFileIOSection section;
    AddItem(section, "Mixed", "TopRight_To_BottomRight");
    AddItem(section, "List", "bottomleft_to_topleft, TOPLEFT_TO_TOPRIGHT");
    AddItem(section, "Digit", "6");
    AddItem(section, "Empty", "");
    EXPECT_EQ(QanZGetOrientationKey(&section, "Mixed", 1), 6);
    EXPECT_EQ(QanZGetOrientationKey(&section, "List", 1), 8);
    EXPECT_EQ(QanZGetOrientationKey(&section, "Digit", 3), 3);
    EXPECT_EQ(QanZGetOrientationKey(&section, "Empty", 4), 4);
    EXPECT_EQ(QanZGetOrientationKey(&section, "Missing", 2), 2);
    EXPECT_EQ(QanZGetOrientationKey(nullptr, "Mixed", 7), 7);

    for (int32_t v = 1; v <= 8; ++v) {
        ASSERT_EQ(QanZSetOrientationKey(&section, "Written", v), 0);
        EXPECT_EQ(QanZGetOrientationKey(&section, "Written", 0), v);
    }
    QanZString text;
    ASSERT_EQ(section.FindKey("Written", &text, nullptr), 0);
    EXPECT_STREQ(text.GetText(), "BOTTOMLEFT_TO_TOPLEFT");
    EXPECT_EQ(QanZSetOrientationKey(&section, "Written", 9), -1);
    EXPECT_EQ(QanZSetOrientationKey(&section, "Written", 0), -1);
    EXPECT_EQ(QanZGetOrientationKey(&section, "Written", 0), 8);
    EXPECT_EQ(QanZSetOrientationKey(nullptr, "Written", 1), -1);
    QanZDebug::SetTraceCallback(nullptr);
}

// --- Standard exposure values -------------------------------------------------------

TEST(QanZTiffExifStandardValues, ExposureTimesToNominalShutterSpeeds)
{
    struct Case {
        double seconds;
        uint32_t numerator;
        uint32_t denominator;
    } cases[] = {
        {0.004, 1, 250}, {0.0041, 1, 250}, {0.26, 1, 4},    {0.3, 3, 10},   {1.0, 1, 1},
        {1.3, 13, 10},   {2.5, 25, 10},    {45.0, 47, 1},   {60.0, 60, 1},  {61.4, 61, 1},
        {61.5, 62, 1},   {100.0, 100, 1},  {0.0, 0, 0},     {-1.0, 0, 0},   {std::nan(""), 0, 0},
        {1e-9, 1, 20000}, {1e12, 4294967295u, 1},
    };
    for (const Case& c : cases) {
        QanZTiffExifRational r = {77, 77};
        EXPECT_EQ(F::ExposureTimeToRational(&r, c.seconds, nullptr), &r);
        EXPECT_EQ(r.numerator, c.numerator) << c.seconds;
        EXPECT_EQ(r.denominator, c.denominator) << c.seconds;
    }
}

TEST(QanZTiffExifStandardValues, CallersSeriesAndNearestEntry)
{
    const int32_t shortSeries[] = {100, 1000};
    const int32_t longSeries[] = {5, 25};
    const QanZTiffExifShutterSpeedTables tables = {shortSeries, 2, longSeries, 2};
    QanZTiffExifRational r;
    F::ExposureTimeToRational(&r, 1.0 / 300.0, &tables); // mean of 100 and 1000 is 316
    EXPECT_EQ(r.denominator, 100u);
    F::ExposureTimeToRational(&r, 1.2, &tables); // 12 tenths: mean of 5 and 25 is 11.2
    EXPECT_EQ(r.numerator, 25u);
    EXPECT_EQ(r.denominator, 10u);

    const int32_t big[] = {2000000000, 2100000000};
    EXPECT_EQ(F::FindNearestStandardValue(big, 2, 2049000000.0), 0);
    EXPECT_EQ(F::FindNearestStandardValue(big, 2, 2051000000.0), 1);
    EXPECT_EQ(F::FindNearestStandardValue(big, 0, 1.0), -1);
}

TEST(QanZTiffExifStandardValues, StandardSeries)
{
    QanZBufferINT32U iso;
    F::MakeStandardISOTable(&iso);
    ASSERT_EQ(iso.GetCount(), 39);
    EXPECT_EQ(iso.GetData()[0], 20u);
    EXPECT_EQ(iso.GetData()[36], 72000u);
    EXPECT_EQ(iso.GetData()[38], 102400u);
    QanZBufferFLT64 f;
    F::MakeStandardFNumberTable(&f);
    ASSERT_EQ(f.GetCount(), 41);
    EXPECT_EQ(f.GetData()[0], 1.0);
    EXPECT_EQ(f.GetData()[40], 32.0);
    EXPECT_TRUE(std::is_sorted(f.GetData(), f.GetData() + 41));
    F::MakeStandardISOTable(nullptr);
    F::MakeStandardFNumberTable(nullptr);
}

} // namespace
