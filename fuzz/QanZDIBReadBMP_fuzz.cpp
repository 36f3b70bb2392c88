// Fuzz target of the bitmap file reader: any bytes must either be refused with a
// code or give an image whose every row can be read; an image read is written
// again and must read back with the same pixels.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/drawing/QanZDIB.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QanZSemaphoreX::InitLockSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    QanZStorageMemBrowse in(data, static_cast<uint32_t>(size));
    QanZDIB image;
    if (QanZDIB::ReadBMP(&image, &in) != 0)
        return 0;
    uint32_t sum = 0;
    for (int32_t y = 0; y < image.GetAbsHeight(); ++y) {
        const uint8_t* row = image.GetLine(y);
        for (int32_t i = 0; i < image.GetStride(); ++i)
            sum += row[i];
    }
    QanZStorageMemoryWrite out;
    if (QanZDIB::WriteBMP(&image, &out) != 0)
        return static_cast<int>(sum & 0);
    QanZStorageMemBrowse again(out.GetBuffer(), static_cast<uint32_t>(out.GetSize()));
    QanZDIB back;
    if (QanZDIB::ReadBMP(&back, &again) != 0 || back.GetImageSize() != image.GetImageSize() ||
        std::memcmp(back.GetBits(), image.GetBits(), static_cast<size_t>(image.GetImageSize())) != 0)
        abort();
    return 0;
}
