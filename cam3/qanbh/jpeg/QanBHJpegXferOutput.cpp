// The output half of the transcoder: the output frame, the coefficient
// transforms, the statistics pass that makes optimised Huffman tables, and the
// writing of the tables, frame, scan header and entropy-coded data.
#include <algorithm>
#include <new>

#include "cam3/qanbh/jpeg/QanBHJpegXferBase.h"

namespace {

using namespace QanBHJMarker;

int32_t SymbolCount(const QanBHJHuffmanSpec& spec)
{
    int32_t total = 0;
    for (int32_t n : spec.m_Counts)
        total += n;
    return std::min(total, 256);
}

} // namespace

void QanBHJpegXferBase::MakeOutputFrame(QanBHJFrameInfo* out, int32_t type)
{
    *out = m_Frame;
    const int32_t count = std::clamp(m_Frame.m_ComponentCount, 0, kJpegMaxComponents);
    int32_t rh = 1;
    int32_t rv = 1;
    for (int32_t c = 0; c < count; ++c) {
        rh = std::max(rh, m_Frame.m_Components[c].m_HRatio);
        rv = std::max(rv, m_Frame.m_Components[c].m_VRatio);
    }
    const int32_t w = m_Frame.m_Width;
    const int32_t h = m_Frame.m_Height;
    QanBHJMCUGeometry& g = out->m_Geometry;
    const bool quarter = type == kTypeRotate90 || type == kTypeRotate270;
    switch (type) {
    case kTypeRotate90:
        out->m_Width = h / (8 * rv) * (8 * rv);
        out->m_Height = w;
        break;
    case kTypeRotate180:
        out->m_Width = w / (8 * rh) * (8 * rh);
        out->m_Height = h / (8 * rv) * (8 * rv);
        break;
    case kTypeRotate270:
        out->m_Width = h;
        out->m_Height = w / (8 * rh) * (8 * rh);
        break;
    default:
        break;
    }
    if (quarter) {
        for (int32_t c = 0; c < count; ++c) {
            std::swap(g.m_H[c], g.m_V[c]);
            std::swap(out->m_Components[c].m_HRatio, out->m_Components[c].m_VRatio);
        }
        std::swap(out->m_XDensity, out->m_YDensity);
    }
    g.m_HMax = g.m_VMax = 1;
    for (int32_t c = 0; c < count; ++c) {
        g.m_HMax = std::max(g.m_HMax, g.m_H[c]);
        g.m_VMax = std::max(g.m_VMax, g.m_V[c]);
    }
    g.m_MCUsAcross = out->m_Width > 0 ? (out->m_Width - 1) / (8 * g.m_HMax) + 1 : 0;
    g.m_MCURows = out->m_Height > 0 ? (out->m_Height - 1) / (8 * g.m_VMax) + 1 : 0;
    out->m_RestartInterval = 0;
}

int32_t QanBHJpegXferBase::SourceMCU(int32_t i) const
{
    const int32_t W = m_OutFrame.m_Geometry.m_MCUsAcross;
    const int32_t R = m_OutFrame.m_Geometry.m_MCURows;
    const int32_t win = m_Frame.m_Geometry.m_MCUsAcross;
    const int32_t r = i / W;
    const int32_t c = i % W;
    switch (m_Type) {
    case kTypeScramble: return m_pXferTable ? m_pXferTable->m_pEntries[i] : i;
    case kTypeRotate90: return (W - 1 - c) * win + r;
    case kTypeRotate180: return (R - 1 - r) * win + (W - 1 - c);
    case kTypeRotate270: return c * win + (R - 1 - r);
    default: return i;
    }
}

bool QanBHJpegXferBase::GetTransformedMcuBlocks(const QanBHJMCUGeometry& geometry, int32_t mcuIndex, int16_t** blocks)
{
    m_pCoefWriter->GetMCUBlocks(geometry, SourceMCU(mcuIndex), blocks);
    const int32_t n = geometry.m_Blocks[0];
    int32_t order[4] = {0, 1, 2, 3};
    bool reorder = false;
    const QanBHJComponentInfo& second = m_Frame.m_Components[1];
    const bool hasSecond = m_Frame.m_ComponentCount > 1;
    switch (m_Type) {
    case kTypeRotate90:
        if (n == 4) {
            const int32_t o[4] = {2, 0, 3, 1};
            std::copy(o, o + 4, order);
            reorder = true;
        } else if (n == 2 && hasSecond && second.m_VRatio == 2) {
            order[0] = 1;
            order[1] = 0;
            reorder = true;
        }
        break;
    case kTypeRotate180:
        if (n >= 2 && n <= 4) {
            for (int32_t k = 0; k < n; ++k)
                order[k] = n - 1 - k;
            reorder = true;
        }
        break;
    case kTypeRotate270:
        if (n == 4) {
            const int32_t o[4] = {1, 3, 0, 2};
            std::copy(o, o + 4, order);
            reorder = true;
        } else if (n == 2 && hasSecond && second.m_HRatio == 2) {
            order[0] = 1;
            order[1] = 0;
            reorder = true;
        }
        break;
    default:
        break;
    }
    if (reorder) {
        int16_t* first[4];
        std::copy(blocks, blocks + n, first);
        for (int32_t k = 0; k < n; ++k)
            blocks[k] = first[order[k]];
    }
    return true;
}

void QanBHJpegXferBase::TransformBlock(int16_t* block)
{
    switch (m_Type) {
    case kTypeScramble: QanBHXferTable::ApplyQuarterTurn(block, m_pXferTable->NextQuarterTurn()); break;
    case kTypeRotate90: QanBHXferTable::ApplyQuarterTurn(block, 1); break;
    case kTypeRotate180: QanBHXferTable::ApplyQuarterTurn(block, 2); break;
    case kTypeRotate270: QanBHXferTable::ApplyQuarterTurn(block, 3); break;
    default: break;
    }
}

void QanBHJpegXferBase::TransformAndCollect()
{
    QanBHJFrameInfo& out = m_OutFrame;
    out.m_ScanCount = 1;
    out.m_QuantTableCount = m_Frame.m_QuantTableCount;
    out.m_DCTableCount = m_Frame.m_DCTableCount;
    out.m_ACTableCount = m_Frame.m_ACTableCount;
    const int32_t count = m_Frame.m_ComponentCount;
    for (int32_t c = 0; c < count; ++c) {
        const QanBHJComponentInfo& in = m_Frame.m_Components[c];
        out.m_Components[c].m_Id = in.m_Id;
        out.m_Components[c].m_DCTable = in.m_DCTable;
        out.m_Components[c].m_ACTable = in.m_ACTable;
        out.m_Components[c].m_QuantTable = in.m_QuantTable;
    }
    const int32_t tables = std::clamp(out.m_DCTableCount, 0, kJpegMaxTables);
    QanBHJHuffmanCollector collectors[kJpegMaxTables];
    for (int32_t j = 0; j < tables; ++j)
        collectors[j].SetScan(&m_OutScan);
    QanBHJHuffmanCollector::ComponentState states[kJpegMaxComponents];
    const QanBHJMCUGeometry& g = m_Frame.m_Geometry;
    const int64_t total = static_cast<int64_t>(out.m_Geometry.m_MCUsAcross) * out.m_Geometry.m_MCURows;
    const int32_t interval = out.m_RestartInterval;
    auto restart = [&]() {
        for (int32_t c = 0; c < count; ++c) {
            const int32_t d = m_Frame.m_Components[c].m_DCTable;
            if (d < tables)
                collectors[d].FlushEobRun(&states[c]);
            states[c] = QanBHJHuffmanCollector::ComponentState();
        }
    };
    int16_t* blocks[QanBHJCoefWriterBase::kMaxMCUBlocks];
    for (int64_t i = 0; i < total; ++i) {
        GetTransformedMcuBlocks(g, static_cast<int32_t>(i), blocks);
        for (int32_t k = 0; k < g.m_BlocksPerMCU && k < QanBHJCoefWriterBase::kMaxMCUBlocks; ++k)
            TransformBlock(blocks[k]);
        int32_t n = 0;
        for (int32_t c = 0; c < count; ++c) {
            const int32_t d = m_Frame.m_Components[c].m_DCTable;
            for (int32_t k = 0; k < g.m_Blocks[c]; ++k, ++n)
                if (d < tables)
                    collectors[d].Count(blocks[n], &states[c]);
        }
        if (interval > 0 && (i + 1) % interval == 0)
            restart();
    }
    restart();
    for (int32_t j = 0; j < tables; ++j)
        if (!collectors[j].MakeTables(&out.m_DCSpecs[j], &out.m_ACSpecs[j]))
            QanBHError::Throw(QanBHJXERR(kJpegErrTableClass));
}

void QanBHJpegXferBase::WriteHuffmanTables(const QanBHJFrameInfo& out, int32_t)
{
    const int32_t tables = std::clamp(out.m_DCTableCount, 0, kJpegMaxTables);
    auto putTable = [this](int32_t classAndNumber, const QanBHJHuffmanSpec& spec) {
        const uint8_t head = static_cast<uint8_t>(classAndNumber);
        Put(&head, 1);
        uint8_t counts[16];
        for (int32_t n = 0; n < 16; ++n)
            counts[n] = static_cast<uint8_t>(spec.m_Counts[n]);
        Put(counts, 16);
        Put(spec.m_Symbols, SymbolCount(spec));
    };
    const uint8_t marker[2] = {0xFF, static_cast<uint8_t>(kDHT)};
    if (m_bExifRewritten) {
        int32_t length = 2;
        for (int32_t j = 0; j < tables; ++j)
            length += 34 + SymbolCount(out.m_DCSpecs[j]) + SymbolCount(out.m_ACSpecs[j]);
        Put(marker, 2);
        Put16(length);
        for (int32_t j = 0; j < tables; ++j) {
            putTable(j, out.m_DCSpecs[j]);
            putTable(16 + j, out.m_ACSpecs[j]);
        }
        return;
    }
    for (int32_t j = 0; j < tables; ++j) {
        bool dc = false;
        bool ac = false;
        for (int32_t c = 0; c < out.m_ComponentCount; ++c) {
            if (out.m_Components[c].m_DCTable != j)
                continue;
            dc = dc || (m_OutScan.m_Ss == 0 && m_OutScan.m_Ah == 0);
            ac = ac || m_OutScan.m_Se > 0;
        }
        if (dc) {
            Put(marker, 2);
            Put16(19 + SymbolCount(out.m_DCSpecs[j]));
            putTable(j, out.m_DCSpecs[j]);
        }
        if (ac) {
            Put(marker, 2);
            Put16(19 + SymbolCount(out.m_ACSpecs[j]));
            putTable(16 + j, out.m_ACSpecs[j]);
        }
    }
}

void QanBHJpegXferBase::WriteRestartInterval(const QanBHJFrameInfo& out)
{
    if (out.m_RestartInterval == 0)
        return;
    const uint8_t payload[2] = {static_cast<uint8_t>(out.m_RestartInterval >> 8),
                                static_cast<uint8_t>(out.m_RestartInterval)};
    WriteSegment(kDRI, payload, 2);
}

void QanBHJpegXferBase::WriteFrameHeader(int32_t marker, const QanBHJFrameInfo& out)
{
    const int32_t n = std::clamp(out.m_ComponentCount, 0, kJpegMaxComponents);
    uint8_t payload[6 + 3 * kJpegMaxComponents];
    payload[0] = static_cast<uint8_t>(out.m_Precision);
    payload[1] = static_cast<uint8_t>(out.m_Height >> 8);
    payload[2] = static_cast<uint8_t>(out.m_Height);
    payload[3] = static_cast<uint8_t>(out.m_Width >> 8);
    payload[4] = static_cast<uint8_t>(out.m_Width);
    payload[5] = static_cast<uint8_t>(n);
    for (int32_t c = 0; c < n; ++c) {
        payload[6 + 3 * c] = static_cast<uint8_t>(out.m_Components[c].m_Id);
        payload[7 + 3 * c] = static_cast<uint8_t>(out.m_Geometry.m_H[c] * 16 + out.m_Geometry.m_V[c]);
        payload[8 + 3 * c] = static_cast<uint8_t>(out.m_Components[c].m_QuantTable);
    }
    WriteSegment(marker, payload, 6 + 3 * n);
}

void QanBHJpegXferBase::WriteScanHeader(int32_t)
{
    const QanBHJFrameInfo& out = m_OutFrame;
    const int32_t n = std::clamp(out.m_ComponentCount, 0, kJpegMaxComponents);
    uint8_t payload[4 + 2 * kJpegMaxComponents];
    payload[0] = static_cast<uint8_t>(n);
    for (int32_t c = 0; c < n; ++c) {
        payload[1 + 2 * c] = static_cast<uint8_t>(out.m_Components[c].m_Id);
        payload[2 + 2 * c] = static_cast<uint8_t>(17 * out.m_Components[c].m_DCTable);
    }
    payload[1 + 2 * n] = static_cast<uint8_t>(m_OutScan.m_Ss);
    payload[2 + 2 * n] = static_cast<uint8_t>(m_OutScan.m_Se);
    payload[3 + 2 * n] = 0;
    WriteSegment(kSOS, payload, 4 + 2 * n);
}

bool QanBHJpegXferBase::WriteScan()
{
    const QanBHJFrameInfo& out = m_OutFrame;
    const int32_t count = out.m_ComponentCount;
    delete m_pBitWriter;
    m_pBitWriter = new (std::nothrow) QanBHJWriteBitBuffer(m_pOutput);
    if (!m_pBitWriter)
        QanBHError::Throw(QanBHJXERR(kJpegErrNoMemory));
    for (int32_t c = 0; c < count; ++c) {
        const int32_t d = out.m_Components[c].m_DCTable;
        if (d < 0 || d >= out.m_DCTableCount || d >= kJpegMaxTables ||
            out.m_Components[c].m_QuantTable >= out.m_QuantTableCount)
            return false;
        if (!QanBHJHuffmanEncodeBase::MakeCodeTables(&m_pEncodeTables[d], out.m_DCSpecs[d], out.m_ACSpecs[d]) ||
            !m_Encoders[c].SetScan(m_pBitWriter, &m_OutScan, &m_pEncodeTables[d]))
            return false;
        m_Encoders[c].m_LastDC = 0;
        m_Encoders[c].m_EobRun = 0;
    }
    WriteScanHeader(0);
    const QanBHJMCUGeometry& g = m_Frame.m_Geometry;
    const int64_t total = static_cast<int64_t>(out.m_Geometry.m_MCUsAcross) * out.m_Geometry.m_MCURows;
    const int32_t interval = out.m_RestartInterval;
    int32_t restarts = 0;
    int16_t* blocks[QanBHJCoefWriterBase::kMaxMCUBlocks];
    for (int64_t i = 0; i < total; ++i) {
        GetTransformedMcuBlocks(g, static_cast<int32_t>(i), blocks);
        int32_t n = 0;
        for (int32_t c = 0; c < count; ++c)
            for (int32_t k = 0; k < g.m_Blocks[c]; ++k)
                m_Encoders[c].Encode(blocks[n++]);
        if (interval > 0 && (i + 1) % interval == 0 && i + 1 < total) {
            for (int32_t c = 0; c < count; ++c) {
                m_Encoders[c].FlushEobRun();
                m_Encoders[c].ResetPredictors();
            }
            m_pBitWriter->Flush();
            const uint8_t marker[2] = {0xFF, static_cast<uint8_t>(0xD0 + restarts % 8)};
            Put(marker, 2);
            ++restarts;
        }
    }
    for (int32_t c = 0; c < count; ++c)
        m_Encoders[c].FlushEobRun();
    m_pBitWriter->Flush();
    return true;
}

void QanBHJpegXferBase::WriteTransposedQuantTables(const QanBHJSegment& segment)
{
    const int32_t length = static_cast<int32_t>(segment.m_pEnd - segment.m_pData);
    if (!segment.m_pData || length % 65 != 0)
        QanBHError::Throw(QanBHJXERR(kJpegErrTableClass));
    uint8_t payload[4 * 65];
    if (length > static_cast<int32_t>(sizeof payload))
        QanBHError::Throw(QanBHJXERR(kJpegErrTableNumber));
    // Inverse of the zigzag order: natural index -> zigzag position.
    int32_t zigzagOf[64];
    for (int32_t k = 0; k < 64; ++k)
        zigzagOf[g_QanBHJNaturalOrder[k]] = k;
    for (int32_t t = 0; t < length / 65; ++t) {
        const uint8_t* in = segment.m_pData + 65 * t;
        uint8_t* out = payload + 65 * t;
        // Only 8-bit tables come in 65-byte pieces; 16-bit ones are not turned.
        if (in[0] >> 4)
            QanBHError::Throw(QanBHJXERR(kJpegErrTableClass));
        out[0] = in[0];
        for (int32_t i = 0; i < 8; ++i)
            for (int32_t j = 0; j < 8; ++j)
                out[1 + zigzagOf[8 * i + j]] = in[1 + zigzagOf[8 * j + i]];
    }
    WriteSegment(kDQT, payload, length);
}
