#pragma once
// Small baseline JPEG streams built byte by byte for the decoder's tests: a
// grey frame of flat 8x8 blocks (one block per MCU), standard luminance Huffman
// tables, a quantiser of 1 everywhere, optional restart intervals, and hooks to
// drop the data of MCUs or to bend header fields.
#include <cstdint>
#include <functional>
#include <vector>

#include "tests/cam3/qanbh/jpeg/HuffmanTestSupport.h"

namespace minijpeg {

inline void Put16(std::vector<uint8_t>& out, int32_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

inline void Segment(std::vector<uint8_t>& out, uint8_t marker, const std::vector<uint8_t>& payload)
{
    out.push_back(0xFF);
    out.push_back(marker);
    Put16(out, static_cast<int32_t>(payload.size()) + 2);
    out.insert(out.end(), payload.begin(), payload.end());
}

inline std::vector<uint8_t> Dht(int32_t tableClass, const hufftest::Spec& spec)
{
    std::vector<uint8_t> p{static_cast<uint8_t>(tableClass << 4)};
    for (int32_t n = 0; n < 16; ++n)
        p.push_back(static_cast<uint8_t>(spec.counts[n]));
    p.insert(p.end(), spec.symbols.begin(), spec.symbols.end());
    return p;
}

struct Grey {
    int32_t mcusAcross = 4;
    int32_t mcuRows = 2;
    // Pixel level of each MCU (flat blocks), in raster order; 128 when missing.
    std::vector<int32_t> levels;
    int32_t restartInterval = 0;
    // MCUs whose data is left out of the stream (the marker that follows stays).
    std::function<bool(int32_t mcu)> drop;
    // Sampling byte of the component.
    uint8_t sampling = 0x11;
    int32_t componentCount = 1;
    // Changes to make after the header is built and before the scan.
    std::function<void(std::vector<uint8_t>&)> bendHeader;

    std::vector<uint8_t> Build() const
    {
        std::vector<uint8_t> out{0xFF, 0xD8};
        std::vector<uint8_t> dqt{0x00};
        dqt.insert(dqt.end(), 64, 1);
        Segment(out, 0xDB, dqt);
        std::vector<uint8_t> sof{8};
        Put16(sof, mcuRows * 8);
        Put16(sof, mcusAcross * 8);
        sof.push_back(static_cast<uint8_t>(componentCount));
        for (int32_t c = 0; c < componentCount; ++c) {
            sof.push_back(static_cast<uint8_t>(c + 1));
            sof.push_back(c == 0 ? sampling : 0x11);
            sof.push_back(0);
        }
        Segment(out, 0xC0, sof);
        Segment(out, 0xC4, Dht(0, hufftest::DcLuminance()));
        Segment(out, 0xC4, Dht(1, hufftest::AcLuminance()));
        if (restartInterval > 0) {
            std::vector<uint8_t> dri;
            Put16(dri, restartInterval);
            Segment(out, 0xDD, dri);
        }
        if (bendHeader)
            bendHeader(out);
        Segment(out, 0xDA, {1, 1, 0x00, 0, 63, 0});

        const hufftest::Codes dc(hufftest::DcLuminance());
        const hufftest::Codes ac(hufftest::AcLuminance());
        const int32_t total = mcusAcross * mcuRows;
        std::vector<uint8_t> entropy;
        int32_t predictor = 0;
        int32_t restarts = 0;
        auto stream = std::make_unique<hufftest::Stream>();
        for (int32_t m = 0; m < total; ++m) {
            if (!drop || !drop(m)) {
                const int32_t level = m < static_cast<int32_t>(levels.size()) ? levels[m] : 128;
                const int32_t value = 8 * (level - 128);
                const int32_t diff = value - predictor;
                predictor = value;
                int32_t category = 0;
                for (int32_t a = diff < 0 ? -diff : diff; a; a >>= 1)
                    ++category;
                stream->Symbol(dc, category);
                stream->Value(diff, category);
                stream->Symbol(ac, 0x00);
            }
            if (restartInterval > 0 && (m + 1) % restartInterval == 0 && m + 1 != total) {
                const std::vector<uint8_t> bytes = stream->Finish(static_cast<uint8_t>(0xD0 + (restarts++ & 7)));
                entropy.insert(entropy.end(), bytes.begin(), bytes.end());
                stream = std::make_unique<hufftest::Stream>();
                predictor = 0;
            }
        }
        const std::vector<uint8_t> bytes = stream->Finish(0xD9);
        entropy.insert(entropy.end(), bytes.begin(), bytes.end());
        out.insert(out.end(), entropy.begin(), entropy.end());
        return out;
    }
};

} // namespace minijpeg
