// Fuzz target of the lens-profile reader: any bytes, read as an INI document
// whose first section is taken as a lens profile, must give result codes and
// never a crash, a hang or a huge allocation. A profile that reads is turned
// into distortion curves at a few focal lengths and written back.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/makernote/QanZLensProfile.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QanZSemaphoreX::InitLockSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 18))
        return 0;
    QanZStorageMemBrowse storage(data, static_cast<uint32_t>(size));
    QanZIniFileIO document;
    if (document.Read(&storage) != 0 || document.GetSectionCount() < 1)
        return 0;
    QanZLensProfile profile;
    if (profile.ReadSection(*document.GetSectionAt(0)) != 0)
        return 0;
    QanZCnvPolyLine curve;
    for (int32_t model = -1; model <= 5; ++model) {
        for (double focal : {0.0, 18.0, 30.5, 1e9})
            profile.CalcDistortion(curve, model, focal, QanZRect(0, 0, 6000, 4000), 1.5);
    }
    QanZObjContainer<QanZStorage> out;
    auto* memory = new QanZStorageMemoryWrite;
    out.Set(memory, sizeof *memory);
    profile.WriteFile(out);
    return 0;
}
