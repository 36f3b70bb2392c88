#include "qane/output/QanETorvexDNGInfo.h"

#include <new>

void QanETorvexDNGInfo::CopyFrom(const QanETorvexDNGInfo& other)
{
    m_bCompress = other.m_bCompress;
    m_nOption = other.m_nOption;
    m_bDngOutput = other.m_bDngOutput;
}

QanETorvexDNGInfo* QanETorvexDNGInfo::Clone() const
{
    return new (std::nothrow) QanETorvexDNGInfo(*this);
}

int16_t QanETorvexDNGInfo::SetOption(int32_t value)
{
    if (value != 0 && value != 1)
        return -1;
    m_nOption = value;
    return 0;
}
