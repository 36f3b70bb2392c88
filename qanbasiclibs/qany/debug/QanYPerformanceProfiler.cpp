#include "qanbasiclibs/qany/debug/QanYPerformanceProfiler.h"

#include <atomic>
#include <cstring>
#include <new>

#include <memory>
#include <string>

#include "platform/Clock.h"
#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qany/path/QanYPathSpecA.h"
#include "qanbasiclibs/qany/storage/QanZStorageFile.h"
#include "qanbasiclibs/qany/system/QanYCancelPoll.h"

namespace {

std::atomic<bool> g_Profiling{false};

// Never destroyed: profilers are function-local statics destroyed at exit in an
// order of their own, and each leaves the list in its destructor.
QanZListPtrMT<QanYPerformanceProfiler>& TheProfilers()
{
    static auto* list = new QanZListPtrMT<QanYPerformanceProfiler>;
    return *list;
}

} // namespace

QanYPerformanceProfiler::QanYPerformanceProfiler(const char* name) : m_Name(name) {}

QanYPerformanceProfiler::~QanYPerformanceProfiler()
{
    int32_t count = 0;
    {
        QanZSemaphoreX::ScopedLock guard(&m_SampleLock, QANZ_HERE);
        count = m_Count;
    }
    if (count > 0)
        TheProfilers().Remove(this);
}

void QanYPerformanceProfiler::Lap(const int64_t* now)
{
    QanZSemaphoreX::ScopedLock guard(&m_LapLock, QANZ_HERE);
    if (m_LastStamp != 0) {
        m_LapTotal += *now - m_LastStamp;
        ++m_LapCount;
    }
    m_LastStamp = *now;
}

void QanYPerformanceProfiler::AddSample(int64_t value)
{
    QanZSemaphoreX::ScopedLock guard(&m_SampleLock, QANZ_HERE);
    if (m_Count == 0)
        TheProfilers().InsBottom(this);
    ++m_Count;
    m_Total += value;
    if (value > m_Maximum)
        m_Maximum = value;
    if (value < m_Minimum)
        m_Minimum = value;
}

void QanYPerformanceProfiler::AddSample(int64_t value, int32_t loops)
{
    QanZSemaphoreX::ScopedLock guard(&m_SampleLock, QANZ_HERE);
    if (m_Count == 0)
        TheProfilers().InsBottom(this);
    ++m_Count;
    m_Total += value;
    if (value > m_Maximum) {
        m_Maximum = value;
        m_LoopsAtMaximum = loops;
    }
    if (value < m_Minimum) {
        m_Minimum = value;
        m_LoopsAtMinimum = loops;
    }
    m_LoopTotal += loops;
}

void QanYPerformanceProfiler::SetEnabled(int on)
{
    g_Profiling.store(on != 0);
}

bool QanYPerformanceProfiler::IsProfiling()
{
    return g_Profiling.load(std::memory_order_relaxed);
}

void QanYPerformanceProfiler::FormatReportLine(QanYPerformanceProfiler* p, QanZString& out)
{
    int32_t count, loopsAtMin, loopsAtMax, lapCount;
    int64_t total, minimum, maximum, loopTotal, frequency, lapTotal;
    {
        QanZSemaphoreX::ScopedLock sample(&p->m_SampleLock, QANZ_HERE);
        count = p->m_Count;
        total = p->m_Total;
        minimum = p->m_Minimum;
        maximum = p->m_Maximum;
        loopTotal = p->m_LoopTotal;
        loopsAtMin = p->m_LoopsAtMinimum;
        loopsAtMax = p->m_LoopsAtMaximum;
        frequency = p->m_TickFrequency;
    }
    {
        QanZSemaphoreX::ScopedLock lap(&p->m_LapLock, QANZ_HERE);
        lapTotal = p->m_LapTotal;
        lapCount = p->m_LapCount;
    }
    const double f = static_cast<double>(frequency > 0 ? frequency : QanYCachedPerformanceFrequency());
    const double ms = 1000.0 / f;
    const double us = 1000000.0 / f;
    const double dTotal = static_cast<double>(total);
    const double average = count > 0 ? dTotal * us / count : 0.0;
    const double interval = lapCount > 0 ? static_cast<double>(lapTotal) * us / lapCount : -1.0;
    const char* name = p->m_Name ? p->m_Name : "(NULL)";
    if (loopTotal > 0) {
        out.Format("%s\t合計=%.0fm(Δ+%.2fm) 平均=%.1fμ(Δ+%.2fμ) 最小=%.1fμ 最大=%.1fμ (計測回数=%d回) 呼び出し間隔=%.1fμ "
                   "１ループ平均=%.6fμ (計測ループ回数=%dx1024回) 最小時間のループ回数=%d 最大時間のループ回数=%d\r\n",
                   name, dTotal * ms, count * ms, average, us, static_cast<double>(minimum) * us,
                   static_cast<double>(maximum) * us, count, interval, dTotal * us / static_cast<double>(loopTotal),
                   static_cast<int>(loopTotal / 1024), loopsAtMin, loopsAtMax);
    } else {
        out.Format("%s\t合計=%.0fm(Δ+%.2fm) 平均=%.1fμ(Δ+%.2fμ) 最小=%.1fμ 最大=%.1fμ (計測回数=%d回) 呼び出し間隔=%.1fμ\r\n",
                   name, dTotal * ms, count * ms, average, us, static_cast<double>(minimum) * us,
                   static_cast<double>(maximum) * us, count, interval);
    }
}

int32_t QanYPerformanceProfiler::BuildReport(QanZBufferChar* buffer)
{
    if (!buffer)
        return -1;
    buffer->DeleteFunc();
    QanZListPtrMT<QanYPerformanceProfiler>& list = TheProfilers();
    std::string text;
    int32_t lines = 0;
    // One element at a time under the list's lock: profilers that join meanwhile
    // appear or not.
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        QanYPerformanceProfiler* p = list.GetAt(i);
        if (!p)
            continue;
        int32_t count;
        {
            QanZSemaphoreX::ScopedLock sample(&p->m_SampleLock, QANZ_HERE);
            count = p->m_Count;
        }
        if (count <= 0)
            continue;
        QanZString line;
        FormatReportLine(p, line);
        const QanZString copy(line);
        text += copy.GetText();
        ++lines;
    }
    if (!text.empty()) {
        char* data = buffer->Alloc(static_cast<int32_t>(text.size() + 1), true);
        if (!data)
            return -1;
        std::memcpy(data, text.c_str(), text.size() + 1);
        buffer->SetValidCount(static_cast<int32_t>(text.size()));
    }
    return lines;
}

int32_t QanYPerformanceProfiler::WriteReport(const QanYPathSpecA& path)
{
    if (!path.IsSet())
        return -1;
    QanYPathSpecA spec(path);
    std::unique_ptr<QanZStorage> storage(spec.NewStorage());
    auto* file = dynamic_cast<QanZStorageFile*>(storage.get());
    if (!file)
        return -1;
    QanZBufferChar buffer;
    const int32_t lines = BuildReport(&buffer);
    if (lines <= 0)
        return lines < 0 ? -1 : 0;
    QanZFile4html* stream = file;
    if (stream->CreateOpen(QanZFile4html::kModeWrite) != 0)
        return -1;
    file->WriteLine("QanYPerformanceProfiler::WriteReport() : パフォーマンスプロファイル結果");
    const int16_t written = file->WriteString(buffer.GetData());
    // The report counts as written only once Close has put the file in place.
    const int16_t closed = stream->Close();
    return written == 0 && closed == 0 ? lines : -1;
}

QanYPerformanceProfilerScope::QanYPerformanceProfilerScope(QanYPerformanceProfiler* profiler, const char* label)
    : m_Profiler(profiler), m_Label(label)
{
    if (m_Profiler || m_Label)
        m_Start = platform::performanceCounter();
    if (m_Profiler)
        m_Profiler->Lap(&m_Start);
}

QanYPerformanceProfilerScope::~QanYPerformanceProfilerScope()
{
    if (!m_Profiler && !m_Label)
        return;
    const int64_t ticks = platform::performanceCounter() - m_Start;
    if (m_Profiler) {
        if (m_Loops > 0)
            m_Profiler->AddSample(ticks, m_Loops);
        else
            m_Profiler->AddSample(ticks);
    }
    if (m_Label)
        QanZDebug::TracePrintf("%s\t%u us\n", m_Label,
                               static_cast<unsigned>(platform::ticksToMicroseconds(ticks, platform::performanceFrequency())));
}
