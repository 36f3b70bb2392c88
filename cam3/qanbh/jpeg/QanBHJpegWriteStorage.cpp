#include "cam3/qanbh/jpeg/QanBHJpegWriteStorage.h"

#include <new>

#include "cam3/qanbh/jpeg/QanBHError.h"

// --- QanBHJpegWriteStorage -------------------------------------------------------------

void QanBHJpegWriteStorage::PutBytes(const uint8_t* data, int32_t count)
{
    if (count <= 0)
        return;
    int16_t code = -1;
    if (m_pStorage) {
        int32_t written = count;
        code = m_pStorage->Write(data, &written);
        if (code == 0 && written != count)
            code = -1;
    }
    if (code != 0) {
        m_Error = code;
        QanBHError::Throw(QanBHJXPROBLEM(kJpegProblemWrite));
    }
}

bool QanBHJpegWriteStorage::Open(QanZStorage* storage)
{
    if (!storage || m_bOpen)
        return false;
    m_pStorage = storage;
    m_bOpen = true;
    return true;
}

bool QanBHJpegWriteStorage::Close()
{
    if (!m_bOpen)
        return false;
    m_bOpen = false;
    m_pStorage = nullptr;
    return true;
}

// --- QanBHJpegWrite ----------------------------------------------------------------------

QanBHJpegWrite::~QanBHJpegWrite()
{
    Close();
}

void QanBHJpegWrite::PutBytes(const uint8_t* data, int32_t count)
{
    if (count <= 0)
        return;
    if (!m_pFile || m_pFile->Write(data, static_cast<unsigned>(count)) != count) {
        m_Error = kErrFileWrite;
        QanBHError::Throw(QanBHJXPROBLEM(kJpegProblemWrite));
    }
}

bool QanBHJpegWrite::OpenFile(const char* path)
{
    if (m_pFile || !path)
        return false;
    auto* file = new (std::nothrow) QanZBGFio;
    if (!file)
        return false;
    if (file->OpenWrite(path) != 0) {
        delete file;
        return false;
    }
    m_pFile = file;
    m_Path = path;
    m_bStreamComplete = false;
    return true;
}

bool QanBHJpegWrite::Close()
{
    if (!m_pFile)
        return false;
    bool result = false;
    if (m_bStreamComplete)
        result = m_pFile->Close() == 0;
    // Without Close the file object drops what it wrote.
    delete m_pFile;
    m_pFile = nullptr;
    m_bStreamComplete = false;
    return result;
}
