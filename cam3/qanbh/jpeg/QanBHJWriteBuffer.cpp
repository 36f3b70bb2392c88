#include "cam3/qanbh/jpeg/QanBHJWriteBuffer.h"

#include <cstring>
#include <new>

namespace {

// Emits the completed bytes of a left-aligned accumulator, each 0xFF followed by 0x00.
void EmitStuffed(QanBHJWriteBuffer* target, uint32_t& accumulator, int32_t& count)
{
    while (count > 7) {
        const uint8_t byte = static_cast<uint8_t>(accumulator >> 24);
        target->PutByte(byte);
        if (byte == 0xFF)
            target->PutByte(0x00);
        accumulator <<= 8;
        count -= 8;
    }
}

// The final byte of a flush: the pending bits with the rest of the byte set to 1.
uint8_t PaddedByte(uint32_t accumulator, int32_t count)
{
    return static_cast<uint8_t>((accumulator >> 24) | (0xFFu >> count));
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

void QanBHJWriteBitBuffer::PutBits(uint32_t value, int32_t n)
{
    if (n <= 0)
        return;
    m_BitCount += n;
    m_Accumulator |= value << (32 - m_BitCount);
    EmitStuffed(m_pTarget, m_Accumulator, m_BitCount);
}

void QanBHJWriteBitBuffer::Flush()
{
    if (m_BitCount > 0) {
        const uint8_t byte = PaddedByte(m_Accumulator, m_BitCount);
        m_pTarget->PutByte(byte);
        if (byte == 0xFF)
            m_pTarget->PutByte(0x00);
    }
    m_Accumulator = 0;
    m_BitCount = 0;
}

// --- QanBHJWriteBitTempBuffer ----------------------------------------------------

QanBHJWriteBitTempBuffer::QanBHJWriteBitTempBuffer(int32_t capacity)
{
    if (capacity > 0)
        Alloc(capacity, true);
}

void QanBHJWriteBitTempBuffer::Store(uint8_t byte)
{
    if (m_Length >= m_Count) {
        // Grow by half again (at least 4 KiB), keeping what was stored.
        const int64_t wanted = static_cast<int64_t>(m_Count) + (m_Count / 2 > 4096 ? m_Count / 2 : 4096);
        if (wanted > INT32_MAX) {
            m_bGood = false;
            return;
        }
        QanZBufferINT8U grown;
        if (!grown.Alloc(static_cast<int32_t>(wanted), true)) {
            m_bGood = false;
            return;
        }
        if (m_Length > 0)
            std::memcpy(grown.m_Data, m_Data, static_cast<size_t>(m_Length));
        QanZBufferINT8U::operator=(grown);
        if (!m_Data || m_Count < wanted) {
            m_bGood = false;
            return;
        }
    }
    m_Data[m_Length++] = byte;
}

void QanBHJWriteBitTempBuffer::PutBits(uint32_t value, int32_t n)
{
    if (n <= 0)
        return;
    m_TempCount += n;
    m_TempAccumulator |= value << (32 - m_TempCount);
    while (m_TempCount > 7) {
        Store(static_cast<uint8_t>(m_TempAccumulator >> 24));
        m_TempAccumulator <<= 8;
        m_TempCount -= 8;
    }
}

void QanBHJWriteBitTempBuffer::PutRawByte(uint8_t byte)
{
    Store(byte);
}

void QanBHJWriteBitTempBuffer::Flush()
{
    if (m_TempCount > 0) {
        const uint8_t byte = PaddedByte(m_TempAccumulator, m_TempCount);
        Store(byte);
        if (byte == 0xFF)
            Store(0x00);
    }
    m_TempAccumulator = 0;
    m_TempCount = 0;
}

void QanBHJWriteBitTempBuffer::Reset()
{
    m_TempAccumulator = 0;
    m_TempCount = 0;
    m_Length = 0;
    m_bGood = true;
}

void QanBHJWriteBitTempBuffer::AppendTo(QanBHJWriteBuffer* target, uint32_t* bits, int32_t* count) const
{
    if (*count == 0) {
        for (int32_t i = 0; i < m_Length; ++i) {
            target->PutByte(m_Data[i]);
            if (m_Data[i] == 0xFF)
                target->PutByte(0x00);
        }
        *bits = m_TempAccumulator;
        *count = m_TempCount;
        return;
    }
    for (int32_t i = 0; i < m_Length; ++i) {
        *bits |= static_cast<uint32_t>(m_Data[i]) << (24 - *count);
        *count += 8;
        EmitStuffed(target, *bits, *count);
    }
    if (m_TempCount > 0) {
        // At most 7 pending bits on each side: they fit below one another.
        const uint32_t pending = m_TempAccumulator >> (32 - m_TempCount);
        *count += m_TempCount;
        *bits |= pending << (32 - *count);
        EmitStuffed(target, *bits, *count);
    }
}
