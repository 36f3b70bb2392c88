#include "cam3/qanbh/jpeg/QanBHJImageWriter.h"

#include <gtest/gtest.h>

#include <vector>

#include "cam3/qanbh/jpeg/QanBHError.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbTestSupport.h"

namespace {

QANBHJIMAGEINFO Frame(int32_t width, int32_t height, int32_t colour)
{
    QANBHJIMAGEINFO frame{};
    frame.m_Width = frame.m_OutputWidth = width;
    frame.m_Height = frame.m_OutputHeight = height;
    frame.m_ComponentCount = colour == kJpegColourGrey ? 1 : 3;
    frame.m_ColourType = colour;
    return frame;
}

// Three planes of width x height samples, each filled with one value.
struct Planes {
    Planes(int32_t width, int32_t height, int32_t yValue, int32_t cbValue, int32_t crValue)
        : y(static_cast<size_t>(width) * height, yValue), cb(y.size(), cbValue), cr(y.size(), crValue)
    {
    }
    const int32_t* const* Get()
    {
        pointers[0] = y.data();
        pointers[1] = cb.data();
        pointers[2] = cr.data();
        return pointers;
    }
    std::vector<int32_t> y, cb, cr;
    const int32_t* pointers[3];
};

TEST(QanBHJDIBWriter, ClipsAtTheRightAndBottomEdges)
{
    QANBHJIMAGEINFO frame = Frame(20, 10, kJpegColourYCbCr);
    QanBHJDIBWriter writer(&frame);
    Planes planes(16, 16, 0, 0, 0);
    writer.WriteRows(16, 8, 16, 16, planes.Get());
    // Columns 16..19 and rows 8..9 lie inside.
    std::vector<uint8_t> line(60 + 8, 0xEE);
    ASSERT_TRUE(writer.GetLine(line.data()));
    EXPECT_EQ(line[3 * 16], 128);
    EXPECT_EQ(line[3 * 19 + 2], 128);
    EXPECT_EQ(line[60], 0xEE); // a line is exactly 3 x width bytes
    EXPECT_TRUE(writer.GetLine(nullptr));
    EXPECT_FALSE(writer.HasLine());
    EXPECT_FALSE(writer.GetLine(line.data()));
}

TEST(QanBHJDIBWriter, NothingIsWrittenOutsideTheImage)
{
    QANBHJIMAGEINFO frame = Frame(20, 10, kJpegColourYCbCr);
    QanBHJDIBWriter writer(&frame);
    Planes planes(8, 8, 0, 0, 0);
    writer.WriteRows(24, 0, 8, 8, planes.Get());
    EXPECT_FALSE(writer.HasLine());
    writer.WriteRows(0, 16, 8, 8, planes.Get());
    EXPECT_FALSE(writer.HasLine());
}

TEST(QanBHJDIBWriter, ColourTypesConvert)
{
    struct Case {
        int32_t colour;
        int32_t y, cb, cr;
        uint8_t b, g, r;
    } cases[] = {
        {kJpegColourYCbCr, 0, 0, 0, 128, 128, 128},
        {kJpegColourGrey, 4 * (200 - 128), 0, 0, 200, 200, 200},
        {kJpegColourRGB, 4 * (10 - 128), 4 * (20 - 128), 4 * (30 - 128), 30, 20, 10},
    };
    for (const Case& c : cases) {
        QANBHJIMAGEINFO frame = Frame(8, 8, c.colour);
        QanBHJDIBWriter writer(&frame);
        Planes planes(8, 8, c.y, c.cb, c.cr);
        writer.WriteRows(0, 0, 8, 8, planes.Get());
        uint8_t line[24];
        ASSERT_TRUE(writer.GetLine(line));
        EXPECT_EQ(line[21], c.b);
        EXPECT_EQ(line[22], c.g);
        EXPECT_EQ(line[23], c.r);
    }
}

TEST(QanBHJDIBWriter, MCUsOfThirtyTwoRowsFit)
{
    QANBHJIMAGEINFO frame = Frame(8, 40, kJpegColourGrey);
    QanBHJDIBWriter writer(&frame);
    Planes planes(8, 32, 0, 0, 0);
    writer.WriteRows(0, 0, 8, 32, planes.Get());
    int32_t lines = 0;
    while (writer.GetLine(nullptr))
        ++lines;
    EXPECT_EQ(lines, 32);
}

TEST(QanBHJYCbCr16Writer, KeepsSamplesWithYLiftedBy512)
{
    QANBHJIMAGEINFO frame = Frame(4, 2, kJpegColourYCbCr);
    QanBHJYCbCr16Writer writer(&frame);
    Planes planes(8, 8, 0, -8, 300);
    writer.WriteRows(0, 0, 8, 8, planes.Get());
    uint16_t line[12];
    ASSERT_TRUE(writer.GetLine(reinterpret_cast<uint8_t*>(line)));
    EXPECT_EQ(line[0], 512);
    EXPECT_EQ(line[1], static_cast<uint16_t>(-8));
    EXPECT_EQ(line[2], 300);
    EXPECT_EQ(line[9], 512);
    EXPECT_TRUE(writer.GetLine(nullptr));
    EXPECT_FALSE(writer.GetLine(nullptr));
}

TEST(QanBHJImageWriter, GridAndDummyWriter)
{
    QanBHJDummyWriter writer;
    EXPECT_EQ(writer.m_MCUsAcross, -1);
    writer.SetMCUGrid(5, 4, 2, 1);
    EXPECT_EQ(writer.m_MCUWidth, 16);
    EXPECT_EQ(writer.m_MCUHeight, 8);
    Planes planes(8, 8, 0, 0, 0);
    writer.WriteArea(0, 0, 8, 8, planes.Get());
    EXPECT_FALSE(writer.HasLine());
    EXPECT_FALSE(writer.HasPendingLines());
}

} // namespace

namespace {

struct Bitmap {
    Bitmap()
    {
        const uint8_t fill[4] = {1, 2, 3, 4};
        tccb = store.m_pSection->CreateTccb(4, fill, 4);
    }
    ~Bitmap() { store.m_pSection->DeleteTccb(tccb); }
    std::vector<uint8_t> At(int32_t x, int32_t y) { return tccbtest::Read(tccb, x, y); }
    tccbtest::Store store;
    QanZTccb* tccb = nullptr;
};

TEST(QanBHJTccbWriter, RowsGoIntoBlocksAndWidenTheWrittenRectangle)
{
    Bitmap bitmap;
    ASSERT_NE(bitmap.tccb, nullptr);
    QANBHJIMAGEINFO frame = Frame(300, 40, kJpegColourYCbCr);
    {
        QanBHJTccbWriter writer(&frame, bitmap.tccb);
        Planes planes(16, 16, 0, 0, 0);
        writer.WriteRows(0, 0, 16, 16, planes.Get());
        writer.WriteRows(16, 0, 16, 16, planes.Get());
        const QanZRect rect = writer.Finish();
        EXPECT_EQ(rect.left, 0);
        EXPECT_EQ(rect.top, 0);
        EXPECT_EQ(rect.right, 32);
        EXPECT_EQ(rect.bottom, 16);
        // An area across a block edge and the image's right edge.
        Planes grey(16, 16, 4 * (10 - 128), 0, 0);
        writer.WriteRows(120, 16, 16, 16, grey.Get());
        writer.WriteRows(296, 16, 16, 16, grey.Get());
    }
    EXPECT_EQ(bitmap.At(31, 15), (std::vector<uint8_t>{128, 128, 128, 255}));
    EXPECT_EQ(bitmap.At(32, 0), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(bitmap.At(127, 20), (std::vector<uint8_t>{10, 10, 10, 255}));
    EXPECT_EQ(bitmap.At(128, 31), (std::vector<uint8_t>{10, 10, 10, 255}));
    EXPECT_EQ(bitmap.At(299, 31), (std::vector<uint8_t>{10, 10, 10, 255}));
    EXPECT_EQ(bitmap.At(300, 31), (std::vector<uint8_t>{1, 2, 3, 4}));
    QanZRect image;
    bitmap.tccb->GetImageRect(&image);
    EXPECT_EQ(image.right, 300);
    EXPECT_EQ(image.bottom, 32);
}

TEST(QanBHJTccbWriter, AreasGoThroughRowsAtTheOrigin)
{
    Bitmap bitmap;
    QANBHJIMAGEINFO frame = Frame(20, 10, kJpegColourGrey);
    const int32_t origin[2] = {100, 50};
    QanBHJTccbWriter writer(&frame, bitmap.tccb, nullptr, origin);
    Planes planes(24, 12, 4 * (77 - 128), 0, 0);
    writer.WriteArea(0, 0, 24, 12, planes.Get());
    const QanZRect rect = writer.Finish();
    EXPECT_EQ(rect.left, 100);
    EXPECT_EQ(rect.top, 50);
    EXPECT_EQ(rect.right, 120);
    EXPECT_EQ(rect.bottom, 60);
    EXPECT_EQ(bitmap.At(119, 59), (std::vector<uint8_t>{77, 77, 77, 255}));
    EXPECT_EQ(bitmap.At(120, 59), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(QanBHJTccbWriter, NeedsFrameAndBitmapOfFourBytePixels)
{
    Bitmap bitmap;
    QANBHJIMAGEINFO frame = Frame(8, 8, kJpegColourGrey);
    auto codeOf = [](auto make) {
        try {
            make();
        } catch (const QanBHError& e) {
            return e.m_Code;
        }
        return 0;
    };
    EXPECT_EQ(codeOf([&] { QanBHJTccbWriter w(nullptr, bitmap.tccb); }), kJpegErrTableClass);
    EXPECT_EQ(codeOf([&] { QanBHJTccbWriter w(&frame, nullptr); }), kJpegErrTableClass);
    QanZTccb* wide = bitmap.store.m_pSection->CreateTccb(8, nullptr, 0);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(codeOf([&] { QanBHJTccbWriter w(&frame, wide); }), kJpegErrTableClass);
    bitmap.store.m_pSection->DeleteTccb(wide);
}

} // namespace
