// Fuzz target of the TIFF input: any bytes open as a TIFF or give a failure code,
// never a crash, a hang, a huge allocation or a read out of bounds. An image that
// opens is read in a bounded area in each format it serves, and its thumbnail asked
// for.
#include <algorithm>
#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

#include "qane/engine/QanE.h"
#include "qane/input/QanEISInputTiffBase.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "qanx/tccb/QanXTccbHost.h"

namespace {

bool g_Ready = false;

void ReadSome(QanEImageServer& in)
{
    const QanZRect image = in.GetImageRect();
    const QanZRect area(image.left, image.top, std::min(image.right, image.left + 256),
                        std::min(image.bottom, image.top + 48));
    std::vector<uint8_t> line(static_cast<size_t>(area.right - area.left) * 8 + 16);
    if (in.OpenSequentialRead(&area, nullptr) != 0)
        return;
    for (int32_t y = area.top; y < area.bottom; ++y)
        if (in.GetLine(line.data()) != 0)
            break;
    in.CloseSequentialRead();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QanZSemaphoreX::InitLockSystem();
    char folder[] = "/tmp/qan_tiff_fuzz_XXXXXX";
    const char* made = mkdtemp(folder);
    QanXTccbHost::SetShowMessages(false);
    g_Ready = made && QanXTccbHost::Init(64 * 1024 * 1024, 0, made, false, true, int64_t{256} * 1024 * 1024, 65536,
                                         -1) == 0 &&
              QanE::Init(nullptr, nullptr) == 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!g_Ready || size > 1 << 20)
        return 0;
    for (int32_t format : {-2, 32, 48}) {
        QanZStorageMemBrowse storage(data, static_cast<uint32_t>(size));
        QanEImageServerInputTiff in;
        if (in.OpenImage(&storage, format) == 0) {
            ReadSome(in);
            if (format == -2) {
                QanEImageServerHolder thumbnail;
                in.ReadEmbeddedImage(thumbnail, 0xF00F1, 64);
            }
            in.CloseImage();
        }
    }
    return 0;
}
