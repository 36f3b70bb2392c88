#include "qanbasiclibs/qanz/metadata/QanZTiffExifXMPSDK.h"

#include <atomic>

#include "qanbasiclibs/qanz/core/QanZString.h"

namespace {

std::atomic<QanZTiffExifXMPSDK::Creator> g_Creator{nullptr};

} // namespace

void QanZTiffExifXMPSDK::SetCreator(Creator creator)
{
    g_Creator.store(creator, std::memory_order_release);
}

QanZTiffExifXMPSDK* QanZTiffExifXMPSDK::Create()
{
    const Creator creator = g_Creator.load(std::memory_order_acquire);
    return creator ? creator() : nullptr;
}

// Without a library nothing is available and every operation fails.

bool QanZTiffExifXMPSDK::IsAvailable()
{
    return false;
}

int16_t QanZTiffExifXMPSDK::GetProperty(const QanZString&, const QanZString&, QanZString*, uint32_t*)
{
    return -1;
}

int16_t QanZTiffExifXMPSDK::SetProperty(const QanZString&, const QanZString&, const QanZString&, uint32_t)
{
    return -1;
}

int16_t QanZTiffExifXMPSDK::DeleteProperty(const QanZString&, const QanZString&)
{
    return -1;
}

int16_t QanZTiffExifXMPSDK::GetArrayItem(const QanZString&, const QanZString&, int32_t, QanZString*, uint32_t*)
{
    return -1;
}

int16_t QanZTiffExifXMPSDK::SetArrayItem(const QanZString&, const QanZString&, int32_t, const QanZString&, uint32_t)
{
    return -1;
}

int16_t QanZTiffExifXMPSDK::AppendArrayItem(const QanZString&, const QanZString&, uint32_t, QanZString, uint32_t)
{
    return -1;
}

int16_t QanZTiffExifXMPSDK::DeleteArrayItem(const QanZString&, const QanZString&, int32_t)
{
    return -1;
}

int16_t QanZTiffExifXMPSDK::CatenateArrayItems(const QanZString&, const QanZString&, const QanZString&,
                                               const QanZString&, uint32_t, QanZString*)
{
    return -1;
}

int16_t QanZTiffExifXMPSDK::SeparateArrayItems(const QanZString&, const QanZString&, uint32_t, const QanZString&)
{
    return -1;
}

int16_t QanZTiffExifXMPSDK::GetStructField(const QanZString&, const QanZString&, const QanZString&,
                                           const QanZString&, QanZString*, uint32_t*)
{
    return -1;
}

int16_t QanZTiffExifXMPSDK::SetStructField(const QanZString&, const QanZString&, const QanZString&,
                                           const QanZString&, const QanZString&, uint32_t)
{
    return -1;
}

int16_t QanZTiffExifXMPSDK::DeleteStructField(const QanZString&, const QanZString&, const QanZString&,
                                              const QanZString&)
{
    return -1;
}

int16_t QanZTiffExifXMPSDK::ParseFromBuffer(const char*, uint32_t, uint32_t)
{
    return -1;
}

int16_t QanZTiffExifXMPSDK::SerializeToBuffer(char*, uint32_t*, uint32_t, uint32_t, const QanZString&,
                                              const QanZString&, int32_t)
{
    return -1;
}

int16_t QanZTiffExifXMPSDK::RegisterNamespace(const QanZString&, const QanZString&, QanZString*)
{
    return -1;
}

int16_t QanZTiffExifXMPSDK::GetNamespacePrefix(const QanZString&, QanZString*)
{
    return -1;
}

int16_t QanZTiffExifXMPSDK::GetNamespaceURI(const QanZString&, QanZString*)
{
    return -1;
}

void QanZTiffExifXMPSDK::SetCodePage(int32_t codePage)
{
    m_nCodePage = codePage;
}

int32_t QanZTiffExifXMPSDK::GetCodePage()
{
    return m_nCodePage;
}
