#include "cam3/qanbh/jpeg/QanBHJImageReader.h"

#include <gtest/gtest.h>

#include <vector>

#include "cam3/qanbh/jpeg/QanBHError.h"
#include "tests/cam3/qanbh/jpeg/JpegEncodeTestSupport.h"

namespace {

using jpegenctest::Dib;

// A picture whose pixel (x, y) has red x, green y and blue x + y.
jpegtest::Image Ramp(int32_t width, int32_t height)
{
    jpegtest::Image image;
    image.width = width;
    image.height = height;
    image.rgb.resize(static_cast<size_t>(width) * height * 3);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = image.Pixel(x, y);
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = static_cast<uint8_t>(x + y);
        }
    return image;
}

TEST(QanBHJImageConverter, KnownColours)
{
    QanBHJImageConverter converter;
    struct Case {
        int32_t r, g, b;
        int32_t y, cb, cr;
    };
    const Case cases[] = {
        {255, 255, 255, 32512, 0, 0},
        {0, 0, 0, -32768, 0, 0},
        {128, 128, 128, 1, 0, 0},
        {255, 0, 0, 19519 - 32768, -11015, 32640},
    };
    for (const Case& c : cases) {
        converter.SetComponent(1);
        EXPECT_EQ(converter.Convert(c.r, c.g, c.b), c.y);
        converter.SetComponent(2);
        EXPECT_EQ(converter.Convert(c.r, c.g, c.b), c.cb);
        converter.SetComponent(3);
        EXPECT_EQ(converter.Convert(c.r, c.g, c.b), c.cr);
        converter.SetComponent(7);
        EXPECT_EQ(converter.Convert(c.r, c.g, c.b), c.y) << "any other component is Y";
    }
}

TEST(QanBHJDIBReader, BlocksPadBeyondTheImage)
{
    const jpegtest::Image image = Ramp(21, 13);
    for (bool topDown : {false, true}) {
        for (int32_t bits : {24, 32}) {
            Dib dib(image, bits, topDown);
            QanBHJDIBReader reader(&dib.header, dib.bits.data(), false);
            QanBHJImageConverter y;
            y.SetComponent(1);
            auto expect = [&](int32_t x, int32_t yy) {
                const uint8_t* p = image.Pixel(x, yy);
                return y.Convert(p[0], p[1], p[2]);
            };
            struct Case {
                const char* name;
                int32_t x, y, w, h;
            };
            const Case cases[] = {
                {"inside", 0, 0, 8, 8},
                {"overhangs right and bottom", 16, 8, 8, 8},
                {"16 x 16 corner", 16, 8, 16, 16},
                {"entirely below", 0, 16, 8, 8},
                {"entirely right", 24, 0, 8, 8},
            };
            for (const Case& c : cases) {
                std::vector<int32_t> out(static_cast<size_t>(c.w * c.h), 12345);
                reader.ReadBlock(c.x, c.y, c.w, c.h, 0, out.data());
                for (int32_t r = 0; r < c.h; ++r) {
                    for (int32_t col = 0; col < c.w; ++col) {
                        const bool rowInside = c.y < image.height && c.x < image.width;
                        int32_t want = 0;
                        if (rowInside) {
                            const int32_t sy = std::min(c.y + r, image.height - 1);
                            const int32_t sx = std::min(c.x + col, image.width - 1);
                            want = expect(sx, sy);
                        }
                        ASSERT_EQ(out[static_cast<size_t>(r * c.w + col)], want)
                            << c.name << " bits " << bits << " top-down " << topDown << " at " << col << "," << r;
                    }
                }
            }
        }
    }
}

TEST(QanBHJDIBReader, DescribesItsImage)
{
    const jpegtest::Image image = Ramp(30, 20);
    // 72 dots per inch across, 144 down.
    Dib dib(image, 24, true, 2835, 5669);
    QanBHJDIBReader reader(&dib.header, dib.bits.data(), false);
    QanBHJFrameInfo frame{};
    ASSERT_TRUE(reader.GetImageInfo(&frame));
    EXPECT_EQ(frame.m_Width, 30);
    EXPECT_EQ(frame.m_Height, 20);
    EXPECT_EQ(frame.m_Precision, 8);
    EXPECT_EQ(frame.m_ComponentCount, 3);
    EXPECT_EQ(frame.m_Components[1].m_HRatio, 2);
    EXPECT_EQ(frame.m_Components[2].m_QuantTable, 1);
    EXPECT_EQ(frame.m_HeaderTables[1][0], 17);
    EXPECT_EQ(frame.m_ColourType, kJpegColourYCbCr);
    EXPECT_EQ(frame.m_XDensity, 72);
    EXPECT_EQ(frame.m_YDensity, 144);
    EXPECT_FALSE(reader.GetImageInfo(nullptr));

    QanBHJDIBReader sixteen(&dib.header, dib.bits.data(), true);
    ASSERT_TRUE(sixteen.GetImageInfo(&frame));
    EXPECT_EQ(frame.m_Precision, 16);
    EXPECT_EQ(frame.m_Components[2].m_DCTable, 2);
    EXPECT_EQ(frame.m_Components[2].m_HRatio, 1);
    EXPECT_EQ(frame.m_ColourType, kJpegColourRGB);

    // Rows: B, G, R per pixel as 16-bit values, top row first.
    std::vector<uint16_t> line(90);
    ASSERT_EQ(reader.ReadLine(3, line.data()), 0);
    EXPECT_EQ(line[0], image.Pixel(0, 3)[2]);
    EXPECT_EQ(line[5 * 3 + 2], image.Pixel(5, 3)[0]);
    EXPECT_EQ(reader.ReadLine(20, line.data()), -1);

    std::unique_ptr<QanBHJImageReader> clone(reader.Clone());
    ASSERT_NE(clone, nullptr);
    std::vector<int32_t> a(64), b(64);
    reader.ReadBlock(8, 8, 8, 8, 2, a.data());
    clone->ReadBlock(8, 8, 8, 8, 2, b.data());
    EXPECT_EQ(a, b);
}

TEST(QanBHJDIBReader, RefusesWhatItCannotRead)
{
    const jpegtest::Image image = Ramp(8, 8);
    Dib dib(image);
    struct Case {
        const char* name;
        uint16_t bits;
        uint32_t compression;
        bool nullBits;
        int32_t code;
    };
    const Case cases[] = {
        {"no bits", 24, 0, true, kJpegErrNoSource},
        {"compressed", 24, 1, false, kJpegErrFrame},
        {"16 bits per pixel", 16, 0, false, kJpegErrFrame},
        {"8 bits per pixel", 8, 0, false, kJpegErrFrame},
    };
    for (const Case& c : cases) {
        platform::BitmapInfoHeader header = dib.header;
        header.biBitCount = c.bits;
        header.biCompression = c.compression;
        try {
            QanBHJDIBReader reader(&header, c.nullBits ? nullptr : dib.bits.data(), false);
            ADD_FAILURE() << c.name;
        } catch (const QanBHError& e) {
            EXPECT_EQ(e.m_Kind, QanBHError::kKindError) << c.name;
            EXPECT_EQ(e.m_Code, c.code) << c.name;
        }
    }
    try {
        QanBHJDIBReader reader(nullptr, dib.bits.data(), false);
        ADD_FAILURE() << "no header";
    } catch (const QanBHError& e) {
        EXPECT_EQ(e.m_Code, kJpegErrNoSource);
    }
}

TEST(QanBHJImageReaderDummy, DescribesNothing)
{
    QanBHJImageReaderDummy dummy;
    QanBHJFrameInfo frame{};
    EXPECT_FALSE(dummy.GetImageInfo(&frame));
    EXPECT_EQ(dummy.ReadLine(0, nullptr), -1);
    EXPECT_EQ(dummy.Clone(), nullptr);
}

} // namespace
