#include "qane/input/QanERawInfo.h"

#include <new>

QanERawInfo* QanERawInfo::Clone() const
{
    return new (std::nothrow) QanERawInfo(*this);
}
