#include "cam3/qanbh/lossless/QanBHJLosslessHaffmanDecoder.h"

#include <cstring>
#include <new>

#include "qanbasiclibs/qanz/core/QanZResultCodes.h"

namespace {

// T.81 EXTEND: value bits whose top bit is clear stand for negative differences.
int32_t Extend(uint32_t bits, int32_t s)
{
    if (s == 0)
        return 0;
    if (bits < (1u << (s - 1)))
        return static_cast<int32_t>(bits) - static_cast<int32_t>((1u << s) - 1);
    return static_cast<int32_t>(bits);
}

} // namespace

// --- QanBHJReadBufferCache -------------------------------------------------------

QanBHJReadBufferCache::QanBHJReadBufferCache(QanBHJReadBuffer* source, int32_t blockSize)
    : m_pSource(source), m_BlockSize(blockSize > 0 ? blockSize : kBlockSize)
{
    m_Area.Alloc(m_BlockSize, true);
}

bool QanBHJReadBufferCache::Fill()
{
    if (!m_Area.m_Data)
        return false;
    int32_t n = 0;
    if (m_pSource) {
        try {
            n = m_pSource->Read(m_Area.m_Data, m_BlockSize);
        } catch (const QanBHError&) {
            n = 0;
        }
    }
    int16_t status = m_pSource ? m_pSource->GetStatus() : kErrStorageEndOfData;
    if (n > 0) {
        m_Pos = 0;
        m_End = n;
        if (status != 0 && status != kErrStorageEndOfData)
            m_Status = status;
        return true;
    }
    // A source that delivers nothing without a failure has ended.
    m_Status = status != 0 ? status : kErrStorageEndOfData;
    m_bExhausted = true;
    return false;
}

int32_t QanBHJReadBufferCache::FillAndGet()
{
    if (m_bExhausted || !Fill())
        return -1;
    return m_Area.m_Data[m_Pos++];
}

int32_t QanBHJReadBufferCache::FindMarker()
{
    int32_t read = 0;
    for (;;) {
        int32_t b = NextByte();
        ++read;
        while (b != 0xFF) {
            if (b < 0 || read > kMarkerSearchLimit)
                return -1;
            b = NextByte();
            ++read;
        }
        // Fill bytes may stand before the code.
        int32_t code = NextByte();
        ++read;
        while (code == 0xFF && read <= kMarkerSearchLimit) {
            code = NextByte();
            ++read;
        }
        if (code < 0 || code == 0xFF)
            return -1;
        if (code != 0)
            return code;
    }
}

// --- QanBHJLosslessHaffmanDecoder -------------------------------------------------

QanBHJLosslessHaffmanDecoder::QanBHJLosslessHaffmanDecoder() = default;

QanBHJLosslessHaffmanDecoder::~QanBHJLosslessHaffmanDecoder() = default;

int32_t QanBHJLosslessHaffmanDecoder::GetBufferedCount()
{
    if (!m_Cache.Get())
        return 0;
    const QanBHJReadBuffer* source = m_Cache->m_pSource;
    return m_Cache->Remaining() + (source ? source->GetUnread() : 0);
}

bool QanBHJLosslessHaffmanDecoder::Init(QanBHJReadBuffer* reader, QanBHJScanHeader* scan, QanBHJFrameInfo* frame,
                                        QanBHJHuffDTable* tables, const int32_t* initialPrediction)
{
    QanBHJReadBufferCache* cache = new (std::nothrow) QanBHJReadBufferCache(reader);
    if (!cache || !cache->IsReady()) {
        delete cache;
        return false;
    }
    m_Cache.Reset(cache);
    m_pScan = scan;
    m_pFrame = frame;
    if (scan) {
        m_Predictor = scan->m_Ss;
        m_PointTransform = scan->m_Al;
        if (m_Predictor < 1 || m_Predictor > 7 || m_PointTransform < 0 || m_PointTransform > 15)
            return false;
    }
    if (tables) {
        if (!frame || frame->m_ComponentCount > kJpegMaxComponents)
            return false;
        for (int32_t i = 0; i < frame->m_ComponentCount; ++i) {
            if (scan && !(scan->m_ComponentMask & (1 << i)))
                return false;
            const int32_t number = frame->m_Components[i].m_DCTable;
            if (number < 0 || number >= kJpegMaxTables)
                return false;
            if (scan && frame->m_DCTableCount != 0 && number >= frame->m_DCTableCount)
                return false;
            m_pTables[i] = &tables[number];
        }
    }
    if (initialPrediction)
        m_InitialPrediction = *initialPrediction;
    return true;
}

void QanBHJLosslessHaffmanDecoder::PlaceBits(uint64_t value, int32_t n)
{
    const int32_t shift = 64 - m_BitCount - n;
    // Bits that land above bit 63 stand where bits were consumed that did not
    // exist (a negative count): they are dropped.
    if (shift < 64)
        m_BitBuffer |= value << shift;
    m_BitCount += n;
}

void QanBHJLosslessHaffmanDecoder::DropBits(int32_t n)
{
    m_BitBuffer = n >= 64 ? 0 : m_BitBuffer << n;
    m_BitCount -= n;
    if (m_BitCount < kMinBitCount)
        m_BitCount = kMinBitCount;
}

void QanBHJLosslessHaffmanDecoder::FillBits()
{
    if (m_PendingMarker || !m_Cache.Get())
        return;
    QanBHJReadBufferCache& cache = *m_Cache.Get();
    if (m_BitCount <= 32 && cache.Remaining() >= 4) {
        const uint8_t* p = cache.Current();
        if (p[0] != 0xFF && p[1] != 0xFF && p[2] != 0xFF && p[3] != 0xFF) {
            PlaceBits((uint64_t{p[0]} << 24) | (uint64_t{p[1]} << 16) | (uint64_t{p[2]} << 8) | p[3], 32);
            cache.Skip(4);
            return;
        }
    }
    while (m_BitCount <= 56) {
        int32_t b = cache.NextByte();
        if (b == 0xFF) {
            // A missing byte after 0xFF counts as 0xFF.
            int32_t code = cache.NextByte();
            if (code < 0)
                code = 0xFF;
            if (code != 0) {
                m_PendingMarker = static_cast<uint8_t>(code);
                cache.m_PendingMarker = static_cast<uint8_t>(code);
                return;
            }
        }
        // Past the end of the data the stream reads as ones.
        PlaceBits(b < 0 ? 0xFF : static_cast<uint64_t>(b), 8);
    }
}

void QanBHJLosslessHaffmanDecoder::FillRawBits()
{
    if (!m_Cache.Get())
        return;
    QanBHJReadBufferCache& cache = *m_Cache.Get();
    if (m_BitCount <= 32 && cache.Remaining() >= 4) {
        const uint8_t* p = cache.Current();
        PlaceBits((uint64_t{p[0]} << 24) | (uint64_t{p[1]} << 16) | (uint64_t{p[2]} << 8) | p[3], 32);
        cache.Skip(4);
        return;
    }
    while (m_BitCount < 56) {
        const int32_t b = cache.NextByte();
        PlaceBits(b < 0 ? 0xFF : static_cast<uint64_t>(b), 8);
    }
}

uint32_t QanBHJLosslessHaffmanDecoder::GetBits(int32_t n)
{
    if (n <= 0)
        return 0;
    if (m_BitCount < n) {
        try {
            if (m_PendingMarker) {
                if (QanBHJIsInterruptingMarker(m_PendingMarker))
                    QanBHError::Throw(QanBHJXMARKER(m_PendingMarker));
                // Any other marker (EOI, for example) is read over.
                m_PendingMarker = 0;
                if (m_Cache.Get())
                    m_Cache->m_PendingMarker = 0;
            }
            FillBits();
            if (m_BitCount < n)
                QanBHError::Throw(QanBHJXMARKER(m_PendingMarker));
        } catch (const QanBHError& error) {
            m_ErrorCode = static_cast<int16_t>(error.m_Code);
        }
    }
    const uint32_t value = PeekBits(n);
    DropBits(n);
    return value;
}

uint32_t QanBHJLosslessHaffmanDecoder::GetRawBits(int32_t n)
{
    if (n <= 0)
        return 0;
    if (m_BitCount < n)
        FillRawBits();
    const uint32_t value = PeekBits(n);
    DropBits(n);
    return value;
}

int32_t QanBHJLosslessHaffmanDecoder::DecodeDifference(const QanBHJHuffDTable& table)
{
    const int32_t L = table.m_MaxLength;
    if (m_BitCount < L)
        FillBits();
    const QanBHJHuffDTable::QanBHJHuffDTableElm& entry = table.m_Combined.m_Data[PeekBits(L)];
    if (entry.m_Value != QanBHJHuffDTable::kNoValue) {
        DropBits(entry.m_Length + entry.m_Symbol);
        return entry.m_Value;
    }
    DropBits(entry.m_Length);
    const int32_t s = entry.m_Symbol;
    if (s >= 16) {
        // T.81 category 16 carries no value bits; a symbol above it has no meaning.
        if (s == 16 && m_bSixteenBitDiff)
            return Extend(GetBits(16), 16);
        return -32768;
    }
    return Extend(GetBits(s), s);
}

int32_t QanBHJLosslessHaffmanDecoder::DecodeRawDifference(const QanBHJHuffDTable& table)
{
    const int32_t L = table.m_MaxLength;
    if (m_BitCount < L)
        FillRawBits();
    const uint32_t index = PeekBits(L);
    const int32_t s = table.m_Symbols.m_Data[index];
    const int32_t length = table.m_CodeLength[s];
    if (s < 16 && table.m_ValueMask[s] != 0) {
        const uint32_t bits = (index >> (L - length - s)) & table.m_ValueMask[s];
        DropBits(length + s);
        return Extend(bits, s);
    }
    DropBits(length);
    if (s == 0)
        return 0;
    if (s >= 16)
        return -32768;
    return Extend(GetRawBits(s), s);
}

bool QanBHJLosslessHaffmanDecoder::CheckStorage()
{
    const int16_t status = GetCacheStatus();
    if (status == 0 || status == kErrStorageEndOfData)
        return true;
    m_ErrorCode = status;
    return false;
}

bool QanBHJLosslessHaffmanDecoder::CanDecode()
{
    if (m_ErrorCode == 0 && m_BitCount < 0 && m_PendingMarker != 0)
        m_ErrorCode = m_PendingMarker;
    return m_ErrorCode == 0 && GetCacheStatus() == 0;
}

bool QanBHJLosslessHaffmanDecoder::ProcessRestart(int64_t& mcuIndex, int64_t totalMCUs, int32_t** previousLines,
                                                  bool& firstSample, int32_t& restartCount, int64_t& nextRestart,
                                                  int64_t& cycleBase)
{
    if (mcuIndex + 1 == totalMCUs || !m_Cache.Get())
        return true;
    // Bits consumed past the marker (a corrupt interval) are not made up by
    // reading on: that would drop the first bytes of the next interval.
    m_BitBuffer = 0;
    m_BitCount = 0;
    m_PendingMarker = 0;
    firstSample = true;
    for (int32_t c = 0; c < kJpegMaxComponents; ++c)
        previousLines[c] = nullptr;

    QanBHJReadBufferCache& cache = *m_Cache.Get();
    int32_t marker = cache.m_PendingMarker;
    cache.m_PendingMarker = 0;
    // A pending 0xFF was a fill byte: the code follows.
    while (marker == 0xFF)
        marker = cache.NextByte();
    if (marker <= 0)
        marker = cache.FindMarker();
    if (!QanBHJIsRestartMarker(marker)) {
        cache.m_PendingMarker = marker > 0 ? static_cast<uint8_t>(marker) : 0;
        return false;
    }
    const int32_t interval = m_pFrame ? m_pFrame->m_RestartInterval : 0;
    const int32_t m = marker - 0xD0;
    const int32_t count = restartCount;
    if (m == count % 8)
        mcuIndex = cycleBase + int64_t{m} * interval - 1;
    restartCount = count + 1;
    if (count % 8 == 7)
        cycleBase = mcuIndex + interval + 1;
    nextRestart = mcuIndex + interval;
    return true;
}

void QanBHJLosslessHaffmanDecoder::PrepareLines(int32_t slots, int32_t components)
{
    if (slots < 1)
        slots = 1;
    if (!m_bLinesNotAllocated) {
        if (slots > m_LineSlots || components > m_LineComponents)
            QanBHError::Throw(QanBHJXERR(kJpegErrFrame));
        return;
    }
    if (components < 1 || components > kJpegMaxComponents)
        QanBHError::Throw(QanBHJXERR(kJpegErrFrame));
    for (int32_t c = 0; c < components; ++c) {
        for (int32_t j = 0; j < 2; ++j) {
            QanZBufferINT32S& line = m_Lines[2 * c + j];
            if (!line.Alloc(slots, true))
                QanBHError::Throw(QanBHJXERR(kJpegErrNoMemory));
            std::memset(line.m_Data, 0, static_cast<size_t>(slots) * sizeof(int32_t));
        }
        m_pCurrent[c] = m_Lines[2 * c].m_Data;
        m_pPrevious[c] = nullptr;
    }
    m_LineSlots = slots;
    m_LineComponents = components;
    m_bLinesNotAllocated = false;
    const int32_t interval = m_pFrame ? m_pFrame->m_RestartInterval : 0;
    m_NextRestart = int64_t{interval} - 1;
    m_RestartCount = 0;
    m_CycleBase = interval;
    m_bFirstSample = true;
    m_RowCounter = 0;
}

void QanBHJLosslessHaffmanDecoder::FinishRow(int32_t components, int32_t** decoderLines, int32_t rows)
{
    for (int32_t c = 0; c < components; ++c) {
        decoderLines[c] = m_pCurrent[c];
        if (!m_bFirstSample)
            m_pPrevious[c] = m_pCurrent[c];
        m_pCurrent[c] = m_pCurrent[c] == m_Lines[2 * c].m_Data ? m_Lines[2 * c + 1].m_Data : m_Lines[2 * c].m_Data;
    }
    m_RowCounter += rows;
}

void QanBHJLosslessHaffmanDecoder::CheckTables(int32_t count, bool combined) const
{
    for (int32_t c = 0; c < count; ++c) {
        const QanBHJHuffDTable* table = m_pTables[c];
        if (!table || !table->IsBuilt() || (combined && !table->m_Combined.m_Data))
            QanBHError::Throw(QanBHJXPROBLEM(kJpegProblemHuffTable));
    }
}

int32_t QanBHJLosslessHaffmanDecoder::FirstPrediction() const
{
    const int32_t precision = m_pFrame ? m_pFrame->m_Precision : 0;
    if (precision < 2 || precision > 16 || m_PointTransform >= precision)
        QanBHError::Throw(QanBHJXERR(kJpegErrFrame));
    return 1 << (precision - m_PointTransform - 1);
}
