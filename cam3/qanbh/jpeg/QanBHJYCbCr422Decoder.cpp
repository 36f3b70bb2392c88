#include "cam3/qanbh/jpeg/QanBHJYCbCr422Decoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "cam3/qanbh/jpeg/QanBHError.h"
#include "cam3/qanbh/jpeg/QanBHJHuffmanDecoder.h"

namespace {

// Reports an MCU row to a progress object; false when it asks to stop.
bool ReportRow(QanZProgress* progress, int32_t row, int32_t rows)
{
    progress->SetTotal(rows);
    progress->Set(row);
    return !progress->IsCancelled();
}

// The next symbol of a table; missing bits at a marker read as zeros.
inline int32_t DecodeSymbol(QanBHJYCbCr422Decoder* d, const QanBHJHuffDTable* table)
{
    const int32_t L = table->m_MaxLength;
    if (d->m_BitCount < L)
        d->FillBits();
    const uint32_t peek = d->m_BitBuffer >> (32 - L);
    if (peek >= table->m_CoveredEnd)
        QanBHError::Throw(QanBHJXPROBLEM(kJpegProblemBadCode));
    const int32_t symbol = table->m_Symbols.m_Data[peek];
    const int32_t length = table->m_CodeLength[symbol];
    d->m_BitBuffer <<= length;
    d->m_BitCount -= length;
    return symbol;
}

inline void DecodeDC(QanBHJYCbCr422Decoder* d, int16_t* coef, int32_t component)
{
    const QanBHJHuffDTable* table = d->m_pHuffTables[3 + component];
    const int32_t L = table->m_MaxLength;
    if (d->m_BitCount < L)
        d->FillBits();
    const uint32_t peek = d->m_BitBuffer >> (32 - L);
    int32_t s = 0;
    int32_t value = 0;
    if (peek >= table->m_CoveredEnd) {
        QanBHError::Throw(QanBHJXPROBLEM(kJpegProblemBadCode));
    } else {
        s = table->m_Symbols.m_Data[peek];
        const int32_t length = table->m_CodeLength[s];
        if (s <= 16 && table->m_ValueMask[s] != 0) {
            value = static_cast<int32_t>((peek >> (L - length - s)) & table->m_ValueMask[s]);
            const int32_t n = length + s;
            d->m_BitBuffer = n >= 32 ? 0 : d->m_BitBuffer << n;
            d->m_BitCount -= n;
        } else {
            d->m_BitBuffer <<= length;
            d->m_BitCount -= length;
            if (s > 16)
                s = 0; // a corrupt category: its bits are not read
            else if (s > 0)
                value = static_cast<int32_t>(d->ReceiveBits(s));
        }
    }
    if (s > 0)
        d->m_Pred[component] += QanBHJExtend(value, s);
    coef[0] = static_cast<int16_t>(d->m_Pred[component]);
}

// AC coefficients below the bound are stored, the rest decoded and skipped.
template <int32_t Bound>
inline void DecodeAC(QanBHJYCbCr422Decoder* d, int16_t* coef, int32_t component)
{
    const QanBHJHuffDTable* table = d->m_pHuffTables[component];
    int32_t k = 1;
    while (k < Bound) {
        if (d->m_BitCount < 16)
            d->FillBits();
        // Code and value bits within the next 9 real bits: one lookup.
        if (d->m_BitCount >= QanBHJHuffDTable::kFastBits) {
            const QanBHJHuffDTable::FastAC& fast =
                table->m_FastAC[d->m_BitBuffer >> (32 - QanBHJHuffDTable::kFastBits)];
            if (fast.m_Length != 0) {
                d->m_BitBuffer <<= fast.m_Length;
                d->m_BitCount -= fast.m_Length;
                if (fast.m_Run == QanBHJHuffDTable::kEndOfBlock)
                    return;
                k += fast.m_Run;
                if (k > 63)
                    QanBHError::Throw(QanBHJXPROBLEM(kJpegProblemAcIndex));
                if (fast.m_Value != 0)
                    coef[g_QanBHJNaturalOrder[k]] = fast.m_Value;
                ++k;
                continue;
            }
        }
        const int32_t rs = DecodeSymbol(d, table);
        if (rs == 0)
            return;
        k += rs >> 4;
        if (k > 63)
            QanBHError::Throw(QanBHJXPROBLEM(kJpegProblemAcIndex));
        const int32_t s = rs & 15;
        if (s) {
            const int32_t v = static_cast<int32_t>(d->ReceiveBits(s));
            coef[g_QanBHJNaturalOrder[k]] = static_cast<int16_t>(QanBHJExtend(v, s));
        }
        ++k;
    }
    while (k <= 63) {
        if (d->m_BitCount < 16)
            d->FillBits();
        if (d->m_BitCount >= QanBHJHuffDTable::kFastBits) {
            const QanBHJHuffDTable::FastAC& fast =
                table->m_FastAC[d->m_BitBuffer >> (32 - QanBHJHuffDTable::kFastBits)];
            if (fast.m_Length != 0) {
                d->m_BitBuffer <<= fast.m_Length;
                d->m_BitCount -= fast.m_Length;
                if (fast.m_Run == QanBHJHuffDTable::kEndOfBlock)
                    return;
                k += fast.m_Run + 1;
                continue;
            }
        }
        const int32_t rs = DecodeSymbol(d, table);
        if (rs == 0)
            return;
        k += rs >> 4;
        const int32_t s = rs & 15;
        if (s)
            d->SkipBits(s);
        ++k;
    }
}

} // namespace

QanBHJYCbCr422Decoder::QanBHJYCbCr422Decoder()
{
    std::memset(m_Coef, 0, sizeof m_Coef);
    std::memset(m_Sample, 0, sizeof m_Sample);
}

QanBHJYCbCr422Decoder::~QanBHJYCbCr422Decoder()
{
    Finish();
}

uint8_t* QanBHJYCbCr422Decoder::GetLinePointer(int32_t)
{
    return nullptr;
}

// --- Set-up ----------------------------------------------------------------------

bool QanBHJYCbCr422Decoder::SelectLayout(const QanBHJFrameInfo* frame, bool force)
{
    m_Layout = kLayoutUnset;
    m_pfnMCULoop = nullptr;
    const QanBHJComponentInfo* c = frame->m_Components;
    const int32_t blocks = frame->m_Geometry.m_BlocksPerMCU;
    if (frame->m_ColourType == kJpegColourGrey && frame->m_ComponentCount == 1) {
        m_Layout = YCCLAYOUT_GRAY;
        m_pfnMCULoop = DecodeMCUsGray;
        return blocks == 1;
    }
    if ((frame->m_ColourType != kJpegColourYCbCr && !force) || frame->m_ComponentCount != 3 || c[0].m_HRatio != 1 ||
        c[0].m_VRatio != 1 || c[1].m_HRatio != c[2].m_HRatio || c[1].m_VRatio != c[2].m_VRatio)
        return false;
    // Each layout decodes a fixed list of blocks: the frame must code exactly those.
    if (c[1].m_HRatio == 2 && c[1].m_VRatio == 1) {
        m_Layout = YCCLAYOUT_H2V1;
        m_pfnMCULoop = DecodeMCUs2Y;
        return blocks == 4;
    }
    if (c[1].m_HRatio == 1 && c[1].m_VRatio == 2) {
        m_Layout = YCCLAYOUT_H1V2;
        m_pfnMCULoop = DecodeMCUs2Y;
        return blocks == 4;
    }
    if (c[1].m_HRatio == 2 && c[1].m_VRatio == 2) {
        m_Layout = YCCLAYOUT_H2V2;
        m_pfnMCULoop = DecodeMCUs4Y;
        return blocks == 6;
    }
    if (c[1].m_HRatio == 1 && c[1].m_VRatio == 1) {
        m_Layout = YCCLAYOUT_H1V1;
        m_pfnMCULoop = DecodeMCUs1Y;
        return blocks == 3;
    }
    return false;
}

bool QanBHJYCbCr422Decoder::SelectBlockDecoder(int32_t& scale, int32_t& zone)
{
    if (scale == 8)
        zone = 0;
    switch (zone) {
    case 0:
        m_pfnBlock = DecodeBlockDCOnly;
        m_pfnIDCT = nullptr;
        m_pfnIDCTSse2 = nullptr;
        scale = 8;
        return true;
    case 2:
        m_pfnBlock = DecodeBlockZone2;
        m_pfnIDCT = InverseDCTZone2;
        m_pfnIDCTSse2 = InverseDCTZone2Sse2;
        return true;
    case 4:
        m_pfnBlock = DecodeBlockZone4;
        m_pfnIDCT = InverseDCTZone4;
        m_pfnIDCTSse2 = InverseDCTZone4Sse2;
        return true;
    case 6:
        m_pfnBlock = DecodeBlockZone6;
        m_pfnIDCT = InverseDCTZone6;
        m_pfnIDCTSse2 = InverseDCTZone6Sse2;
        return true;
    case 8:
        m_pfnBlock = DecodeBlockZone8;
        m_pfnIDCT = InverseDCTZone8;
        m_pfnIDCTSse2 = InverseDCTZone8Sse2;
        return true;
    default:
        return false;
    }
}

bool QanBHJYCbCr422Decoder::BindComponents(const QanBHJScanHeader* scan, QanBHJFrameInfo* frame,
                                           QanBHJHuffDTable* dcTables, QanBHJHuffDTable* acTables)
{
    m_pFrame = frame;
    const int32_t count = std::min(frame->m_ComponentCount, 3);
    for (int32_t i = 0; i < count; ++i) {
        const QanBHJComponentInfo& c = frame->m_Components[i];
        if (!(scan->m_ComponentMask & (1 << i)))
            return false;
        if (c.m_DCTable >= kJpegMaxTables || c.m_ACTable >= kJpegMaxTables || c.m_QuantTable >= kJpegMaxTables ||
            (frame->m_DCTableCount != 0 && c.m_DCTable >= frame->m_DCTableCount) ||
            (frame->m_ACTableCount != 0 && c.m_ACTable >= frame->m_ACTableCount) ||
            (frame->m_QuantTableCount != 0 && c.m_QuantTable >= frame->m_QuantTableCount))
            return false;
        // Every component needs built tables (a table may come from an earlier image).
        if (!dcTables[c.m_DCTable].IsBuilt() || !acTables[c.m_ACTable].IsBuilt())
            return false;
        m_pHuffTables[3 + i] = &dcTables[c.m_DCTable];
        m_pHuffTables[i] = &acTables[c.m_ACTable];
        m_Pred[i] = 0;
        m_IDCT[i].SetTable(frame->m_QuantTables[c.m_QuantTable]);
        m_DCQuant[i] = frame->m_QuantTables[c.m_QuantTable][0];
    }
    return true;
}

bool QanBHJYCbCr422Decoder::SetGeometry(QanBHJFrameInfo* frame, int32_t scale)
{
    // A frame without lines or columns holds no image (its height from a DNL
    // segment is not read here).
    if (frame->m_Width < 1 || frame->m_Height < 1)
        return false;
    const QanBHJMCUGeometry& g = frame->m_Geometry;
    m_Scale = scale;
    m_MCUWidth = g.m_HMax * 8 / scale;
    m_MCUHeight = g.m_VMax * 8 / scale;
    const int64_t paddedWidth = static_cast<int64_t>(m_MCUWidth) * g.m_MCUsAcross;
    const int64_t paddedHeight = static_cast<int64_t>(m_MCUHeight) * g.m_MCURows;
    if (paddedWidth > INT32_MAX / 4 || paddedHeight > INT32_MAX / 4)
        return false;
    m_PaddedWidth = static_cast<int32_t>(paddedWidth);
    m_PaddedHeight = static_cast<int32_t>(paddedHeight);
    if (scale == 8) {
        m_OutWidth = m_PaddedWidth;
        m_OutHeight = m_PaddedHeight;
    } else {
        m_OutWidth = frame->m_Width / scale;
        m_OutHeight = frame->m_Height / scale;
    }
    frame->m_OutputWidth = m_OutWidth;
    frame->m_OutputHeight = m_OutHeight;
    return m_OutWidth >= 1 && m_OutHeight >= 1 && m_PaddedWidth >= 1 && m_PaddedHeight >= 1;
}

bool QanBHJYCbCr422Decoder::Attach(QanBHJReadBuffer* readBuffer, QanBHJFrameInfo* frame, QanBHJScanHeader* scan,
                                   QanZProgress* progress, bool ok)
{
    if (ok) {
        m_pReadBuffer = readBuffer;
        m_InMemory = readBuffer->m_bShared;
        m_pCur = m_InMemory ? readBuffer->m_pCur : nullptr;
        m_pEnd = m_InMemory ? readBuffer->m_pEnd : nullptr;
        m_pFrame = frame;
        m_pScan = scan;
        m_pProgress = progress;
        m_BitBuffer = 0;
        m_BitCount = 0;
        m_PendingMarker = 0;
        return true;
    }
    m_OutWidth = m_OutHeight = -1;
    m_MCUWidth = m_MCUHeight = -1;
    m_pfnColour = nullptr;
    m_pfnBlock = nullptr;
    m_pfnIDCT = nullptr;
    m_pfnIDCTSse2 = nullptr;
    m_pfnMCULoop = nullptr;
    m_pBitmap = nullptr;
    return false;
}

bool QanBHJYCbCr422Decoder::PrepareImage(QanBHJReadBuffer* readBuffer, QanBHJScanHeader* scan,
                                         QanBHJFrameInfo* frame, QanBHJHuffDTable* dcTables,
                                         QanBHJHuffDTable* acTables, int32_t zone, QanZTccb* bitmap, int32_t scale,
                                         QanZProgress* progress, bool force)
{
    bool ok = SelectLayout(frame, force) && SelectBlockDecoder(scale, zone) &&
              BindComponents(scan, frame, dcTables, acTables) && SetGeometry(frame, scale);
    if (ok && force && frame->m_ColourType != kJpegColourYCbCr)
        QanBHJCompToRGB::BuildTables();
    if (ok) {
        // Whole-image decoding writes into a TCCB of 4-byte pixels.
        if (!bitmap || bitmap->GetPixelSize() != QanZTccb::kPixelBytesBGRA32) {
            ok = false;
        } else {
            m_pBitmap = bitmap;
            m_BlockWidth = bitmap->GetBlockWidth();
            m_BlockHeight = bitmap->GetBlockHeight();
            ok = m_BlockAccess.Reset(new (std::nothrow) QanZTccbPixelBlock);
            m_RowStride = m_BlockWidth * 4;
            ok = ok && SelectTccbKernel(scale);
        }
    }
    return Attach(readBuffer, frame, scan, progress, ok);
}

void QanBHJYCbCr422Decoder::AddWrittenRect(int32_t x0, int32_t y0)
{
    const int32_t right = x0 + std::min(m_OutWidth - x0, m_MCUWidth);
    const int32_t bottom = y0 + std::min(m_OutHeight - y0, m_MCUHeight);
    QanZRect& w = m_WrittenRect;
    w.left = std::min(w.left, x0);
    w.top = std::min(w.top, y0);
    w.right = std::max(w.right, right);
    w.bottom = std::max(w.bottom, bottom);
    if (w.right - w.left < 0 || w.bottom - w.top < 0)
        w = QanZRect();
}

QanZRect QanBHJYCbCr422Decoder::Finish()
{
    if (m_pSequential && m_pBitmap) {
        m_pBitmap->CloseSequential(m_pSequential);
        m_pSequential = nullptr;
        m_pBitmap->ExtendImageRect(m_WrittenRect);
    }
    for (auto& line : m_DCLines)
        line.DeleteFunc();
    for (auto& line : m_PixelLines)
        line.DeleteFunc();
    if (m_LockedBlockX != -1 || m_LockedBlockY != -1) {
        if (m_pBitmap && m_BlockAccess.Get())
            m_pBitmap->UnlockBlock(m_BlockAccess.Get(), true);
        m_LockedBlockX = m_LockedBlockY = -1;
        if (m_pBitmap)
            m_pBitmap->ExtendImageRect(m_WrittenRect);
    }
    return m_WrittenRect;
}

// --- Bit reader --------------------------------------------------------------------

void QanBHJYCbCr422Decoder::FillBits()
{
    if (m_PendingMarker)
        return;
    // Zero bits consumed beyond the data left nothing in the buffer.
    if (m_BitCount < 0) {
        m_BitBuffer = 0;
        m_BitCount = 0;
    }
    if (m_BitCount > 24)
        return;
    auto next = [this]() -> int32_t {
        if (m_InMemory) {
            if (m_pCur >= m_pEnd)
                QanBHError::Throw(QanBHJXPROBLEM(kJpegProblemEndOfData));
            return *m_pCur++;
        }
        return m_pReadBuffer->NextByte();
    };
    // One byte into the buffer; false at a marker.
    auto take = [&]() -> bool {
        const int32_t b = next();
        if (b == 0xFF) {
            int32_t code = next();
            while (code == 0xFF)
                code = next();
            if (code != 0) {
                m_PendingMarker = static_cast<uint8_t>(code);
                if (!m_InMemory)
                    m_pReadBuffer->m_PendingMarker = static_cast<uint8_t>(code);
                return false;
            }
        }
        m_BitBuffer |= static_cast<uint32_t>(b) << (24 - m_BitCount);
        m_BitCount += 8;
        return true;
    };
    if (m_BitCount > 16) {
        take();
        return;
    }
    if (take())
        take();
}

void QanBHJYCbCr422Decoder::NeedBits(int32_t n)
{
    if (m_PendingMarker) {
        // An end of image inside the data ends it too: the rest of the image
        // is missing, not the marker.
        if (QanBHJIsInterruptingMarker(m_PendingMarker) || m_PendingMarker == QanBHJMarker::kEOI)
            QanBHError::Throw(QanBHJXMARKER(m_PendingMarker));
        m_PendingMarker = 0;
    }
    FillBits();
    if (m_BitCount < n)
        QanBHError::Throw(QanBHJXMARKER(m_PendingMarker));
}

void QanBHJYCbCr422Decoder::ResetBits()
{
    // Nothing is read here: after zero bits were consumed past a marker, a fill
    // would take (and drop) the first bytes behind the marker.
    m_BitBuffer = 0;
    m_BitCount = 0;
    m_PendingMarker = 0;
}

void QanBHJYCbCr422Decoder::HandBackMarker(int32_t code)
{
    m_pReadBuffer->m_PendingMarker = static_cast<uint8_t>(code);
    if (m_InMemory && m_pReadBuffer->m_pData && m_pCur >= m_pReadBuffer->m_pData &&
        m_pCur <= m_pReadBuffer->m_pData + m_pReadBuffer->m_Capacity)
        m_pReadBuffer->m_pCur = m_pCur;
}

int32_t QanBHJYCbCr422Decoder::ReadRestartMarker()
{
    if (m_InMemory)
        HandBackMarker(m_PendingMarker);
    const int32_t code = m_pReadBuffer->NextMarker();
    if (m_InMemory) {
        m_PendingMarker = static_cast<uint8_t>(code);
        m_pCur = m_pReadBuffer->m_pCur;
        m_pEnd = m_pReadBuffer->m_pEnd;
    }
    return code;
}

// --- Block decoders ------------------------------------------------------------------

void QanBHJYCbCr422Decoder::DecodeBlockZone8(QanBHJYCbCr422Decoder* d, int16_t* coef, int32_t component)
{
    std::memset(coef, 0, 64 * sizeof(int16_t));
    DecodeDC(d, coef, component);
    DecodeAC<64>(d, coef, component);
}

void QanBHJYCbCr422Decoder::DecodeBlockZone6(QanBHJYCbCr422Decoder* d, int16_t* coef, int32_t component)
{
    std::memset(coef + 1, 0, 45 * sizeof(int16_t));
    DecodeDC(d, coef, component);
    DecodeAC<47>(d, coef, component);
}

void QanBHJYCbCr422Decoder::DecodeBlockZone4(QanBHJYCbCr422Decoder* d, int16_t* coef, int32_t component)
{
    std::memset(coef + 1, 0, 27 * sizeof(int16_t));
    DecodeDC(d, coef, component);
    DecodeAC<25>(d, coef, component);
}

void QanBHJYCbCr422Decoder::DecodeBlockZone2(QanBHJYCbCr422Decoder* d, int16_t* coef, int32_t component)
{
    coef[1] = coef[8] = coef[9] = 0;
    DecodeDC(d, coef, component);
    DecodeAC<5>(d, coef, component);
}

void QanBHJYCbCr422Decoder::DecodeBlockDCOnly(QanBHJYCbCr422Decoder* d, int16_t* coef, int32_t component)
{
    DecodeDC(d, coef, component);
    DecodeAC<1>(d, coef, component);
}

// --- MCU loops -----------------------------------------------------------------------

int32_t QanBHJYCbCr422Decoder::GetBlockCount() const
{
    switch (m_Layout) {
    case YCCLAYOUT_H2V1:
    case YCCLAYOUT_H1V2:
        return 4;
    case YCCLAYOUT_H2V2:
        return 6;
    case YCCLAYOUT_H1V1:
        return 3;
    default:
        return 1;
    }
}

int32_t QanBHJYCbCr422Decoder::GetBlockComponent(int32_t k) const
{
    const int32_t luma = GetBlockCount() - (m_Layout == YCCLAYOUT_GRAY ? 0 : 2);
    return k < luma ? 0 : k - luma + 1;
}

void QanBHJYCbCr422Decoder::DecodeMCU(int32_t x, int32_t r)
{
    const int32_t count = GetBlockCount();
    for (int32_t k = 0; k < count; ++k) {
        const int32_t component = GetBlockComponent(k);
        m_pfnBlock(this, m_Coef[k], component);
        if (m_pfnIDCTSse2 && m_IDCT[component].m_bNarrow)
            m_pfnIDCTSse2(m_IDCT[component].m_Table16, m_Coef[k], m_Sample[k]);
        else if (m_pfnIDCT)
            m_pfnIDCT(m_IDCT[component].m_Table, m_Coef[k], m_Sample[k]);
    }
    m_pfnColour(this, x, r);
}

void QanBHJYCbCr422Decoder::StartRun()
{
    const int32_t interval = m_pFrame->m_RestartInterval;
    m_TotalMCUs = m_pFrame->m_Geometry.m_MCUsAcross * m_pFrame->m_Geometry.m_MCURows;
    m_NextRestart = interval - 1;
    m_RestartBase = interval;
    m_MCUCounter = 0;
    m_RestartCount = 0;
}

void QanBHJYCbCr422Decoder::HandleRestart()
{
    const int32_t interval = m_pFrame->m_RestartInterval;
    const int32_t code = ReadRestartMarker();
    if (!QanBHJIsRestartMarker(code)) {
        HandBackMarker(code);
        QanBHError::Throw(QanBHJXMARKER(code));
    }
    ResetBits();
    if (code - 0xD0 == (m_RestartCount & 7)) {
        m_MCUCounter = m_RestartBase + (code - 0xD0) * interval - 1;
        m_Pred[0] = m_Pred[1] = m_Pred[2] = 0;
    }
    ++m_RestartCount;
    if ((m_RestartCount & 7) == 0)
        m_RestartBase = m_MCUCounter + interval + 1;
    m_NextRestart = m_MCUCounter + interval;
}

void QanBHJYCbCr422Decoder::HandleMCUError(const QanBHError& error)
{
    if (error.m_Kind != QanBHError::kKindMarker)
        return;
    const int32_t interval = m_pFrame->m_RestartInterval;
    const int32_t code = error.m_Code;
    if (!QanBHJIsRestartMarker(code) || interval == 0)
        QanBHError::Throw(error);
    m_Pred[0] = m_Pred[1] = m_Pred[2] = 0;
    ResetBits();
    m_RestartCount &= 7;
    int32_t m = code - 0xD0;
    const int32_t d = m_NextRestart - m_MCUCounter;
    if (d < interval / 4 || d > (3 * interval) / 4) {
        if (static_cast<uint32_t>(m - m_RestartCount + 8) < 3)
            m += 8;
        m_MCUCounter = m_RestartBase + m * interval - 1;
        m_RestartCount = m + 1;
        if ((m_RestartCount & 7) == 0)
            m_RestartBase = m_MCUCounter + interval + 1;
        m_NextRestart = m_MCUCounter + interval;
    }
}

namespace {

// The whole-image loop shared by every layout.
bool RunMCULoop(QanBHJYCbCr422Decoder* d)
{
    QanBHJCompToRGB converter;
    converter.Setup(d->m_pFrame);
    d->StartRun();
    const QanBHJMCUGeometry& g = d->m_pFrame->m_Geometry;
    bool ok = true;
    // A stop asked through the progress object ends the run as cancelled.
    if (d->m_pProgress && !ReportRow(d->m_pProgress, 0, g.m_MCURows))
        QanBHError::Throw(QanBHJXERR(kJpegErrStopped));
    // Data that end before the image does end the loop: every further MCU
    // would fail the same way (a frame may declare 65535 x 65535 over a few bytes).
    bool dataLeft = true;
    for (int32_t r = 0; r < g.m_MCURows && dataLeft; ++r) {
        for (int32_t x = 0; x < g.m_MCUsAcross; ++x) {
            try {
                d->DecodeMCU(x, r);
                if (d->m_MCUCounter == d->m_NextRestart && d->m_MCUCounter + 1 != d->m_TotalMCUs)
                    d->HandleRestart();
            } catch (const QanBHError& error) {
                d->HandleMCUError(error);
                ok = false;
                if (error.IsProblem(kJpegProblemEndOfData)) {
                    dataLeft = false;
                    break;
                }
            }
            ++d->m_MCUCounter;
        }
        if (ok && d->m_pProgress && !ReportRow(d->m_pProgress, r + 1, g.m_MCURows))
            QanBHError::Throw(QanBHJXERR(kJpegErrStopped));
    }
    d->Finish();
    return ok;
}

} // namespace

bool QanBHJYCbCr422Decoder::DecodeMCUsGray(QanBHJYCbCr422Decoder* d)
{
    return RunMCULoop(d);
}

bool QanBHJYCbCr422Decoder::DecodeMCUs2Y(QanBHJYCbCr422Decoder* d)
{
    return RunMCULoop(d);
}

bool QanBHJYCbCr422Decoder::DecodeMCUs1Y(QanBHJYCbCr422Decoder* d)
{
    return RunMCULoop(d);
}

bool QanBHJYCbCr422Decoder::DecodeMCUs4Y(QanBHJYCbCr422Decoder* d)
{
    return RunMCULoop(d);
}

bool QanBHJYCbCr422Decoder::DecodeWholeImage()
{
    if (!m_pfnMCULoop || !m_pReadBuffer)
        return false;
    // The position and a pending marker go back to the read buffer however the
    // loop ends, so that the marker loop goes on where decoding stopped.
    // The target is finished and let go on every exit, a throw included: the
    // caller may free it as soon as the decode returns.
    struct HandBack {
        QanBHJYCbCr422Decoder* d;
        ~HandBack()
        {
            d->Finish();
            d->m_pBitmap = nullptr;
            d->m_pReadBuffer->m_PendingMarker = d->m_PendingMarker;
            if (d->m_InMemory && d->m_pReadBuffer->m_pData && d->m_pCur >= d->m_pReadBuffer->m_pData &&
                d->m_pCur <= d->m_pReadBuffer->m_pData + d->m_pReadBuffer->m_Capacity)
                d->m_pReadBuffer->m_pCur = d->m_pCur;
        }
    } handBack{this};
    return m_pfnMCULoop(this);
}

// --- Line decoder --------------------------------------------------------------------

QanBHJYCbCrLineDecoder::~QanBHJYCbCrLineDecoder()
{
    m_ColourConverter.Reset(nullptr);
    m_MCURowBuffer.DeleteFunc();
}

uint8_t* QanBHJYCbCrLineDecoder::GetLinePointer(int32_t y)
{
    if (m_MCURowBuffer.m_Data)
        return m_MCURowBuffer.m_Data + static_cast<size_t>(y & m_RowMask) * static_cast<size_t>(m_RowStride);
    return QanBHJYCbCr422Decoder::GetLinePointer(y);
}

bool QanBHJYCbCrLineDecoder::PrepareLines(QanBHJReadBuffer* readBuffer, QanBHJScanHeader* scan,
                                          QanBHJFrameInfo* frame, QanBHJHuffDTable* dcTables,
                                          QanBHJHuffDTable* acTables, int32_t zone, int32_t scale, bool force)
{
    if (!SelectLayout(frame, force))
        return false;
    switch (m_Layout) {
    case YCCLAYOUT_H2V1:
    case YCCLAYOUT_H1V2:
        m_pfnRow = DecodeRow2Y;
        break;
    case YCCLAYOUT_H1V1:
        m_pfnRow = DecodeRow1Y;
        break;
    case YCCLAYOUT_H2V2:
        m_pfnRow = DecodeRow4Y;
        break;
    default:
        m_pfnRow = DecodeRowGray;
        break;
    }
    bool ok = SelectBlockDecoder(scale, zone) && BindComponents(scan, frame, dcTables, acTables) &&
              SetGeometry(frame, scale);
    if (ok) {
        if (force && frame->m_ColourType != kJpegColourYCbCr)
            QanBHJCompToRGB::BuildTables();
        m_LineSize = (frame->m_Width / scale) * 3;
        m_RowMask = m_MCUHeight - 1;
        // Whole MCUs are written: a row holds the padded width.
        m_RowStride = (m_PaddedWidth * 3 + 3) & ~3;
        const int64_t bytes = static_cast<int64_t>(m_MCUHeight) * m_RowStride;
        if (bytes > INT32_MAX || !m_MCURowBuffer.Alloc(static_cast<int32_t>(bytes), true))
            QanBHError::Throw(QanBHJXERR(kJpegErrNoMemory));
        ok = SelectDIBKernel(scale);
    }
    m_LinesHandedOut = 0;
    m_RowsDecoded = 0;
    m_bNewRun = true;
    return Attach(readBuffer, frame, scan, nullptr, ok);
}

bool QanBHJYCbCrLineDecoder::DecodeRow()
{
    const int32_t across = m_pFrame->m_Geometry.m_MCUsAcross;
    const int32_t r = m_RowsDecoded;
    bool ok = true;
    for (int32_t x = 0; x < across; ++x) {
        try {
            DecodeMCU(x, r);
            if (m_MCUCounter == m_NextRestart && m_MCUCounter + 1 != m_TotalMCUs)
                HandleRestart();
        } catch (const QanBHError& error) {
            HandleMCUError(error);
            ok = false;
        }
        ++m_MCUCounter;
    }
    ++m_RowsDecoded;
    return ok;
}

bool QanBHJYCbCrLineDecoder::DecodeRow2Y(QanBHJYCbCrLineDecoder* d)
{
    return d->DecodeRow();
}

bool QanBHJYCbCrLineDecoder::DecodeRow1Y(QanBHJYCbCrLineDecoder* d)
{
    return d->DecodeRow();
}

bool QanBHJYCbCrLineDecoder::DecodeRow4Y(QanBHJYCbCrLineDecoder* d)
{
    return d->DecodeRow();
}

bool QanBHJYCbCrLineDecoder::DecodeRowGray(QanBHJYCbCrLineDecoder* d)
{
    return d->DecodeRow();
}

uint8_t* QanBHJYCbCrLineDecoder::GetLine(uint8_t* destination)
{
    if (!m_pfnRow || !m_MCURowBuffer.m_Data || !m_pFrame)
        return nullptr;
    if (m_bNewRun) {
        StartRun();
        QanBHJCompToRGB* converter = new (std::nothrow) QanBHJCompToRGB;
        if (!converter)
            QanBHError::Throw(QanBHJXERR(kJpegErrNoMemory));
        m_ColourConverter.Reset(converter);
        converter->Setup(m_pFrame);
        m_bNewRun = false;
    }
    if (m_LinesHandedOut >= m_OutHeight)
        return nullptr;
    uint8_t* line = GetLinePointer(m_LinesHandedOut);
    if ((m_LinesHandedOut & m_RowMask) == 0) {
        if (m_RowsDecoded >= m_pFrame->m_Geometry.m_MCURows)
            return nullptr;
        if (!m_pfnRow(this))
            return nullptr;
    }
    ++m_LinesHandedOut;
    if (destination)
        std::memcpy(destination, line, static_cast<size_t>(m_LineSize));
    return line;
}
