#include "qane/output/QanEImageOutput.h"

#include <gtest/gtest.h>

#include "qane/output/QanEImageOutputTiff.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSequential.h"
#include "tests/qane/output/OutputTestSupport.h"

namespace {

using outputtest::MakeSource;

struct Deleter {
    void operator()(QanZTccb* t) const
    {
        if (t)
            t->DeleteSelf();
    }
};
using Bitmap = std::unique_ptr<QanZTccb, Deleter>;

// The pixel at (x, y) of a 32-bit bitmap.
_QANZPIXEL32 PixelAt(QanZTccb* t, int32_t x, int32_t y)
{
    _QANZPIXEL32 p{};
    QanZTccbSequential* rows =
        t->OpenSequential(QanZRect(x, y, x + 1, y + 1), false, 0, false, QanZTccbSequential::kOpCopy, nullptr, nullptr);
    if (rows) {
        if (const uint8_t* row = rows->ReadLine())
            std::memcpy(&p, row, 4);
        t->CloseSequential(rows);
    }
    return p;
}

TEST(QanEImageOutput, OptionsKeepWhatTheyAreGiven)
{
    QanEImageOutputTiff out;
    EXPECT_EQ(out.SetExifVersion(0x222), -1);
    EXPECT_EQ(out.m_nExifVersion, 0x220);
    EXPECT_EQ(out.SetExifVersion(0x230), 0);
    EXPECT_EQ(out.m_nExifVersion, 0x230);
    EXPECT_EQ(out.SetProfile(2, nullptr, 0), 0);
    EXPECT_EQ(out.GetOutputProfile(nullptr), nullptr);
    const uint8_t bytes[] = {1, 2, 3};
    EXPECT_EQ(out.SetProfile(3, bytes, 3), 0);
    ASSERT_NE(out.GetOutputProfile(nullptr), nullptr);
    EXPECT_EQ(out.GetOutputProfile(nullptr)->GetValidCount(), 3);
    QanZTiffExif model;
    const uint8_t own[] = {9, 9};
    model.SetBuffer(own, 2);
    EXPECT_EQ(out.GetOutputProfile(&model)->GetValidCount(), 2) << "mode 3 prefers the model's";
    out.SetProfile(1, nullptr, 0);
    EXPECT_EQ(out.GetOutputProfile(&model)->GetValidCount(), 2);
    out.SetProfile(4, nullptr, 0);
    EXPECT_EQ(out.GetOutputProfile(&model), nullptr);
    EXPECT_EQ(out.SetWriteXmp(0x101), 0);
    EXPECT_TRUE(out.GetWriteXmp());
    EXPECT_EQ(out.SetThumbnailSource(QanZObjContainer<QanZTccb>()), -1);
    QanYPathSpecA path;
    EXPECT_EQ(out.GetOutputPath(&path), -1);
    EXPECT_EQ(out.GetOutputPath(nullptr), -1);
}

TEST(QanEImageOutput, ThumbnailsKeepTheAspectOrFillAFixedBox)
{
    QanEImageOutputTiff out;
    auto wide = MakeSource(32, 300, 200, [](int32_t, int32_t, int32_t c) -> uint16_t { return c == 3 ? 255 : 200; });
    Bitmap t(out.MakeUpThumbnail(wide.get(), nullptr, 160, 0, nullptr, nullptr));
    ASSERT_TRUE(t);
    QanZRect r = QanEImageOutputTools::TccbRect(t.get());
    EXPECT_EQ(r.right, 160);
    EXPECT_EQ(r.bottom, 106);
    EXPECT_EQ(PixelAt(t.get(), 159, 105).G, 200) << "the whole bitmap is image";

    auto tall = MakeSource(32, 150, 200, [](int32_t, int32_t, int32_t c) -> uint16_t { return c == 3 ? 255 : 200; });
    QanZRect covered;
    Bitmap box(out.MakeUpThumbnail(tall.get(), nullptr, 160, 120, &covered, nullptr));
    ASSERT_TRUE(box);
    r = QanEImageOutputTools::TccbRect(box.get());
    EXPECT_EQ(r.right, 160);
    EXPECT_EQ(r.bottom, 120);
    EXPECT_EQ(covered.top, 0);
    EXPECT_EQ(covered.bottom, 120);
    EXPECT_GT(covered.left, 0);
    EXPECT_LT(covered.right, 160);
    EXPECT_EQ(PixelAt(box.get(), 0, 60).G, 0) << "black outside the picture";
    EXPECT_EQ(PixelAt(box.get(), 0, 60).A, 255);
    EXPECT_EQ(PixelAt(box.get(), 80, 60).G, 200);

    auto square = MakeSource(32, 64, 64);
    int32_t orientation = -1;
    Bitmap turned(out.MakeUpThumbnail(square.get(), nullptr, 32, 32, nullptr, &orientation));
    ASSERT_TRUE(turned);
    EXPECT_EQ(orientation, 6);

    auto empty = MakeSource(32, 4, 4);
    const QanZRect none(2, 2, 2, 2);
    EXPECT_EQ(out.MakeUpThumbnail(empty.get(), &none, 16, 16, nullptr, nullptr), nullptr);
    EXPECT_EQ(out.MakeUpThumbnail(empty.get(), nullptr, 0, 0, nullptr, nullptr), nullptr);

    // A 16-bit source is drawn through its eight-bit copy.
    auto deep = MakeSource(48, 40, 20, [](int32_t, int32_t, int32_t) -> uint16_t { return 65535; });
    Bitmap fromDeep(out.MakeUpThumbnail(deep.get(), nullptr, 20, 0, nullptr, nullptr));
    ASSERT_TRUE(fromDeep);
    EXPECT_EQ(PixelAt(fromDeep.get(), 5, 5).R, 255);
}

TEST(QanEImageOutput, OpenOnAnUnwritablePathFailsAndDoOutputRefuses)
{
    auto source = MakeSource(32, 4, 4);
    QanEImageOutputTiff out;
    out.SetSource(source.get());
    out.SetOutputFormat(25);
    EXPECT_NE(out.Open("/nonexistent-folder/x.tif"), 0);
    EXPECT_EQ(out.DoOutput(nullptr, nullptr), -1);
    EXPECT_EQ(out.m_pOwnedStorage, nullptr);
    QanEImageOutputTiff noSource;
    testsupport::TempFolder dir;
    EXPECT_EQ(noSource.Open((dir / "a.tif").c_str()), -1);
    EXPECT_FALSE(std::filesystem::exists(dir / "a.tif"));
    // Open with a path object keeps the path.
    QanYPathSpecA path;
    ASSERT_EQ(path.SetPath((dir / "b.tif").c_str()), 0);
    ASSERT_EQ(out.Open(path), 0);
    QanYPathSpecA back;
    EXPECT_EQ(out.GetOutputPath(&back), 0);
    EXPECT_EQ(back.GetSystemPath(), (dir / "b.tif").string());
    EXPECT_EQ(out.DoOutput(nullptr, nullptr), 0);
    EXPECT_EQ(out.DoOutput(nullptr, nullptr), 0) << "may run more than once";
    out.Close();
    EXPECT_TRUE(std::filesystem::exists(dir / "b.tif"));
}

} // namespace
