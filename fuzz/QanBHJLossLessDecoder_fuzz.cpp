// Fuzz target of the lossless decoder. The first byte picks an open: a mode of
// lossless JPEG (the stream follows two bytes of settings), or a headerless
// mode whose size and code table come from the next bytes. Every line is
// pulled, or the whole image decoded into a TCCB; no input may crash, hang or
// read out of bounds.
//
// Layout: byte 0 open kind; byte 1 flags; then
//   lossless JPEG: slice count, slice width / 2, the stream;
//   headerless: width (2 bytes, little-endian, 10 bits), height byte, the
//   mode's table, the payload.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "cam3/qanbh/lossless/QanBHJLossLessDecoder.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbManager.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

namespace {

constexpr int32_t kBlockBytes = 4096;
// Lossless JPEG modes, in the order of the open kinds 0..11.
constexpr int32_t kJpegModes[] = {0, 1, 3, 6, 2, 4, 9, 7, 11, 12, 13, 15};
constexpr int32_t kJpegKinds = sizeof kJpegModes / sizeof kJpegModes[0];

std::string g_Folder;
QanZTccbManager* g_Manager = nullptr;
QanZTccbSection* g_Section = nullptr;
// Room for the widest output line: six samples per MCU of 65535.
std::vector<uint16_t> g_Line(6 * 65536 + 16);

struct Reader {
    const uint8_t* p;
    size_t left;
    uint8_t Byte()
    {
        if (!left)
            return 0;
        --left;
        return *p++;
    }
};

void PullLines(QanBHJLossLessDecoder& decoder, int32_t lines, int32_t count)
{
    for (int32_t i = 0; i < lines; ++i)
        decoder.DecodeLine(g_Line.data(), 0, count);
}

void FuzzJpeg(int32_t mode, uint8_t flags, Reader r)
{
    const uint8_t slices = r.Byte();
    const uint8_t width = r.Byte();
    QanZStorageMemBrowse storage(r.p, static_cast<uint32_t>(r.left));
    QanBHJLossLessDecoder decoder;
    decoder.m_bGreyToRGB = flags & 1;
    decoder.SetSixteenBitDiff(flags & 2);
    if (!decoder.OpenMode(&storage, mode, 1, (flags >> 2) & 3))
        return;
    decoder.m_SliceCount = slices & 7;
    decoder.m_SliceWidth = 2 * width;
    decoder.m_LastSliceWidth = (flags & 0x10) ? 2 * (slices >> 3) : -1;
    if (flags & 0x20)
        decoder.m_DecodeRect = QanZRect(0, 0, width, slices);
    int32_t w = 0, h = 0;
    decoder.GetOutputSize(&w, &h);
    if (mode == 0 || mode == 1 || mode == 3 || mode == 6) {
        // Modes 0 and 3 take the rest of the line; the others the line's width.
        PullLines(decoder, h + 2, mode == 1 || mode == 6 ? w : -1);
        return;
    }
    const bool colour = mode != 2 && mode != 4 && mode != 9;
    QanZTccb* target =
        g_Section->CreateTccb(colour ? QanZTccb::kPixelBytesBGR48 : QanZTccb::kPixelBytes16, nullptr, 0);
    if (!target)
        return;
    decoder.DecodeImage(target, nullptr);
    g_Section->DeleteTccb(target);
}

void FuzzHeaderless(int32_t kind, uint8_t flags, Reader r)
{
    const uint32_t width = 1 + (r.Byte() | ((r.Byte() & 3u) << 8));
    const uint32_t height = 1 + r.Byte() % 64;
    const uint64_t packed = width | (uint64_t{height} << 32);
    QanBHJLossLessRawTable8 table8{};
    QanBHJLossLessRawTable16 table16{};
    QanZBufferINT16U codes;
    if (kind == 2) {
        table8.m_Kind = flags & 1;
        table8.m_InitialPrediction = static_cast<int16_t>(r.Byte() | (r.Byte() << 8));
        for (int32_t k = 0; k < 15; ++k) {
            table8.m_Codes[k] = static_cast<int16_t>(r.Byte() | (r.Byte() << 8));
            table8.m_Lengths[k] = static_cast<uint8_t>(r.Byte() % 18);
        }
    } else if (kind == 4) {
        int32_t total = 0;
        for (int32_t n = 0; n < 16; ++n) {
            table16.m_Counts[n] = r.Byte() % 5;
            total += table16.m_Counts[n];
        }
        table16.m_Symbols.Alloc(total > 0 ? total : 1, true);
        for (int32_t i = 0; i < total; ++i)
            table16.m_Symbols.m_Data[i] = r.Byte() % 20;
    } else if (kind == 3 || kind == 5) {
        const int32_t count = 1 + r.Byte() % 20;
        codes.Alloc(count, true);
        for (int32_t i = 0; i < count; ++i)
            codes.m_Data[i] = static_cast<uint16_t>(r.Byte() | (r.Byte() << 8));
    }
    QanZStorageMemBrowse storage(r.p, static_cast<uint32_t>(r.left));
    QanBHJLossLessDecoder decoder;
    const uint64_t evenPacked = width | (uint64_t{height + (height & 1)} << 32);
    bool opened = false;
    switch (kind) {
    case 0: opened = decoder.OpenRawMode5(&storage, evenPacked); break;
    case 1: opened = decoder.OpenRawMode14(&storage, evenPacked); break;
    case 2: opened = decoder.OpenRawMode8(&storage, evenPacked, &table8); break;
    case 3: opened = decoder.OpenRawMode10(&storage, packed, &codes, flags); break;
    case 4: opened = decoder.OpenRawMode16(&storage, evenPacked, &table16); break;
    default: opened = decoder.OpenRawMode17(&storage, packed, &codes, static_cast<uint16_t>(flags << 6)); break;
    }
    if (!opened)
        return;
    // A single row of mode 17 may come in pieces.
    const int32_t count = kind == 5 && height == 1 && (flags & 1) ? 1 + flags % 97 : static_cast<int32_t>(width);
    PullLines(decoder, static_cast<int32_t>(height) + 4, count);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QanZSemaphoreX::InitLockSystem();
    char folder[] = "/tmp/qan_lossless_fuzz_XXXXXX";
    g_Folder = mkdtemp(folder) ? folder : "/tmp";
    g_Manager = new QanZTccbManager;
    g_Manager->InitMemory(int64_t{kBlockBytes} * 4096, nullptr, kBlockBytes);
    g_Section = g_Manager->AddSection(0, "fuzz", g_Folder.c_str(), nullptr, int64_t{kBlockBytes} * 65536);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Frames are bounded by their data: small inputs keep the work small.
    if (!g_Section || size < 2 || size > 65536)
        return 0;
    Reader r{data + 2, size - 2};
    const int32_t kind = data[0] % (kJpegKinds + 6);
    if (kind < kJpegKinds)
        FuzzJpeg(kJpegModes[kind], data[1], r);
    else
        FuzzHeaderless(kind - kJpegKinds, data[1], r);
    return 0;
}
