#pragma once
// Small DNG files built byte by byte for the DNG input's tests: one IFD holding
// the raw image and the DNG tags, strips of packed or 16-bit samples.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/TiffBuilder.h"

namespace dngtest {

using Entry = testsupport::TiffBuilder::Entry;

// Samples of bits each, most significant bit first, rows padded to whole bytes.
inline std::vector<uint8_t> Pack(const std::vector<uint16_t>& samples, int32_t perRow, int32_t bits, bool bigEndian16)
{
    std::vector<uint8_t> out;
    for (size_t start = 0; start < samples.size(); start += static_cast<size_t>(perRow)) {
        if (bits == 16) {
            for (int32_t i = 0; i < perRow; ++i) {
                const uint16_t v = samples[start + static_cast<size_t>(i)];
                out.push_back(bigEndian16 ? uint8_t(v >> 8) : uint8_t(v));
                out.push_back(bigEndian16 ? uint8_t(v) : uint8_t(v >> 8));
            }
            continue;
        }
        uint64_t acc = 0;
        int have = 0;
        for (int32_t i = 0; i < perRow; ++i) {
            acc = acc << bits | samples[start + static_cast<size_t>(i)];
            have += bits;
            while (have >= 8) {
                out.push_back(uint8_t(acc >> (have - 8)));
                have -= 8;
            }
        }
        if (have > 0)
            out.push_back(uint8_t(acc << (8 - have)));
    }
    return out;
}

struct Dng {
    int32_t width = 8;
    int32_t height = 6;
    int32_t bits = 16;
    int32_t samples = 1;
    uint32_t photometric = 32803;
    uint32_t compression = 1;
    bool bigEndian = false;
    std::vector<uint8_t> pattern = {0, 1, 1, 2};
    std::vector<uint8_t> version = {1, 4, 0, 0};
    std::vector<uint32_t> activeArea;  // top, left, bottom, right
    std::vector<uint32_t> whiteLevel;
    std::vector<uint16_t> linearisation;
    std::vector<std::pair<int32_t, int32_t>> blackLevel;  // SRATIONAL-free: RATIONAL values
    std::vector<uint32_t> blackRepeat;
    std::vector<uint8_t> planeColour;
    std::vector<uint32_t> cropOrigin;
    std::vector<uint32_t> cropSize;
    std::vector<uint8_t> opcodeList3;
    std::string model = "Qan Test";
    bool colourMatrix = true;
    double baseline = 0.0;
    bool hasBaseline = false;
    std::vector<std::pair<int32_t, int32_t>> neutral = {{1, 2}, {1, 1}, {4, 5}};
    std::vector<uint8_t> privateData;  // DNGPrivateData, when not empty
    std::vector<uint8_t> data;  // the strip

    std::vector<uint8_t> Build() const
    {
        testsupport::TiffBuilder b(bigEndian);
        const uint32_t at = b.AddData(data);
        auto srational = [&](uint16_t id, const std::vector<std::pair<int32_t, int32_t>>& v, uint16_t type) {
            Entry e{id, type, static_cast<uint32_t>(v.size()), {}, false};
            for (const auto& [n, d] : v) {
                const auto a = b.U32(static_cast<uint32_t>(n));
                const auto c = b.U32(static_cast<uint32_t>(d));
                e.bytes.insert(e.bytes.end(), a.begin(), a.end());
                e.bytes.insert(e.bytes.end(), c.begin(), c.end());
            }
            return e;
        };
        std::vector<Entry> e = {
            b.Long(254, {0}),
            b.Long(256, {uint32_t(width)}),
            b.Long(257, {uint32_t(height)}),
            b.Short(258, std::vector<uint32_t>(static_cast<size_t>(samples), uint32_t(bits))),
            b.Short(259, {compression}),
            b.Short(262, {photometric}),
            b.Ascii(271, "Qan"),
            b.Ascii(272, model),
            b.Long(273, {at}),
            b.Short(277, {uint32_t(samples)}),
            b.Long(278, {uint32_t(height)}),
            b.Long(279, {uint32_t(data.size())}),
        };
        if (photometric == 32803) {
            e.push_back(b.Short(33421, {2, 2}));
            e.push_back(testsupport::TiffBuilder::Bytes(33422, 1, pattern));
        }
        e.push_back(testsupport::TiffBuilder::Bytes(50706, 1, version));
        e.push_back(b.Ascii(50708, model));
        if (!privateData.empty())
            e.push_back(testsupport::TiffBuilder::Bytes(50740, 1, privateData));
        if (!planeColour.empty())
            e.push_back(testsupport::TiffBuilder::Bytes(50710, 1, planeColour));
        if (!linearisation.empty()) {
            std::vector<uint32_t> v(linearisation.begin(), linearisation.end());
            e.push_back(b.Short(50712, v));
        }
        if (!blackRepeat.empty())
            e.push_back(b.Short(50713, blackRepeat));
        if (!blackLevel.empty())
            e.push_back(srational(50714, blackLevel, 5));
        if (!whiteLevel.empty())
            e.push_back(b.Long(50717, whiteLevel));
        if (!cropOrigin.empty())
            e.push_back(b.Long(50719, cropOrigin));
        if (!cropSize.empty())
            e.push_back(b.Long(50720, cropSize));
        if (colourMatrix)
            e.push_back(srational(50721, {{7000, 10000}, {-1000, 10000}, {-1000, 10000},
                                          {-4000, 10000}, {12000, 10000}, {2000, 10000},
                                          {-800, 10000}, {2000, 10000}, {5800, 10000}},
                                  10));
        if (!neutral.empty())
            e.push_back(srational(50728, neutral, 5));
        if (hasBaseline)
            e.push_back(srational(50730, {{int32_t(baseline * 1000), 1000}}, 10));
        e.push_back(b.Short(50778, {21}));
        if (!activeArea.empty())
            e.push_back(b.Long(50829, activeArea));
        if (!opcodeList3.empty())
            e.push_back(testsupport::TiffBuilder::Bytes(51022, 7, opcodeList3));
        b.SetFirst(b.AddIFD(e));
        return b.Bytes();
    }
};

} // namespace dngtest
