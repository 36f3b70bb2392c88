#include "cam3/qanbh/jpeg/QanBHJImageReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "cam3/qanbh/jpeg/QanBHError.h"
#include "tests/cam3/qanbh/jpeg/JpegEncodeTestSupport.h"

namespace {

using jpegenctest::Dib;
using jpegenctest::KernelLimit;
using jpegenctest::Noise;
using jpegenctest::VectorKernels;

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

TEST(QanBHJTableMultiplier, EveryConverterTableHasAnExactMultiplyForm)
{
    const int32_t(&tables)[8][256] = QanBHJImageConverter::GetTables();
    const double coefficients[8] = {0.299f, 0.587f, 0.114f, -0.16874f, -0.33126f, 0.5f, -0.41869f, -0.08131f};
    for (int32_t t = 0; t < 8; ++t) {
        QanBHJTableMultiplier m;
        ASSERT_TRUE(QanBHJFindTableMultiplier(tables[t], coefficients[t] * 256.0, &m)) << "table " << t;
        EXPECT_GE(m.m_Whole, INT16_MIN);
        EXPECT_LE(m.m_Whole, INT16_MAX);
        EXPECT_LE(m.m_Fraction, 65535u);
        EXPECT_LE(255u + m.m_Addend, 65535u);
        for (int32_t v = 0; v < 256; ++v)
            ASSERT_EQ(m.Apply(v), tables[t][v]) << "table " << t << " entry " << v;
    }
    // So the vector kernels serve every component.
    for (int32_t n : {1, 2, 3})
        EXPECT_TRUE(QanBHJImageConverter::GetSelection(n).m_bMultiply) << "component " << n;
}

TEST(QanBHJTableMultiplier, RefusesTablesWithoutOne)
{
    const int32_t(&tables)[8][256] = QanBHJImageConverter::GetTables();
    int32_t bumped[256];
    std::memcpy(bumped, tables[0], sizeof bumped);
    bumped[200] += 1;
    int32_t random[256];
    std::mt19937 generator(7);
    for (int32_t& v : random)
        v = static_cast<int32_t>(generator() % 1000);
    int32_t steep[256];
    for (int32_t v = 0; v < 256; ++v)
        steep[v] = v * 40000;
    struct Case {
        const char* name;
        const int32_t* table;
        double slope;
    };
    const Case cases[] = {
        {"one entry off by one", bumped, 0.299f * 256.0},
        {"no straight line", random, 4.0},
        {"slope beyond 16 bits", steep, 40000.0},
        {"slope not a number", tables[0], std::nan("")},
    };
    for (const Case& c : cases) {
        QanBHJTableMultiplier m;
        EXPECT_FALSE(QanBHJFindTableMultiplier(*reinterpret_cast<const int32_t(*)[256]>(c.table), c.slope, &m))
            << c.name;
    }
}

TEST(QanBHJDIBReader, VectorKernelsMatchTheTables)
{
    struct Picture {
        const char* name;
        jpegtest::Image image;
    };
    // Every value of each channel at every lane position, beside noise.
    jpegtest::Image sweep;
    sweep.width = 259;
    sweep.height = 24;
    sweep.rgb.resize(static_cast<size_t>(sweep.width) * sweep.height * 3);
    for (int32_t y = 0; y < sweep.height; ++y)
        for (int32_t x = 0; x < sweep.width; ++x) {
            uint8_t* p = sweep.Pixel(x, y);
            p[0] = static_cast<uint8_t>(x + y);
            p[1] = static_cast<uint8_t>(255 - x + 3 * y);
            p[2] = static_cast<uint8_t>(x * 7 + y);
        }
    jpegtest::Image white = Noise(40, 17, 1);
    std::fill(white.rgb.begin(), white.rgb.end(), uint8_t{255});
    jpegtest::Image black = white;
    std::fill(black.rgb.begin(), black.rgb.end(), uint8_t{0});
    const Picture pictures[] = {
        {"noise", Noise(53, 37, 2)}, {"sweep", sweep}, {"white", white}, {"black", black}, {"narrow", Noise(7, 9, 3)}};
    struct Block {
        int32_t w, h;
    };
    const Block shapes[] = {{8, 8}, {16, 16}, {16, 8}, {8, 16}, {24, 8}};
    for (const Picture& picture : pictures) {
        for (bool topDown : {false, true}) {
            for (int32_t bits : {24, 32}) {
                Dib dib(picture.image, bits, topDown);
                QanBHJDIBReader reader(&dib.header, dib.bits.data(), false);
                for (const Block& shape : shapes) {
                    for (int32_t y = 0; y < picture.image.height + shape.h; y += shape.h / 2 + 1) {
                        for (int32_t x = 0; x < picture.image.width + shape.w; x += shape.w / 2 + 3) {
                            const size_t n = static_cast<size_t>(shape.w * shape.h);
                            for (int32_t component = 0; component < 3; ++component) {
                                std::vector<int32_t> want(n, 777);
                                {
                                    KernelLimit limit(QanBHJImageConverter::kKernelScalar);
                                    reader.ReadBlock(x, y, shape.w, shape.h, component, want.data());
                                }
                                for (int32_t kernel : VectorKernels()) {
                                    KernelLimit limit(kernel);
                                    std::vector<int32_t> got(n, -777);
                                    reader.ReadBlock(x, y, shape.w, shape.h, component, got.data());
                                    ASSERT_EQ(got, want) << picture.name << " bits " << bits << " top-down " << topDown
                                                         << " kernel " << kernel << " block " << shape.w << "x"
                                                         << shape.h << " at " << x << "," << y << " component "
                                                         << component;
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(QanBHJDIBReader, VectorKernelsEncodeTheSameBytes)
{
    jpegtest::Image image = Noise(203, 157, 11);
    // A flat white and a flat black area beside the noise.
    for (int32_t y = 20; y < 60; ++y)
        for (int32_t x = 30; x < 90; ++x) {
            uint8_t* p = image.Pixel(x, y);
            p[0] = p[1] = p[2] = static_cast<uint8_t>(x < 60 ? 255 : 0);
        }
    struct Case {
        const char* name;
        int32_t bits;
        int32_t type;
    };
    const Case cases[] = {
        {"24 bits 4:2:0", 24, QanBHJPEGEncoder::kType420},
        {"32 bits 4:2:0", 32, QanBHJPEGEncoder::kType420},
        {"24 bits 4:2:2", 24, QanBHJPEGEncoder::kType422},
        {"24 bits 4:4:4", 24, QanBHJPEGEncoder::kType444},
    };
    for (const Case& c : cases) {
        Dib dib(image, c.bits);
        jpegenctest::EncodeOptions options;
        options.quality = 95;
        options.type = c.type;
        std::vector<uint8_t> want;
        {
            KernelLimit limit(QanBHJImageConverter::kKernelScalar);
            QanBHJDIBReader reader(&dib.header, dib.bits.data(), false);
            const jpegenctest::EncodeResult r = jpegenctest::EncodeToMemory(&reader, options);
            ASSERT_TRUE(r.ok) << c.name;
            want = r.bytes;
        }
        for (int32_t kernel : VectorKernels()) {
            KernelLimit limit(kernel);
            QanBHJDIBReader reader(&dib.header, dib.bits.data(), false);
            const jpegenctest::EncodeResult r = jpegenctest::EncodeToMemory(&reader, options);
            ASSERT_TRUE(r.ok) << c.name;
            EXPECT_TRUE(r.bytes == want) << c.name << " kernel " << kernel;
        }
    }
}

TEST(QanBHJPadBlock, RepeatsTheLastColumnAndRow)
{
    struct Case {
        const char* name;
        int32_t width, height, realWidth, realHeight;
    };
    const Case cases[] = {
        {"nothing to pad", 8, 8, 8, 8},
        {"columns only", 8, 8, 5, 8},
        {"rows only", 16, 16, 16, 3},
        {"both", 16, 8, 1, 1},
        {"no real column", 8, 8, 0, 4},
        {"no real row", 8, 8, 8, 0},
        {"larger than the block", 8, 8, 12, 12},
        {"negative", 8, 8, -3, -1},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> block(static_cast<size_t>(c.width * c.height));
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<int32_t>(i) + 1;
        const std::vector<int32_t> before = block;
        QanBHJPadBlock(block.data(), c.width, c.height, c.realWidth, c.realHeight);
        const int32_t rw = std::clamp(c.realWidth, 0, c.width);
        const int32_t rh = std::clamp(c.realHeight, 0, c.height);
        for (int32_t r = 0; r < c.height; ++r)
            for (int32_t col = 0; col < c.width; ++col) {
                // Without a real row or column everything is 0.
                int32_t want = 0;
                if (rh > 0 && rw > 0)
                    want = before[static_cast<size_t>(std::min(r, rh - 1) * c.width + std::min(col, rw - 1))];
                ASSERT_EQ(block[static_cast<size_t>(r * c.width + col)], want) << c.name << " at " << col << "," << r;
            }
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
