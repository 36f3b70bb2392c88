// Fuzz target of the raw-read parameter record's text reader: any text must be
// taken or refused with a line number, never crash, hang or read out of bounds;
// a record it took dumps to a text that parses back to an equal record.
#include <cstdint>
#include <cstdlib>

#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/core/QanZStringEx2.h"
#include "qanbtiffmono16bitread/QanBRawReadParam.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QanZSemaphoreX::InitLockSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 22))
        return 0;
    QanBRawReadParam param;
    int32_t errorLine = 0;
    if (param.ParseDump(reinterpret_cast<const char*>(data), static_cast<int32_t>(size), &errorLine) != 0)
        return 0;
    QanZStringEx2 text;
    if (param.Dump(text, "\n") != 0)
        return 0;
    QanBRawReadParam again;
    if (again.ParseDump(static_cast<const char*>(text), text.GetLength(), &errorLine) != 0 || !(again == param))
        std::abort();
    return 0;
}
