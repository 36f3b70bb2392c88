#pragma once
// Named histograms of pass numbers with a running total, counted only while a
// process-wide switch is on. A counter joins the process-wide registry when it
// first counts; the report writer turns every registered counter into
// tab-separated text. Counters are meant to be function-local statics.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

class QanZStorage;
class QanZStringEx2;

class QanZProfileCounter : public QanZListElement {
public:
    static constexpr int32_t kPasses = 64;

    explicit QanZProfileCounter(const char* name);
    QanZProfileCounter(const QanZProfileCounter&) = delete;
    QanZProfileCounter& operator=(const QanZProfileCounter&) = delete;
    ~QanZProfileCounter() override;

    // One event (registers the counter on its first).
    void Count();
    // The event's pass 0..63; others count as out of range. Does not touch the total.
    void CountPass(int32_t pass);

    static void SetEnable(int32_t on);
    // Some registered counter has counted.
    static bool IsCounted();
    // Appends this counter's block of the report.
    void FormatReport(QanZStringEx2& out);
    // out = the blocks of every counter that counted, in the order they first
    // counted; their number.
    static int32_t MakeReport(QanZStringEx2& out);
    // The title line and the blocks into storage: the number of blocks (0:
    // nothing written), -1 for a null storage or a failed write.
    static int32_t WriteReport(QanZStorage* storage);

    const char* m_Name = nullptr;
    QanZSemaphoreX m_Lock;
    uint32_t m_Total = 0;
    uint32_t m_OutOfRange = 0;
    uint32_t m_Passes[kPasses] = {};
};
