#pragma once
// Helpers of the lossless encoder's tests: a small lossless JPEG reader that
// returns the coded differences of each component in stream order (the test's
// own decoding of SOF3 streams, independent of the encoder), and pixel-copy
// data sets built from a list of cells.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cam3/qanbh/jpeg/QanBHJHuffDTable.h"
#include "cam3/qanbh/jpeg/QanBHJHuffmanDecoder.h"
#include "cam3/qanbh/jpeg/QanBHJReadBuffer.h"
#include "qanbasiclibs/qanz/pixelcopy/QanZPixelCopyMgr.h"
#include "tests/cam3/qanbh/jpeg/JpegEncodeTestSupport.h"

namespace losslesstest {

struct Stream {
    bool ok = false;
    int32_t precision = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t components = 0;
    int32_t ss = -1;
    int32_t se = -1;
    std::vector<std::vector<uint8_t>> app0;
    // The differences in stream order, and the component each belongs to.
    std::vector<int32_t> differences;
    std::vector<int32_t> owners;
};

// Reads the frame, the tables and the differences of a lossless stream whose
// scan takes the components in order. For images, `order` is null (pixel by
// pixel, components in order); otherwise it gives the component of each
// difference in turn (as many as it holds).
inline Stream ReadLossless(const std::vector<uint8_t>& jpeg, const std::vector<int32_t>* order = nullptr)
{
    Stream s;
    QanBHJHuffDTable tables[4];
    size_t scanStart = 0;
    for (const jpegenctest::Segment& seg : jpegenctest::Segments(jpeg)) {
        const std::vector<uint8_t>& p = seg.payload;
        if (seg.marker == 0xE0) {
            s.app0.push_back(p);
        } else if (seg.marker == 0xC3) {
            s.precision = p[0];
            s.height = p[1] << 8 | p[2];
            s.width = p[3] << 8 | p[4];
            s.components = p[5];
        } else if (seg.marker == 0xC4) {
            size_t i = 0;
            while (i < p.size()) {
                const int32_t index = p[i] & 15;
                int32_t counts[16];
                int32_t total = 0;
                for (int32_t k = 0; k < 16; ++k)
                    total += counts[k] = p[i + 1 + k];
                if (index > 3 || !tables[index].Build(counts, p.data() + i + 17))
                    return s;
                i += 17 + static_cast<size_t>(total);
            }
        } else if (seg.marker == 0xDA) {
            s.ss = p[1 + 2 * p[0]];
            s.se = p[2 + 2 * p[0]];
            // The entropy-coded data follow the segment.
            for (size_t i = 0; i + 1 < jpeg.size(); ++i) {
                if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {
                    scanStart = i + 2 + (static_cast<size_t>(jpeg[i + 2]) << 8 | jpeg[i + 3]);
                    break;
                }
            }
        }
    }
    if (scanStart == 0)
        return s;
    const size_t length = jpeg.size() - scanStart;
    auto* copy = new uint8_t[length];
    std::memcpy(copy, jpeg.data() + scanStart, length);
    QanBHJReadSimpleBuffer reader(copy, static_cast<int32_t>(length));
    QanBHJReadBitBuffer bits(&reader);
    QanBHJHuffmanDecoder symbols;
    symbols.m_pBits = &bits;
    const int64_t pixels = static_cast<int64_t>(s.width) * s.height;
    const int64_t total = order ? static_cast<int64_t>(order->size()) : pixels * s.components;
    try {
        for (int64_t i = 0; i < total; ++i) {
            const int32_t c = order ? (*order)[static_cast<size_t>(i)] : static_cast<int32_t>(i % s.components);
            const int32_t category = symbols.ReadSymbol(tables[c]);
            int32_t diff = 32768;
            if (category < 16)
                diff = category == 0 ? 0 : QanBHJExtend(static_cast<int32_t>(bits.GetBits(category)), category);
            s.differences.push_back(diff);
            s.owners.push_back(c);
        }
    } catch (const QanBHError&) {
        return s;
    }
    s.ok = true;
    return s;
}

// Samples of an image stream (interleaved), undoing the predictor-1 rules.
inline std::vector<uint16_t> Reconstruct(const Stream& s)
{
    const int32_t n = s.components;
    std::vector<uint16_t> samples(static_cast<size_t>(s.width) * s.height * n);
    size_t d = 0;
    for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x)
            for (int32_t c = 0; c < n; ++c) {
                int32_t prediction;
                if (x > 0)
                    prediction = samples[(static_cast<size_t>(y) * s.width + x - 1) * n + c];
                else if (y > 0)
                    prediction = samples[(static_cast<size_t>(y - 1) * s.width) * n + c];
                else
                    prediction = 1 << (s.precision - 1);
                samples[(static_cast<size_t>(y) * s.width + x) * n + c] =
                    static_cast<uint16_t>(prediction + s.differences[d++]);
            }
    return samples;
}

// One retouch element: its position and its sub-points {x, y, value}.
struct Element {
    int16_t x;
    int16_t y;
    std::vector<std::array<int16_t, 3>> subs;

    friend bool operator==(const Element&, const Element&) = default;
};

// One grid cell and its elements; no elements makes a group of header only.
struct Cell {
    int32_t column;
    int32_t row;
    std::vector<Element> elements;
};

// A data set in compact form from cells (in any order); the block is laid out
// in the order given.
inline void BuildPixelCopy(QanZPixelCopyMgr::QanZPixelCopyFastAccess* data, const std::vector<Cell>& cells,
                           int32_t columns, int32_t rows)
{
    std::vector<uint8_t> block;
    std::vector<int32_t> table(static_cast<size_t>(columns) * rows, -1);
    int32_t records = 0;
    auto put16 = [&](int32_t v) {
        const int16_t x = static_cast<int16_t>(v);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&x);
        block.insert(block.end(), p, p + 2);
    };
    auto put32 = [&](int32_t v) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
        block.insert(block.end(), p, p + 4);
    };
    for (const Cell& cell : cells) {
        const size_t start = block.size();
        table[static_cast<size_t>(cell.row) * columns + cell.column] = static_cast<int32_t>(start);
        put32(static_cast<int32_t>(cell.elements.empty() ? 1 : cell.elements.size()));
        put32(0);
        put32(0);
        put32(0);
        for (const Element& e : cell.elements) {
            put16(e.x);
            put16(e.y);
            put16(static_cast<int32_t>(e.subs.size()));
            for (const auto& sub : e.subs)
                for (int16_t v : sub)
                    put16(v);
        }
        const int32_t size = static_cast<int32_t>(block.size() - start);
        std::memcpy(block.data() + start + 4, &size, 4);
        records += cell.elements.empty() ? 1 : static_cast<int32_t>(cell.elements.size());
    }
    uint8_t* bytes = data->AllocateBlock(static_cast<int32_t>(block.size()));
    ASSERT_NE(bytes, nullptr);
    std::memcpy(bytes, block.data(), block.size());
    QanZPixelCopyMgr::TableHolder holder;
    int32_t* entries = QanZPixelCopyMgr::QanZPixelCopyFastAccess::CreateAccessTable(&holder, columns * rows, true);
    ASSERT_NE(entries, nullptr);
    std::memcpy(entries, table.data(), table.size() * 4);
    const uint64_t grid = static_cast<uint32_t>(columns) | static_cast<uint64_t>(static_cast<uint32_t>(rows)) << 32;
    data->SetAccessData(grid, &holder, static_cast<int32_t>(cells.size()), QanZCacheManKey(), 0);
    data->m_nRecords = records;
}

} // namespace losslesstest
