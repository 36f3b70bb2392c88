// The pixel-copy element stream read back: streams of the lossless encoder
// round-trip into the compact form, and streams whose header or data do not
// fit are refused.
#include <gtest/gtest.h>

#include <cstring>

#include "cam3/qanbh/lossless/QanBHJLossLessDecoder.h"
#include "cam3/qanbh/jpeg/QanBHJLossLessEncoder.h"
#include "tests/cam3/qanbh/jpeg/LosslessTestSupport.h"

namespace {

using losslesstest::Cell;
using losslesstest::Element;
using FastAccess = QanZPixelCopyMgr::QanZPixelCopyFastAccess;

std::vector<uint8_t> EncodeCells(const std::vector<Cell>& cells, int32_t columns, int32_t rows, bool patch)
{
    FastAccess data(patch);
    losslesstest::BuildPixelCopy(&data, cells, columns, rows);
    QanBHJImageReaderDummy dummy;
    QanBHJLossLessEncoder encoder(&dummy);
    QanZStorageMemoryWrite out;
    EXPECT_TRUE(encoder.Encode(&data, &out));
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetSize());
}

bool Read(const std::vector<uint8_t>& stream, FastAccess* access)
{
    QanZStorageMemBrowse storage(stream.data(), static_cast<uint32_t>(stream.size()));
    QanBHJLossLessDecoder decoder;
    const bool ok = decoder.ReadPixelCopyElements(&storage, access);
    decoder.Close();
    return ok;
}

// The elements of a compact data set, cell by cell in grid order; elements
// without sub-points are not stored there.
std::vector<std::pair<std::pair<int32_t, int32_t>, std::vector<Element>>> Elements(const FastAccess& access)
{
    std::vector<std::pair<std::pair<int32_t, int32_t>, std::vector<Element>>> out;
    const uint8_t* block = access.GetBlock()->m_Data;
    for (int32_t r = 0; r < access.m_nBlockRows; ++r)
        for (int32_t c = 0; c < access.m_nBlockCols; ++c) {
            const int32_t offset = access.GetAccessTable()->m_Data[r * access.m_nBlockCols + c];
            if (offset < 0)
                continue;
            int32_t size;
            std::memcpy(&size, block + offset + 4, 4);
            std::vector<Element> elements;
            const uint8_t* p = block + offset + 16;
            while (p < block + offset + size) {
                int16_t v[3];
                std::memcpy(v, p, 6);
                Element e{v[0], v[1], {}};
                p += 6;
                for (int32_t k = 0; k < v[2]; ++k, p += 6) {
                    int16_t s[3];
                    std::memcpy(s, p, 6);
                    e.subs.push_back({s[0], s[1], s[2]});
                }
                elements.push_back(e);
            }
            out.push_back({{c, r}, elements});
        }
    return out;
}

// The stream with its APP0 payload replaced.
std::vector<uint8_t> WithHeader(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> out(stream.begin(), stream.begin() + 2);
    const size_t length = static_cast<size_t>(stream[4]) << 8 | stream[5];
    out.insert(out.end(), {0xFF, 0xE0, static_cast<uint8_t>((payload.size() + 2) >> 8),
                           static_cast<uint8_t>(payload.size() + 2)});
    out.insert(out.end(), payload.begin(), payload.end());
    out.insert(out.end(), stream.begin() + 4 + static_cast<std::ptrdiff_t>(length), stream.end());
    return out;
}

std::vector<uint8_t> HeaderOf(const std::vector<uint8_t>& stream)
{
    const size_t length = static_cast<size_t>(stream[4]) << 8 | stream[5];
    return std::vector<uint8_t>(stream.begin() + 6, stream.begin() + 4 + static_cast<std::ptrdiff_t>(length));
}

TEST(QanBHJLossLessDecoderPixelCopy, StreamsRoundTripIntoTheCompactForm)
{
    const Element a{50, 10, {{60, 12, 100}, {70, 20, 200}, {-5, 3, -32768}}};
    const Element b{55, 11, {{58, 15, 90}}};
    const Element none{60, 40, {}};
    const Element c{10, 90, {{11, 95, 32767}, {0, 0, 0}}};
    const std::vector<Cell> distinct = {Cell{1, 0, {a, b, none}}, Cell{2, 1, {}}, Cell{0, 1, {c}}};
    for (bool patch : {false, true}) {
        const std::vector<uint8_t> stream = EncodeCells(distinct, 3, 2, patch);
        FastAccess access;
        ASSERT_TRUE(Read(stream, &access));
        EXPECT_EQ(access.m_bPatch, patch);
        EXPECT_EQ(access.m_nRecords, 5);
        EXPECT_EQ(access.m_nBlocks, 3);
        EXPECT_EQ(access.m_nBlockCols, 3);
        EXPECT_EQ(access.m_nBlockRows, 2);
        EXPECT_EQ(access.m_nFirstBlockCol, 0);
        EXPECT_EQ(access.m_nFirstBlockRow, 0);
        const auto got = Elements(access);
        ASSERT_EQ(got.size(), 3u);
        // Grid order: (1, 0), (0, 1), (2, 1). The element without sub-points is
        // counted but not stored; the header-only group stays empty.
        EXPECT_EQ(got[0].first, std::make_pair(1, 0));
        EXPECT_TRUE((got[0].second == std::vector<Element>{a, b}));
        EXPECT_EQ(got[1].first, std::make_pair(0, 1));
        EXPECT_TRUE((got[1].second == std::vector<Element>{c}));
        EXPECT_EQ(got[2].first, std::make_pair(2, 1));
        EXPECT_TRUE(got[2].second.empty());
        int32_t count;
        std::memcpy(&count, access.GetBlock()->m_Data, 4);
        EXPECT_EQ(count, 3) << "the group keeps its element count";
        EXPECT_NE(access.m_key.GetValue(), QanZCacheManKey().GetValue());
    }
}

TEST(QanBHJLossLessDecoderPixelCopy, RefusesHeadersAndDataThatDoNotFit)
{
    const Element a{50, 10, {{60, 12, 100}}};
    const Element b{130, 100, {{131, 101, 7}, {132, 102, 8}}};
    const std::vector<uint8_t> stream = EncodeCells({Cell{1, 0, {a}}, Cell{2, 1, {b}}}, 3, 2, false);
    const std::vector<uint8_t> header = HeaderOf(stream);
    ASSERT_EQ(header.size(), 32u);
    struct Case {
        const char* name;
        std::vector<uint8_t> payload;
        bool ok;
    };
    auto edit = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> h = header;
        std::copy(bytes.begin(), bytes.end(), h.begin() + static_cast<std::ptrdiff_t>(at));
        return h;
    };
    std::vector<uint8_t> withZeroFlag = header;
    withZeroFlag.insert(withZeroFlag.end(), {0, 0});
    std::vector<uint8_t> oneTooMany = header;
    oneTooMany.push_back(0);
    const Case cases[] = {
        {"unchanged", header, true},
        {"flag 0", withZeroFlag, true},
        {"27 bytes", std::vector<uint8_t>(header.begin(), header.begin() + 27), false},
        {"28 + 2G + 1 bytes", oneTooMany, false},
        {"wrong identifier", edit(0, {'X'}), false},
        {"block too small", edit(16, {0, 0, 0, 40}), false},
        {"last element outside the grid", edit(24, {0, 2}), false},
        {"more groups than elements", edit(28, {0, 2}), false},
    };
    for (const Case& c : cases) {
        FastAccess access;
        access.m_bPatch = true;
        EXPECT_EQ(Read(WithHeader(stream, c.payload), &access), c.ok) << c.name;
        if (c.ok) {
            EXPECT_TRUE(access.m_bPatch) << c.name << ": a flag of 0 leaves the accessor's flag";
            EXPECT_EQ(access.m_nRecords, 2) << c.name;
        } else {
            EXPECT_EQ(access.GetAccessTable(), nullptr) << c.name << ": no access data";
        }
    }
    // Not a pixel-copy stream at all.
    FastAccess access;
    const std::vector<uint8_t> junk = {0xFF, 0xD8, 0xFF, 0xD9};
    EXPECT_FALSE(Read(junk, &access));
}

} // namespace
