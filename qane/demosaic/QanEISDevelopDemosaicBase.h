#pragma once
// Frame of the line-producing develop stages (demosaics and the mosaic-to-mosaic
// stages built like them). A stage says how many source columns and rows around a
// pixel its kernel reads (StartDemosaic) and computes one output row, or one region
// span of it, from the table of source rows around it (DemosaicLine); the frame
// runs the kernel in one of three ways:
// - single-threaded on the thread that pulls the row;
// - column split: the row's columns over up to eight QanEThread workers, each
//   walking its share with ForEachJobItem (thread modes ODD_EVEN, LEFT_RIGHT,
//   MTDA_SIMPLE);
// - pipelined (MTDA_PML): whole rows on row jobs of the thread service, handed back
//   in row order through a pixel-line FIFO; only the job holding the row baton
//   advances the source ring.
// The row machinery is the neighbourhood filter's; this frame adds the typed pixels,
// the colour-filter phase of the first pixel, the per-source-row hook, the format
// check of the source and the optional 32-bit side output.
//
// Kernels read only their arguments and members fixed before the open, so every
// thread mode and worker count gives the same bytes.
#include <algorithm>
#include <cstdint>

#include "qane/develop/QanEISDevelopBase.h"
#include "qane/server/QanEISFilterNxNBase.h"
#include "qane/server/QanEImageBasicFunctions.h"
#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZThreadService.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbPixelsIO.h"
#include "qanbasiclibs/qany/thread/QanYThreadBase.h"

template <class InPixel, int32_t InFmt, class OutPixel, int32_t OutFmt>
class QanEISDevelopDemosaicBaseT
    : public QanEISDevelopBaseT<QanEISFilterNxNBase, InFmt, OutFmt, static_cast<int32_t>(sizeof(OutPixel))> {
public:
    using Base = QanEISDevelopBaseT<QanEISFilterNxNBase, InFmt, OutFmt, static_cast<int32_t>(sizeof(OutPixel))>;
    using RowTable = QanEISFilterNxNBase::RowTable;
    // Entry k (-marginY .. marginY) is source row y + k at the first pixel's column.
    using SrcRows = const InPixel* const*;

    QanEISDevelopDemosaicBaseT() = default;
    ~QanEISDevelopDemosaicBaseT() override
    {
        if (this->IsOpen())
            CloseSequentialRead();
    }

    // --- What a stage provides -------------------------------------------------------

    // Region spans: true runs the kernel once per span of a row; false always on the
    // whole row (the kernel then clips to the region itself).
    virtual bool UsesRegionSpans() { return true; }
    // Every source row as it enters the ring (the area's first pixel, the area width,
    // its column and row, the colour-filter phase of that pixel); may change the row
    // in place. Non-zero fails the read.
    virtual int16_t ProcessSourceLine(InPixel*, int32_t, int32_t, int32_t, int32_t) { return 0; }
    // Source columns (on each side) and rows (above and below) the kernel reads for
    // an area of width pixels (both come in as 0); prepares the stage's tables.
    // Non-zero fails the open.
    virtual int16_t StartDemosaic(int32_t* marginX, int32_t* marginY, int32_t width) = 0;
    // width pixels at dst. phase is the colour-filter phase of the first pixel; a
    // kernel takes column x's as QanEBayerPhaseAt(x, 0, phase). side (width 32-bit
    // values) is set when a side output was asked for. With count above 1 the
    // kernel writes only worker index's share (ForEachJobItem).
    virtual int16_t DemosaicLine(OutPixel* dst, SrcRows rows, int32_t width, int32_t phase, uint32_t* side,
                                 int32_t index, int32_t count) = 0;
    virtual int16_t EndDemosaic() = 0;
    // Rows the stage lets run at once in MTDA_PML; 1 keeps it unpipelined.
    virtual int32_t GetMaxPMLThreadNum() { return 1; }
    // The area being read, in the stage's output coordinates.
    virtual QanZRect GetOpenArea() { return this->m_rcNxNArea; }

    // --- Frame ---------------------------------------------------------------------

    // min(n, GetMaxPMLThreadNum, 128, processors + 1) with a thread service and n
    // above 0, else 1; into outCount when given.
    int16_t SetPMLThreadNum(int32_t n, int32_t* outCount) { return this->SetThreadNum(n, outCount); }
    int32_t GetMaxThreadNum() override
    {
        return std::min(GetMaxPMLThreadNum(), QanYGetProcessorCount() + 1);
    }
    bool SupportsRegion() override { return UsesRegionSpans(); }

    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress* progress) override
    {
        if (QanEImageServerFilter::GetBytesPerPixel() != static_cast<int32_t>(sizeof(InPixel)) ||
            QanEImageServerFilter::GetPixelFormat() != InFmt)
            return QANE_REPORT(-1, "QanEISDevelopDemosaicBaseT::OpenSequentialRead");
        m_rcValid = QanEImageServerFilter::GetValidRect();
        m_bStarted = false;
        const int16_t result = QanEISFilterNxNBase::OpenSequentialRead(area, progress);
        if (result != 0) {
            if (m_bStarted)
                EndDemosaic();
            m_bStarted = false;
            this->m_spSideTccb.Set(nullptr, 0);
            return result;
        }
        OpenSideOutput();
        return 0;
    }

    // dst null consumes the row: an unpipelined read advances the source rows without
    // running the kernel.
    int16_t GetLine(void* dst) override
    {
        if (!this->IsOpen())
            return -1;
        if (!dst && this->GetJobCount() == 0) {
            const int16_t r = QanEImageServerFilterBuffer::GetLine(nullptr);
            if (r == 0)
                ++this->m_nNxNCurrentRow;
            return r;
        }
        int16_t r = QanEISFilterNxNBase::GetLine(dst);
        if (r == 0 && m_bSide)
            r = m_SideWriter.WriteRun(m_SideLine.GetData());
        return r;
    }

    int16_t CloseSequentialRead() override
    {
        const int16_t result = QanEISFilterNxNBase::CloseSequentialRead();
        if (m_bSide)
            m_SideWriter.Close();
        m_bSide = false;
        m_SideLine.DeleteFunc();
        return result;
    }

    int16_t FilteringAfterGetLineSrc(uint8_t* line, int32_t width, int32_t x0, int32_t row) override
    {
        return ProcessSourceLine(reinterpret_cast<InPixel*>(line), width, x0, row,
                                 QanEBayerPhaseAt(x0, row, QanEImageServerFilter::GetBayerPattern()));
    }

    QanZRect m_rcValid;

protected:
    int16_t StartFiltering(int32_t* rx, int32_t* ry, int32_t width) override
    {
        const int16_t r = StartDemosaic(rx, ry, width);
        m_bStarted = r == 0;
        return r;
    }
    int16_t EndFiltering() override
    {
        if (!m_bStarted)
            return 0;
        m_bStarted = false;
        return EndDemosaic();
    }
    // The phase of the span's first pixel comes from the source's pattern, whatever
    // pattern the stage itself reports.
    int16_t FilteringLine(uint8_t* dst, RowTable rows, int32_t width, int32_t*, int32_t worker, int32_t count,
                          const QanEFilterPosition& position) override
    {
        const int32_t phase = QanEBayerPhaseAt(position.x, position.y, QanEImageServerFilter::GetBayerPattern());
        uint32_t* side = m_bSide ? m_SideLine.GetData() + (position.x - this->m_rcNxNArea.left) : nullptr;
        return DemosaicLine(reinterpret_cast<OutPixel*>(dst), reinterpret_cast<SrcRows>(rows), width, phase, side,
                            worker, count);
    }

private:
    // A side TCCB of 4-byte cells over the area when one was asked for and the read
    // is not pipelined; without it the read goes on without side output.
    void OpenSideOutput()
    {
        this->m_spSideTccb.Set(nullptr, 0);
        m_bSide = false;
        if (!this->m_bSideTccbRequest || this->GetJobCount() > 0)
            return;
        const QanZRect area = this->m_rcNxNArea;
        QanZTccb* tccb = this->CreateWorkTccb(4);
        if (!tccb || !m_SideLine.Alloc(area.right - area.left, true)) {
            if (tccb)
                tccb->DeleteSelf();
            return;
        }
        std::fill_n(m_SideLine.GetData(), area.right - area.left, 0u);
        this->m_spSideTccb.Set(tccb, sizeof(QanZTccb));
        if (m_SideWriter.OpenShared(&this->m_spSideTccb, 1, true, &area) != 0) {
            this->m_spSideTccb.Set(nullptr, 0);
            m_SideLine.DeleteFunc();
            return;
        }
        m_bSide = true;
    }

    bool m_bStarted = false;
    bool m_bSide = false;
    QanZBuffer<uint32_t> m_SideLine;
    QanZTccbPixelsIO m_SideWriter;
};
