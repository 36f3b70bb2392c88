#pragma once
// Helpers of the output tests: in-memory sources of a pixel function, and the
// pixel bytes of a written TIFF read back through the metadata model.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qane/engine/QanE.h"
#include "qane/server/QanEImageServerTccb.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbPixelsIO.h"
#include "tests/support/TestData.h"

namespace outputtest {

// Sample c (0 B, 1 G, 2 R, 3 A) of pixel (x, y).
using PixelFunc = std::function<uint16_t(int32_t x, int32_t y, int32_t c)>;

inline uint16_t Pattern(int32_t x, int32_t y, int32_t c)
{
    return static_cast<uint16_t>((x * 37 + y * 101 + c * 59 + (x * y) % 13) & 0xFFFF);
}

inline int32_t CellBytes(int32_t pf)
{
    switch (pf) {
    case 16:
    case 17:
        return 2;
    case 24:
        return 3;
    case 32:
        return 4;
    default:
        return 8;
    }
}

// An in-memory server of the pixel format over (0, 0, w, h); 8-bit formats keep
// the low byte of each sample.
inline std::unique_ptr<QanEImageServerTccb> MakeSource(int32_t pf, int32_t w, int32_t h,
                                                       const PixelFunc& f = Pattern, uint16_t max = 0)
{
    const int32_t cell = CellBytes(pf);
    const QanZRect rect(0, 0, w, h);
    QanZTccb* t = QanE::CreateTccb(cell, nullptr, 0);
    QanZTccbPixelsIO writer;
    EXPECT_EQ(writer.Open(t, 1, true, &rect), 0);
    std::vector<uint8_t> row(static_cast<size_t>(w) * cell);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = &row[static_cast<size_t>(x) * cell];
            if (cell == 2) {
                const uint16_t v = f(x, y, 0);
                std::memcpy(p, &v, 2);
            } else if (cell <= 4) {
                for (int32_t c = 0; c < cell; ++c)
                    p[c] = static_cast<uint8_t>(f(x, y, c));
            } else {
                for (int32_t c = 0; c < 4; ++c) {
                    const uint16_t v = f(x, y, c);
                    std::memcpy(p + 2 * c, &v, 2);
                }
            }
        }
        EXPECT_EQ(writer.WriteRun(row.data()), 0);
    }
    writer.Close(nullptr);
    auto server = std::make_unique<QanEImageServerTccb>();
    const uint16_t m = max ? max : (cell <= 4 && cell != 2 ? 255 : 65535);
    const _QANZPIXEL64 maximum{m, m, m, m};
    EXPECT_EQ(server->AttachTccb(t, nullptr, nullptr, &maximum, &pf, nullptr), 0);
    t->DeleteSelf();
    return server;
}

// The strips of IFD 0 (or of sub-IFD 0) of a TIFF file, concatenated.
inline std::vector<uint8_t> StripBytes(const std::filesystem::path& path, bool subIFD = false,
                                       QanZTiffExif* modelOut = nullptr)
{
    QanZTiffExif local;
    QanZTiffExif& model = modelOut ? *modelOut : local;
    model.SetMakerNotePass(false);
    if (model.ReadFile(path.c_str()) < 0)
        return {};
    QanZBuffer<uint32_t> offsets, counts;
    if (subIFD) {
        if (model.GetSubIFDStripOffsets(offsets, 0) != 0 || model.GetSubIFDStripByteCounts(counts, 0) != 0)
            return {};
    } else if (model.GetStripOffsets(offsets, 0) != 0 || model.GetStripByteCounts(counts, 0) != 0) {
        return {};
    }
    const std::vector<uint8_t> file = testsupport::ReadWholeFile(path);
    std::vector<uint8_t> out;
    for (int32_t i = 0; i < offsets.GetValidCount() && i < counts.GetValidCount(); ++i) {
        const uint64_t at = offsets.GetData()[i], n = counts.GetData()[i];
        if (at + n > file.size())
            return {};
        out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
                   file.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    return out;
}

// Interleaved R, G, B samples of the pattern, 8 bits (low byte) or 16 bits
// little-endian.
inline std::vector<uint8_t> ExpectedRGB(int32_t w, int32_t h, int32_t bits, const PixelFunc& f = Pattern)
{
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (int32_t c : {2, 1, 0}) {
                const uint16_t v = f(x, y, c);
                if (bits == 8) {
                    out.push_back(static_cast<uint8_t>(v));
                } else {
                    out.push_back(static_cast<uint8_t>(v));
                    out.push_back(static_cast<uint8_t>(v >> 8));
                }
            }
    return out;
}

} // namespace outputtest
