// Drawing area: geometry, comparison, copies and its chunk-file record.
#include <gtest/gtest.h>

#include <string>

#include "qanbasiclibs/qanz/formats/QanZFileFormat.h"
#include "qanbasiclibs/qanz/math/QanZArea.h"
#include "tests/support/ChunkFile.h"
#include "tests/support/FileTreeSupport.h"

using chunkfile::ChunkFile;
using chunkfile::Real;
using chunkfile::Word;

namespace {

QanZRectW Rect(double l, double t, double r, double b)
{
    QanZRectW rect;
    rect.left = l;
    rect.top = t;
    rect.right = r;
    rect.bottom = b;
    return rect;
}

std::string RectBytes(double l, double t, double r, double b)
{
    return std::string(8, '\0') + Real(l) + Real(t) + Real(r) + Real(b);
}

class CountingArea : public QanZArea {
public:
    void OnZoomChanged() override { ++m_Changes; }
    int32_t m_Changes = 0;
};

} // namespace

TEST(QanZArea, GeometryAndCopies)
{
    QanZArea a;
    EXPECT_EQ(a.GetClassTag(), 0x4152455Au);
    EXPECT_EQ(a.GetKindTag(), 0x41524541u);
    a.SetRect(Rect(1, 2, 11, 22));
    double span[2];
    EXPECT_EQ(a.GetRowSpans(2, span, 2), 2);
    EXPECT_EQ(span[1], 11);
    EXPECT_EQ(a.GetRowSpans(22, span, 2), 2);
    EXPECT_EQ(a.GetRowSpans(22.01, span, 2), 0);
    EXPECT_EQ(a.GetRowSpans(5, span, 1), -1);

    QanZZoomParam zoom, ref;
    ASSERT_EQ(zoom.Set(2.0, {10, 20}), 0);
    ASSERT_EQ(ref.Set(0.5, {1, 1}), 0);
    CountingArea c;
    c.SetRect(a.m_Rect);
    ASSERT_EQ(c.SetZoom(zoom), 0);
    EXPECT_EQ(c.m_Changes, 1);
    ASSERT_EQ(c.SetZoom(zoom), 0);
    EXPECT_EQ(c.m_Changes, 1) << "no change, no call";
    c.SetZoomRef(&ref);
    QanZRectW bound;
    c.GetBoundRect(&bound);
    EXPECT_DOUBLE_EQ(bound.left, (1 - 1) / 0.5 * 2 + 10);
    EXPECT_DOUBLE_EQ(bound.bottom, (22 - 1) / 0.5 * 2 + 20);
    // From the reference's space into the zoom's: scale 4.
    ASSERT_EQ(c.SetZoom(zoom, &ref), 0);
    EXPECT_DOUBLE_EQ(c.m_Zoom.m_ScaleX, 4.0);
    EXPECT_DOUBLE_EQ(c.m_Zoom.m_OffsetX, 10 - 4.0);

    std::unique_ptr<QanZArea> clone(c.Clone());
    EXPECT_EQ(clone->GetZoomRef(), nullptr);
    EXPECT_TRUE(clone->Equals(c));
    QanZArea assigned;
    assigned.Assign(c);
    EXPECT_EQ(assigned.GetZoomRef(), nullptr);
    EXPECT_TRUE(assigned.Equals(c));
    EXPECT_FALSE(c.ReleaseZoomRef(true));
    EXPECT_EQ(c.GetZoomRef(), nullptr);
    // Offsets that round alike compare equal.
    assigned.m_Zoom.m_OffsetX += 0.001;
    EXPECT_TRUE(assigned.Equals(c));
    assigned.m_Rect.left += 1;
    EXPECT_TRUE(assigned.NotEquals(c));
}

TEST(QanZArea, Record)
{
    filetree::TempDir dir;
    const std::string path = dir / "area.qmf";
    QanZArea a;
    a.SetRect(Rect(1.5, 2, 3, 4));
    {
        QanZFileFormat file;
        ASSERT_EQ(file.Create(path.c_str()), 0);
        ASSERT_EQ(file.BeginChunk(9, 0), 0);
        ASSERT_EQ(a.Write(&file, true), 0);
        ASSERT_EQ(a.Write(&file, false), 0);
        ASSERT_EQ(file.EndChunk(), 0);
        ASSERT_EQ(file.Close(), 0);
    }
    const std::string bytes = filetree::ReadFile(path);
    ASSERT_EQ(bytes.size(), 76u + 20u + 80u + 40u);
    EXPECT_EQ(bytes.substr(96, 80), Word(1) + Word(80) + Word(0) + Word(32) + Real(1) + Real(0) + Real(0) +
                                        RectBytes(1.5, 2, 3, 4));
    EXPECT_EQ(bytes.substr(176), RectBytes(1.5, 2, 3, 4));

    QanZFileFormat file;
    ASSERT_EQ(file.Open(path.c_str()), 0);
    ASSERT_EQ(file.NextChunk(nullptr, nullptr, nullptr), 0);
    CountingArea back;
    back.m_Owner = &file;
    ASSERT_EQ(back.Read(&file, true), 0);
    EXPECT_EQ(back.m_Owner, nullptr);
    EXPECT_EQ(back.m_StoredVersion, 1);
    EXPECT_EQ(back.m_Changes, 1);
    EXPECT_EQ(back.m_Rect.left, 1.5);
    QanZZoomParam kept;
    ASSERT_EQ(kept.Set(3.0, {0, 0}), 0);
    back.m_Zoom = kept;
    ASSERT_EQ(back.Read(&file, false), 0);
    EXPECT_EQ(back.m_Zoom.m_ScaleX, 3.0) << "no zoom without the header";
}

TEST(QanZArea, StoredRecordsSkippedOrRefused)
{
    const std::string zoom = Word(0) + Word(32) + Real(2) + Real(1) + Real(3);
    struct Case {
        const char* name;
        std::string data;
        int16_t result;
        int64_t advance;
    };
    const Case cases[] = {
        {"longer record skipped", Word(1) + Word(88) + zoom + RectBytes(1, 2, 3, 4) + Word(7) + Word(7), 0, 88},
        {"no zoom in version 0", Word(0) + Word(48) + RectBytes(1, 2, 3, 4), 0, 48},
        {"length below the header", Word(1) + Word(4) + zoom + RectBytes(1, 2, 3, 4), QanZArea::kErrRecord, -1},
        {"length below its body", Word(1) + Word(48) + zoom + RectBytes(1, 2, 3, 4), QanZArea::kErrRecord, -1},
        {"length past the chunk", Word(1) + Word(4000) + zoom + RectBytes(1, 2, 3, 4), QanZArea::kErrRecord, -1},
        {"negative length", Word(1) + Word(0xFFFFFFF8u) + zoom + RectBytes(1, 2, 3, 4), QanZArea::kErrRecord, -1},
        {"zoom scale 0 ignored", Word(1) + Word(80) + Word(0) + Word(32) + Real(0) + Real(5) + Real(5) +
                                     RectBytes(1, 2, 3, 4),
         0, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChunkFile chunk(c.data);
        const int64_t start = chunk.Position();
        QanZArea a;
        EXPECT_EQ(a.Read(&chunk.file(), true), c.result);
        if (c.advance >= 0) {
            EXPECT_EQ(chunk.Position(), start + c.advance);
            EXPECT_EQ(a.m_Rect.right, 3);
        }
    }
    ChunkFile scaleZero(cases[6].data);
    QanZArea a;
    ASSERT_EQ(a.Read(&scaleZero.file(), true), 0);
    EXPECT_EQ(a.m_Zoom.m_ScaleX, 1.0);
}
