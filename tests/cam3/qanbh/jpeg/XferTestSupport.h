#pragma once
// Helpers of the transcoder's tests: runs of QanBHJpegXferStorage from memory
// to memory, decoding into a TCCB through the transcoder or the decoder, and a
// list of a stream's segments read independently of the code under test.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cam3/qanbh/jpeg/QanBHJImageWriter.h"
#include "cam3/qanbh/jpeg/QanBHJpegXferStorage.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbTestSupport.h"

namespace xfertest {

struct Result {
    bool ok = false;
    std::vector<uint8_t> bytes;
};

inline std::vector<uint8_t> BytesOf(QanZStorageMemoryWrite& storage)
{
    if (!storage.GetBuffer())
        return {};
    return std::vector<uint8_t>(storage.GetBuffer(), storage.GetBuffer() + storage.GetSize());
}

// The stream transcoded with the type (and key); the thumbnail when given.
inline Result Transcode(const std::vector<uint8_t>& jpeg, int32_t type, const char* key = nullptr,
                        const QanZBufferINT8U* thumbnail = nullptr, bool rebuild = false)
{
    Result r;
    QanZStorageMemBrowse source(jpeg.data(), static_cast<uint32_t>(jpeg.size()));
    QanZStorageMemoryWrite destination;
    QanBHJpegXferStorage xfer;
    QanBHJDummyWriter writer;
    if (!xfer.Attach(&source))
        return r;
    r.ok = xfer.Transfer(&writer, key, true, &destination, type, thumbnail, rebuild);
    r.bytes = BytesOf(destination);
    return r;
}

// A TCCB of 4-byte pixels in a store of its own.
struct Picture {
    Picture()
    {
        const uint8_t fill[4] = {0, 0, 0, 0};
        tccb = store.m_pSection->CreateTccb(4, fill, 4);
    }
    ~Picture() { store.m_pSection->DeleteTccb(tccb); }
    // B, G, R, A bytes of the image rectangle, row after row.
    std::vector<uint8_t> Pixels()
    {
        QanZRect r;
        tccb->GetImageRect(&r);
        const int32_t w = r.right - r.left, h = r.bottom - r.top;
        if (w < 1 || h < 1)
            return {};
        std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
        EXPECT_EQ(tccb->ReadRect(r, QanZRect(0, 0, w, h), out.data(), w, h), 0);
        return out;
    }
    QanZRect Rect()
    {
        QanZRect r;
        tccb->GetImageRect(&r);
        return r;
    }
    tccbtest::Store store;
    QanZTccb* tccb = nullptr;
};

// The image through the transcoder without output, into a TCCB writer; the key
// given to the run or to the writer.
inline bool DecodeThroughTransfer(const std::vector<uint8_t>& jpeg, Picture& picture, const char* runKey,
                                  const char* writerKey = nullptr)
{
    QanZStorageMemBrowse source(jpeg.data(), static_cast<uint32_t>(jpeg.size()));
    QanBHJpegXferStorage xfer;
    QANBHJIMAGEINFO info{};
    if (!xfer.Attach(&source) || !xfer.ReadHeaderInfo(&info, nullptr, 0))
        return false;
    xfer.Rewind();
    info.m_OutputWidth = info.m_Width;
    info.m_OutputHeight = info.m_Height;
    QanBHJTccbWriter writer(&info, picture.tccb, writerKey);
    const bool ok = xfer.Transfer(&writer, runKey, false, nullptr, 0, nullptr, false);
    writer.Finish();
    return ok;
}

struct Segment {
    uint8_t marker;
    std::vector<uint8_t> payload;
};

// The segments from SOI up to and including SOS (its header as payload).
inline std::vector<Segment> SegmentsOf(const std::vector<uint8_t>& jpeg)
{
    std::vector<Segment> out;
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const uint8_t marker = jpeg[at + 1];
        const size_t length = (static_cast<size_t>(jpeg[at + 2]) << 8) | jpeg[at + 3];
        if (length < 2 || at + 2 + length > jpeg.size())
            break;
        out.push_back({marker, std::vector<uint8_t>(jpeg.begin() + static_cast<long>(at + 4),
                                                    jpeg.begin() + static_cast<long>(at + 2 + length))});
        at += 2 + length;
        if (marker == 0xDA)
            break;
    }
    return out;
}

inline std::string MarkersOf(const std::vector<uint8_t>& jpeg)
{
    std::string s;
    for (const Segment& segment : SegmentsOf(jpeg)) {
        char name[8];
        std::snprintf(name, sizeof name, "%02X ", segment.marker);
        s += name;
    }
    return s;
}

} // namespace xfertest
