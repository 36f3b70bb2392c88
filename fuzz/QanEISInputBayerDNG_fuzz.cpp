// Fuzz target of the DNG input: any bytes open as a DNG or give a failure code,
// never a crash, a hang, a huge allocation or a read out of bounds. An image that
// opens is read in a bounded area in each format it serves, and its thumbnail asked
// for.
#include <cstdint>

#include "fuzz/InputFuzzSupport.h"
#include "qane/input/QanEISInputBayerDNG.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

namespace {
bool g_Ready = false;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_Ready = inputfuzz::Initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!g_Ready || size > 1 << 20)
        return 0;
    for (int32_t format : {-2, 16, 48}) {
        QanZStorageMemBrowse storage(data, static_cast<uint32_t>(size));
        QanEISInputBayerDNG in;
        if (in.OpenImage(&storage, format) == 0) {
            inputfuzz::ReadSome(in);
            if (format == -2) {
                QanEImageServerHolder thumbnail;
                in.ReadEmbeddedImage(thumbnail, 0xF00F1, 64);
            }
            in.CloseImage();
        }
    }
    return 0;
}
