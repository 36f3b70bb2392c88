// Fuzz target of the movie header reader: any bytes must give a record (possibly
// empty) or -1, never a crash, a hang, a huge allocation or a read out of bounds.
#include <cstdint>
#include <unistd.h>
#include <vector>

#include "qane/output/QanETorvexAVIInfo.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "qanx/tccb/QanXTccbHost.h"

namespace {
bool g_Ready = false;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QanZSemaphoreX::InitLockSystem();
    char folder[] = "/tmp/qan_avi_fuzz_XXXXXX";
    const char* made = mkdtemp(folder);
    QanXTccbHost::SetShowMessages(false);
    g_Ready = made && QanXTccbHost::Init(64 * 1024 * 1024, 0, made, false, true, int64_t{256} * 1024 * 1024, 65536,
                                         -1) == 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!g_Ready || size > 262144)
        return 0;
    std::vector<uint8_t> copy(data, data + size);
    QanZStorageMemBrowse storage(copy.data(), static_cast<uint32_t>(copy.size()));
    QanZObjContainer<QanETorvexAVIInfo::AVI_INFO> info;
    info.Set(new QanETorvexAVIInfo::AVI_INFO, 0);
    QanZObjContainer<QanZTiffExif> makerNote;
    QanZObjContainer<QanZTccb> thumbnail;
    QanETorvexAVIInfo::Context context;
    context.info = &info;
    context.makerNote = &makerNote;
    context.thumbnail = &thumbnail;
    QanETorvexAVIInfo::ReadAviFile(&storage, &context);
    return 0;
}
