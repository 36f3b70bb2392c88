#include "qanbasiclibs/qanz/formats/QanZFileFormatChecker.h"

QanZFileFormatChecker* QanZFileFormatChecker::NewReader()
{
    return nullptr;
}

QanZString QanZFileFormatChecker::GetFormatName()
{
    return QanZString();
}

int32_t QanZFileFormatChecker::GetHeaderSize()
{
    return 0;
}

bool QanZFileFormatChecker::CheckHeader(const uint8_t*)
{
    return false;
}

bool QanZFileFormatChecker::CheckStorage(QanZStorage*, int64_t*)
{
    return false;
}

bool QanZFileFormatChecker::CheckStorage(QanZStorage* storage)
{
    int64_t value = -1;
    if (!CheckStorage(storage, &value))
        return false;
    m_StorageValue = value;
    return true;
}
