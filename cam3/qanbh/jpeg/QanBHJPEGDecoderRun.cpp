// The decode runs of QanBHJPEGDecoder: the general path (Decode, ReadLine,
// DecodeScan, FinishScan) and the choice of the coefficient writer.
#include <algorithm>
#include <iterator>
#include <new>

#include "cam3/qanbh/jpeg/QanBHJPEGDecoder.h"

namespace {

using namespace QanBHJMarker;

int32_t BitCount(int32_t mask)
{
    int32_t n = 0;
    for (; mask; mask &= mask - 1)
        ++n;
    return n;
}

// The scan covers every coefficient without successive approximation.
bool IsSequentialScan(const QanBHJScanHeader& scan)
{
    return scan.m_Ss == 0 && scan.m_Se == 63 && scan.m_Ah == 0 && scan.m_Al == 0;
}

} // namespace

QanBHJCoefWriterBase* QanBHJPEGDecoder::CreateCoefWriter(int32_t marker, QanBHJFrameInfo* frame,
                                                         QanBHJImageWriter* imageWriter, bool dcOnly)
{
    if (!IsDCTFrame(marker))
        return nullptr;
    // A height of 0 (lines given by a DNL marker) is not decoded.
    if (frame->m_Width < 1 || frame->m_Height < 1 || !imageWriter)
        QanBHError::Throw(QanBHJXERR(kJpegErrFrame));
    const QanBHJMCUGeometry& g = frame->m_Geometry;
    QanBHJCoefWriterBase* writer = nullptr;
    try {
        if (dcOnly) {
            frame->m_OutputWidth = g.m_MCUsAcross * g.m_HMax;
            frame->m_OutputHeight = g.m_MCURows * g.m_VMax;
            writer = new QanBHJCoefWriteShrinkBuffer(frame, imageWriter);
        } else {
            frame->m_OutputWidth = frame->m_Width;
            frame->m_OutputHeight = frame->m_Height;
            if (marker != kSOF2)
                writer = new QanBHJCoefWriteLineBuffer(frame, imageWriter);
            else
                writer = new QanBHJCoefWriteBuffer(frame, imageWriter);
        }
    } catch (const std::bad_alloc&) {
        QanBHError::Throw(QanBHJXERR(kJpegErrNoMemory));
    }
    return writer;
}

bool QanBHJPEGDecoder::ContinueAfter(const QanBHError& error)
{
    if (error.IsError(kJpegErrStopped)) {
        m_State = kStateCancelled;
        return false;
    }
    // Problems that end the data, and a lack of memory, end the run.
    if (error.EndsDecode() || error.IsError(kJpegErrNoMemory)) {
        m_State = kStateFailed;
        return false;
    }
    return true;
}

void QanBHJPEGDecoder::ScanGeometry(QanBHJMCUGeometry* out) const
{
    const int32_t count = m_Frame.m_ComponentCount;
    const int32_t mask = m_Scan.m_ComponentMask;
    if (mask + 1 == (1 << count)) {
        *out = m_Frame.m_Geometry;
        return;
    }
    if (BitCount(mask) != 1)
        QanBHError::Throw(QanBHJXPROBLEM(kJpegProblemScanComponents));
    int32_t c = 0;
    while (!(mask & (1 << c)))
        ++c;
    const QanBHJComponentInfo& component = m_Frame.m_Components[c];
    QanBHJMCUGeometry g{};
    g.m_BlocksPerMCU = 1;
    g.m_HMax = m_Frame.m_Geometry.m_HMax;
    g.m_VMax = m_Frame.m_Geometry.m_VMax;
    g.m_Blocks[c] = 1;
    g.m_H[c] = 1;
    g.m_V[c] = 1;
    g.m_MCUsAcross = (m_Frame.m_Width - 1) / (8 * component.m_HRatio) + 1;
    g.m_MCURows = (m_Frame.m_Height - 1) / (8 * component.m_VRatio) + 1;
    *out = g;
}

bool QanBHJPEGDecoder::DecodeImage(int32_t zone, QanZTccb* bitmap, int32_t scale, bool force)
{
    m_State = kStateDecoding;
    m_Error = 0;
    m_Warning = 0;
    m_LastPercent = -1;
    m_ProgressUnits = 0;
    m_LineDecoder.Reset(nullptr);
    DeleteRun();
    try {
        CreateTables();
        ResetFrame(96);
        NewReader(true);
        if (!FindStartOfImage()) {
            m_State = kStateFailed;
            GetBufferedCount(true);
            return false;
        }
        m_FrameMarker = -1;
        StartKeeping();
        AddProgress(0);
    } catch (const QanBHError& error) {
        ContinueAfter(error);
        if (m_State == kStateDecoding)
            m_State = kStateFailed;
        GetBufferedCount(true);
        return false;
    }
    // Every return from here keeps the reader's unread count.
    struct KeepCount {
        QanBHJPEGDecoder* d;
        ~KeepCount() { d->GetBufferedCount(true); }
    } keepCount{this};

    bool frameSeen = false;
    bool jfif = false;
    for (;;) {
        try {
            const int32_t code = m_pReader->NextMarker();
            if (code == kSOF0 || code == kSOF1 || code == kSOF3) {
                if (frameSeen) {
                    m_State = kStateFailed;
                    return false;
                }
                m_FrameMarker = m_Frame.m_FrameMarker = code;
                ParseFrameHeader();
                frameSeen = true;
            } else if (code == kSOF2) {
                m_State = kStateFailed;
                return false;
            } else if (code == kDHT) {
                ParseDHT();
            } else if (code == kDQT) {
                ParseDQT();
            } else if (code == kDRI) {
                ParseDRI();
            } else if (code == kDNL) {
                ParseDNL();
            } else if (QanBHJIsRestartMarker(code)) {
                // Nothing to read.
            } else if (code == kAPP0) {
                // Kept, and read until a JFIF segment was found.
                if (jfif)
                    LoadSegment(0, true);
                else
                    jfif = ParseJFIF(true);
            } else if (code == kAPP14) {
                ParseAdobe();
            } else if (code >= kAPP1 && code < 0xF0) {
                LoadSegment(code - kAPP0, true);
            } else if (code == kCOM) {
                LoadSegment(0, false);
            } else if (code == kEOI) {
                m_State = kStateComplete;
                return true;
            } else if (code == kSOS) {
                ParseScanHeader();
                if (m_FrameMarker != kSOF0 && m_FrameMarker != kSOF1)
                    continue; // the marker search passes over the scan's data
                const QanBHJFrameInfo& f = m_Frame;
                for (int32_t c = 0; c < f.m_ComponentCount; ++c) {
                    if (!(m_Scan.m_ComponentMask & (1 << c)))
                        continue;
                    const QanBHJComponentInfo& component = f.m_Components[c];
                    if (!(m_QuantDefined & (1 << (component.m_QuantTable & 3))) ||
                        (f.m_DCTableCount != 0 && component.m_DCTable >= f.m_DCTableCount) ||
                        (f.m_ACTableCount != 0 && component.m_ACTable >= f.m_ACTableCount) ||
                        (f.m_QuantTableCount != 0 && component.m_QuantTable >= f.m_QuantTableCount) ||
                        (IsSequentialScan(m_Scan) && (!m_pDCTables[component.m_DCTable].IsBuilt() ||
                                                      !m_pACTables[component.m_ACTable].IsBuilt()))) {
                        m_State = kStateFailed;
                        return false;
                    }
                }
                if (!m_LineDecoder.Reset(new (std::nothrow) QanBHJYCbCrLineDecoder))
                    QanBHError::Throw(QanBHJXERR(kJpegErrNoMemory));
                if (m_Scale > 1) {
                    // Line mode: rows are decoded as ReadLine asks for them.
                    const bool prepared = m_LineDecoder->PrepareLines(m_pReader, &m_Scan, &m_Frame, m_pDCTables,
                                                                      m_pACTables, zone, m_Scale, force);
                    if (!prepared)
                        m_State = kStateFailed;
                    return prepared;
                }
                bool decoded = m_LineDecoder->PrepareImage(m_pReader, &m_Scan, &m_Frame, m_pDCTables, m_pACTables,
                                                           zone, bitmap, scale, m_pRowProgress, force);
                if (decoded) {
                    try {
                        decoded = m_LineDecoder->DecodeWholeImage();
                    } catch (const QanBHError& error) {
                        // A marker that ends the scan early, or a stop: the image is incomplete.
                        ContinueAfter(error);
                        decoded = false;
                    }
                }
                if (!decoded) {
                    if (m_State == kStateDecoding)
                        m_State = kStateFailed;
                    return false;
                }
                AddProgress(kScanProgress);
                if (!m_bMultiImage) {
                    m_State = kStateComplete;
                    return true;
                }
            } else {
                if (QanBHJIsArithmeticFrame(code))
                    m_Error = kJpegErrArithmetic;
                m_State = kStateFailed;
                return false;
            }
        } catch (const QanBHError& error) {
            if (!ContinueAfter(error))
                return false;
        }
    }
}

bool QanBHJPEGDecoder::ReadScaledLine(uint8_t* data)
{
    if (!m_LineDecoder.Get())
        return false;
    try {
        return m_LineDecoder->GetLine(data) != nullptr;
    } catch (const QanBHError&) {
        return false;
    }
}

bool QanBHJPEGDecoder::Decode(QanBHJImageWriter* imageWriter, bool dcOnly, bool lineMode, QanZProgress* cancel)
{
    m_LastPercent = -1;
    m_ProgressUnits = 0;
    m_bDCOnly = dcOnly;
    m_bContinue = true;
    m_bPaused = false;
    m_State = kStateDecoding;
    m_Error = 0;
    m_Warning = 0;
    m_ScansDecoded = 0;
    m_LinesRead = 0;
    m_DCScanned = 0;
    m_bDataEnded = false;
    std::fill(std::begin(m_DCPointTransform), std::end(m_DCPointTransform), 0);
    DeleteRun();
    try {
        CreateTables();
        ResetFrame(96);
        StartKeeping();
        NewReader(false);
        // Damaged data inside the image are passed over and reported as a warning.
        m_pReader->m_bLimitSearch = false;
        if (!FindStartOfImage()) {
            m_State = kStateFailed;
            return false;
        }
        AddProgress(0);
    } catch (const QanBHError& error) {
        ContinueAfter(error);
        if (m_State == kStateDecoding)
            m_State = kStateFailed;
        return false;
    }

    bool frameSeen = false;
    bool jfif = false;
    bool exif = false;
    for (;;) {
        try {
            if (cancel && cancel->IsCancelled()) {
                m_State = kStateCancelled;
                return false;
            }
            const int32_t code = m_pReader->NextMarker();
            if (IsDCTFrame(code)) {
                if (frameSeen) {
                    m_State = kStateFailed;
                    return false;
                }
                m_FrameMarker = m_Frame.m_FrameMarker = code;
                ParseFrameHeader();
                // A frame header that failed to parse is no frame.
                frameSeen = true;
                m_pImageWriter = imageWriter;
                m_pCoefWriter = CreateCoefWriter(code, &m_Frame, imageWriter, dcOnly);
                if (auto* writer = dynamic_cast<QanBHJCoefWriter*>(m_pCoefWriter))
                    writer->m_bSmooth = m_bSmoothUpsampling;
                const QanBHJMCUGeometry& g = m_Frame.m_Geometry;
                imageWriter->SetMCUGrid(g.m_MCUsAcross, g.m_MCURows, g.m_HMax, g.m_VMax);
            } else if (code == kDHT) {
                ParseDHT();
            } else if (code == kDQT) {
                ParseDQT();
            } else if (code == kDRI) {
                ParseDRI();
            } else if (code == kDNL) {
                ParseDNL();
            } else if (QanBHJIsRestartMarker(code)) {
                // Nothing to read.
            } else if (code == kAPP0) {
                if (jfif)
                    LoadSegment(0, false);
                else
                    jfif = ParseJFIF();
            } else if (code == kAPP1) {
                if (exif)
                    LoadSegment(1, false);
                else
                    exif = ParseExif();
            } else if (code == kAPP14) {
                ParseAdobe();
            } else if (code > kAPP1 && code < 0xF0) {
                LoadSegment(code - kAPP0, true);
            } else if (code == kCOM) {
                LoadSegment(0, false);
            } else if (code == kEOI) {
                // A stream that ends before any scan was decoded holds no image;
                // a DC-only one needs the DC values of every component.
                if (!m_pCoefWriter || m_ScansDecoded == 0 || (dcOnly && m_DCScanned + 1 != (1 << m_Frame.m_ComponentCount))) {
                    m_State = kStateFailed;
                    return false;
                }
                if (!(lineMode && m_Frame.m_Height > 8 * m_Frame.m_Geometry.m_VMax)) {
                    m_pCoefWriter->Flush();
                    AddProgress(kScanProgress);
                }
                m_State = kStateComplete;
                return true;
            } else if (code == kSOS) {
                if (dcOnly && m_ScansDecoded > 0 && IsDCComplete()) {
                    if (!lineMode && m_pCoefWriter) {
                        m_pCoefWriter->Flush();
                        AddProgress(kScanProgress);
                    }
                    m_State = kStateComplete;
                    return true;
                }
                DecodeScan(true, cancel);
                ++m_ScansDecoded;
                if (m_bPaused)
                    return true;
            } else if (m_pCoefWriter && m_ScansDecoded > 0 && !QanBHJIsArithmeticFrame(code) &&
                       !(code >= 0xC0 && code <= 0xCF)) {
                // A stray code inside damaged data: passed over.
                m_Warning = m_Warning ? m_Warning : kJpegProblemMarkerSearch;
            } else {
                // Other frame types, DAC, SOI and unknown codes.
                if (QanBHJIsArithmeticFrame(code))
                    m_Error = kJpegErrArithmetic;
                m_State = kStateFailed;
                return false;
            }
        } catch (const QanBHError& error) {
            if (m_ScansDecoded > 0 && m_pCoefWriter && error.EndsDecode() && !error.IsError(kJpegErrStopped))
                return EndDamaged(error, lineMode);
            if (!ContinueAfter(error))
                return false;
        }
    }
}

bool QanBHJPEGDecoder::EndDamaged(const QanBHError& error, bool lineMode)
{
    if (!m_Warning)
        m_Warning = error.m_Code;
    if (!(lineMode && m_Frame.m_Height > 8 * m_Frame.m_Geometry.m_VMax)) {
        try {
            m_pCoefWriter->Flush();
        } catch (const QanBHError& failure) {
            ContinueAfter(failure);
            if (m_State == kStateDecoding)
                m_State = kStateFailed;
            return false;
        }
    }
    m_State = kStateComplete;
    return true;
}

void QanBHJPEGDecoder::DecodeScan(bool first, QanZProgress* cancel)
{
    if (!m_pCoefWriter)
        QanBHError::Throw(QanBHJXPROBLEM(kJpegProblemNoFrame));
    const QanBHJFrameInfo& f = m_Frame;
    bool countDC = false;
    if (first) {
        ParseScanHeader();
        if (m_bDCOnly) {
            // Only DC scans are read: a first pass for components that have
            // none yet, or a refinement of those that have. Others are passed over.
            const int32_t mask = m_Scan.m_ComponentMask;
            const bool wanted = m_Scan.m_Ss == 0 && (m_Scan.m_Ah == 0 ? (m_DCScanned & mask) == 0
                                                                       : (m_DCScanned & mask) == mask);
            if (!wanted) {
                m_pReader->SkipEntropyData();
                return;
            }
            countDC = true;
        }
        // A band past coefficient 63 or one that ends before it begins.
        if (m_Scan.m_Se > 63 || m_Scan.m_Ss > m_Scan.m_Se)
            QanBHError::Throw(QanBHJXERR(kJpegErrFrame));
    }
    QanBHJMCUGeometry g;
    ScanGeometry(&g);

    if (first) {
        // A sequential image coded in several scans keeps all its coefficients;
        // the one-row buffer serves single scans only.
        if (m_pCoefWriter->IsRowComplete() && m_Scan.m_ComponentMask + 1 != (1 << f.m_ComponentCount)) {
            if (m_ScansDecoded > 0)
                QanBHError::Throw(QanBHJXPROBLEM(kJpegProblemScanComponents));
            QanBHJCoefWriteBuffer* whole = nullptr;
            try {
                whole = new QanBHJCoefWriteBuffer(&m_Frame, m_pImageWriter);
            } catch (const std::bad_alloc&) {
                QanBHError::Throw(QanBHJXERR(kJpegErrNoMemory));
            }
            whole->m_bSmooth = m_bSmoothUpsampling;
            delete m_pCoefWriter;
            m_pCoefWriter = whole;
        }

        delete m_pBitReader;
        m_pBitReader = new (std::nothrow) QanBHJReadBitBuffer(m_pReader);
        if (!m_pBitReader)
            QanBHError::Throw(QanBHJXERR(kJpegErrNoMemory));
        m_pReader->m_bPadAtEnd = m_bAllowPadding;
        for (int32_t c = 0; c < f.m_ComponentCount; ++c) {
            if (!(m_Scan.m_ComponentMask & (1 << c)))
                continue;
            const QanBHJComponentInfo& component = f.m_Components[c];
            if (!(m_QuantDefined & (1 << (component.m_QuantTable & 3))) ||
                (f.m_QuantTableCount != 0 &&
                 ((f.m_DCTableCount != 0 && component.m_DCTable >= f.m_DCTableCount) ||
                  (f.m_ACTableCount != 0 && component.m_ACTable >= f.m_ACTableCount) ||
                  component.m_QuantTable >= f.m_QuantTableCount)))
                QanBHError::Throw(QanBHJXPROBLEM(kJpegProblemHuffTable));
            QanBHJHuffDTable* dc = &m_pDCTables[component.m_DCTable];
            QanBHJHuffDTable* ac = &m_pACTables[component.m_ACTable];
            // Every scan that reads symbols needs the tables it reads them with.
            const bool needsDC = m_Scan.m_Ss == 0 && m_Scan.m_Ah == 0;
            const bool needsAC = m_Scan.m_Se > 0 && (m_Scan.m_Ss > 0 || IsSequentialScan(m_Scan));
            if ((IsSequentialScan(m_Scan) && (!dc->IsBuilt() || !ac->IsBuilt())) || (needsDC && !dc->IsBuilt()) ||
                (needsAC && !ac->IsBuilt()))
                QanBHError::Throw(QanBHJXPROBLEM(kJpegProblemMarkerSearch));
            m_HuffDecoders[c].Setup(m_pBitReader, m_Scan, dc, ac, m_bDCOnly);
            m_pCoefWriter->SetQuant(c, f.m_QuantTables[component.m_QuantTable & 3]);
        }

        const int32_t interval = f.m_RestartInterval;
        m_TotalMCUs = g.m_MCURows * g.m_MCUsAcross;
        m_NextRestart = interval - 1;
        m_RestartCount = 0;
        m_RestartBase = interval;
        const int32_t inScan = BitCount(m_Scan.m_ComponentMask);
        const int32_t u = inScan * (m_Scan.m_Se - m_Scan.m_Ss + 1) * 4 / f.m_ComponentCount;
        const int32_t h = 100 * u;
        m_IntervalProgress = u;
        if (interval == 1) {
            m_IntervalProgress = h + 1;
        } else if (interval > 1) {
            const int32_t n = m_TotalMCUs / (interval - 1);
            if (n != 0)
                m_IntervalProgress = h / n + 1;
        }
        m_ResumeRow = 0;
    }

    m_bPaused = false;
    const int32_t interval = f.m_RestartInterval;
    const int32_t across = g.m_MCUsAcross;
    int16_t* blocks[QanBHJCoefWriterBase::kMaxMCUBlocks];
    const int32_t startRow = m_ResumeRow;
    for (int32_t r = startRow; r < g.m_MCURows; ++r) {
        if (cancel && cancel->IsCancelled())
            QanBHError::Throw(QanBHJXERR(kJpegErrStopped));
        if (r != startRow) {
            if (m_pCoefWriter->IsRowComplete()) {
                if (m_pRowProgress) {
                    m_pRowProgress->SetTotal(g.m_MCURows);
                    m_pRowProgress->Set(r);
                    m_bContinue = !m_pRowProgress->IsCancelled();
                    if (!m_bContinue)
                        QanBHError::Throw(QanBHJXERR(kJpegErrStopped));
                }
                m_pCoefWriter->Flush();
            }
            if (m_pCoefWriter->HasPendingLines()) {
                m_bPaused = true;
                m_ResumeRow = r;
                return;
            }
        }
        const int32_t rowEnd = (r + 1) * across;
        for (int32_t m = r * across; m < rowEnd && !m_bDataEnded; ++m) {
            try {
                m_pCoefWriter->GetMCUBlocks(g, m, blocks);
                int32_t n = 0;
                for (int32_t c = 0; c < f.m_ComponentCount; ++c) {
                    for (int32_t k = 0; k < g.m_Blocks[c] && n < QanBHJCoefWriterBase::kMaxMCUBlocks; ++k)
                        m_HuffDecoders[c].Decode(blocks[n++]);
                }
                if (interval > 0 && m == m_NextRestart && m + 1 != m_TotalMCUs) {
                    m_pBitReader->Reset();
                    const int32_t code = m_pReader->NextMarker();
                    if (!QanBHJIsRestartMarker(code)) {
                        m_pReader->m_PendingMarker = static_cast<uint8_t>(code);
                        QanBHError::Throw(QanBHJXMARKER(code));
                    }
                    AddProgress(m_IntervalProgress);
                    const int32_t number = code - 0xD0;
                    if (number == (m_RestartCount & 7)) {
                        m = m_RestartBase + interval * number - 1;
                        for (auto& decoder : m_HuffDecoders)
                            decoder.ResetPredictors();
                    }
                    ++m_RestartCount;
                    if (m_RestartCount % 8 == 0)
                        m_RestartBase = m + interval + 1;
                    m_NextRestart = m + interval;
                }
            } catch (const QanBHError& error) {
                // Damaged data: the MCU keeps what was decoded of it. At the end
                // of the data the MCUs left stay empty, as libjpeg leaves them.
                if (error.m_Kind == QanBHError::kKindProblem &&
                    (error.m_Code == kJpegProblemEndOfData || error.m_Code == kJpegProblemAcIndex ||
                     error.m_Code == kJpegProblemMarkerSearch || error.m_Code == kJpegProblemBadCode)) {
                    m_pCoefWriter->FinishMCU(g, m, blocks);
                    if (!m_Warning)
                        m_Warning = error.m_Code;
                    if (error.m_Code == kJpegProblemEndOfData)
                        m_bDataEnded = true;
                    continue;
                }
                if (error.m_Kind != QanBHError::kKindMarker)
                    throw;
                m_pCoefWriter->FinishMCU(g, m, blocks);
                const int32_t code = error.m_Code;
                if (!QanBHJIsRestartMarker(code) || interval == 0)
                    throw;
                for (auto& decoder : m_HuffDecoders)
                    decoder.ResetPredictors();
                m_pBitReader->Reset();
                m_RestartCount &= 7;
                AddProgress(m_IntervalProgress);
                const int32_t d = m_NextRestart - m;
                if (d < interval / 4 || d > 3 * interval / 4) {
                    int32_t n = code - 0xD0;
                    if (static_cast<uint32_t>(n - m_RestartCount + 8) < 3)
                        n += 8;
                    m = m_RestartBase + interval * n - 1;
                    m_RestartCount = n + 1;
                    if (m_RestartCount % 8 == 0)
                        m_RestartBase = m + interval + 1;
                    m_NextRestart = m + interval;
                }
            }
        }
    }
    if (countDC) {
        m_DCScanned |= m_Scan.m_ComponentMask;
        for (int32_t c = 0; c < kJpegMaxComponents; ++c) {
            if (m_Scan.m_ComponentMask & (1 << c))
                m_DCPointTransform[c] = m_Scan.m_Al;
        }
    }
    // The bit reader keeps what it holds: ReadLine compares it with the end padding.
}

bool QanBHJPEGDecoder::IsDCComplete() const
{
    if (m_DCScanned + 1 != (1 << m_Frame.m_ComponentCount))
        return false;
    for (int32_t c = 0; c < m_Frame.m_ComponentCount; ++c) {
        if (m_DCPointTransform[c] != 0)
            return false;
    }
    return true;
}

bool QanBHJPEGDecoder::FinishScan()
{
    while (m_State == kStateDecoding) {
        try {
            const int32_t code = (m_bAllowPadding && !m_bPaused) ? kEOI : m_pReader->NextMarker();
            if (code == kEOI || code == kSOS) {
                // A scan after the completed one adds nothing the line path can use:
                // the image ends there.
                m_pCoefWriter->Flush();
                AddProgress(kScanProgress);
                m_State = kStateComplete;
                return true;
            }
            if (QanBHJIsRestartMarker(code))
                continue;
            if ((code >= 0xC1 && code <= 0xCF && code != kDHT && code != 0xC8 && code != 0xCC))
                continue; // another frame header: not supported, passed over
            LoadSegment(0, false);
        } catch (const QanBHError& error) {
            // The data end or break after the scan: the image is what it gave.
            if (error.EndsDecode() && m_pCoefWriter)
                return EndDamaged(error, false);
            if (!ContinueAfter(error))
                return false;
        }
    }
    return m_State == kStateComplete;
}

bool QanBHJPEGDecoder::ReadLine(uint8_t* data)
{
    try {
        if (m_Scale > 1)
            return ReadScaledLine(data);
        if (!m_pImageWriter)
            return false;
        // The first call of a run starts the decode; a failed run stays failed
        // until the next ReadHeader.
        if (m_LinesRead == 0 && m_State == kStateIdle) {
            if (!Decode(m_pImageWriter, false, true, nullptr))
                return false;
        }
        const int32_t height = m_Frame.m_OutputHeight;
        if (m_State == kStateDecoding && m_LinesRead < height) {
            bool ok = true;
            if (!m_pImageWriter->HasLine()) {
                if (m_bPaused) {
                    DecodeScan(false, nullptr);
                    if (!m_bPaused)
                        ok = FinishScan();
                } else {
                    ok = FinishScan();
                }
                if (!ok)
                    return false;
            }
            if (m_bAllowPadding && m_pBitReader &&
                m_pReader->GetPaddingConsumed() - m_pBitReader->m_BitCount / 8 > 0)
                return false;
            if (m_pImageWriter->HasLine()) {
                const bool got = m_pImageWriter->GetLine(data);
                if (got)
                    ++m_LinesRead;
                return got;
            }
            return ok;
        }
        if (m_State == kStateComplete && m_LinesRead < height) {
            const int32_t mcuHeight = 8 * m_Frame.m_Geometry.m_VMax;
            if (!m_pImageWriter->HasLine() && m_LinesRead % mcuHeight == 0 && m_pCoefWriter) {
                const int32_t across = m_Frame.m_Geometry.m_MCUsAcross;
                const int32_t row = m_LinesRead / mcuHeight;
                m_pCoefWriter->Deliver(nullptr, row * across, row * across + across);
            }
            if (m_pImageWriter->HasLine()) {
                const bool got = m_pImageWriter->GetLine(data);
                if (got)
                    ++m_LinesRead;
                return got;
            }
        }
        return false;
    } catch (const QanBHError& error) {
        ContinueAfter(error);
        if (m_State == kStateDecoding)
            m_State = kStateFailed;
        return false;
    }
}
