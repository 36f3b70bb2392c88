// Fuzz target of the global cache element reader (".icf" files): any bytes must
// give an element or a failure code, never a crash, a hang, a huge allocation or
// a read out of bounds. An element that loads is read back row by row.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "qane/server/QanEGlobalTccbCacheElement.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbPixelsIO.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "qanx/tccb/QanXTccbHost.h"

namespace {

bool g_Ready = false;

void Drain(QanEGlobalTccbCacheElement* e)
{
    std::vector<uint8_t> row;
    for (int32_t i = 0; i < e->m_RectList.GetCount(); ++i) {
        const QanZRect r = e->m_RectList.GetRect(i);
        row.resize(static_cast<size_t>(r.right - r.left) * e->m_spTccb->GetPixelSize());
        QanZTccbPixelsIO reader;
        if (reader.Open(e->m_spTccb.Get(), 1, false, &r, false) != 0)
            continue;
        for (int32_t y = r.top; y < r.bottom; ++y)
            if (reader.ReadRun(row.data()) != 0)
                break;
        reader.Close();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QanZSemaphoreX::InitLockSystem();
    char folder[] = "/tmp/qan_icf_fuzz_XXXXXX";
    const char* made = mkdtemp(folder);
    QanXTccbHost::SetShowMessages(false);
    g_Ready = made && QanXTccbHost::Init(64 * 1024 * 1024, 0, made, false, true, int64_t{256} * 1024 * 1024, 65536,
                                         -1) == 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!g_Ready || size > 65536)
        return 0;
    std::vector<uint8_t> copy(data, data + size);
    QanZStorageMemory storage(copy.data(), static_cast<int32_t>(copy.size()));
    QanZObjContainer<QanEGlobalTccbCacheElement> holder;
    if (QanEGlobalTccbCacheElement::ReadFrom(&storage, &holder) == 0 && holder.Get())
        Drain(holder.Get());
    return 0;
}
