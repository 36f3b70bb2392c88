#pragma once
// Base of the scan stages: a filter that hands every line it passes on, unchanged,
// to a scan body that accumulates statistics. The owner calls DoScan, which opens
// the stage over an area, reads each line and closes it, and then asks the derived
// class for its result. Since GetLine returns the source's line untouched, a scan
// stage can also stand inside a chain as a transparent stage.
//
// The scan lock is taken by OpenSequentialRead and kept until the matching
// CloseSequentialRead, so one stage serves one scan at a time; a failed open
// releases it before it returns.
#include <cstdint>

#include "qane/server/QanEImageServerFilter.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

class QanFBase;

class QanEISScan : public QanEImageServerFilter {
public:
    // Class ids of the scan family.
    static constexpr int32_t kClassIdScanF = 5010;
    static constexpr int32_t kClassIdScanHist = 5020;
    static constexpr int32_t kClassIdScanAuto = 5030;

    QanEISScan() = default;
    ~QanEISScan() override = default;

    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress* progress) override;
    int16_t GetLine(void* line) override;
    int16_t CloseSequentialRead() override;

    // The scan body. StartScanning prepares a fresh accumulation (its failure fails
    // the open, and EndScanning is then not called); EndScanning's result is ignored
    // by the close.
    virtual int16_t StartScanning(const QanZRect& area, int32_t pixelFormat);
    virtual int16_t ScanningLine(const void* line, const QanZRect& area, int32_t y, int32_t pixelFormat);
    virtual int16_t EndScanning(const QanZRect& area, int32_t pixelFormat);
    // The whole scan: area null means the valid rectangle. 0, 1 when the progress
    // object cancelled, else the failing step's code.
    virtual int16_t DoScan(const QanZRect* area, QanZProgress* progress);

    QanZRect m_rcScan;
    int32_t m_nScanLine = 0;
    int32_t m_nScanPixelFormat = 0;
    QanZSemaphoreX m_ScanLock;
};

// Scan stage for an image function: the function is described the area and pulls
// the lines it needs through a callback that reads them through this stage.
class QanEISScanF : public QanEISScan {
public:
    QanEISScanF() = default;
    ~QanEISScanF() override = default;

    int32_t GetClassID() override { return kClassIdScanF; }
    // Without a function -1; else Initialize and the function's scan, then its end
    // and the close whatever happened; the code of the first failing step.
    int16_t DoScan(const QanZRect* area, QanZProgress* progress) override;
    // Refused by an attached function that does not take the source's bits per
    // pixel: the function's code, the old source kept.
    int16_t SetSrc(QanEImageServer* source) override;
    // Attaches a function and the record it writes its findings into (neither
    // owned). A function that refuses the stage's bits per pixel is not attached
    // and its code is returned; otherwise 0.
    virtual int16_t SetFunction(QanFBase* function, void* param);

    QanFBase* m_pFunction = nullptr;
    void* m_pFunctionParam = nullptr;

private:
    static int16_t ReadLine(void* context, void* buffer);
};
