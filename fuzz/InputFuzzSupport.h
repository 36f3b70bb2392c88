#pragma once
// Shared part of the input fuzz targets: the engine state an input needs (the TCCB
// host in a temporary folder, the prototypes) and a bounded read of an opened
// input.
#include <algorithm>
#include <cstdint>
#include <unistd.h>
#include <vector>

#include "qane/engine/QanE.h"
#include "qane/server/QanEImageServer.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanx/tccb/QanXTccbHost.h"

namespace inputfuzz {

// True when the engine could be set up.
inline bool Initialise()
{
    QanZSemaphoreX::InitLockSystem();
    char folder[] = "/tmp/qan_input_fuzz_XXXXXX";
    const char* made = mkdtemp(folder);
    QanXTccbHost::SetShowMessages(false);
    return made &&
           QanXTccbHost::Init(64 * 1024 * 1024, 0, made, false, true, int64_t{256} * 1024 * 1024, 65536, -1) == 0 &&
           QanE::Init(nullptr, nullptr) == 0;
}

// Reads at most 256 × 48 pixels from the top left of the image.
inline void ReadSome(QanEImageServer& in)
{
    const QanZRect image = in.GetImageRect();
    const QanZRect area(image.left, image.top, std::min(image.right, image.left + 256),
                        std::min(image.bottom, image.top + 48));
    std::vector<uint8_t> line(static_cast<size_t>(std::max(0, area.right - area.left)) * 8 + 16);
    if (in.OpenSequentialRead(&area, nullptr) != 0)
        return;
    for (int32_t y = area.top; y < area.bottom; ++y)
        if (in.GetLine(line.data()) != 0)
            break;
    in.CloseSequentialRead();
}

} // namespace inputfuzz
