#include "qanbasiclibs/qany/storage/QanZStorageFilter.h"

QanZStorageFilter::QanZStorageFilter(QanZStorage* source) : m_Source(source)
{
    if (m_Source)
        m_FilterPosition = m_Source->GetPosImpl();
}

int32_t QanZStorageFilter::GetStorageType()
{
    return kTypeFilter;
}

int16_t QanZStorageFilter::SeekImpl(int32_t offset, int32_t origin)
{
    if (!m_Source)
        return kErrStorageNoSource;
    const int16_t result = m_Source->SeekImpl(offset, origin);
    if (result == 0)
        m_FilterPosition = m_Source->GetPosImpl();
    return result;
}

int32_t QanZStorageFilter::GetPosImpl()
{
    return m_Source ? m_FilterPosition : kErrStorageNoSource;
}

int16_t QanZStorageFilter::SetSize(int32_t size)
{
    if (!m_Source)
        return kErrStorageNoSource;
    const int16_t result = m_Source->SetSize(size);
    if (result == 0)
        m_FilterPosition = m_Source->GetPosImpl();
    return result;
}

int32_t QanZStorageFilter::GetSize()
{
    return m_Source ? m_Source->GetSize() : 0;
}

int16_t QanZStorageFilter::Write(const void* data, int32_t* count)
{
    if (!m_Source)
        return kErrStorageNoSource;
    const int16_t result = m_Source->Write(data, count);
    if (result == 0 && count)
        m_FilterPosition += *count;
    return result;
}

int16_t QanZStorageFilter::Read(void* data, int32_t* count)
{
    if (!m_Source)
        return kErrStorageNoSource;
    const int16_t result = m_Source->Read(data, count);
    if (result == 0 && count)
        m_FilterPosition += *count;
    return result;
}

int16_t QanZStorageFilter::Flush()
{
    return m_Source ? m_Source->Flush() : kErrStorageNoSource;
}

int32_t QanZStorageFilter::GetAttributes()
{
    return m_Source ? m_Source->GetAttributes() : 0;
}
