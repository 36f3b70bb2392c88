#include "qanbasiclibs/qanz/math/QanZProfileCounter.h"

#include <atomic>

#include "qanbasiclibs/qany/storage/QanZStorage.h"
#include "qanbasiclibs/qanz/core/QanZStringEx2.h"

namespace {

std::atomic<uint8_t> g_Enabled{0};

// Never destroyed: counters are statics whose destructors may run after any
// other static's at exit, and they leave the registry then.
QanZListPtrMT<QanZProfileCounter>& Registry()
{
    static auto* registry = new QanZListPtrMT<QanZProfileCounter>();
    return *registry;
}

} // namespace

QanZProfileCounter::QanZProfileCounter(const char* name) : m_Name(name) {}

QanZProfileCounter::~QanZProfileCounter()
{
    bool listed = false;
    {
        QanZSemaphoreX::ScopedLock lock(&m_Lock, __LINE__, __FILE__);
        listed = m_Total != 0;
    }
    if (listed)
        Registry().RemoveIfListed(this);
}

void QanZProfileCounter::Count()
{
    if (!g_Enabled.load(std::memory_order_relaxed))
        return;
    QanZSemaphoreX::ScopedLock lock(&m_Lock, __LINE__, __FILE__);
    if (m_Total == 0)
        Registry().InsBottom(this);
    ++m_Total;
}

void QanZProfileCounter::CountPass(int32_t pass)
{
    if (!g_Enabled.load(std::memory_order_relaxed))
        return;
    QanZSemaphoreX::ScopedLock lock(&m_Lock, __LINE__, __FILE__);
    if (static_cast<uint32_t>(pass) < static_cast<uint32_t>(kPasses))
        ++m_Passes[pass];
    else
        ++m_OutOfRange;
}

void QanZProfileCounter::SetEnable(int32_t on)
{
    g_Enabled.store(static_cast<uint8_t>(on & 0xff), std::memory_order_relaxed);
}

bool QanZProfileCounter::IsCounted()
{
    QanZListPtrMT<QanZProfileCounter>& registry = Registry();
    for (int32_t i = 0; i < registry.GetCount(); ++i) {
        QanZProfileCounter* c = registry.GetAt(i);
        QanZSemaphoreX::ScopedLock lock(&c->m_Lock, __LINE__, __FILE__);
        if (c->m_Total > 0)
            return true;
    }
    return false;
}

void QanZProfileCounter::FormatReport(QanZStringEx2& out)
{
    QanZSemaphoreX::ScopedLock lock(&m_Lock, __LINE__, __FILE__);
    const double total = m_Total;
    out.AppendFormat("%s\r\n\tカウンタ\t回数    \t％     \r\n\t合計    \t%8u\t100.000\r\n", m_Name ? m_Name : "(NULL)",
                     m_Total);
    uint64_t sum = m_OutOfRange;
    for (int32_t i = 0; i < kPasses; ++i) {
        if (m_Passes[i] == 0)
            continue;
        sum += m_Passes[i];
        out.AppendFormat("\tPass#%03d\t%8u\t%7.3f\r\n", i, m_Passes[i], m_Passes[i] * 100.0 / total);
    }
    if (m_OutOfRange != 0)
        out.AppendFormat("\t範囲外\t%8u\t%7.3f\r\n", m_OutOfRange, m_OutOfRange * 100.0 / total);
    if (sum < m_Total) {
        const uint32_t other = static_cast<uint32_t>(m_Total - sum);
        out.AppendFormat("\tそれ以外\t%8u\t%7.3f\r\n", other, other * 100.0 / total);
    }
}

int32_t QanZProfileCounter::MakeReport(QanZStringEx2& out)
{
    out = "";
    int32_t blocks = 0;
    QanZListPtrMT<QanZProfileCounter>& registry = Registry();
    for (int32_t i = 0; i < registry.GetCount(); ++i) {
        QanZProfileCounter* c = registry.GetAt(i);
        if (!c || c->m_Total == 0)
            continue;
        QanZStringEx2 block;
        c->FormatReport(block);
        out += block;
        ++blocks;
    }
    return blocks;
}

int32_t QanZProfileCounter::WriteReport(QanZStorage* storage)
{
    if (!storage)
        return -1;
    QanZStringEx2 text;
    const int32_t blocks = MakeReport(text);
    if (blocks == 0)
        return 0;
    if (storage->WriteLine("QanZProfileCounter::WriteReport() : プロファイルカウンタ結果") < 0)
        return -1;
    if (storage->WriteString(static_cast<const char*>(text)) < 0)
        return -1;
    return blocks;
}
