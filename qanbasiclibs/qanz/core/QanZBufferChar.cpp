#include <atomic>
#include <cstring>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZString.h"

namespace {

std::atomic<int32_t> g_DefaultGrowStep{256};

} // namespace

QanZBufferChar::QanZBufferChar() : m_GrowStep(g_DefaultGrowStep.load()) {}

QanZBufferChar::QanZBufferChar(const char* text) : QanZBufferChar()
{
    Assign(text);
}

QanZBufferChar::QanZBufferChar(const QanZString& text) : QanZBufferChar()
{
    // The string's own copy is taken under its lock.
    const QanZString copy(text);
    Assign(copy.GetText());
}

QanZBufferChar::QanZBufferChar(const QanZBufferChar& other)
    : QanZBuffer<char>(), m_Length(other.m_Length), m_GrowStep(other.m_GrowStep)
{
    if (other.m_Data && other.m_Count > 0 && Alloc(other.m_Count, true))
        std::memcpy(m_Data, other.m_Data, static_cast<size_t>(other.m_Count));
    else
        m_Length = 0;
}

QanZBufferChar& QanZBufferChar::operator=(const QanZBufferChar& other)
{
    if (this == &other)
        return *this;
    m_GrowStep = other.m_GrowStep;
    m_Length = 0;
    if (other.m_Data && other.m_Count > 0 && Alloc(other.m_Count, true)) {
        std::memcpy(m_Data, other.m_Data, static_cast<size_t>(other.m_Count));
        m_Length = other.m_Length;
    } else {
        DeleteFunc();
    }
    return *this;
}

bool QanZBufferChar::Reserve(int64_t needed)
{
    if (m_Data && m_Count >= needed)
        return true;
    const int64_t capacity = (needed + m_GrowStep - 1) / m_GrowStep * m_GrowStep;
    if (capacity > INT32_MAX)
        return false;
    QanZBufferChar old;
    old.m_Data = m_Data;
    old.m_Count = m_Count;
    old.m_Own = m_Own;
    m_Own = false; // the old block moves to old and is freed with it
    m_Data = nullptr;
    m_Count = 0;
    if (!Alloc(static_cast<int32_t>(capacity), true)) {
        m_Data = old.m_Data;
        m_Count = old.m_Count;
        m_Own = old.m_Own;
        old.m_Own = false;
        old.m_Data = nullptr;
        return false;
    }
    if (old.m_Data && m_Length > 0)
        std::memcpy(m_Data, old.m_Data, static_cast<size_t>(m_Length));
    return true;
}

bool QanZBufferChar::Assign(const char* text)
{
    const size_t n = text ? std::strlen(text) : 0;
    if (n >= INT32_MAX)
        return false;
    m_Length = 0;
    if (!Reserve(static_cast<int64_t>(n) + 1))
        return false;
    std::memcpy(m_Data, text ? text : "", n + 1);
    m_Length = static_cast<int32_t>(n);
    return true;
}

bool QanZBufferChar::Append(const char* text)
{
    const size_t n = text ? std::strlen(text) : 0;
    if (!Reserve(static_cast<int64_t>(m_Length) + static_cast<int64_t>(n) + 1))
        return false;
    if (n > 0)
        std::memcpy(m_Data + m_Length, text, n);
    m_Length += static_cast<int32_t>(n);
    m_Data[m_Length] = '\0';
    return true;
}

bool QanZBufferChar::AppendChar(char c)
{
    if (!Reserve(static_cast<int64_t>(m_Length) + 2))
        return false;
    m_Data[m_Length++] = c;
    m_Data[m_Length] = '\0';
    return true;
}

int16_t QanZBufferChar::SetGrowStep(int32_t n)
{
    if (n <= 0)
        return -1;
    m_GrowStep = n;
    return 0;
}

int32_t QanZBufferChar::GetDefaultGrowStep()
{
    return g_DefaultGrowStep.load();
}

int16_t QanZBufferChar::SetDefaultGrowStep(int32_t n)
{
    if (n <= 0)
        return -1;
    g_DefaultGrowStep = n;
    return 0;
}
