#include "cam3/qanbh/jpeg/QanBHJLossLessEncoder.h"

#include <algorithm>
#include <cstring>

#include "cam3/qanbh/jpeg/QanBHError.h"
#include "cam3/qanbh/jpeg/QanBHJHuffmanCollector.h"
#include "qanbasiclibs/qanz/pixelcopy/QanZPixelCopyElm.h"

namespace {

int32_t ReadInt32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

int16_t ReadInt16(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void PutBE16(std::vector<uint8_t>& out, int32_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void PutBE32(std::vector<uint8_t>& out, int64_t v)
{
    PutBE16(out, static_cast<int32_t>(v >> 16));
    PutBE16(out, static_cast<int32_t>(v & 0xFFFF));
}

// One difference to the collector or the coder of a component.
inline void Difference(QanBHJHuffmanCollector* collectors, QanBHJHuffmanEncoder* encoders, int32_t component,
                       int32_t value)
{
    if (collectors)
        collectors[component].CountDifference(value);
    else
        encoders[component].EncodeDifference(value);
}

// The predicted source of one index: offsets from its element and weight.
using SubPrediction = QanZPixelCopyElm::QanZPixelCopyElmPredict;

} // namespace

void QanBHJLossLessEncoder::SetUpFrame(int32_t precision, int32_t width, int32_t height, int32_t components)
{
    QanBHJFrameInfo& f = m_Frame;
    f.m_Precision = precision;
    f.m_Width = width;
    f.m_Height = height;
    f.m_ComponentCount = components;
    f.m_Geometry = QanBHJMCUGeometry{};
    for (int32_t c = 0; c < components; ++c) {
        f.m_Components[c].m_Id = c + 1;
        f.m_Components[c].m_DCTable = c;
        f.m_Components[c].m_ACTable = c;
        f.m_Components[c].m_QuantTable = 0;
        f.m_Components[c].m_HRatio = 1;
        f.m_Components[c].m_VRatio = 1;
        f.m_Geometry.m_H[c] = 1;
        f.m_Geometry.m_V[c] = 1;
        f.m_Geometry.m_Blocks[c] = 1;
    }
    f.m_Geometry.m_HMax = 1;
    f.m_Geometry.m_VMax = 1;
    f.m_Geometry.m_BlocksPerMCU = components;
    f.m_Geometry.m_MCUsAcross = width;
    f.m_Geometry.m_MCURows = height;
    f.m_DCTableCount = components;
    f.m_ACTableCount = 0;
    f.m_QuantTableCount = 0;
    f.m_RestartInterval = 0;
}

template <class Pass>
bool QanBHJLossLessEncoder::WriteLosslessScan(const QanBHJScanInfo& scan, Pass pass)
{
    const int32_t components = m_Frame.m_ComponentCount;
    WriteSOF(0xC3);
    for (int32_t c = 0; c < components; ++c) {
        if (!QanBHJHuffmanEncodeBase::MakeCodeTable(&m_CodeTables[c], m_Frame.m_DCSpecs[c]))
            QanBHError::Throw(QanBHJXERR(kJpegErrTableClass));
        WriteDHTTable(0, c, m_Frame.m_DCSpecs[c]);
    }
    WriteSOS(scan, true);
    QanBHJWriteBitBuffer bits(&m_Output);
    QanBHJHuffmanEncoder encoders[kJpegMaxComponents];
    for (int32_t c = 0; c < components; ++c)
        encoders[c].SetScan(&bits, &scan, &m_CodeTables[c]);
    if (!pass(encoders))
        return false;
    bits.Flush();
    WriteEOI();
    m_Output.Flush();
    return true;
}

bool QanBHJLossLessEncoder::ImagePass(QanBHJHuffmanCollector* collectors, QanBHJHuffmanEncoder* encoders)
{
    const int32_t width = m_Frame.m_Width;
    const int32_t height = m_Frame.m_Height;
    const int32_t n = m_Frame.m_ComponentCount;
    const int32_t first = 1 << (m_Frame.m_Precision - 1);
    m_CurrentLine = 0;
    for (int32_t y = 0; y < height; ++y) {
        uint16_t* line = m_Lines[m_CurrentLine].m_Data;
        const uint16_t* above = m_Lines[1 - m_CurrentLine].m_Data;
        const int16_t status = m_pReader->ReadLine(y, line);
        if (status != 0) {
            m_Error = status;
            return false;
        }
        for (int32_t c = 0; c < n; ++c) {
            // The first sample of a row from the one above; the very first from
            // the middle of the range.
            const int32_t prediction = y == 0 ? first : above[c];
            Difference(collectors, encoders, c, line[c] - prediction);
        }
        for (int32_t x = 1; x < width; ++x)
            for (int32_t c = 0; c < n; ++c)
                Difference(collectors, encoders, c, line[x * n + c] - line[(x - 1) * n + c]);
        m_CurrentLine = 1 - m_CurrentLine;
        if (!ProgressStep(width))
            return false;
    }
    return true;
}

bool QanBHJLossLessEncoder::EncodeImage(int32_t mode)
{
    m_Mode = mode;
    m_Error = 0;
    m_bStreamComplete = false;
    m_bContinue.store(true, std::memory_order_release);
    if (!m_bOpen || !m_pReader)
        return false;
    m_Output.SetTarget(this);
    try {
        QanBHJFrameInfo described{};
        if (!m_pReader->GetImageInfo(&described))
            return false;
        const int32_t n = described.m_ComponentCount;
        if ((mode == kModeTwo && n != 2) || (mode == kModeThree && n != 3) || described.m_Precision < 2 ||
            described.m_Precision > 16 || described.m_Width < 1 || described.m_Width > 65535 ||
            described.m_Height < 1 || described.m_Height > 65535)
            return false;
        m_Frame = QanBHJFrameInfo{};
        SetUpFrame(described.m_Precision, described.m_Width, described.m_Height, n);
        const QanBHJScanInfo scan{1, 63, 0, 0, -1};
        // A row as the reader stores it may hold one sample more than the
        // components cover (an odd width of single samples).
        const int32_t samples = (described.m_Width + 1) * n;
        for (auto& line : m_Lines)
            if (!line.Alloc(samples, true))
                return false;
        {
            QanZSemaphoreX::ScopedExLock lock(&m_ProgressLock, QANZ_HERE);
            const int64_t pixels = static_cast<int64_t>(described.m_Width) * described.m_Height * 2;
            m_ExpectedSteps = static_cast<int32_t>(std::min<int64_t>(pixels, INT32_MAX));
            m_StepsDone = 0;
            m_LastProgress = 0;
            m_ProgressDivisor = std::max(1, m_ExpectedSteps / 100);
        }
        QanBHJHuffmanCollector collectors[kJpegMaxComponents];
        if (!ImagePass(collectors, nullptr)) {
            if (!IsContinuing())
                m_Error = kJpegEncErrCancelled;
            return false;
        }
        for (int32_t c = 0; c < n; ++c)
            collectors[c].MakeTable(&m_Frame.m_DCSpecs[c]);
        WriteSOI();
        const bool written = WriteLosslessScan(scan, [&](QanBHJHuffmanEncoder* encoders) {
            return ImagePass(nullptr, encoders);
        });
        Close();
        m_bStreamComplete = written;
        if (!written && !IsContinuing())
            m_Error = kJpegEncErrCancelled;
        return written;
    } catch (const QanBHError& error) {
        if (!error.IsProblem(kJpegProblemWrite))
            m_Error = kJpegEncErrStream;
        Close();
        return false;
    }
}

bool QanBHJLossLessEncoder::ElementPass(const QanZPixelCopyMgr::QanZPixelCopyFastAccess& data,
                                       QanBHJHuffmanCollector* collectors, QanBHJHuffmanEncoder* encoders)
{
    using Mgr = QanZPixelCopyMgr;
    const Mgr::QanZPixelCopyFastAccessElm* blockElm = data.GetBlock();
    const Mgr::QanZPixelCopyAccessTableElm* tableElm = data.GetAccessTable();
    const uint8_t* block = blockElm ? blockElm->m_Data : nullptr;
    const int64_t blockBytes = blockElm ? blockElm->GetValidCount() : 0;
    const int32_t* table = tableElm ? tableElm->m_Data : nullptr;
    const int32_t columns = data.m_nBlockCols;
    const int32_t rows = data.m_nBlockRows;
    if (collectors)
        m_GroupCounts.clear();
    int16_t prevX = 0, prevY = 0, prevN = 0;
    std::vector<SubPrediction> predictions;
    int64_t elements = 0;
    // An element: its position against the previous one, its count against the
    // previous count, then its sub-points against those of the same index.
    auto element = [&](int16_t x, int16_t y, int16_t n, const uint8_t* subs) {
        Difference(collectors, encoders, 0, x - prevX);
        Difference(collectors, encoders, 0, y - prevY);
        Difference(collectors, encoders, 1, n - prevN);
        prevX = x;
        prevY = y;
        prevN = n;
        if (n > 0 && static_cast<size_t>(n) > predictions.size())
            predictions.resize(static_cast<size_t>(n));
        for (int32_t k = 0; k < n; ++k) {
            const uint8_t* s = subs + static_cast<size_t>(k) * Mgr::kRecordBytes;
            const int16_t dx = static_cast<int16_t>(ReadInt16(s) - x);
            const int16_t dy = static_cast<int16_t>(ReadInt16(s + 2) - y);
            const int16_t value = ReadInt16(s + 4);
            SubPrediction& p = predictions[static_cast<size_t>(k)];
            Difference(collectors, encoders, 2, dx - p.dx);
            Difference(collectors, encoders, 2, dy - p.dy);
            Difference(collectors, encoders, 3, value - p.value);
            p = SubPrediction{dx, dy, value};
        }
        ++elements;
    };
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
            const int32_t offset = table[static_cast<size_t>(r) * columns + c];
            if (offset == -1)
                continue;
            if (offset < 0 || offset + int64_t{Mgr::kGroupHeaderBytes} > blockBytes)
                return false;
            const uint8_t* group = block + offset;
            const int32_t count = ReadInt32(group);
            const int32_t size = ReadInt32(group + 4);
            if (size <= Mgr::kGroupHeaderBytes) {
                // No element record: one element at the cell's origin.
                element(static_cast<int16_t>(Mgr::kCellWidth * c), static_cast<int16_t>(Mgr::kCellHeight * r), 0,
                        nullptr);
                if (collectors)
                    m_GroupCounts.push_back(1);
            } else {
                if (size > blockBytes - offset || count < 0)
                    return false;
                const uint8_t* p = group + Mgr::kGroupHeaderBytes;
                const uint8_t* end = group + size;
                for (int32_t e = 0; e < count; ++e) {
                    if (end - p < Mgr::kRecordBytes)
                        return false;
                    const int16_t n = ReadInt16(p + 4);
                    if (n < 0 || end - p - Mgr::kRecordBytes < static_cast<int64_t>(n) * Mgr::kRecordBytes)
                        return false;
                    element(ReadInt16(p), ReadInt16(p + 2), n, p + Mgr::kRecordBytes);
                    p += Mgr::kRecordBytes * (1 + static_cast<int64_t>(n));
                }
                if (collectors)
                    m_GroupCounts.push_back(count);
            }
            if (!ProgressStep(1))
                return false;
        }
    }
    // The stream carries exactly the data set's element count.
    return elements == static_cast<int64_t>(data.m_nRecords);
}

bool QanBHJLossLessEncoder::Encode(QanZPixelCopyMgr::QanZPixelCopyFastAccess* data, QanZStorage* storage)
{
    using Mgr = QanZPixelCopyMgr;
    m_Error = 0;
    m_bStreamComplete = false;
    m_bContinue.store(true, std::memory_order_release);
    if (!data || !storage || data->m_nRecords < 0 || data->m_nBlocks < 0)
        return false;
    const Mgr::QanZPixelCopyFastAccessElm* blockElm = data->GetBlock();
    const Mgr::QanZPixelCopyAccessTableElm* tableElm = data->GetAccessTable();
    const int64_t cells = static_cast<int64_t>(data->m_nBlockCols) * data->m_nBlockRows;
    // Grid size and group counts go into 16-bit header fields.
    if (data->m_nBlockCols < 0 || data->m_nBlockRows < 0 || data->m_nBlockCols > 65535 ||
        data->m_nBlockRows > 65535 || (cells > 0 && (!blockElm || !tableElm || tableElm->GetValidCount() < cells)))
        return false;
    const int32_t elements = data->m_nRecords;
    SetUpFrame(16, elements % 65536, elements / 65536, 4);
    const QanBHJScanInfo scan{1, 1, 0, 0, -1};
    {
        QanZSemaphoreX::ScopedExLock lock(&m_ProgressLock, QANZ_HERE);
        m_ExpectedSteps = static_cast<int32_t>(std::min<int64_t>(cells * 2, INT32_MAX));
        m_StepsDone = 0;
        m_LastProgress = 0;
        m_ProgressDivisor = std::max(1, m_ExpectedSteps / 100);
    }
    QanBHJHuffmanCollector collectors[kJpegMaxComponents];
    if (!ElementPass(*data, collectors, nullptr))
        return false;
    // The header lists one 16-bit count per group and must fit one segment.
    const bool flag = data->m_bPatch;
    const int64_t headerBytes = kPixelCopyHeaderBytes + 2 * static_cast<int64_t>(m_GroupCounts.size()) + (flag ? 2 : 0);
    if (static_cast<int64_t>(m_GroupCounts.size()) != data->m_nBlocks || headerBytes > QanZJpegAppContainer::kMaxPayload)
        return false;
    for (int32_t count : m_GroupCounts)
        if (count > 65535)
            return false;
    for (int32_t c = 0; c < 4; ++c)
        collectors[c].MakeTable(&m_Frame.m_DCSpecs[c]);
    if (!Open(storage))
        return false;
    m_Output.SetTarget(this);
    try {
        std::vector<uint8_t> header(kPixelCopyId, kPixelCopyId + kPixelCopyIdLength);
        PutBE32(header, blockElm ? blockElm->GetValidCount() : 0);
        PutBE32(header, data->m_nBlocks);
        PutBE16(header, data->m_nBlockCols);
        PutBE16(header, data->m_nBlockRows);
        for (int32_t count : m_GroupCounts)
            PutBE16(header, count);
        if (flag)
            PutBE16(header, 1);
        // The header replaces any APP0 segment of an earlier stream.
        if (m_pAppContainer)
            m_pAppContainer->DeleteSegment(0, -1);
        if (!AddAppSegment(0, header.data(), static_cast<int32_t>(header.size()), nullptr))
            QanBHError::Throw(QanBHJXERR(kJpegErrNoMemory));
        WriteSOI();
        WriteAppSegments(0, 0);
        const bool written = WriteLosslessScan(scan, [&](QanBHJHuffmanEncoder* encoders) {
            return ElementPass(*data, nullptr, encoders);
        });
        Close();
        m_bStreamComplete = written;
        return written;
    } catch (const QanBHError& error) {
        if (!error.IsProblem(kJpegProblemWrite))
            m_Error = kJpegEncErrStream;
        Close();
        return false;
    }
}
