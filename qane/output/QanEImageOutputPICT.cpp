#include "qane/output/QanEImageOutputPICT.h"

#include <new>
#include <vector>

#include "qane/server/QanEImageServer.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSequential.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"

namespace {

constexpr uint16_t kOpClipRgn = 0x0001;
constexpr uint16_t kOpVersion = 0x0011;
constexpr uint16_t kOpDirectBitsRect = 0x009A;
constexpr uint16_t kOpLongComment = 0x00A1;
constexpr uint16_t kOpHeader = 0x0C00;
constexpr uint16_t kOpEnd = 0x00FF;
constexpr uint16_t kCommentColorSync = 224;

} // namespace

void QanEImageOutputPICT::Put(QanZStorage* storage, const void* data, int32_t count)
{
    const int16_t r = storage->WriteBytes(data, count);
    if (r != 0)
        throw QanEImageOutputPICTErrorException(r);
}

void QanEImageOutputPICT::Put16(QanZStorage* storage, uint16_t v)
{
    const uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    Put(storage, b, 2);
}

void QanEImageOutputPICT::Put32(QanZStorage* storage, uint32_t v)
{
    Put16(storage, static_cast<uint16_t>(v >> 16));
    Put16(storage, static_cast<uint16_t>(v));
}

void QanEImageOutputPICT::PutRect(QanZStorage* storage, uint16_t h, uint16_t w)
{
    Put16(storage, 0);
    Put16(storage, 0);
    Put16(storage, h);
    Put16(storage, w);
}

int16_t QanEImageOutputPICT::CheckOutputFormat(QanZStorage*, QanEImageServer* source, int32_t)
{
    return source && source->GetPixelFormat() == PF_BGR32 ? 0 : -1;
}

int16_t QanEImageOutputPICT::DoOutputInternal(QanZStorage* storage, QanEImageServer* source, const QanZRect&,
                                              int32_t, int32_t, int32_t, QanZTccb*, int32_t, QanZTccb*,
                                              const QanZRect&, int32_t)
{
    if (!storage || !source)
        return -1;
    if (source->OpenTccbRead(nullptr, nullptr, nullptr) != 0)
        return -1;
    QanZTccb* bitmap = source->GetTccbReadBitmap();
    QanZTccbSequential* rows = nullptr;
    int16_t result = 0;
    try {
        if (!bitmap)
            throw QanEImageOutputPICTErrorException(-1);
        const QanZRect image = source->GetImageRect();
        const int32_t w = image.right - image.left;
        const int32_t h = image.bottom - image.top;
        if (w <= 0 || h <= 0 || w > kMaxWidth || h > kMaxHeight)
            throw QanEImageOutputPICTErrorException(-1);
        const uint16_t w16 = static_cast<uint16_t>(w), h16 = static_cast<uint16_t>(h);

        const std::vector<uint8_t> zeros(512, 0);
        Put(storage, zeros.data(), 512);
        Put16(storage, 0);
        PutRect(storage, h16, w16);
        Put16(storage, kOpVersion);
        Put16(storage, 0x02FF);
        Put16(storage, kOpHeader);
        const std::vector<uint8_t> header(24, 0xFF);
        Put(storage, header.data(), 24);

        const QanZBufferINT8U* profile = GetOutputProfile(nullptr);
        if (profile && profile->GetData() && profile->GetValidCount() > 0) {
            const uint8_t* p = profile->GetData();
            int32_t left = profile->GetValidCount();
            uint32_t selector = 0;
            while (left > 0) {
                const int32_t n = left < kProfileChunk ? left : kProfileChunk;
                Put16(storage, kOpLongComment);
                Put16(storage, kCommentColorSync);
                Put16(storage, static_cast<uint16_t>(n + 4));
                Put32(storage, selector);
                Put(storage, p, n);
                p += n;
                left -= n;
                selector = 1;
            }
            Put16(storage, kOpLongComment);
            Put16(storage, kCommentColorSync);
            Put16(storage, 4);
            Put32(storage, 2);
        }

        Put16(storage, kOpClipRgn);
        Put16(storage, 10);
        PutRect(storage, h16, w16);
        Put16(storage, kOpDirectBitsRect);
        Put32(storage, 0x000000FF);
        Put16(storage, static_cast<uint16_t>(0x8000 | (w * 4)));
        PutRect(storage, h16, w16);
        Put16(storage, 0);          // pixel-map version
        Put16(storage, 1);          // pack type: unpacked
        Put32(storage, 0);          // pack size
        Put32(storage, 0x00480000); // 72 dpi
        Put32(storage, 0x00480000);
        Put16(storage, 16); // direct colour
        Put16(storage, 32);
        Put16(storage, 4);
        Put16(storage, 8);
        Put32(storage, 0);
        Put32(storage, 0);
        Put32(storage, 0);
        PutRect(storage, h16, w16);
        PutRect(storage, h16, w16);
        Put16(storage, 0); // source copy

        std::vector<uint8_t> line(static_cast<size_t>(w) * 4);
        rows = bitmap->OpenSequential(image, false, 0, false, QanZTccbSequential::kOpCopy, nullptr, nullptr);
        if (!rows)
            throw QanEImageOutputPICTErrorException(-1);
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* row = rows->ReadLine();
            if (!row)
                throw QanEImageOutputPICTErrorException(-1);
            for (int32_t x = 0; x < w; ++x) {
                line[static_cast<size_t>(x) * 4] = 0xFF;
                line[static_cast<size_t>(x) * 4 + 1] = row[x * 4 + 2];
                line[static_cast<size_t>(x) * 4 + 2] = row[x * 4 + 1];
                line[static_cast<size_t>(x) * 4 + 3] = row[x * 4];
            }
            Put(storage, line.data(), static_cast<int32_t>(line.size()));
        }
        Put16(storage, kOpEnd);
    } catch (const QanEImageOutputPICTErrorException& e) {
        result = static_cast<int16_t>(e.m_nCode);
    } catch (const std::exception&) {
        result = -1;
    } catch (...) {
        result = -10001;
    }
    if (rows)
        bitmap->CloseSequential(rows);
    source->CloseTccbRead();
    return result;
}
