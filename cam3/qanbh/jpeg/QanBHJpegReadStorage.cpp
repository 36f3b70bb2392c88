#include "cam3/qanbh/jpeg/QanBHJpegReadStorage.h"

#include <algorithm>
#include <cstring>
#include <new>

// --- QanBHJpegReadStorage --------------------------------------------------------

int32_t QanBHJpegReadStorage::Read(void* dst, int32_t count)
{
    return ReadFromStorage(this, m_pStorage, dst, count);
}

int32_t QanBHJpegReadStorage::ReadFromStorage(QanBHJReadBuffer* owner, QanZStorage* storage, void* dst,
                                              int32_t count)
{
    if (!storage || count <= 0)
        return 0;
    if (!dst) {
        // Skipping: read through a small buffer.
        uint8_t scratch[4096];
        int32_t done = 0;
        while (done < count) {
            const int32_t n = ReadFromStorage(owner, storage, scratch, std::min<int32_t>(count - done, sizeof scratch));
            if (n <= 0)
                break;
            done += n;
        }
        return done;
    }
    int32_t n = count;
    const int16_t result = storage->Read(dst, &n);
    if (result != 0)
        owner->SetStatus(result);
    return result == 0 || n > 0 ? std::max<int32_t>(n, 0) : 0;
}

QanBHJReadBuffer* QanBHJpegReadStorage::CreateReader()
{
    if (!m_pStorage)
        return nullptr;
    const int64_t size = m_pStorage->GetSize();
    const int64_t position = m_pStorage->GetPos();
    const int64_t length = size - position;
    if (position < 0 || length < 0 || length > INT32_MAX)
        return nullptr;
    uint8_t* block = nullptr;
    if (length > 0) {
        block = new (std::nothrow) uint8_t[static_cast<size_t>(length)];
        if (!block || m_pStorage->ReadBytes(block, static_cast<int32_t>(length)) != 0) {
            delete[] block;
            return nullptr;
        }
    }
    try {
        return new QanBHJReadSimpleBuffer(block, static_cast<int32_t>(length));
    } catch (...) {
        delete[] block;
        return nullptr;
    }
}

bool QanBHJpegReadStorage::ReadHeader(QANBHJIMAGEINFO* header, bool withTables, int32_t* layout, bool* jfifFound,
                                      bool* exifFound)
{
    if (m_bOpen && m_Scale > 1) {
        if (header) {
            *header = static_cast<const QANBHJIMAGEINFO&>(m_Frame);
            if (withTables)
                std::memcpy(header->m_HeaderTables, m_Frame.m_QuantTables, sizeof header->m_HeaderTables);
            else
                std::memset(header->m_HeaderTables, 0, sizeof header->m_HeaderTables);
        }
        return true;
    }
    return QanBHJPEGDecoder::ReadHeader(header, withTables, layout, jfifFound, exifFound);
}

bool QanBHJpegReadStorage::Progress(int32_t percent)
{
    return m_pfnProgress ? m_pfnProgress(m_pUser, percent) : true;
}

bool QanBHJpegReadStorage::Open(QanZStorage* storage, int32_t scale)
{
    if (!storage || m_bOpen) {
        SetStatus(kJpegErrOpenFailed);
        return false;
    }
    m_pStorage = storage;
    m_StartPosition = storage->GetPos();
    int32_t available = 0;
    const uint8_t* direct = storage->GetDirectPointer(&available);
    if (direct && available >= 0 && available == storage->GetSize() - m_StartPosition)
        AttachBlock(direct, available, true);
    m_Scale = scale;
    if (scale <= 1) {
        m_bOpen = true;
        return true;
    }
    if (DecodeImage(scale == 8 ? 4 : 6, nullptr, 1, false)) {
        m_bOpen = true;
        return true;
    }
    SetStatus(kJpegErrOpenFailed);
    return false;
}

bool QanBHJpegReadStorage::Close()
{
    const bool wasOpen = m_bOpen;
    m_bOpen = false;
    return wasOpen;
}

int16_t QanBHJpegReadStorage::Rewind()
{
    if (!m_pStorage || m_StartPosition < 0)
        return -1;
    return m_pStorage->Seek(m_StartPosition, QanZStorage::kSeekBegin);
}

// --- QanBHJpegRead ---------------------------------------------------------------

QanBHJpegRead::~QanBHJpegRead()
{
    Close();
}

QanZBGFioMemMap* QanBHJpegRead::OpenInputFile(const char* path)
{
    auto* file = new (std::nothrow) QanZBGFioMemMap;
    if (file && file->Open(path) != 0) {
        delete file;
        file = nullptr;
    }
    return file;
}

bool QanBHJpegRead::OpenFile(const char* path)
{
    if (m_pFile || !path)
        return false;
    m_pFile = OpenInputFile(path);
    if (!m_pFile)
        return false;
    m_Path = QanZString(path);
    return true;
}

bool QanBHJpegRead::Close()
{
    if (!m_pFile)
        return false;
    m_pFile->Close();
    delete m_pFile;
    m_pFile = nullptr;
    return true;
}

int16_t QanBHJpegRead::Rewind()
{
    if (!m_pFile)
        return -1;
    return static_cast<int16_t>(m_pFile->Seek(0, 0));
}

int32_t QanBHJpegRead::Read(void* dst, int32_t count)
{
    return ReadFromFile(m_pFile, dst, count);
}

int32_t QanBHJpegRead::ReadFromFile(QanZBGFioMemMap* file, void* dst, int32_t count)
{
    if (!file || count <= 0)
        return 0;
    if (!dst) {
        const int32_t position = file->GetPos();
        const int32_t size = file->GetSize();
        const int32_t n = std::min(count, std::max(size - position, 0));
        file->Seek(n, 1);
        return n;
    }
    const int n = file->Read(dst, static_cast<unsigned>(count), nullptr);
    return n > 0 ? n : 0;
}

bool QanBHJpegRead::Progress(int32_t percent)
{
    return m_pfnProgress ? m_pfnProgress(m_pUser, percent) : true;
}
