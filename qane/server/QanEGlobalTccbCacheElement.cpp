#include "qane/server/QanEGlobalTccbCacheElement.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "qane/engine/QanE.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbPixelsIO.h"
#include "qanbasiclibs/qany/debug/QanYPerformanceProfiler.h"
#include "qanbasiclibs/qany/path/QanYPathSpecA.h"
#include "qanbasiclibs/qany/storage/QanZStorageFile.h"

namespace {

constexpr char kSignature[] = "QAN Multi purpose file format.";
constexpr int32_t kSignatureLength = 30;
constexpr int32_t kVersion = 1;
constexpr int32_t kAttributesSize = QanEGlobalTccbCacheElement::kChunkHeaderSize + 16;
constexpr int32_t kAreaRecordSize = 20;

void PutI32(uint8_t* p, int32_t v)
{
    const uint32_t u = static_cast<uint32_t>(v);
    for (int32_t k = 0; k < 4; ++k)
        p[k] = static_cast<uint8_t>(u >> (8 * k));
}

void PutU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Little-endian as written, or big-endian when the file says its fields are
// reversed.
int32_t GetI32(const uint8_t* p, bool swap)
{
    uint32_t u = 0;
    for (int32_t k = 0; k < 4; ++k)
        u |= static_cast<uint32_t>(p[swap ? 3 - k : k]) << (8 * k);
    return static_cast<int32_t>(u);
}

uint16_t GetU16(const uint8_t* p, bool swap)
{
    return static_cast<uint16_t>(swap ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]));
}

int16_t WriteChunkHeader(QanZStorage* storage, int32_t size, int32_t tag)
{
    uint8_t h[QanEGlobalTccbCacheElement::kChunkHeaderSize];
    PutI32(h, size);
    PutI32(h + 4, kVersion);
    PutI32(h + 8, tag);
    PutI32(h + 12, 0);
    PutI32(h + 16, QanEGlobalTccbCacheElement::kChunkHeaderSize);
    return storage->WriteBytes(h, sizeof h);
}

struct ChunkHeader {
    int32_t size, version, tag, reserved;
};

// Reads chunk headers from *pos on until one of version 1, the tag and reserved
// 0; *pos then lies behind that chunk and the storage right behind its header.
int16_t FindChunk(QanZStorage* storage, int64_t* pos, int64_t end, bool swap, int32_t tag, ChunkHeader* found)
{
    for (;;) {
        if (*pos + QanEGlobalTccbCacheElement::kChunkHeaderSize > end)
            return QanZStorage::kErrEndOfData;
        int16_t r = storage->Seek(static_cast<int32_t>(*pos), QanZStorage::kSeekBegin);
        if (r != 0)
            return r;
        uint8_t h[QanEGlobalTccbCacheElement::kChunkHeaderSize];
        r = storage->ReadBytes(h, sizeof h);
        if (r != 0)
            return r;
        ChunkHeader c{GetI32(h, swap), GetI32(h + 4, swap), GetI32(h + 8, swap), GetI32(h + 12, swap)};
        if (c.size < QanEGlobalTccbCacheElement::kChunkHeaderSize)
            return -1;
        *pos += c.size;
        if (c.version == kVersion && c.tag == tag && c.reserved == 0) {
            if (*pos > end)
                return QanZStorage::kErrEndOfData;
            *found = c;
            return 0;
        }
    }
}

} // namespace

int16_t QanEGlobalTccbCacheElement::WriteTo(QanZStorage* storage, QanEGlobalTccbCacheElement* element)
{
    QanZTccb* tccb = element ? element->m_spTccb.Get() : nullptr;
    if (!storage || !tccb)
        return -1;
    QanZRectList rects(element->m_RectList);
    const int32_t n = rects.GetCount();
    const int32_t bpp = tccb->GetPixelSize();

    // Every area must fit the format's 32-bit chunk size before a byte is written.
    for (int32_t i = 0; i < n; ++i) {
        const QanZRect r = rects.GetRect(i);
        const int64_t bytes = int64_t{r.right - r.left} * (r.bottom - r.top) * bpp + 40;
        if (bytes > INT32_MAX)
            return -1;
    }
    uint8_t header[kHeaderSize] = {};
    std::memcpy(header, kSignature, kSignatureLength);
    header[30] = 0x1A;
    PutI32(header + 64, 0);
    PutI32(header + 68, kVersion);
    PutI32(header + 72, kHeaderSize);
    int16_t result = storage->WriteBytes(header, sizeof header);
    if (result == 0)
        result = WriteChunkHeader(storage, kAttributesSize, kTagAttributes);
    if (result == 0) {
        uint8_t a[16];
        PutI32(a, n);
        PutI32(a + 4, bpp);
        const _QANZPIXEL64& m = element->m_PixelMaxValue;
        PutU16(a + 8, m.B);
        PutU16(a + 10, m.G);
        PutU16(a + 12, m.R);
        PutU16(a + 14, m.A);
        result = storage->WriteBytes(a, sizeof a);
    }
    std::vector<uint8_t> run;
    for (int32_t i = 0; i < n && result == 0; ++i) {
        const QanZRect r = rects.GetRect(i);
        const int32_t width = r.right - r.left;
        const size_t rowBytes = static_cast<size_t>(width) * bpp;
        result = WriteChunkHeader(storage, static_cast<int32_t>(int64_t{width} * (r.bottom - r.top) * bpp + 40),
                                  kTagArea);
        if (result != 0)
            break;
        uint8_t rec[kAreaRecordSize];
        PutI32(rec, r.left);
        PutI32(rec + 4, r.top);
        PutI32(rec + 8, r.right);
        PutI32(rec + 12, r.bottom);
        PutI32(rec + 16, 0);
        result = storage->WriteBytes(rec, sizeof rec);
        if (result != 0)
            break;
        if (run.size() < rowBytes) {
            try {
                run.resize(rowBytes);
            } catch (const std::bad_alloc&) {
                result = -1;
                break;
            }
        }
        QanZTccbPixelsIO reader;
        result = reader.Open(tccb, 1, false, &r, false);
        for (int32_t y = r.top; y < r.bottom && result == 0; ++y) {
            result = reader.ReadRun(run.data());
            if (result == 0)
                result = storage->WriteBytes(run.data(), static_cast<int32_t>(rowBytes));
        }
        reader.Close();
    }
    return result;
}

int16_t QanEGlobalTccbCacheElement::ReadFrom(QanZStorage* storage, QanZObjContainer<QanEGlobalTccbCacheElement>* holder)
{
    if (!storage || !holder)
        return -1;
    const int64_t start = storage->GetPos();
    const int64_t end = storage->GetSize();
    if (start < 0 || end <= start)
        return -1;
    uint8_t header[kHeaderSize];
    int16_t result = storage->ReadBytes(header, sizeof header);
    if (result != 0)
        return result;
    if (std::memcmp(header, "QAN ", 4) != 0)
        return -1;
    const bool swap = GetI32(header + 64, false) != 0;
    if (GetI32(header + 68, swap) != kVersion)
        return -1;
    const int32_t headerSize = GetI32(header + 72, swap);
    if (headerSize < kHeaderSize)
        return -1;
    int64_t pos = start + headerSize;

    ChunkHeader chunk{};
    result = FindChunk(storage, &pos, end, swap, kTagAttributes, &chunk);
    if (result != 0)
        return result;
    uint8_t a[16];
    if (chunk.size < kAttributesSize)
        return -1;
    result = storage->ReadBytes(a, sizeof a);
    if (result != 0)
        return result;
    const int32_t count = GetI32(a, swap);
    const int32_t bpp = GetI32(a + 4, swap);
    const _QANZPIXEL64 maximum{GetU16(a + 8, swap), GetU16(a + 10, swap), GetU16(a + 12, swap),
                               GetU16(a + 14, swap)};
    // Each area chunk takes at least 41 bytes: the count is bounded by the file.
    if (count <= 0 || count > kMaxRectangles || count > (end - pos) / (kChunkHeaderSize + kAreaRecordSize + 1))
        return -1;
    if (bpp < 1 || bpp > kMaxBytesPerPixel)
        return -1;

    QanZObjContainer<QanZTccb> bitmap;
    QanZTccb* tccb = QanE::CreateTccb(bpp, nullptr, 0);
    if (!tccb)
        return -1;
    bitmap.Set(tccb, 0);
    QanZRectList rects;
    QanZRect box;
    std::vector<uint8_t> run;
    for (int32_t i = 0; i < count && result == 0; ++i) {
        result = FindChunk(storage, &pos, end, swap, kTagArea, &chunk);
        if (result != 0)
            break;
        uint8_t rec[kAreaRecordSize];
        result = storage->ReadBytes(rec, sizeof rec);
        if (result != 0)
            break;
        const QanZRect r{GetI32(rec, swap), GetI32(rec + 4, swap), GetI32(rec + 8, swap), GetI32(rec + 12, swap)};
        if (GetI32(rec + 16, swap) != 0)
            return -1;
        const int64_t width = int64_t{r.right} - r.left;
        const int64_t height = int64_t{r.bottom} - r.top;
        if (width <= 0 || height <= 0 || std::max({std::abs(int64_t{r.left}), std::abs(int64_t{r.top}),
                                                   std::abs(int64_t{r.right}), std::abs(int64_t{r.bottom})}) >
                                             kMaxCoordinate)
            return -1;
        if (width * height * bpp + 40 != chunk.size)
            return -1;
        // Rectangles of one element never overlap, and together they stay within
        // one image's extent.
        for (int32_t k = 0; k < rects.GetCount(); ++k)
            if (QanZRectList::IsOverlap(rects.GetRect(k), r))
                return -1;
        box = i == 0 ? r
                     : QanZRect{std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
                                std::max(box.bottom, r.bottom)};
        if (int64_t{box.right} - box.left > kMaxExtent || int64_t{box.bottom} - box.top > kMaxExtent)
            return -1;
        QanZRectListElement* element = QanZRectList::NewElement(r);
        if (!element)
            return -1;
        rects.InsBottom(element);
        const size_t rowBytes = static_cast<size_t>(width) * bpp;
        if (run.size() < rowBytes) {
            try {
                run.resize(rowBytes);
            } catch (const std::bad_alloc&) {
                return -1;
            }
        }
        QanZTccbPixelsIO writer;
        result = writer.Open(tccb, 1, true, &r, true);
        for (int64_t y = 0; y < height && result == 0; ++y) {
            result = storage->ReadBytes(run.data(), static_cast<int32_t>(rowBytes));
            if (result == 0)
                result = writer.WriteRun(run.data());
        }
        writer.Close();
    }
    if (result != 0)
        return result;
    auto* made = new (std::nothrow) QanEGlobalTccbCacheElement;
    if (!made)
        return -1;
    made->m_RectList.AppendFrom(rects);
    made->m_spTccb = bitmap;
    made->m_PixelMaxValue = maximum;
    holder->Set(made, sizeof *made);
    return 0;
}

int16_t QanEGlobalTccbCacheElement::Write(const QanYPathSpecA& path, QanEGlobalTccbCacheElement* element)
{
    if (!element || !element->m_spTccb.Get())
        return -1;
    const QanZString name(path.GetPathText());
    QanZStorageFile file(&name);
    int16_t result = file.CreateOpen(3);
    if (result != 0)
        return result;
    static QanYPerformanceProfiler s_Profile("QanEGlobalTccbCacheElement::Write() : グローバルキャッシュライト時間");
    QanYPerformanceProfilerScope scope(QanYPerformanceProfiler::IsProfiling() ? &s_Profile : nullptr);
    result = WriteTo(&file, element);
    if (result != 0)
        return result; // the file's destructor drops the rewrite: nothing half written stays
    return file.Close();
}

int16_t QanEGlobalTccbCacheElement::Read(const QanYPathSpecA& path, QanZObjContainer<QanEGlobalTccbCacheElement>* holder)
{
    if (!holder)
        return path.IsExist() ? 0 : -1;
    const QanZString name(path.GetPathText());
    QanZStorageFile file(&name);
    int16_t result = file.Open(1);
    if (result != 0)
        return result;
    static QanYPerformanceProfiler s_Profile("QanEGlobalTccbCacheElement::Read() : グローバルキャッシュリード時間");
    QanYPerformanceProfilerScope scope(QanYPerformanceProfiler::IsProfiling() ? &s_Profile : nullptr);
    file.SetReadAhead(0x200000, 0x200000, 0);
    result = ReadFrom(&file, holder);
    file.Close();
    return result;
}
