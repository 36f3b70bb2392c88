// Fuzz target of the JPEG decoder: any bytes, read as a JPEG stream, must give a
// result and never a crash, a hang or a read out of bounds. The input goes
// through the header read, the line-by-line general path (24-bit and 16-bit
// YCbCr lines), the DC-only path, the fast path into a TCCB at full size and at
// 1/8, the reduced line mode at 1/2, 1/4 and 1/8 over a lent memory window, and
// the segment and end-of-image searches.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <unistd.h>

#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "cam3/qanbh/jpeg/QanBHJpegReadStorage.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbManager.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

namespace {

// Frames larger than this are left to the allocation checks of the decoder;
// the fuzzer's memory limit would end the run first.
constexpr int64_t kMaxPixels = 1024 * 1024;

QanZTccbManager* g_Manager = nullptr;
QanZTccbSection* g_Section = nullptr;
// The spill folder of the TCCB section (its files are unlinked temporaries).
char g_Folder[] = "/tmp/qan_jpeg_fuzz_XXXXXX";

void ReadLines(const uint8_t* data, size_t size, bool ycc, bool padding)
{
    QanZStorageMemBrowse storage(data, static_cast<uint32_t>(size));
    QanBHJpegReadStorage decoder;
    decoder.m_bAllowPadding = padding;
    decoder.m_bSmoothUpsampling = padding;
    if (!decoder.Open(&storage, 1))
        return;
    QANBHJIMAGEINFO header;
    if (!decoder.ReadHeader(&header, true))
        return;
    decoder.Rewind();
    try {
        std::vector<uint8_t> line(static_cast<size_t>(header.m_OutputWidth) * 6 + 16);
        if (ycc) {
            QanBHJYCbCr16Writer writer(&header);
            decoder.m_pImageWriter = &writer;
            for (int32_t y = 0; y < header.m_OutputHeight && decoder.ReadLine(line.data()); ++y) {
            }
        } else {
            QanBHJDIBWriter writer(&header);
            decoder.m_pImageWriter = &writer;
            for (int32_t y = 0; y < header.m_OutputHeight && decoder.ReadLine(line.data()); ++y) {
            }
        }
    } catch (const QanBHError&) {
    }
}

void DecodeDcOnly(const uint8_t* data, size_t size)
{
    QanZStorageMemBrowse storage(data, static_cast<uint32_t>(size));
    QanBHJpegReadStorage decoder;
    decoder.Open(&storage, 1);
    QanBHJDummyWriter writer;
    decoder.Decode(&writer, true, false, nullptr);
    decoder.SkipToEndOfImage(1000);
}

void DecodeFast(const uint8_t* data, size_t size, int32_t scale)
{
    if (!g_Section)
        return;
    QanZTccb* tccb = g_Section->CreateTccb(4, nullptr, 0);
    if (!tccb)
        return;
    {
        QanZStorageMemBrowse storage(data, static_cast<uint32_t>(size));
        QanBHJpegReadStorage decoder;
        decoder.Open(&storage, 1);
        decoder.DecodeImage(8, tccb, scale, scale == 1);
        decoder.SkipToEndOfImage(0);
        decoder.GetBufferedCount(true);
    }
    g_Section->DeleteTccb(tccb);
}

void ReadScaled(const uint8_t* data, size_t size, int32_t scale)
{
    QanZStorageMemoryWrite storage;
    int32_t count = static_cast<int32_t>(size);
    storage.Write(data, &count);
    storage.Seek(0, QanZStorage::kSeekBegin);
    QanBHJpegReadStorage decoder;
    if (!decoder.Open(&storage, scale))
        return;
    QANBHJIMAGEINFO header;
    decoder.ReadHeader(&header, true);
    std::vector<uint8_t> line(static_cast<size_t>(header.m_Width / scale) * 3 + 16);
    for (int32_t y = 0; y < header.m_OutputHeight && decoder.ReadLine(line.data()); ++y) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QanZSemaphoreX::InitLockSystem();
    g_Manager = new QanZTccbManager;
    if (g_Manager->InitMemory(int64_t{65536} * 512, nullptr, 65536) == 0) {
        if (mkdtemp(g_Folder)) {
            g_Section = g_Manager->AddSection(0, "fuzz", g_Folder, nullptr, int64_t{65536} * 4096);
            std::atexit([] { rmdir(g_Folder); });
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 22))
        return 0;
    {
        QanZStorageMemBrowse storage(data, static_cast<uint32_t>(size));
        QanBHJpegReadStorage decoder;
        decoder.Open(&storage, 1);
        QANBHJIMAGEINFO header;
        int32_t layout = 0;
        bool jfif = false;
        bool exif = false;
        if (!decoder.ReadHeader(&header, true, &layout, &jfif, &exif))
            return 0;
        if (static_cast<int64_t>(header.m_Width) * header.m_Height > kMaxPixels)
            return 0;
        QanZBufferINT8U segment;
        decoder.ExtractSegment(0xE1, segment, "Exif");
    }
    ReadLines(data, size, false, false);
    ReadLines(data, size, true, true);
    DecodeDcOnly(data, size);
    DecodeFast(data, size, 1);
    DecodeFast(data, size, 8);
    for (int32_t scale : {2, 4, 8})
        ReadScaled(data, size, scale);
    return 0;
}
