#include "cam3/qanbh/jpeg/QanBHJLossLessEncoder.h"

#include <gtest/gtest.h>

#include <random>

#include "cam3/qanbh/jpeg/QanBHJTccbReader.h"
#include "cam3/qanbh/jpeg/QanBHJpegTools.h"
#include "tests/cam3/qanbh/jpeg/LosslessTestSupport.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbTestSupport.h"

namespace {

using losslesstest::Cell;
using losslesstest::Element;

std::vector<uint8_t> Bytes(QanZStorageMemoryWrite& storage)
{
    return std::vector<uint8_t>(storage.GetBuffer(), storage.GetBuffer() + storage.GetSize());
}

// A TCCB of 2 or 6 bytes per pixel with smooth ramps, noise and extremes.
QanZTccb* Make16Bit(tccbtest::Store& store, int32_t pixelBytes, int32_t width, int32_t height, uint32_t seed)
{
    QanZTccb* t = store.m_pSection->CreateTccb(pixelBytes, nullptr, 0);
    std::mt19937 rng(seed);
    const int32_t samples = pixelBytes / 2;
    std::vector<uint16_t> pixel(static_cast<size_t>(samples));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            for (int32_t c = 0; c < samples; ++c) {
                int32_t v = (x * 523 + y * 311 + c * 9000) & 0xFFFF;
                if ((x + y) % 17 == 0)
                    v = (x % 2) ? 0xFFFF : 0;
                v = (v + static_cast<int32_t>(rng() % 64)) & 0xFFFF;
                pixel[static_cast<size_t>(c)] = static_cast<uint16_t>(v);
            }
            EXPECT_EQ(t->PutPixel(x, y, pixel.data()), 0);
        }
    return t;
}

std::vector<uint16_t> Samples(QanZTccb* t, const QanZRect& area)
{
    const int32_t n = t->GetPixelSize() / 2;
    std::vector<uint16_t> out;
    std::vector<uint16_t> pixel(static_cast<size_t>(n));
    for (int32_t y = area.top; y < area.bottom; ++y)
        for (int32_t x = area.left; x < area.right; ++x) {
            t->GetPixel(x, y, pixel.data());
            out.insert(out.end(), pixel.begin(), pixel.end());
        }
    return out;
}

TEST(QanBHJLossLessEncoder, AreasRoundTripExactly)
{
    tccbtest::Store store(65536, 64, 8192);
    struct Case {
        const char* name;
        int32_t pixelBytes;
        QanZRect area;
    };
    const Case cases[] = {
        {"16-bit RGB", 6, QanZRect(0, 0, 61, 37)},
        {"16-bit RGB, inner area", 6, QanZRect(5, 3, 50, 30)},
        {"single channel: two components of half width", 2, QanZRect(0, 0, 64, 20)},
        {"single channel, odd width drops the last column", 2, QanZRect(1, 2, 48, 22)},
    };
    for (const Case& c : cases) {
        QanZTccb* t = Make16Bit(store, c.pixelBytes, 70, 40, 11);
        QanZStorageMemoryWrite out;
        ASSERT_EQ(QanBHJpegTools::EncodeLosslessBitmap(t, &out, &c.area), 0) << c.name;
        const std::vector<uint8_t> jpeg = Bytes(out);
        const losslesstest::Stream s = losslesstest::ReadLossless(jpeg);
        ASSERT_TRUE(s.ok) << c.name;
        std::vector<int32_t> markers = {0xD8, 0xC3};
        markers.insert(markers.end(), static_cast<size_t>(s.components), 0xC4);
        markers.insert(markers.end(), {0xDA, 0xD9});
        EXPECT_EQ(jpegenctest::Markers(jpeg), markers) << c.name;
        EXPECT_EQ(s.precision, 16) << c.name;
        EXPECT_EQ(s.ss, 1) << c.name;
        EXPECT_EQ(s.se, 63) << c.name;
        const int32_t width = c.area.right - c.area.left;
        std::vector<uint16_t> expected = Samples(t, c.area);
        if (c.pixelBytes == 2) {
            EXPECT_EQ(s.components, 2) << c.name;
            EXPECT_EQ(s.width, width / 2) << c.name;
            // Each row keeps the samples of its whole pairs.
            std::vector<uint16_t> pairs;
            for (int32_t y = 0; y < c.area.bottom - c.area.top; ++y)
                for (int32_t x = 0; x < (width / 2) * 2; ++x)
                    pairs.push_back(expected[static_cast<size_t>(y) * width + x]);
            expected = pairs;
        } else {
            EXPECT_EQ(s.components, 3) << c.name;
            EXPECT_EQ(s.width, width) << c.name;
        }
        EXPECT_EQ(s.height, c.area.bottom - c.area.top) << c.name;
        EXPECT_TRUE(losslesstest::Reconstruct(s) == expected) << c.name;
        // The first samples of the image are coded against the middle value.
        EXPECT_EQ(s.differences[0], static_cast<int16_t>(expected[0] - 32768)) << c.name;
        store.m_pSection->DeleteTccb(t);
    }
}

// Stops at the first progress report.
class StoppedLossless : public QanBHJLossLessEncoder {
public:
    using QanBHJLossLessEncoder::QanBHJLossLessEncoder;
    bool Progress(int32_t) override { return false; }
};

TEST(QanBHJLossLessEncoder, AStopIsReportedAsCancelled)
{
    tccbtest::Store store(65536, 64, 8192);
    QanZTccb* t = Make16Bit(store, 6, 300, 40, 3);
    QanBHJTccbReader reader(t, nullptr, true);
    StoppedLossless encoder(&reader);
    QanZStorageMemoryWrite out;
    ASSERT_TRUE(encoder.Open(&out));
    EXPECT_FALSE(encoder.EncodeImage(QanBHJLossLessEncoder::kModeThree));
    EXPECT_EQ(encoder.m_Error, kJpegEncErrCancelled);
    EXPECT_FALSE(encoder.m_bStreamComplete);
    reader.ReleaseBlocks();
    store.m_pSection->DeleteTccb(t);
}

TEST(QanBHJLossLessEncoder, RefusesWhatItCannotCode)
{
    tccbtest::Store store(65536, 64, 8192);
    QanZTccb* rgba = store.m_pSection->CreateTccb(4, nullptr, 0);
    QanZStorageMemoryWrite out;
    EXPECT_EQ(QanBHJpegTools::EncodeLosslessBitmap(rgba, &out, nullptr), -1);
    EXPECT_EQ(QanBHJpegTools::EncodeLosslessBitmap(nullptr, &out, nullptr), -1);
    QanZTccb* grey = Make16Bit(store, 2, 10, 10, 1);
    const QanZRect empty(0, 0, 0, 0);
    EXPECT_EQ(QanBHJpegTools::EncodeLosslessBitmap(grey, &out, &empty), -1);
    EXPECT_EQ(out.GetSize(), 0);
    // The output must be open.
    QanBHJTccbReader reader(grey, nullptr, true);
    QanBHJLossLessEncoder encoder(&reader);
    EXPECT_FALSE(encoder.EncodeImage(QanBHJLossLessEncoder::kModeTwo));
    // The mode must match the reader's components.
    ASSERT_TRUE(encoder.Open(&out));
    EXPECT_FALSE(encoder.EncodeImage(QanBHJLossLessEncoder::kModeThree));
    store.m_pSection->DeleteTccb(rgba);
    store.m_pSection->DeleteTccb(grey);
}

// The component of each difference of a pixel-copy stream, element by element.
std::vector<int32_t> Order(const std::vector<std::vector<int32_t>>& subCounts)
{
    std::vector<int32_t> order;
    for (const auto& cell : subCounts)
        for (int32_t n : cell) {
            order.insert(order.end(), {0, 0, 1});
            for (int32_t k = 0; k < n; ++k)
                order.insert(order.end(), {2, 2, 3});
        }
    return order;
}

TEST(QanBHJLossLessEncoder, PixelCopyElementsAreCodedAgainstTheirPredictions)
{
    // Three elements in cell (1, 0) with 2, 1 and 1 sub-points; cell (0, 1) is
    // empty in the table; cell (2, 1) is a group without records.
    const Element first{50, 10, {{60, 12, 100}, {70, 20, 200}}};
    const Element second{55, 11, {{58, 15, 90}}};
    const Element third{52, 30, {{53, 35, 80}}};
    const std::vector<Cell> cells = {Cell{1, 0, {first, second, third}}, Cell{2, 1, {}}};
    QanZPixelCopyMgr::QanZPixelCopyFastAccess data(true);
    losslesstest::BuildPixelCopy(&data, cells, 3, 2);
    QanBHJImageReaderDummy dummy;
    QanBHJLossLessEncoder encoder(&dummy);
    QanZStorageMemoryWrite out;
    ASSERT_TRUE(encoder.Encode(&data, &out));
    EXPECT_EQ(encoder.m_GroupCounts, (std::vector<int32_t>{3, 1}));
    const std::vector<uint8_t> jpeg = Bytes(out);
    EXPECT_EQ(jpegenctest::Markers(jpeg),
              (std::vector<int32_t>{0xD8, 0xE0, 0xC3, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA, 0xD9}));
    const std::vector<int32_t> order = Order({{2, 1, 1}, {0}});
    const losslesstest::Stream s = losslesstest::ReadLossless(jpeg, &order);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.components, 4);
    EXPECT_EQ(s.width, 4);
    EXPECT_EQ(s.height, 0);
    EXPECT_EQ(s.ss, 1);
    EXPECT_EQ(s.se, 1);
    // Header: id, B, G = 2, C = 3, R = 2, counts 3 and 1, flag 1.
    ASSERT_EQ(s.app0.size(), 1u);
    const std::vector<uint8_t>& h = s.app0[0];
    ASSERT_EQ(h.size(), 28u + 4 + 2);
    EXPECT_EQ(std::string(h.begin(), h.begin() + 16), "QAN PixelCopyElm");
    const int32_t blockBytes = h[16] << 24 | h[17] << 16 | h[18] << 8 | h[19];
    EXPECT_EQ(blockBytes, data.GetBlock()->GetValidCount());
    EXPECT_EQ((std::vector<uint8_t>(h.begin() + 20, h.end())),
              (std::vector<uint8_t>{0, 0, 0, 2, 0, 3, 0, 2, 0, 3, 0, 1, 0, 1}));
    const std::vector<int32_t> expected = {
        // Element 1: (50, 10), 2 sub-points (10, 2, 100), (20, 10, 200).
        50, 10, 2, 10, 2, 100, 20, 10, 200,
        // Element 2: (55, 11) against (50, 10); sub-point (3, 4, 90) against (10, 2, 100).
        5, 1, -1, 3 - 10, 4 - 2, 90 - 100,
        // Element 3: (52, 30); sub-point (1, 5, 80) against element 2's (3, 4, 90).
        -3, 19, 0, 1 - 3, 5 - 4, 80 - 90,
        // The header-only group: one element at the origin of cell (2, 1), n 0.
        96 - 52, 85 - 30, -1};
    EXPECT_EQ(s.differences, expected);
}

TEST(QanBHJLossLessEncoder, PixelCopyFrameSizeAndRefusals)
{
    // 70000 header-only groups: a frame of width 4464 and height 1.
    {
        std::vector<Cell> cells;
        for (int32_t i = 0; i < 70000; ++i)
            cells.push_back({i % 400, i / 400, {}});
        QanZPixelCopyMgr::QanZPixelCopyFastAccess data;
        losslesstest::BuildPixelCopy(&data, cells, 400, 175);
        QanBHJImageReaderDummy dummy;
        QanBHJLossLessEncoder encoder(&dummy);
        QanZStorageMemoryWrite out;
        EXPECT_FALSE(encoder.Encode(&data, &out)) << "70000 group counts do not fit one APP0 segment";
        EXPECT_EQ(out.GetSize(), 0);
    }
    {
        std::vector<Cell> cells;
        std::vector<Element> elements(70000, Element{1, 2, {}});
        cells.push_back({0, 0, elements});
        QanZPixelCopyMgr::QanZPixelCopyFastAccess data;
        losslesstest::BuildPixelCopy(&data, cells, 1, 1);
        QanBHJImageReaderDummy dummy;
        QanBHJLossLessEncoder encoder(&dummy);
        QanZStorageMemoryWrite out;
        EXPECT_FALSE(encoder.Encode(&data, &out)) << "a group count of 70000 does not fit 16 bits";
    }
    {
        // 70000 elements in two groups: a frame of width 4464 and height 1.
        const std::vector<Element> half(35000, Element{1, 2, {}});
        QanZPixelCopyMgr::QanZPixelCopyFastAccess data;
        losslesstest::BuildPixelCopy(&data, {Cell{0, 0, half}, Cell{0, 1, half}}, 1, 2);
        ASSERT_EQ(data.m_nRecords, 70000);
        QanBHJImageReaderDummy dummy;
        QanBHJLossLessEncoder encoder(&dummy);
        QanZStorageMemoryWrite out;
        ASSERT_TRUE(encoder.Encode(&data, &out));
        const std::vector<int32_t> none;
        const losslesstest::Stream s = losslesstest::ReadLossless(Bytes(out), &none);
        EXPECT_EQ(s.width, 4464);
        EXPECT_EQ(s.height, 1);
    }
    // Inconsistent data: an element count beyond the group, a table entry past
    // the block, a record count that differs from the elements.
    struct Case {
        const char* name;
        int32_t what;
    };
    const Case cases[] = {{"count beyond the group", 0}, {"entry past the block", 1}, {"wrong element count", 2}};
    for (const Case& c : cases) {
        QanZPixelCopyMgr::QanZPixelCopyFastAccess data;
        const Element element{1, 2, {{3, 4, 5}}};
        losslesstest::BuildPixelCopy(&data, {Cell{0, 0, {element}}}, 1, 1);
        if (c.what == 0)
            reinterpret_cast<int32_t*>(data.GetBlock()->m_Data)[0] = 2;
        else if (c.what == 1)
            data.GetAccessTable()->m_Data[0] = 100;
        else
            data.m_nRecords = 3;
        QanBHJImageReaderDummy dummy;
        QanBHJLossLessEncoder encoder(&dummy);
        QanZStorageMemoryWrite out;
        EXPECT_FALSE(encoder.Encode(&data, &out)) << c.name;
        EXPECT_EQ(out.GetSize(), 0) << c.name;
    }
}

} // namespace
