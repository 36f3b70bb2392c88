#include "cam3/qanbh/jpeg/QanBHJWriteBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The final byte of a flush: the pending bits with the rest of the byte set to 1.
uint8_t PaddedByte(uint32_t leftAligned, int32_t count)
{
    return static_cast<uint8_t>((leftAligned >> 24) | (0xFFu >> count));
}

} // namespace

void QanBHJWriteBuffer::PutBytes(const uint8_t* data, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        PutByte(data[i]);
}

// --- QanBHJWriteSimpleBuffer -----------------------------------------------------

QanBHJWriteSimpleBuffer::QanBHJWriteSimpleBuffer()
{
    m_pStart = new (std::nothrow) uint8_t[kBlockSize];
    if (m_pStart) {
        m_pCur = m_pStart;
        m_pEnd = m_pStart + kBlockSize;
    }
}

QanBHJWriteSimpleBuffer::~QanBHJWriteSimpleBuffer()
{
    delete[] m_pStart;
}

void QanBHJWriteSimpleBuffer::PutByte(uint8_t byte)
{
    if (!m_pStart)
        return;
    *m_pCur++ = byte;
    if (m_pCur >= m_pEnd)
        Flush();
}

void QanBHJWriteSimpleBuffer::PutBytes(const uint8_t* data, int32_t count)
{
    if (!m_pStart || count <= 0)
        return;
    while (count > 0) {
        const int32_t n = std::min(count, static_cast<int32_t>(m_pEnd - m_pCur));
        std::memcpy(m_pCur, data, static_cast<size_t>(n));
        m_pCur += n;
        data += n;
        count -= n;
        if (m_pCur >= m_pEnd)
            Flush();
    }
}

void QanBHJWriteSimpleBuffer::Flush()
{
    if (!m_pStart || m_pCur == m_pStart)
        return;
    const int32_t n = static_cast<int32_t>(m_pCur - m_pStart);
    m_pCur = m_pStart;
    if (m_pTarget)
        m_pTarget->PutBytes(m_pStart, n);
}

// --- QanBHJWriteBitBuffer --------------------------------------------------------

QanBHJWriteBitBuffer::QanBHJWriteBitBuffer(QanBHJWriteBuffer* target)
    : m_pTarget(target), m_pOut(m_Window), m_pOutLimit(m_Window + kWindowBytes - 16)
{
}

void QanBHJWriteBitBuffer::StoreBigEndian(uint8_t* out, uint64_t word)
{
    const uint64_t big = __builtin_bswap64(word);
    std::memcpy(out, &big, 8);
}

void QanBHJWriteBitBuffer::StoreByte(uint8_t byte)
{
    if (m_pOut > m_pOutLimit && !MakeRoom())
        return;
    *m_pOut++ = byte;
    if (m_bStuff && byte == 0xFF)
        *m_pOut++ = 0x00;
}

void QanBHJWriteBitBuffer::StoreStuffed(uint64_t word)
{
    for (int32_t shift = 56; shift >= 0; shift -= 8) {
        const uint8_t byte = static_cast<uint8_t>(word >> shift);
        *m_pOut++ = byte;
        if (byte == 0xFF)
            *m_pOut++ = 0x00;
    }
}

bool QanBHJWriteBitBuffer::MakeRoom()
{
    DrainWindow();
    return true;
}

void QanBHJWriteBitBuffer::DrainWindow()
{
    const int32_t n = static_cast<int32_t>(m_pOut - m_Window);
    m_pOut = m_Window;
    if (n > 0 && m_pTarget)
        m_pTarget->PutBytes(m_Window, n);
}

void QanBHJWriteBitBuffer::Settle()
{
    int32_t pending = 64 - m_Free;
    while (pending >= 8) {
        pending -= 8;
        StoreByte(static_cast<uint8_t>(m_Accumulator >> pending));
    }
    m_Free = 64 - pending;
}

uint32_t QanBHJWriteBitBuffer::PendingLeftAligned() const
{
    const int32_t pending = 64 - m_Free;
    if (pending == 0)
        return 0;
    const uint64_t bits = m_Accumulator & ((1ull << pending) - 1);
    return static_cast<uint32_t>(bits << (32 - pending));
}

void QanBHJWriteBitBuffer::PutBits(uint32_t value, int32_t n)
{
    if (n <= 0)
        return;
    Put(value, n);
    Settle();
    DrainWindow();
}

void QanBHJWriteBitBuffer::Flush()
{
    Settle();
    const int32_t pending = PendingBits();
    if (pending > 0)
        StoreByte(PaddedByte(PendingLeftAligned(), pending));
    m_Accumulator = 0;
    m_Free = 64;
    DrainWindow();
}

// --- QanBHJWriteBitTempBuffer ----------------------------------------------------

QanBHJWriteBitTempBuffer::QanBHJWriteBitTempBuffer(int32_t capacity)
{
    m_bStuff = false;
    if (capacity > 0)
        Alloc(capacity, true);
    else
        Rewind();
}

uint8_t* QanBHJWriteBitTempBuffer::Alloc(int32_t count, bool own)
{
    uint8_t* data = QanZBufferINT8U::Alloc(count, own);
    Rewind();
    return data;
}

void QanBHJWriteBitTempBuffer::Rewind()
{
    m_Accumulator = 0;
    m_Free = 64;
    m_bGood = true;
    m_LengthAtFailure = 0;
    m_pOut = m_Data;
    m_pOutLimit = m_Data ? m_Data + m_Count - 16 : nullptr;
    if ((!m_Data || m_Count < 16) && !m_bGrowing)
        MakeRoom();
}

bool QanBHJWriteBitTempBuffer::Grow()
{
    const int32_t length = m_Data ? static_cast<int32_t>(m_pOut - m_Data) : 0;
    // Grow by half again (at least 4 KiB), keeping what was stored.
    const int64_t wanted = static_cast<int64_t>(m_Count) + std::max(m_Count / 2, 4096);
    if (wanted > INT32_MAX)
        return false;
    QanZBufferINT8U grown;
    if (!grown.Alloc(static_cast<int32_t>(wanted), true) || grown.m_Count < wanted)
        return false;
    if (length > 0)
        std::memcpy(grown.m_Data, m_Data, static_cast<size_t>(length));
    // The assignment reallocates through Alloc, which rewinds: the bits carry on.
    const uint64_t accumulator = m_Accumulator;
    const int32_t free = m_Free;
    m_bGrowing = true;
    QanZBufferINT8U::operator=(grown);
    m_bGrowing = false;
    m_Accumulator = accumulator;
    m_Free = free;
    if (!m_Data || m_Count < wanted)
        return false;
    m_pOut = m_Data + length;
    m_pOutLimit = m_Data + m_Count - 16;
    return true;
}

bool QanBHJWriteBitTempBuffer::MakeRoom()
{
    if (m_bGood) {
        const int32_t length = m_Data ? static_cast<int32_t>(m_pOut - m_Data) : 0;
        if (Grow())
            return true;
        m_bGood = false;
        m_LengthAtFailure = std::min(length, m_Count);
    }
    // Bytes after a failed growth are dropped into the scratch window.
    m_pOut = m_Window;
    m_pOutLimit = m_Window + kWindowBytes - 16;
    return true;
}

void QanBHJWriteBitTempBuffer::PutBits(uint32_t value, int32_t n)
{
    if (n <= 0)
        return;
    Put(value, n);
    Settle();
}

void QanBHJWriteBitTempBuffer::PutRawByte(uint8_t byte)
{
    StoreByte(byte);
}

void QanBHJWriteBitTempBuffer::Flush()
{
    Settle();
    const int32_t pending = PendingBits();
    if (pending > 0) {
        const uint8_t byte = PaddedByte(PendingLeftAligned(), pending);
        StoreByte(byte);
        if (byte == 0xFF)
            StoreByte(0x00);
    }
    m_Accumulator = 0;
    m_Free = 64;
}

void QanBHJWriteBitTempBuffer::Reset()
{
    Rewind();
}

void QanBHJWriteBitTempBuffer::AppendTo(QanBHJWriteBuffer* target, uint32_t* bits, int32_t* count)
{
    Settle();
    const int32_t length = GetLength();
    const uint8_t* data = m_Data;
    // Stuffed output goes out in slices of the staging area.
    constexpr int32_t kSlice = 4096;
    uint8_t out[2 * kSlice + 8];
    uint32_t running = *bits;
    int32_t have = *count;
    int32_t i = 0;
    if (have == 0) {
        // Byte aligned: runs without 0xFF go out as they are.
        while (i < length) {
            const void* ff = std::memchr(data + i, 0xFF, static_cast<size_t>(length - i));
            const int32_t end = ff ? static_cast<int32_t>(static_cast<const uint8_t*>(ff) - data) : length;
            if (end > i)
                target->PutBytes(data + i, end - i);
            if (!ff)
                break;
            static const uint8_t kStuffedFF[2] = {0xFF, 0x00};
            target->PutBytes(kStuffedFF, 2);
            i = end + 1;
        }
    } else {
        const int32_t shift = have;
        uint32_t carry = running >> 24;  // the pending bits, left-aligned in a byte
        while (i < length) {
            const int32_t stop = std::min(length, i + kSlice);
            uint8_t* o = out;
            for (; i < stop; ++i) {
                const uint32_t byte = data[i];
                const uint8_t done = static_cast<uint8_t>(carry | (byte >> shift));
                *o++ = done;
                if (done == 0xFF)
                    *o++ = 0x00;
                carry = (byte << (8 - shift)) & 0xFFu;
            }
            target->PutBytes(out, static_cast<int32_t>(o - out));
        }
        running = carry << 24;
    }
    // The temporary's pending bits join below the running ones.
    const int32_t pending = PendingBits();
    if (pending > 0) {
        running |= PendingLeftAligned() >> have;
        have += pending;
        if (have > 7) {
            const uint8_t byte = static_cast<uint8_t>(running >> 24);
            target->PutByte(byte);
            if (byte == 0xFF)
                target->PutByte(0x00);
            running <<= 8;
            have -= 8;
        }
    }
    *bits = running;
    *count = have;
}
