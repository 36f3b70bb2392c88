#include "cam3/qanbh/jpeg/QanBHJTccbReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cam3/qanbh/jpeg/QanBHError.h"
#include "tests/cam3/qanbh/jpeg/JpegEncodeTestSupport.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbTestSupport.h"

namespace {

QanZTccb* MakeBitmap(tccbtest::Store& store, const jpegtest::Image& image)
{
    return jpegenctest::MakeBitmap(store.m_pSection, image);
}

// The part of a picture from (x, y) on.
jpegtest::Image Crop(const jpegtest::Image& image, int32_t x0, int32_t y0, int32_t width, int32_t height)
{
    jpegtest::Image out;
    out.width = width;
    out.height = height;
    out.rgb.resize(static_cast<size_t>(width) * height * 3);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            std::memcpy(out.Pixel(x, y), image.Pixel(x0 + x, y0 + y), 3);
    return out;
}

TEST(QanBHJTccbReader, BlocksEqualThoseOfTheSamePictureAsABitmap)
{
    // 16 x 16 container blocks: an area at (5, 3) makes requests straddle them.
    tccbtest::Store store(1024, 256, 8192);
    const jpegtest::Image image = jpegtest::Synthetic(70, 45, 4);
    QanZTccb* bitmap = MakeBitmap(store, image);
    struct Case {
        const char* name;
        QanZRect area;
        bool aligned;
    };
    const Case cases[] = {
        {"aligned area", QanZRect(16, 16, 61, 45), true},
        {"unaligned area", QanZRect(5, 3, 62, 41), false},
        {"whole image", QanZRect(0, 0, 70, 45), true},
    };
    for (const Case& c : cases) {
        QanBHJTccbReader reader(bitmap, &c.area, false);
        EXPECT_EQ(reader.m_bAligned, c.aligned) << c.name;
        EXPECT_EQ(reader.m_Cache.m_Count, c.aligned ? 4 : 8) << c.name;
        const jpegtest::Image part =
            Crop(image, c.area.left, c.area.top, c.area.right - c.area.left, c.area.bottom - c.area.top);
        jpegenctest::Dib dib(part);
        QanBHJDIBReader expected(&dib.header, dib.bits.data(), false);
        for (int32_t component = 0; component < 3; ++component) {
            for (int32_t size : {8, 16}) {
                for (int32_t y = 0; y < part.height + 16; y += size) {
                    for (int32_t x = 0; x < part.width + 16; x += size) {
                        std::vector<int32_t> a(static_cast<size_t>(size * size), 1), b(a.size(), 2);
                        reader.ReadBlock(x, y, size, size, component, a.data());
                        expected.ReadBlock(x, y, size, size, component, b.data());
                        ASSERT_EQ(a, b) << c.name << " at " << x << "," << y << " size " << size;
                    }
                }
            }
        }
        reader.ReleaseBlocks();
    }
    store.m_pSection->DeleteTccb(bitmap);
}

TEST(QanBHJTccbReader, DescribesItsPixelLayouts)
{
    tccbtest::Store store(1024, 256, 8192);
    struct Case {
        int32_t pixelBytes;
        int32_t precision, components, width, colourType;
    };
    const Case cases[] = {
        {4, 8, 3, 40, kJpegColourYCbCr},
        {2, 16, 2, 20, kJpegColourOther},
        {6, 16, 3, 40, kJpegColourRGB},
    };
    for (const Case& c : cases) {
        QanZTccb* t = store.m_pSection->CreateTccb(c.pixelBytes, nullptr, 0);
        const QanZRect area(0, 0, 40, 30);
        QanBHJTccbReader reader(t, &area, false);
        reader.SetDensity(96, 200);
        QanBHJFrameInfo frame{};
        ASSERT_TRUE(reader.GetImageInfo(&frame));
        EXPECT_EQ(frame.m_Precision, c.precision);
        EXPECT_EQ(frame.m_ComponentCount, c.components);
        EXPECT_EQ(frame.m_Width, c.width);
        EXPECT_EQ(frame.m_Height, 30);
        EXPECT_EQ(frame.m_ColourType, c.colourType);
        if (c.pixelBytes == 4) {
            EXPECT_EQ(frame.m_XDensity, 96) << "the first density is the horizontal one";
            EXPECT_EQ(frame.m_YDensity, 200);
        }
        EXPECT_FALSE(reader.GetImageInfo(nullptr));
        store.m_pSection->DeleteTccb(t);
    }
    try {
        QanBHJTccbReader reader(nullptr, nullptr, false);
        ADD_FAILURE();
    } catch (const QanBHError& e) {
        EXPECT_EQ(e.m_Code, kJpegErrNoSource);
    }
}

TEST(QanBHJTccbReader, SequentialRowsContinueOrReopen)
{
    tccbtest::Store store(1024, 256, 8192);
    QanZTccb* t = store.m_pSection->CreateTccb(2, nullptr, 0);
    // Sample (x, y) = x + 1000 y.
    std::vector<uint16_t> row(50);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 50; ++x) {
            const uint16_t v = static_cast<uint16_t>(x + 1000 * y);
            ASSERT_EQ(t->PutPixel(x, y, &v), 0);
        }
    const QanZRect area(3, 2, 43, 22);
    QanBHJTccbReader reader(t, &area, true);
    std::vector<uint16_t> line(40);
    for (int32_t r : {0, 1, 2, 5, 6, 0, 19}) {
        ASSERT_EQ(reader.ReadLine(r, line.data()), 0) << r;
        for (int32_t x = 0; x < 40; ++x)
            ASSERT_EQ(line[static_cast<size_t>(x)], x + 3 + 1000 * (r + 2)) << r;
    }
    EXPECT_EQ(reader.ReadLine(20, line.data()), -1);
    EXPECT_EQ(reader.ReadLine(-1, line.data()), -1);
    EXPECT_EQ(reader.ReadLine(0, nullptr), -1);
    std::unique_ptr<QanBHJImageReader> clone(reader.Clone());
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(clone->ReadLine(4, line.data()), 0);
    EXPECT_EQ(line[0], 3 + 1000 * 6);
    reader.ReleaseBlocks();
    EXPECT_EQ(reader.ReadLine(0, line.data()), -1) << "the line reader is gone";
    clone.reset();
    store.m_pSection->DeleteTccb(t);
}

TEST(QanBHJTccbReader, ReadsItsOwnCopyOfTheBitmap)
{
    tccbtest::Store store(1024, 256, 8192);
    const jpegtest::Image image = jpegtest::Synthetic(32, 32);
    QanZTccb* bitmap = MakeBitmap(store, image);
    QanBHJTccbReader reader(bitmap, nullptr, false);
    std::vector<int32_t> before(64), after(64);
    reader.ReadBlock(0, 0, 8, 8, 0, before.data());
    reader.ReleaseBlocks();
    const uint8_t white[4] = {255, 255, 255, 255};
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            ASSERT_EQ(bitmap->PutPixel(x, y, white), 0);
    reader.ReadBlock(0, 0, 8, 8, 0, after.data());
    EXPECT_EQ(before, after);
    store.m_pSection->DeleteTccb(bitmap);
}

} // namespace
