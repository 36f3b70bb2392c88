// Fuzz target of the develop-parameter reader: the bytes are a parameter
// file's text, read into a set with its pixel-copy text; the set read is then
// converted into the raw-read record. No input may crash, hang or allocate
// without bound.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbtiffmono16bitread/QanBRawReadParam.h"
#include "qang/param/QanGDevelopParam.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QanZSemaphoreX::InitLockSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 262144)
        return 0;
    QanGDevelopParam set;
    if (set.ReadFromMemory(data, static_cast<int32_t>(size)) == 0) {
        QanBRawReadParam record;
        set.MakeUpRawReadParam(&record, nullptr, nullptr);
    }
    return 0;
}
