#include "qanbasiclibs/qanz/metadata/QanZRegex.h"

#include <atomic>

namespace {

std::atomic<QanZRegex::Creator> g_Creator{nullptr};

} // namespace

void QanZRegex::SetCreator(Creator creator)
{
    g_Creator.store(creator, std::memory_order_release);
}

QanZRegex* QanZRegex::Create()
{
    const Creator creator = g_Creator.load(std::memory_order_acquire);
    return creator ? creator() : nullptr;
}
