#include "cam3/qanbh/jpeg/QanBHJReadBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "qanbasiclibs/qanz/core/QanZResultCodes.h"

namespace {

// The end padding: two zero bytes that are never written, so that a shared
// window over someone else's memory stays untouched.
const uint8_t kPadBytes[2] = {0, 0};

} // namespace

// --- QanBHJReadBuffer ------------------------------------------------------------

QanBHJReadBuffer::QanBHJReadBuffer(QanBHJReadBuffer* source, bool share) : m_pSource(source)
{
    if (share && source && source->m_bShared) {
        m_pData = source->m_pData;
        m_Capacity = source->m_Capacity;
        m_pEnd = source->m_pEnd;
        m_pCur = source->m_pCur;
        m_bShared = true;
        return;
    }
    m_Capacity = source ? kWindowSize : 1;
    m_pData = new (std::nothrow) uint8_t[static_cast<size_t>(m_Capacity)];
    if (!m_pData) {
        m_Capacity = 0;
        QanBHError::Throw(QanBHJXERR(kJpegErrNoMemory));
    }
    m_pCur = m_pEnd = m_pData;
}

QanBHJReadBuffer::~QanBHJReadBuffer()
{
    FreeBlock();
}

void QanBHJReadBuffer::FreeBlock()
{
    if (!m_bShared)
        delete[] m_pData;
    m_pData = nullptr;
    m_pCur = m_pEnd = nullptr;
    m_Capacity = 0;
}

void QanBHJReadBuffer::Refill()
{
    if (!m_bShared && m_pSource && m_pData) {
        const int32_t n = m_pSource->Read(m_pData, m_Capacity);
        if (n > 0) {
            m_pCur = m_pData;
            m_pEnd = m_pData + n;
            return;
        }
    }
    int16_t status = m_pSource ? m_pSource->GetStatus() : kErrStorageEndOfData;
    m_Status = m_pSource ? status : kErrStorageEndOfData;
    // A source that delivers nothing without reporting a failure has ended (a
    // shared window over memory ends this way).
    if (status == 0)
        status = kErrStorageEndOfData;
    if (status == kErrStorageEndOfData) {
        if (m_bPadAtEnd && m_PadCount == 0) {
            const int32_t n = std::min<int32_t>(std::max<int32_t>(m_Capacity, 1), 2);
            m_pCur = kPadBytes;
            m_pEnd = kPadBytes + n;
            m_PadCount = n;
            return;
        }
        QanBHError::Throw(QanBHJXPROBLEM(kJpegProblemEndOfData));
    }
    if (status == 1)
        QanBHError::Throw(QanBHJXPROBLEM(kJpegProblemSourceStatus1));
    QanBHError::Throw(QanBHJXPROBLEM(kJpegProblemSourceFailed));
}

int32_t QanBHJReadBuffer::GetByte()
{
    if (m_pCur >= m_pEnd)
        Refill();
    return *m_pCur++;
}

int32_t QanBHJReadBuffer::GetWord()
{
    const int32_t hi = NextByte();
    return (hi << 8) | NextByte();
}

int32_t QanBHJReadBuffer::Read(void* dst, int32_t count)
{
    uint8_t* out = static_cast<uint8_t*>(dst);
    int32_t done = 0;
    while (done < count) {
        if (m_pCur >= m_pEnd) {
            try {
                Refill();
            } catch (const QanBHError&) {
                break;
            }
            continue;
        }
        const int32_t n = std::min<int32_t>(count - done, static_cast<int32_t>(m_pEnd - m_pCur));
        if (out)
            std::memcpy(out + done, m_pCur, static_cast<size_t>(n));
        m_pCur += n;
        done += n;
    }
    return done;
}

QanBHJReadBuffer* QanBHJReadBuffer::CreateReader()
{
    try {
        return new QanBHJReadBuffer(this, false);
    } catch (...) {
        return nullptr;
    }
}

int32_t QanBHJReadBuffer::NextMarker()
{
    if (m_PendingMarker) {
        const int32_t code = m_PendingMarker;
        m_PendingMarker = 0;
        return code;
    }
    int32_t skipped = 0;
    for (;;) {
        int32_t b = NextByte();
        while (b != 0xFF) {
            if (++skipped > kMarkerSearchLimit && m_bLimitSearch)
                QanBHError::Throw(QanBHJXPROBLEM(kJpegProblemMarkerSearch));
            if (m_SkippedBytes < INT32_MAX)
                ++m_SkippedBytes;
            b = NextByte();
        }
        // Any number of fill bytes may stand before the code.
        int32_t code = NextByte();
        while (code == 0xFF)
            code = NextByte();
        if (code != 0x00)
            return code;
    }
}

void QanBHJReadBuffer::SkipEntropyData()
{
    if (m_PendingMarker && !QanBHJIsRestartMarker(m_PendingMarker))
        return;
    m_PendingMarker = 0;
    for (;;) {
        if (NextByte() != 0xFF)
            continue;
        int32_t code = NextByte();
        while (code == 0xFF)
            code = NextByte();
        if (code != 0x00 && !QanBHJIsRestartMarker(code)) {
            m_PendingMarker = static_cast<uint8_t>(code);
            return;
        }
    }
}

bool QanBHJReadBuffer::SkipSegment()
{
    const int32_t length = GetWord();
    if (length < 3)
        return false;
    return Read(nullptr, length - 2) == length - 2;
}

void QanBHJReadBuffer::AttachBlock(const uint8_t* data, int32_t length, bool shared)
{
    FreeBlock();
    m_pData = const_cast<uint8_t*>(data);
    m_pCur = data;
    m_pEnd = data ? data + std::max<int32_t>(length, 0) : data;
    m_Capacity = data ? std::max<int32_t>(length, 0) : 0;
    m_bShared = shared;
}

int32_t QanBHJReadBuffer::GetPaddingConsumed() const
{
    if (m_PadCount <= 0)
        return 0;
    if (m_pCur < kPadBytes || m_pCur > kPadBytes + 2)
        return 0;
    return std::max<int32_t>(0, m_PadCount - static_cast<int32_t>(m_pEnd - m_pCur));
}

// --- QanBHJReadSimpleBuffer ------------------------------------------------------

QanBHJReadSimpleBuffer::QanBHJReadSimpleBuffer(uint8_t* block, int32_t length) : QanBHJReadBuffer(nullptr, false)
{
    AttachBlock(block, block ? length : 0, false);
}

int32_t QanBHJReadSimpleBuffer::GetByte()
{
    if (m_pCur >= m_pEnd)
        QanBHError::Throw(QanBHJXPROBLEM(kJpegProblemEndOfData));
    return *m_pCur++;
}

int32_t QanBHJReadSimpleBuffer::GetWord()
{
    if (m_pEnd - m_pCur < 2)
        QanBHError::Throw(QanBHJXPROBLEM(kJpegProblemEndOfData));
    const int32_t word = (m_pCur[0] << 8) | m_pCur[1];
    m_pCur += 2;
    return word;
}

// --- QanBHJSegment ---------------------------------------------------------------

QanBHJSegment::~QanBHJSegment()
{
    delete[] m_pData;
}

void QanBHJSegment::Load(QanBHJReadBuffer* reader)
{
    delete[] m_pData;
    m_pData = nullptr;
    m_pCur = m_pEnd = nullptr;
    m_pReader = reader;
    const int32_t hi = reader->NextByte();
    const int32_t length = (hi << 8) | reader->NextByte();
    if (length < 3)
        QanBHError::Throw(QanBHJXERR(kJpegErrSegmentShort));
    m_pData = new (std::nothrow) uint8_t[static_cast<size_t>(length - 2)];
    if (!m_pData)
        return;
    const int32_t got = reader->Read(m_pData, length - 2);
    m_pCur = m_pData;
    m_pEnd = m_pData + got;
}

void QanBHJSegment::Need(int32_t n) const
{
    if (n < 0 || m_pEnd - m_pCur < n)
        QanBHError::Throw(QanBHJXERR(kJpegErrSegmentShort));
}

void QanBHJSegment::ReadBytes(void* dst, int32_t n)
{
    Need(n);
    if (n > 0)
        std::memcpy(dst, m_pCur, static_cast<size_t>(n));
    m_pCur += n;
}

void QanBHJSegment::Skip(int32_t n)
{
    Need(n);
    m_pCur += n;
}

int32_t QanBHJSegment::ReadByte()
{
    Need(1);
    return *m_pCur++;
}

int32_t QanBHJSegment::ReadWord()
{
    Need(2);
    const int32_t word = (m_pCur[0] << 8) | m_pCur[1];
    m_pCur += 2;
    return word;
}

// --- QanBHJReadBitBuffer ---------------------------------------------------------

bool QanBHJIsInterruptingMarker(int32_t code)
{
    return code == 0xC4 || QanBHJIsRestartMarker(code) || code == 0xDA || code == 0xDB || code == 0xDE;
}

void QanBHJReadBitBuffer::HandOver(uint8_t marker)
{
    m_Marker = marker;
    m_pReader->m_PendingMarker = marker;
}

void QanBHJReadBitBuffer::FillSlow()
{
    if (m_Marker)
        return;
    // Zero bits consumed beyond the data left nothing in the accumulator.
    if (m_BitCount < 0) {
        m_Accumulator = 0;
        m_BitCount = 0;
    }
    QanBHJReadBuffer* reader = m_pReader;
    if (m_BitCount > 24)
        return;
    if (m_BitCount > 16) {
        const int32_t b = reader->NextByte();
        if (b == 0xFF) {
            const int32_t m = CodeAfterFF();
            if (m != 0) {
                HandOver(static_cast<uint8_t>(m));
                return;
            }
        }
        AddBits(static_cast<uint32_t>(b), 8);
        return;
    }
    const int32_t hi = reader->NextByte();
    if (hi == 0xFF) {
        const int32_t lo = CodeAfterFF();
        if (lo != 0) {
            HandOver(static_cast<uint8_t>(lo));
            return;
        }
        // A stuffed 0xFF, then one more byte.
        const int32_t c = reader->NextByte();
        if (c == 0xFF) {
            const int32_t m = CodeAfterFF();
            if (m != 0) {
                HandOver(static_cast<uint8_t>(m));
                AddBits(0xFF, 8);
            } else {
                AddBits(0xFFFF, 16);
            }
        } else {
            AddBits(0xFF00u | static_cast<uint32_t>(c), 16);
        }
        return;
    }
    const int32_t lo = reader->NextByte();
    if (lo == 0xFF) {
        const int32_t m = CodeAfterFF();
        if (m != 0) {
            HandOver(static_cast<uint8_t>(m));
            AddBits(static_cast<uint32_t>(hi), 8);
        } else {
            AddBits((static_cast<uint32_t>(hi) << 8) | 0xFF, 16);
        }
        return;
    }
    AddBits((static_cast<uint32_t>(hi) << 8) | static_cast<uint32_t>(lo), 16);
}

int32_t QanBHJReadBitBuffer::CodeAfterFF()
{
    // Fill bytes (0xFF) may stand between a 0xFF and its marker code.
    int32_t code = m_pReader->NextByte();
    while (code == 0xFF)
        code = m_pReader->NextByte();
    return code;
}

void QanBHJReadBitBuffer::EnsureBits(int32_t n)
{
    if (m_Marker) {
        if (QanBHJIsInterruptingMarker(m_Marker))
            QanBHError::Throw(QanBHJXMARKER(m_Marker));
        // Other markers (EOI in the data, for one) are passed over.
        m_Marker = 0;
    }
    Fill();
    if (m_BitCount >= n)
        return;
    QanBHError::Throw(QanBHJXMARKER(m_Marker));
}

void QanBHJReadBitBuffer::Reset()
{
    // Nothing is read here: after zero bits were consumed past a marker, a fill
    // would take (and drop) the first bytes behind the marker.
    m_Accumulator = 0;
    m_BitCount = 0;
    m_Marker = 0;
}
