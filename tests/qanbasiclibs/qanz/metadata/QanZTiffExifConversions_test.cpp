// APEX conversions of time and speed, the point mapping of the Exif
// orientations, doubles in either byte order and the removal of the DNG tags.
#include <gtest/gtest.h>

#include <cstring>

#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"

namespace {

using F = QanZTiffExifBasicFunctions;

TEST(QanZTiffExifConversions, ApexTimeAndSpeed)
{
    const double seven = 7.0;
    EXPECT_DOUBLE_EQ(F::ApexToExposureTime(&seven), 1.0 / 128);
    const double iso100 = 100.0;
    EXPECT_DOUBLE_EQ(F::ISOToApex(&iso100), 5.0);
    const double five = 5.0;
    EXPECT_DOUBLE_EQ(F::ApexToISO(&five), 100.0);
    const double absent = F::kAbsentValue;
    EXPECT_EQ(F::ApexToExposureTime(&absent), absent);
    EXPECT_EQ(F::ApexToISO(&absent), absent);
    EXPECT_EQ(F::ApexToISO(nullptr), absent);
    // No speed value for a speed that is not above 0.
    for (const double iso : {0.0, -100.0, absent})
        EXPECT_EQ(F::ISOToApex(&iso), absent) << iso;
}

TEST(QanZTiffExifConversions, PointsByOrientation)
{
    const QanZRect rect(0, 0, 4000, 3000);
    struct Case {
        int32_t orientation;
        int32_t x;
        int32_t y;
    };
    // The point (10, 20) of a 4000 x 3000 picture.
    const Case cases[] = {{1, 10, 20},   {2, 3989, 20},   {3, 3989, 2979}, {4, 10, 2979}, {5, 20, 10},
                          {6, 2979, 10}, {7, 2979, 3989}, {8, 20, 3989},   {0, 10, 20},   {9, 10, 20}};
    for (const Case& c : cases) {
        QanZPoint out;
        EXPECT_EQ(F::TransformByOrientation(&out, rect, QanZPoint(10, 20), c.orientation, QanZPoint(0, 0)), &out);
        EXPECT_EQ(out.x, c.x) << c.orientation;
        EXPECT_EQ(out.y, c.y) << c.orientation;
    }
    // Coordinates count from the rectangle's corner; the offset is added last.
    QanZPoint out;
    F::TransformByOrientation(&out, QanZRect(100, 50, 4100, 3050), QanZPoint(110, 70), 6, QanZPoint(5, -5));
    EXPECT_EQ(out.x, 2979 + 5);
    EXPECT_EQ(out.y, 10 - 5);
    EXPECT_EQ(F::TransformByOrientation(nullptr, rect, QanZPoint(1, 1), 1, QanZPoint(0, 0)), nullptr);
}

TEST(QanZTiffExifConversions, DoublesInEitherByteOrder)
{
    uint8_t little[8];
    const double v = 1234.5678;
    std::memcpy(little, &v, 8); // the host is little-endian
    EXPECT_EQ(F::GetDOUBLE(little, false), v);
    uint8_t reversed[8];
    for (int i = 0; i < 8; ++i)
        reversed[i] = little[7 - i];
    EXPECT_EQ(F::GetDOUBLE(reversed, true), v);
    EXPECT_NE(F::GetDOUBLE(little, true), v);
    uint8_t out[8];
    F::SetDOUBLE(out, v, true);
    EXPECT_EQ(std::memcmp(out, reversed, 8), 0);
    F::SetFLOAT(out, 2.5f, true);
    EXPECT_EQ(out[0], 0x40);
    EXPECT_EQ(F::GetFLOAT(out, true), 2.5f);
    EXPECT_EQ(F::GetTypeSize(0), -1);
    EXPECT_EQ(F::GetTypeSize(14), -1);
}

TEST(QanZTiffExifConversions, DeleteDngTagsLeavesTheOthers)
{
    QanZTiffExif model;
    model.InsertIFD(QanZTiffExifIFD(), -1);
    const uint8_t version[4] = {1, 4, 0, 0};
    QanZTiffExifTag tag;
    for (const uint16_t id : {50706, 50740, 51022, 50780, 50839, 271}) {
        tag.SetBYTE(id, version, 4);
        ASSERT_EQ(model.SetTag(tag, 0), 0);
    }
    EXPECT_EQ(model.DeleteDngTags(0), 0);
    for (const uint16_t id : {50706, 50740, 51022, 50780})
        EXPECT_NE(model.GetTag(&tag, 0, id, nullptr), 0) << id;
    // Tags outside the list stay (50839 is not one of the DNG tags listed).
    EXPECT_EQ(model.GetTag(&tag, 0, 50839, nullptr), 0);
    EXPECT_EQ(model.GetTag(&tag, 0, 271, nullptr), 0);
    EXPECT_EQ(model.DeleteDngTags(0), 0) << "absent tags are ignored";
}

} // namespace
