#include "qanbasiclibs/qanz/math/QanZBSEnvRecord.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbTestSupport.h"

TEST(QanZBSEnvRecord, ReferencesAndEntries)
{
    QanZBSEnvRecord* record = new QanZBSEnvRecord;
    ++record->m_RefCount; // a second holder
    EXPECT_EQ(record->Release(), 0);
    EXPECT_EQ(record->m_RefCount, 1);
    std::vector<uint8_t> entries(3 * 48);
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i] = static_cast<uint8_t>(i);
    ASSERT_EQ(record->SetEntries(entries.data(), 3), 0);
    EXPECT_EQ(record->m_EntryCount, 3);
    ASSERT_NE(record->m_pEntries, entries.data());
    EXPECT_EQ(std::memcmp(record->m_pEntries, entries.data(), entries.size()), 0);
    ASSERT_EQ(record->SetEntries(entries.data(), 0), 0);
    EXPECT_EQ(record->m_EntryCount, 0);
    EXPECT_EQ(record->m_pEntries, nullptr);
    ASSERT_EQ(record->SetEntries(entries.data(), 2), 0);
    EXPECT_EQ(record->Release(), 0); // the last holder: freed (ASan checks)

    QanZBSEnvRecord spent;
    spent.m_RefCount = 0;
    EXPECT_EQ(spent.Release(), -1);
}

TEST(QanZBSEnvRecord, CubeMapLookup)
{
    tccbtest::Store store;
    // Faces of 8 × 8 pixels whose bytes are (face, x, y).
    QanZTccb* faces[QanZBSEnvRecord::kFaceCount];
    for (int f = 0; f < QanZBSEnvRecord::kFaceCount; ++f) {
        faces[f] = store.m_pSection->CreateTccb(4, nullptr, 0);
        ASSERT_NE(faces[f], nullptr);
        for (int32_t y = 0; y < 8; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                const uint8_t p[4] = {static_cast<uint8_t>(10 * f), static_cast<uint8_t>(x), static_cast<uint8_t>(y),
                                      255};
                ASSERT_EQ(faces[f]->PutPixel(x + 100, y - 50, p), 0);
            }
        }
    }
    QanZBSEnvRecord record;
    ASSERT_EQ(record.SetFaces(faces), 0);
    for (int f = 0; f < QanZBSEnvRecord::kFaceCount; ++f) {
        ASSERT_NE(record.m_pFaces[f], nullptr);
        EXPECT_NE(record.m_pFaces[f], faces[f]); // private copies
    }
    struct Case {
        double x, y, z;
        int face;
        int u, v;
    };
    const Case cases[] = {
        {0, 0, 1, QanZBSEnvRecord::kPlusZ, 4, 4},
        {0, 0, -1, QanZBSEnvRecord::kMinusZ, 4, 4},
        {0, -1, 0, QanZBSEnvRecord::kMinusY, 4, 4},
        {0.5, 1, 0.5, QanZBSEnvRecord::kPlusY, 6, 2},
        {2, 1, 0, QanZBSEnvRecord::kPlusX, 6, 4},
        {-2, 0, -1, QanZBSEnvRecord::kMinusX, 4, 6},
        {-0.5, -0.25, 1, QanZBSEnvRecord::kPlusZ, 2, 3},
        {1, 1, 1, QanZBSEnvRecord::kPlusZ, 7, 7}, // on the edge: u = v = 2g, the edge pixel
    };
    for (const Case& c : cases) {
        double rgb[3];
        ASSERT_EQ(record.GetColor(c.x, c.y, c.z, rgb), 0);
        EXPECT_DOUBLE_EQ(rgb[0], 10.0 * c.face / 255.0) << c.x << "," << c.y << "," << c.z;
        EXPECT_DOUBLE_EQ(rgb[1], c.u / 255.0) << c.x << "," << c.y << "," << c.z;
        EXPECT_DOUBLE_EQ(rgb[2], c.v / 255.0) << c.x << "," << c.y << "," << c.z;
    }
    double rgb[3];
    EXPECT_EQ(record.GetColor(0, 0, 0, rgb), -1);

    // Replacing the faces deletes the old copies; missing faces fail the lookup.
    QanZTccb* some[QanZBSEnvRecord::kFaceCount] = {faces[0], nullptr, nullptr, nullptr, nullptr, nullptr};
    const int32_t count = store.m_pSection->GetTccbCount();
    ASSERT_EQ(record.SetFaces(some), 0);
    EXPECT_EQ(store.m_pSection->GetTccbCount(), count - 5);
    EXPECT_EQ(record.GetColor(0, 0, 1, rgb), -1);
    ASSERT_EQ(record.GetColor(0, -1, 0, rgb), 0);
    ASSERT_EQ(record.SetFaces(nullptr), 0);
    EXPECT_EQ(record.GetColor(0, -1, 0, rgb), -1);
}
