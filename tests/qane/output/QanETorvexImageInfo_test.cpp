#include "qane/output/QanETorvexImageInfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "qane/output/QanETorvexDNGInfo.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvex.h"

namespace {

// A maker's model with IFD0, an Exif IFD and a little-endian maker note.
std::unique_ptr<QanZTiffExifTorvex> MakeModel()
{
    auto model = std::make_unique<QanZTiffExifTorvex>();
    model->InsertIFD(QanZTiffExifIFD(), -1);
    model->InsertExifIFD(QanZTiffExifIFD(), -1);
    const bool big = false;
    model->SetMakerNoteIFD(QanZTiffExifIFD(), &big);
    return model;
}

void SetShort(QanZTiffExifTorvex& m, uint16_t id, std::vector<uint16_t> v)
{
    QanZTiffExifTag t;
    ASSERT_EQ(t.SetSHORT(id, v.data(), static_cast<int32_t>(v.size())), 0);
    ASSERT_EQ(m.SetMakerNoteTag(t, 0), 0);
}

void SetRaw(QanZTiffExifTorvex& m, uint16_t id, std::vector<uint8_t> v)
{
    QanZTiffExifTag t;
    ASSERT_EQ(t.SetUNDEFINED(id, v.data(), static_cast<int32_t>(v.size())), 0);
    ASSERT_EQ(m.SetMakerNoteTag(t, 0), 0);
}

int32_t Short(QanZTiffExifTorvex& m, uint16_t id, int32_t i = 0)
{
    QanZTiffExifTag t;
    QanZBuffer<uint16_t> v;
    if (m.GetMakerNoteTag(&t, id) != 0 || t.GetSHORT(v) != 0 || v.GetValidCount() <= i)
        return -1;
    return v.GetData()[i];
}

std::vector<uint8_t> Raw(QanZTiffExifTorvex& m, uint16_t id)
{
    QanZTiffExifTag t;
    QanZBuffer<uint8_t> v;
    if (m.GetMakerNoteTag(&t, id) != 0 || (t.GetUNDEFINED(v) != 0 && t.GetBYTE(v) != 0))
        return {};
    return std::vector<uint8_t>(v.GetData(), v.GetData() + v.GetValidCount());
}

bool Has(QanZTiffExifTorvex& m, uint16_t id)
{
    QanZTiffExifTag t;
    return m.GetMakerNoteTag(&t, id) == 0;
}

int64_t Packed(int32_t w, int32_t h)
{
    return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(h)) << 32 | static_cast<uint32_t>(w));
}

TEST(QanETorvexImageInfo, DefaultsCopiesAndChecks)
{
    QanETorvexImageInfo info;
    EXPECT_EQ(info.GetInfoKind(), 2);
    EXPECT_EQ(info.GetHueCode(), 1);
    EXPECT_EQ(info.GetQualityLevel(), 5);
    EXPECT_EQ(info.GetHostLevel(), 1);
    EXPECT_EQ(info.GetModePrmNo(), -1);
    int64_t size = 0;
    info.GetOutputSize(&size);
    EXPECT_EQ(size, Packed(-1, -1));
    info.GetOutputSize2(&size);
    EXPECT_EQ(size, Packed(-1, -1));
    EXPECT_EQ(info.SetWBAdjustment(15, 0), -1);
    EXPECT_EQ(info.GetWBRAdjustment(), 0);
    EXPECT_EQ(info.SetWBAdjustment(-14, 14), 0);
    EXPECT_EQ(info.GetWBBAdjustment(), 14);

    const QanEImageInfo base;
    const QanETorvexImageInfo converted(base);
    EXPECT_EQ(converted.GetHueCode(), 0xFFFF);
    EXPECT_EQ(converted.GetToningColor(), 0);

    auto original = std::make_unique<QanETorvexImageInfo>();
    QanZBufferINT8U jpeg;
    jpeg.Alloc(3, true);
    jpeg.GetData()[0] = 0xFF;
    QanZTiffExifIFD ifd;
    QanZTiffExifTag tag;
    tag.SetSHORT(259, 6);
    ifd.SetTag(tag);
    ASSERT_EQ(original->SetSourceJpeg(true, &jpeg, ifd), 0);
    std::unique_ptr<QanEImageInfo> clone(original->Clone());
    original.reset();
    auto* maker = dynamic_cast<QanETorvexImageInfo*>(clone.get());
    ASSERT_NE(maker, nullptr);
    EXPECT_TRUE(maker->HasSourceJpeg());
    EXPECT_EQ(maker->m_SourceJpeg.GetValidCount(), 3);
    EXPECT_EQ(maker->m_SourceJpeg.GetData()[0], 0xFF);
    EXPECT_EQ(maker->m_SourceJpegIFD.FindTag(nullptr, 259, nullptr), 0);
    QanETorvexImageInfo other;
    EXPECT_EQ(other.CopyAllFrom(*maker), 0);
    EXPECT_TRUE(other.HasSourceJpeg());
    EXPECT_EQ(other.CopyAllFrom(base), -1);
}

TEST(QanETorvexImageInfo, CodeTables)
{
    EXPECT_EQ(QanETorvexImageInfo::CalcImageSizeCode(Packed(3008, 2000)), 37);
    EXPECT_EQ(QanETorvexImageInfo::CalcImageSizeCode(Packed(2000, 3008)), 0x8025);
    EXPECT_EQ(QanETorvexImageInfo::CalcImageSizeCode(Packed(1000, 1000)), 0xFFFF);
    QanETorvexImageInfo info;
    struct Q {
        int32_t level;
        bool trimmed;
        int32_t code;
    } q[] = {{0, false, 0}, {9, false, 5}, {8, false, 5}, {8, true, 2}, {6, true, 3}, {3, false, 1}};
    for (const Q& c : q) {
        info.m_nQualityLevel = c.level;
        info.m_bTrimmed = c.trimmed;
        EXPECT_EQ(QanETorvexImageInfo::CalcQualityCode(info, nullptr), c.code) << c.level;
    }
    info.m_nOutputMode = 3;
    EXPECT_EQ(QanETorvexImageInfo::CalcQualityCode(info, nullptr), 0);
    EXPECT_EQ(QanETorvexImageInfo::MakerStepCode(-2), 0);
    EXPECT_EQ(QanETorvexImageInfo::ExifStepCode(-2), 1);
    EXPECT_EQ(QanETorvexImageInfo::MakerStepCode(4), 8);
    EXPECT_EQ(QanETorvexImageInfo::ExifStepCode(4), 2);
    EXPECT_EQ(QanETorvexImageInfo::HueCodeToStep(12), 6);
    EXPECT_EQ(QanETorvexImageInfo::HueCodeToStep(13), 0);
    EXPECT_EQ(QanETorvexImageInfo::ToningCodeToStep(0), -4);
    EXPECT_EQ(QanETorvexImageInfo::WhiteBalanceCode(30, false, 3), 17);
    EXPECT_EQ(QanETorvexImageInfo::WhiteBalanceCode(0, false, 3), 3);
    EXPECT_EQ(QanETorvexImageInfo::WhiteBalanceCode(22, true, 3), 0);
    uint8_t packed[4];
    const int32_t weights[3] = {-100, 50, -20};
    QanETorvexImageInfo::PackCustomFilter(weights, packed);
    EXPECT_EQ(packed[0], 1 | 0x10 | 0x40);
    EXPECT_EQ(packed[1], 20);
    EXPECT_EQ(packed[3], 100);
}

TEST(QanETorvexImageInfo, DevelopCompositionWritesTheMakerNote)
{
    auto model = MakeModel();
    SetShort(*model, 9, {37, 0});
    SetShort(*model, 25, {3});
    SetShort(*model, 81, {1});
    SetShort(*model, 514, {1});
    SetRaw(*model, 125, {0, 0, 0, 0});
    SetRaw(*model, 579, {0, 0, 0, 0, 0, 0});
    QanETorvexImageInfo info;
    info.SetDevelopInfoValid(true);
    info.SetWhiteBalance(30, false);
    info.SetWBColorTemp(5000.0);
    info.SetExposureBias(1.0);
    info.SetOutputSize(Packed(3008, 2000));
    info.SetSizeVariant(2);
    info.SetLensCorrByte2Mode(2);
    info.m_nLensCorrByte3Mode = 5;
    info.m_nLensCorrByte3Flag = 1;
    info.m_nMultiShotFlag = 1;
    info.m_nMultiShotVariant = 32;
    info.SetColorSpace(0);
    double gains[2] = {2.0, 9.5};
    info.SetWBGainFactors(&gains[0], &gains[1]);
    ASSERT_EQ(info.MakeUpTiffExif(model.get()), 0);
    EXPECT_EQ(Short(*model, 64), 60);
    EXPECT_EQ(Short(*model, 80), 48190);
    EXPECT_EQ(Short(*model, 25), 17);
    EXPECT_EQ(Short(*model, 513, 0), 16384);
    EXPECT_EQ(Short(*model, 513, 3), 65535) << "a gain of 9.5 is held to the SHORT range";
    for (uint16_t gone : {9, 81, 82, 1026, 514, 515, 516})
        EXPECT_FALSE(Has(*model, gone)) << gone;
    EXPECT_EQ(Raw(*model, 125), (std::vector<uint8_t>{1, 1, 3, 13 + 16}));
    const auto multi = Raw(*model, 579);
    ASSERT_EQ(multi.size(), 6u);
    EXPECT_EQ(multi[0], 1);
    EXPECT_EQ(multi[4], 32);
    EXPECT_EQ(Raw(*model, 583).size(), 48u);
    EXPECT_EQ(Raw(*model, 546).size(), 18u);
    int32_t wb = -1;
    EXPECT_EQ(model->GetExifTagInt(&wb, 0, 41987), 0);
    EXPECT_EQ(wb, 1);

    // A temperature beyond the code's range is held, not wrapped; -5 EV is 0.
    auto second = MakeModel();
    info.SetWBColorTemp(60000.0);
    info.SetExposureBias(-5.0);
    info.m_nMultiShotFlag = 0;
    ASSERT_EQ(info.MakeUpTiffExif(second.get()), 0);
    EXPECT_EQ(Short(*second, 80), 0);
    EXPECT_EQ(Short(*second, 64), 0);

    // A multi-shot flag outside 0..1 ends the composition with its error.
    auto third = MakeModel();
    SetRaw(*third, 579, {0, 0, 0, 0});
    info.m_nMultiShotFlag = 2;
    EXPECT_LT(info.MakeUpTiffExif(third.get()), 0);
}

TEST(QanETorvexImageInfo, CrossProcessResetsTheCustomImageRecord)
{
    auto model = MakeModel();
    for (uint16_t id : {31, 32, 103, 115})
        SetShort(*model, id, {1});
    QanETorvexImageInfo info;
    info.SetDevelopInfoValid(true);
    info.SetCrossProcess(3);
    info.SetSaturation(2);
    ASSERT_EQ(info.MakeUpTiffExif(model.get()), 0);
    const auto record = Raw(*model, 583);
    ASSERT_EQ(record.size(), 48u);
    for (size_t at = 0; at <= 20; at += 2)
        EXPECT_EQ(record[at] | record[at + 1] << 8, 0x8000) << at;
    EXPECT_EQ(record[44] | record[45] << 8, 3);
    for (uint16_t gone : {31, 32, 103, 115})
        EXPECT_FALSE(Has(*model, gone)) << gone;
}

TEST(QanETorvexImageInfo, DcfCompositionSetsTheColourSpaceAndPreview)
{
    auto model = MakeModel();
    for (int i = 0; i < 4; ++i)
        model->InsertIFD(QanZTiffExifIFD(), -1);
    SetShort(*model, 2, {1000, 800});
    SetRaw(*model, 62, {2, 3, 4, 5});
    QanETorvexImageInfo info;
    info.m_nOutputMode = 3;
    QanZBufferINT8U preview;
    preview.Alloc(4, true);
    std::memset(preview.GetData(), 0xD8, 4);
    info.MakeUpDcfJpegExif(model.get(), &preview, nullptr, 1000, 800);
    EXPECT_EQ(model->GetColorSpace(), 0xFFFF) << "no tag 55: Adobe RGB";
    EXPECT_EQ(model->GetInteroperabilityIndex(), QanZString("R03"));
    EXPECT_EQ(model->GetIFDCount(), 4);
    EXPECT_EQ(model->m_PreviewImageArea.left, 4);
    EXPECT_EQ(model->m_PreviewImageArea.top, 2);
    EXPECT_EQ(model->m_PreviewImageArea.right, 995);
    EXPECT_EQ(model->m_PreviewImageArea.bottom, 797);
    EXPECT_EQ(Short(*model, 8), 0);

    auto srgb = MakeModel();
    for (int i = 0; i < 4; ++i)
        srgb->InsertIFD(QanZTiffExifIFD(), -1);
    SetShort(*srgb, 55, {0});
    // Borders wider than the preview give an empty rectangle, not an inverted one.
    SetShort(*srgb, 2, {10, 10});
    SetRaw(*srgb, 62, {9, 9, 9, 9});
    info.MakeUpDcfJpegExif(srgb.get(), &preview, nullptr, 0, 0);
    EXPECT_EQ(srgb->GetColorSpace(), 1);
    EXPECT_EQ(srgb->GetInteroperabilityIndex(), QanZString("R98"));
    EXPECT_EQ(srgb->GetIFDCount(), 2);
    EXPECT_GE(srgb->m_PreviewImageArea.right, srgb->m_PreviewImageArea.left);
}

TEST(QanETorvexDNGInfo, OptionsAndClones)
{
    QanETorvexDNGInfo info;
    EXPECT_EQ(info.GetFileKind(), 298);
    EXPECT_EQ(info.SetOption(2), -1);
    EXPECT_EQ(info.m_nOption, 0);
    EXPECT_EQ(info.SetOption(1), 0);
    std::unique_ptr<QanETorvexDNGInfo> clone(info.Clone());
    clone->m_bCompress = 0;
    EXPECT_EQ(clone->GetFileKind(), 266);
    EXPECT_EQ(info.GetFileKind(), 298);
    EXPECT_EQ(clone->m_nOption, 1);
    QanETorvexDNGInfo copy;
    copy.CopyFrom(*clone);
    EXPECT_EQ(copy.m_bCompress, 0);
}

} // namespace
