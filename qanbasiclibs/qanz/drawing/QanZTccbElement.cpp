#include "qanbasiclibs/qanz/drawing/QanZTccbElement.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/formats/QanZFileFormat.h"
#include "qanbasiclibs/qanz/math/QanZTccbConvert.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"

namespace {

constexpr int32_t kPieceBytes = 65536;

// A file operation starts by checking that the file is the one that was linked:
// kAnyStamp accepts any file.
bool StampMatches(const char* path, uint32_t stamp)
{
    uint32_t current = 0;
    if (GetFileStamp(path, &current) != 0)
        return false;
    return stamp == QanZTccbElement::kAnyStamp || stamp == current;
}

// Closes the C stream when it goes out of scope.
struct FileCloser {
    FILE* file;
    ~FileCloser()
    {
        if (file)
            std::fclose(file);
    }
};

// Closes the chunked file when it goes out of scope.
struct FormatCloser {
    QanZFileFormat& format;
    ~FormatCloser()
    {
        if (format.IsOpen())
            format.Close();
    }
};

} // namespace

void QanZTccbConvertHolder::Release()
{
    if (--m_nCount > 0)
        return;
    delete m_pConverter;
    delete this;
}

QanZTccbElement::QanZTccbElement(QanZTccb* image)
{
    Init(image);
}

QanZTccbElement::~QanZTccbElement()
{
    if (m_pTccb)
        m_pTccb->DeleteSelf();
    if (m_pConverted)
        m_pConverted->DeleteSelf();
    if (m_pConverter)
        m_pConverter->Release();
    FreeEncoded();
    m_ConvertedAreas.DelAll();
}

QanZTccbElement* QanZTccbElement::AddRef()
{
    ++m_nRefCount;
    return this;
}

int16_t QanZTccbElement::Release()
{
    if (m_nRefCount < 1)
        return -1;
    if (m_nRefCount == 1) {
        delete this;
        return 0;
    }
    --m_nRefCount;
    return 0;
}

void QanZTccbElement::Init(QanZTccb* image)
{
    m_nRefCount = 1;
    m_pTccb = image;
    m_nFirstType = 1;
    m_nJpegQuality = 75;
    m_bDetached = 1;
    m_nLocation = 0;
    m_nBytes = 0;
    FreeEncoded();
    m_nFirstPos = 0;
    m_nFirstBytes = 0;
    m_bFirstEncoded = 0;
    m_bWritten = 0;
    m_bLazy = 0;
    m_bLoaded = 0;
    m_pConverter = nullptr;
    m_pConverted = nullptr;
    m_nKind = kKindTccb;
    m_ConvertedAreas.DelAll();
}

void QanZTccbElement::FreeEncoded()
{
    delete[] m_pImageOnMemory;
    m_pImageOnMemory = nullptr;
}

int32_t QanZTccbElement::GetMemoryUnits()
{
    if (!m_bDetached && m_nBytes > 0)
        return m_nBytes / 4096;
    if (!m_pTccb)
        return 0;
    QanZRect rect;
    m_pTccb->GetImageRect(&rect);
    const int64_t rows = static_cast<int64_t>(rect.bottom) - rect.top;
    return rows > 0 ? static_cast<int32_t>(std::min<int64_t>(rows, INT32_MAX)) : 0;
}

int16_t QanZTccbElement::SetDescriptor(QanZTccbConvertBase* descriptor)
{
    if (m_pConverter)
        m_pConverter->Release();
    m_pConverter = nullptr;
    if (!descriptor)
        return 0;
    m_pConverter = new (std::nothrow) QanZTccbConvertHolder(descriptor);
    if (!m_pConverter) {
        delete descriptor;
        return -1;
    }
    return 0;
}

QanZTccbConvertBase* QanZTccbElement::GetDescriptorInfo() const
{
    return m_pConverter ? m_pConverter->GetConverter() : nullptr;
}

int16_t QanZTccbElement::DropSecondImage(const QanZRect* rect)
{
    if (!m_pConverted)
        return 1;
    if (rect) {
        m_ConvertedAreas.Subtract(*rect);
        if (m_ConvertedAreas.m_Count > 0)
            return 1;
    }
    m_ConvertedAreas.DelAll();
    const int16_t status = m_pConverted->DeleteSelf();
    m_pConverted = nullptr;
    return status;
}

int16_t QanZTccbElement::ReadEncodedImage(const char* path, uint32_t offset, int32_t size, uint32_t stamp)
{
    if (!path || size < 0 || !StampMatches(path, stamp))
        return -1;
    QanZTccbSection* section = m_pTccb ? m_pTccb->GetSection() : nullptr;
    if (!section)
        return -1;
    QanZFileFormat file;
    int16_t status = file.Open(path);
    if (status != 0)
        return status;
    FormatCloser closer{file};
    status = file.Seek(offset);
    if (status != 0)
        return status;
    int32_t kind = 0;
    status = section->ReadStreamHeader(&file, &kind, nullptr);
    if (status != 0)
        return status;
    if (kind != static_cast<int32_t>(kKindEncoded))
        return 1;
    uint8_t* data = new (std::nothrow) uint8_t[static_cast<size_t>(size) + 1];
    if (!data)
        return -1;
    status = file.Read(data, static_cast<size_t>(size));
    if (status != 0) {
        delete[] data;
        return status;
    }
    FreeEncoded();
    m_pImageOnMemory = data;
    m_nBytes = size;
    m_nKind = kKindEncoded;
    return 0;
}

int32_t GetFileStat(const char* path, struct stat* record)
{
    if (!path || !record)
        return -1;
    return stat(path, record);
}

int16_t GetFileStamp(const char* path, uint32_t* stamp)
{
    struct stat record;
    if (GetFileStat(path, &record) != 0)
        return -1;
    *stamp = static_cast<uint32_t>(static_cast<uint64_t>(record.st_mtime));
    return 0;
}

bool IsExtensionIn(const char* path, ...)
{
    const char* dot = path ? std::strrchr(path, '.') : nullptr;
    va_list args;
    va_start(args, path);
    bool found = false;
    for (const char* extension = va_arg(args, const char*); extension && !found;
         extension = va_arg(args, const char*))
        found = dot && strcasecmp(dot, extension) == 0;
    va_end(args);
    return found;
}

int16_t CopyFileRange(const char* path, uint32_t offset, int32_t size, QanZStorage* storage, uint32_t stamp)
{
    if (!path || !storage || size < 0 || !StampMatches(path, stamp))
        return -1;
    FileCloser file{std::fopen(path, "rb")};
    if (!file.file || fseeko(file.file, static_cast<off_t>(offset), SEEK_SET) != 0)
        return -1;
    std::vector<uint8_t> piece(static_cast<size_t>(std::min(size, kPieceBytes)));
    for (int32_t left = size; left > 0;) {
        const int32_t n = std::min(left, kPieceBytes);
        if (std::fread(piece.data(), 1, static_cast<size_t>(n), file.file) != static_cast<size_t>(n) ||
            storage->WriteBytes(piece.data(), n) != 0)
            return -1;
        left -= n;
    }
    return 0;
}

int16_t CopyFirstImageChunk(const char* path, QanZStorage* storage, uint32_t stamp, int32_t* size)
{
    if (!path || !storage || !StampMatches(path, stamp))
        return -1;
    QanZFileFormat file;
    const int16_t opened = file.Open(path);
    if (opened != 0)
        return opened;
    FormatCloser closer{file};
    uint32_t id = 0;
    uint32_t length = 0;
    do {
        if (file.NextChunk(&id, nullptr, &length) != 0)
            return QanZFileFormat::kErrRead;
    } while (id != 1);
    if (length > INT32_MAX)
        return QanZFileFormat::kErrRead;
    std::vector<uint8_t> piece(std::min<size_t>(length, kPieceBytes));
    for (uint32_t left = length; left > 0;) {
        const uint32_t n = std::min<uint32_t>(left, kPieceBytes);
        if (file.ReadData(piece.data(), n) != 0 || storage->WriteBytes(piece.data(), static_cast<int32_t>(n)) != 0)
            return QanZFileFormat::kErrRead;
        left -= n;
    }
    if (size)
        *size = static_cast<int32_t>(length);
    return 0;
}
