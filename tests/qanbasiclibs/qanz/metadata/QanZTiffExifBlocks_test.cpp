// The blocks beside the IFDs: thumbnails with their IFD-1 tags, the IPTC record,
// the ICC profile, the XMP packet and the private segments.
#include <gtest/gtest.h>

#include <vector>

#include "qanbasiclibs/qanz/formats/QanZIptcRecord.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"

namespace {

QanZBufferINT8U Bytes(int32_t n, uint8_t fill)
{
    QanZBufferINT8U b;
    b.Alloc(n, true);
    std::fill(b.GetData(), b.GetData() + n, fill);
    return b;
}

int32_t TagInt(QanZTiffExif& model, int32_t n, uint16_t id)
{
    int32_t v = INT32_MIN;
    model.GetTagInt(&v, n, id);
    return v;
}

bool Has(QanZTiffExif& model, int32_t n, uint16_t id)
{
    return model.GetTag(nullptr, n, id, nullptr) == 0;
}

} // namespace

TEST(QanZTiffExifBlocks, JpegThumbnailMakesIfd1AndItsTags)
{
    QanZTiffExif model;
    const QanZBufferINT8U jpeg = Bytes(100, 0xAB);
    EXPECT_EQ(model.SetThumbnail(&jpeg, 72, 72), -1) << "no IFD 0";
    model.InsertIFD(QanZTiffExifIFD(), -1);
    ASSERT_EQ(model.SetThumbnail(&jpeg, 300, 150), 0);
    ASSERT_EQ(model.GetIFDCount(), 2);
    EXPECT_TRUE(model.HasThumbnail());
    EXPECT_TRUE(model.HasJpegThumbnail());
    EXPECT_FALSE(model.HasTiffThumbnail());
    EXPECT_EQ(model.GetThumbnailSize(), 100);
    EXPECT_EQ(TagInt(model, 1, 513), 0);
    EXPECT_EQ(TagInt(model, 1, 514), 100);
    EXPECT_EQ(TagInt(model, 1, 282), 300);
    EXPECT_EQ(TagInt(model, 1, 283), 150);
    EXPECT_EQ(TagInt(model, 1, 296), 2);
    EXPECT_EQ(TagInt(model, 1, 259), 6);
    QanZBufferINT8U out;
    ASSERT_EQ(model.GetJpegThumbnail(out), 0);
    EXPECT_EQ(out.GetValidCount(), 100);
    EXPECT_EQ(model.GetTiffThumbnail(out, nullptr, nullptr), -1);

    // Null bytes empty the buffer only: the switch and the tags stay.
    ASSERT_EQ(model.SetThumbnail(nullptr, 72, 72), 0);
    EXPECT_FALSE(model.HasThumbnail());
    EXPECT_TRUE(model.m_bThumbnailEnabled);
    EXPECT_EQ(TagInt(model, 1, 514), 100);
}

TEST(QanZTiffExifBlocks, TiffThumbnailHasOneStripPerRow)
{
    QanZTiffExif model;
    model.InsertIFD(QanZTiffExifIFD(), -1);
    QanZTiffExifIFD ifd1;
    QanZTiffExifTag tag;
    tag.SetLONG(513, 1u);
    ifd1.SetTag(tag);
    tag.SetSHORT(274, 6);
    ifd1.SetTag(tag);
    model.InsertIFD(ifd1, -1);
    const QanZBufferINT8U rgb = Bytes(160 * 120 * 3, 0x40);
    ASSERT_EQ(model.SetTiffThumbnail(&rgb, 160, 120, 96, 96), 0);
    EXPECT_TRUE(model.HasTiffThumbnail());
    EXPECT_FALSE(Has(model, 1, 513));
    EXPECT_FALSE(Has(model, 1, 274));
    QanZTiffExifTag strips;
    ASSERT_EQ(model.GetTag(&strips, 1, 273, nullptr), 0);
    EXPECT_EQ(strips.count, 120u);
    QanZTiffExifTag counts;
    ASSERT_EQ(model.GetTag(&counts, 1, 279, nullptr), 0);
    ASSERT_EQ(counts.count, 120u);
    for (uint32_t i = 0; i < counts.count; ++i) {
        int32_t v = 0;
        counts.GetValueAsInt(&v, i);
        EXPECT_EQ(v, 480);
    }
    EXPECT_EQ(TagInt(model, 1, 256), 160);
    EXPECT_EQ(TagInt(model, 1, 257), 120);
    EXPECT_EQ(TagInt(model, 1, 277), 3);
    EXPECT_EQ(TagInt(model, 1, 278), 1);
    EXPECT_EQ(TagInt(model, 1, 284), 1);
    EXPECT_EQ(TagInt(model, 1, 282), 96);
    QanZBufferINT8U out;
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_EQ(model.GetTiffThumbnail(out, &width, &height), 0);
    EXPECT_EQ(width, 160);
    EXPECT_EQ(height, 120);
}

TEST(QanZTiffExifBlocks, TiffThumbnailResolutionWithNegativeArguments)
{
    struct Case {
        const char* name;
        bool x;
        bool y;
        bool unit;
        int32_t expectedX;
    } cases[] = {
        {"all three present are kept", true, true, true, 200},
        {"without ResolutionUnit 72 dpi is set", true, true, false, 72},
        {"without any 72 dpi is set", false, false, false, 72},
    };
    for (const Case& c : cases) {
        QanZTiffExif model;
        model.InsertIFD(QanZTiffExifIFD(), -1);
        QanZTiffExifIFD ifd1;
        QanZTiffExifTag tag;
        if (c.x) {
            tag.SetRATIONAL(282, 200, 1);
            ifd1.SetTag(tag);
        }
        if (c.y) {
            tag.SetRATIONAL(283, 200, 1);
            ifd1.SetTag(tag);
        }
        if (c.unit) {
            tag.SetSHORT(296, 3);
            ifd1.SetTag(tag);
        }
        model.InsertIFD(ifd1, -1);
        const QanZBufferINT8U rgb = Bytes(12, 1);
        ASSERT_EQ(model.SetTiffThumbnail(&rgb, 2, 2, -1, 50), 0) << c.name;
        EXPECT_EQ(TagInt(model, 1, 282), c.expectedX) << c.name;
        EXPECT_EQ(TagInt(model, 1, 283), c.expectedX == 72 ? 72 : 200) << c.name;
        EXPECT_EQ(TagInt(model, 1, 296), c.unit ? 3 : 2) << c.name;
    }
}

TEST(QanZTiffExifBlocks, IptcCopiesAreIndependent)
{
    QanZTiffExif model;
    EXPECT_EQ(model.GetIptc(), nullptr);
    QanZIptcRecord record;
    auto* element = new QanZIptcElem;
    element->record = 2;
    element->dataset = 25;
    element->SetText("keyword");
    record.Add(element);
    ASSERT_EQ(model.SetIptc(&record), 0);
    QanZIptcRecord* first = model.GetIptc();
    QanZIptcRecord* second = model.GetIptc();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    first->RemoveAll();
    delete first;
    EXPECT_EQ(second->GetCount(), 1);
    delete second;
    QanZIptcRecord* third = model.GetIptc();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->GetCount(), 1);
    delete third;
    ASSERT_EQ(model.SetIptc(nullptr), 0);
    EXPECT_EQ(model.GetIptc(), nullptr);
}

TEST(QanZTiffExifBlocks, IccProfileBuffer)
{
    QanZTiffExif model;
    EXPECT_EQ(model.GetBuffer(), nullptr);
    const uint8_t data[4] = {1, 2, 3, 4};
    ASSERT_EQ(model.SetBuffer(data, 4), 0);
    ASSERT_NE(model.GetBuffer(), nullptr);
    EXPECT_EQ(model.GetBuffer()->GetValidCount(), 4);
    ASSERT_EQ(model.SetBuffer(data, 0), 0);
    EXPECT_EQ(model.GetBuffer(), nullptr);
    const QanZBufferINT8U profile = Bytes(9, 7);
    ASSERT_EQ(model.SetBuffer(&profile), 0);
    EXPECT_EQ(model.GetBuffer()->GetValidCount(), 9);
    ASSERT_EQ(model.SetBuffer(static_cast<const QanZBufferINT8U*>(nullptr)), 0);
    EXPECT_EQ(model.GetBuffer(), nullptr);
}

TEST(QanZTiffExifBlocks, XmpAndPrivateSegments)
{
    QanZTiffExif model;
    EXPECT_FALSE(model.HasXmpSegment());
    const QanZBufferINT8U packet = Bytes(5, 'x');
    EXPECT_EQ(&model.SetXmpSegment(packet), &model.m_XmpSegment);
    EXPECT_TRUE(model.HasXmpSegment());
    model.SetXmpSegment(QanZBufferINT8U());
    EXPECT_FALSE(model.HasXmpSegment());

    QanZBufferINT8U out;
    EXPECT_EQ(model.GetCamYYSegment(&out), -1);
    model.m_CamCCSegment = Bytes(3, 9);
    EXPECT_EQ(model.GetCamCCSegment(nullptr), -1);
    ASSERT_EQ(model.GetCamCCSegment(&out), 0);
    EXPECT_EQ(out.GetValidCount(), 3);
}
