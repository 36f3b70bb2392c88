#include "cam3/qanbh/jpeg/QanBHJTccbReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "cam3/qanbh/jpeg/QanBHError.h"
#include "cam3/qanbh/jpeg/QanBHJCoefReadBuffer.h"
#include "tests/cam3/qanbh/jpeg/JpegEncodeTestSupport.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbTestSupport.h"

namespace {

using jpegenctest::KernelLimit;
using jpegenctest::Noise;
using jpegenctest::VectorKernels;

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

// Container geometries for the kernel comparisons: block bytes give blocks of
// 32 x 9, 16 x 5, 8 x 3 and 16 x 16 pixels of 4 bytes.
struct Layout {
    const char* name;
    int32_t blockBytes;
    int32_t blockWidth, blockHeight;
    // Where the picture lies in the container, and the area read.
    int32_t originX, originY;
    QanZRect area;
    bool aligned;
};

const Layout kLayouts[] = {
    {"32 x 9 blocks, area inside the picture", 1152, 32, 9, 3, 2, QanZRect(8, 5, 67, 47), false},
    {"16 x 5 blocks, picture at the origin", 320, 16, 5, 0, 0, QanZRect(0, 0, 61, 43), false},
    {"8 x 3 blocks, area off the origin", 96, 8, 3, 7, 4, QanZRect(10, 6, 60, 44), false},
    {"16 x 16 blocks, aligned area", 1024, 16, 16, 16, 16, QanZRect(16, 16, 75, 57), true},
    {"32 x 9 blocks, picture at negative coordinates", 1152, 32, 9, -21, -13, QanZRect(-19, -11, 36, 30), false},
};

TEST(QanBHJTccbReader, VectorKernelsMatchTheTablesAcrossContainerBlocks)
{
    struct Shape {
        int32_t w, h;
    };
    // 4:2:0 and 4:2:2 requests, and a wide one spanning several blocks.
    const Shape shapes[] = {{8, 8}, {16, 16}, {16, 8}, {8, 16}, {40, 8}};
    for (const Layout& layout : kLayouts) {
        tccbtest::Store store(layout.blockBytes, 4096, 65536);
        const jpegtest::Image image = Noise(layout.area.right - layout.originX + 5,
                                            layout.area.bottom - layout.originY + 4, 17);
        QanZTccb* bitmap = jpegenctest::MakeBitmap(store.m_pSection, image, layout.originX, layout.originY);
        ASSERT_NE(bitmap, nullptr) << layout.name;
        ASSERT_EQ(bitmap->GetBlockWidth(), layout.blockWidth) << layout.name;
        ASSERT_EQ(bitmap->GetBlockHeight(), layout.blockHeight) << layout.name;
        QanBHJTccbReader reader(bitmap, &layout.area, false);
        EXPECT_EQ(reader.m_bAligned, layout.aligned) << layout.name;
        // The same pixels as a bitmap, read with the tables, are the oracle.
        const int32_t width = layout.area.right - layout.area.left;
        const int32_t height = layout.area.bottom - layout.area.top;
        const jpegtest::Image part =
            Crop(image, layout.area.left - layout.originX, layout.area.top - layout.originY, width, height);
        jpegenctest::Dib dib(part, 32);
        QanBHJDIBReader expected(&dib.header, dib.bits.data(), false);
        for (const Shape& shape : shapes) {
            // Odd steps put requests at every offset into the container blocks,
            // and past the area's right and bottom edges.
            for (int32_t y = 0; y < height + 4; y += shape.h / 2 + 1) {
                for (int32_t x = 0; x < width + 4; x += shape.w / 2 + 3) {
                    const size_t n = static_cast<size_t>(shape.w * shape.h);
                    for (int32_t component = 0; component < 3; ++component) {
                        std::vector<int32_t> want(n, 777);
                        {
                            KernelLimit limit(QanBHJImageConverter::kKernelScalar);
                            expected.ReadBlock(x, y, shape.w, shape.h, component, want.data());
                            std::vector<int32_t> scalar(n, -1);
                            reader.ReadBlock(x, y, shape.w, shape.h, component, scalar.data());
                            ASSERT_EQ(scalar, want) << layout.name << " scalar block " << shape.w << "x" << shape.h
                                                    << " at " << x << "," << y << " component " << component;
                        }
                        for (int32_t kernel : VectorKernels()) {
                            KernelLimit limit(kernel);
                            std::vector<int32_t> got(n, -777);
                            reader.ReadBlock(x, y, shape.w, shape.h, component, got.data());
                            ASSERT_EQ(got, want) << layout.name << " kernel " << kernel << " block " << shape.w
                                                 << "x" << shape.h << " at " << x << "," << y << " component "
                                                 << component;
                        }
                    }
                }
            }
        }
        reader.ReleaseBlocks();
        store.m_pSection->DeleteTccb(bitmap);
    }
}

TEST(QanBHJTccbReader, AlignedReaderSplitsARequestThatCrossesContainerBlocks)
{
    // The encoder's requests never cross a 16 x 16 block of an aligned area;
    // another caller's may, and must not read past the block.
    tccbtest::Store store(1024, 256, 8192);
    const jpegtest::Image image = Noise(48, 40, 5);
    QanZTccb* bitmap = MakeBitmap(store, image);
    const QanZRect area(0, 0, 48, 40);
    QanBHJTccbReader reader(bitmap, &area, false);
    ASSERT_TRUE(reader.m_bAligned);
    jpegenctest::Dib dib(image, 32);
    QanBHJDIBReader expected(&dib.header, dib.bits.data(), false);
    struct Case {
        int32_t x, y, w, h;
    };
    const Case cases[] = {{8, 0, 16, 16}, {0, 12, 8, 8}, {12, 12, 16, 16}, {40, 32, 16, 16}};
    for (const Case& c : cases) {
        std::vector<int32_t> got(static_cast<size_t>(c.w * c.h), -1), want(got.size(), 1);
        reader.ReadBlock(c.x, c.y, c.w, c.h, 0, got.data());
        expected.ReadBlock(c.x, c.y, c.w, c.h, 0, want.data());
        EXPECT_EQ(got, want) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
    reader.ReleaseBlocks();
    store.m_pSection->DeleteTccb(bitmap);
}

TEST(QanBHJTccbReader, VectorKernelsEncodeTheSameBytes)
{
    struct Case {
        const char* name;
        int32_t layout;
        int32_t type;
        bool workers;
    };
    const Case cases[] = {
        {"4:2:0 over 32 x 9 blocks", 0, QanBHJPEGEncoder::kType420, false},
        {"4:2:2 over 8 x 3 blocks", 2, QanBHJPEGEncoder::kType422, false},
        {"4:4:4 aligned", 3, QanBHJPEGEncoder::kType444, false},
        {"4:2:0 aligned, worker clones", 3, QanBHJPEGEncoder::kType420, true},
        {"4:2:0 over 16 x 5 blocks, worker clones", 1, QanBHJPEGEncoder::kType420, true},
    };
    for (const Case& c : cases) {
        const Layout& layout = kLayouts[c.layout];
        tccbtest::Store store(layout.blockBytes, 4096, 65536);
        jpegtest::Image image = Noise(layout.area.right - layout.originX, layout.area.bottom - layout.originY, 23);
        // Flat white and black beside the noise.
        for (int32_t y = 0; y < image.height / 2; ++y)
            for (int32_t x = 0; x < image.width / 2; ++x) {
                uint8_t* p = image.Pixel(x, y);
                p[0] = p[1] = p[2] = static_cast<uint8_t>(x < image.width / 4 ? 255 : 0);
            }
        QanZTccb* bitmap = jpegenctest::MakeBitmap(store.m_pSection, image, layout.originX, layout.originY);
        ASSERT_NE(bitmap, nullptr) << c.name;
        std::unique_ptr<jpegenctest::ServiceScope> scope(c.workers ? new jpegenctest::ServiceScope : nullptr);
        QanBHJCoefReadBuffer::s_bUseWorkers = c.workers;
        jpegenctest::EncodeOptions options;
        options.quality = 95;
        options.type = c.type;
        std::vector<uint8_t> want;
        {
            KernelLimit limit(QanBHJImageConverter::kKernelScalar);
            QanBHJTccbReader reader(bitmap, &layout.area, false);
            const jpegenctest::EncodeResult r = jpegenctest::EncodeToMemory(&reader, options);
            ASSERT_TRUE(r.ok) << c.name;
            want = r.bytes;
        }
        for (int32_t kernel : VectorKernels()) {
            KernelLimit limit(kernel);
            QanBHJTccbReader reader(bitmap, &layout.area, false);
            const jpegenctest::EncodeResult r = jpegenctest::EncodeToMemory(&reader, options);
            ASSERT_TRUE(r.ok) << c.name;
            EXPECT_TRUE(r.bytes == want) << c.name << " kernel " << kernel;
        }
        QanBHJCoefReadBuffer::s_bUseWorkers = true;
        scope.reset();
        store.m_pSection->DeleteTccb(bitmap);
    }
}

TEST(QanBHJTccbReader, CacheReplacesTheLeastRecentlyUsedBlock)
{
    // 16 x 16 container blocks, an aligned area: 4 entries.
    tccbtest::Store store(1024, 256, 8192);
    const jpegtest::Image image = Noise(96, 16, 9);
    QanZTccb* bitmap = MakeBitmap(store, image);
    const QanZRect area(0, 0, 96, 16);
    QanBHJTccbReader reader(bitmap, &area, false);
    ASSERT_EQ(reader.m_Cache.m_Count, 4);
    std::vector<int32_t> out(64);
    auto columns = [&reader] {
        std::vector<int32_t> order;
        for (int32_t i = 0; i < reader.m_UseOrder.GetCount(); ++i) {
            const QanBHJTccbReader::QanBHJTccbReaderTccbPixelBlock* e = reader.m_UseOrder.GetPtrAt(i);
            order.push_back(e->IsEmpty() ? -1 : e->m_Lock.m_Column);
        }
        return order;
    };
    struct Step {
        int32_t column;
        std::vector<int32_t> order;
    };
    const Step steps[] = {
        {0, {0, -1, -1, -1}}, {1, {1, 0, -1, -1}}, {2, {2, 1, 0, -1}}, {3, {3, 2, 1, 0}},
        // A hit moves to the front; a miss takes the last entry.
        {1, {1, 3, 2, 0}},    {1, {1, 3, 2, 0}},   {4, {4, 1, 3, 2}},   {2, {2, 4, 1, 3}},
        {5, {5, 2, 4, 1}},
    };
    for (const Step& step : steps) {
        reader.ReadBlock(step.column * 16 + 8, 8, 8, 8, 0, out.data());
        EXPECT_EQ(columns(), step.order) << "after block " << step.column;
    }
    for (int32_t i = 0; i < reader.m_Cache.m_Count; ++i)
        EXPECT_EQ(reader.m_Cache.m_Data[i].m_Users, 0) << "every use ended";
    reader.ReleaseBlocks();
    EXPECT_EQ(columns(), (std::vector<int32_t>{-1, -1, -1, -1}));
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
