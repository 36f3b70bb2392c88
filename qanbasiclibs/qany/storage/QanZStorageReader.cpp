#include "qanbasiclibs/qany/storage/QanZStorageReader.h"

#include <algorithm>
#include <string>

QanZStorageReader::QanZStorageReader(QanZStorage* storage, int32_t bufferSize)
    : m_Storage(storage), m_BufferSize(bufferSize > 0 ? bufferSize : kDefaultBufferSize)
{
    if (m_Storage)
        m_Position = m_Storage->GetPos();
    m_WindowStart = m_Position;
    m_WindowEnd = m_Position;
}

QanZStorageReader::~QanZStorageReader()
{
    Detach();
}

void QanZStorageReader::Detach()
{
    if (m_Storage)
        m_Storage->Seek(m_Position, 1);
    m_Storage = nullptr;
}

int16_t QanZStorageReader::FillBuffer()
{
    if (!m_Storage)
        return -1;
    const int64_t remaining = static_cast<int64_t>(m_Storage->GetSize()) - m_Position;
    if (remaining < 1 || m_Position < 0)
        return -1;
    if (m_Buffer.GetValidCount() < m_BufferSize && !m_Buffer.Alloc(m_BufferSize, true))
        return -1;
    int16_t result = m_Storage->Seek(m_Position, 1);
    if (result != 0)
        return result;
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(m_BufferSize, remaining));
    result = m_Storage->ReadBytes(m_Buffer.GetData(), n);
    if (result != 0) {
        // The read may have overwritten part of the buffer: no window is left.
        m_WindowStart = m_WindowEnd = m_Position;
        return result;
    }
    m_WindowStart = m_Position;
    m_WindowEnd = m_Position + n;
    return 0;
}

int16_t QanZStorageReader::ReadString(QanZString* line)
{
    if (!m_Storage)
        return -1;
    // Pieces of a line longer than the window are gathered here; the line is
    // stored once at the end.
    std::string text;
    bool any = false;
    for (;;) {
        if (m_Position < m_WindowStart || m_Position >= m_WindowEnd) {
            if (FillBuffer() != 0)
                break;
        }
        const uint8_t* data = m_Buffer.GetData();
        const int32_t from = m_Position - m_WindowStart;
        const int32_t end = m_WindowEnd - m_WindowStart;
        int32_t i = from;
        while (i < end && data[i] != '\r' && data[i] != '\n')
            ++i;
        text.append(reinterpret_cast<const char*>(data) + from, static_cast<size_t>(i - from));
        any = true;
        if (i == end) {
            m_Position = m_WindowEnd;
            continue;
        }
        const uint8_t other = data[i] == '\r' ? '\n' : '\r';
        m_Position = m_WindowStart + i + 1;
        if (i + 1 < end) {
            if (data[i + 1] == other)
                ++m_Position;
        } else if (FillBuffer() == 0 && m_Buffer.GetData()[0] == other) {
            // The pair straddles two windows.
            ++m_Position;
        }
        if (line)
            line->SetBuffer(text.data(), static_cast<int32_t>(text.size()));
        return 0;
    }
    if (!any)
        return -1;
    if (line)
        line->SetBuffer(text.data(), static_cast<int32_t>(text.size()));
    return 0;
}

int16_t QanZStorageReader::ReadString(QanZStringEx2* line)
{
    QanZString text;
    const int16_t r = ReadString(&text);
    if (r == 0 && line)
        line->SetString(text.GetText(), text.GetLength());
    return r;
}
