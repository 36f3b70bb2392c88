#include "qanbtiffmono16bitread/QanBRawReadScreenNail.h"

#include <new>

#include "cam3/qanbh/jpeg/QanBHJReadBuffer.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"

QanBRawReadScreenNail::~QanBRawReadScreenNail()
{
    Close();
}

int16_t QanBRawReadScreenNail::Open(QanZStorage* storage, int32_t* width, int32_t* height)
{
    if (!storage)
        return -1;
    // The IFDs only: the preview is found by its offset, not read as a thumbnail.
    QanZTiffExif exif;
    exif.SetThumbnailEnabled(false);
    storage->Seek(0, QanZStorage::kSeekBegin);
    if (exif.Read(storage) != 0)
        return -1;
    const int32_t offset = exif.GetJPEGInterchangeFormat(2);
    if (offset < 0 || storage->Seek(offset, QanZStorage::kSeekBegin) != 0)
        return -1;
    if (m_bOpen)
        return -1;
    bool ok = false;
    try {
        m_pDecoder = std::make_unique<QanBHJpegReadStorage>();
        m_pHeader = std::make_unique<QANBHJIMAGEINFO>();
        if (m_pDecoder->Open(storage, 1) && m_pDecoder->ReadHeader(m_pHeader.get(), true) &&
            (m_pHeader->m_FrameMarker == QanBHJMarker::kSOF0 || m_pHeader->m_FrameMarker == QanBHJMarker::kSOF1) && m_pHeader->m_OutputWidth > 0 &&
            m_pHeader->m_OutputHeight > 0) {
            m_pWriter = std::make_unique<QanBHJDIBWriter>(m_pHeader.get());
            if (m_pDecoder->Rewind() == 0) {
                m_pDecoder->m_pImageWriter = m_pWriter.get();
                m_Width = m_pHeader->m_OutputWidth;
                m_Line24.assign(static_cast<size_t>(m_Width) * 3 + 1, 0);
                m_Line32.assign(static_cast<size_t>(m_Width) * 4, 0);
                ok = true;
            }
        }
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        Release();
        return -1;
    }
    m_bOpen = true;
    if (width)
        *width = m_Width;
    if (height)
        *height = m_pHeader->m_OutputHeight;
    return 0;
}

const uint8_t* QanBRawReadScreenNail::ReadLine()
{
    if (!m_bOpen)
        return nullptr;
    bool ok = false;
    try {
        ok = m_pDecoder->ReadLine(m_Line24.data());
    } catch (...) {
        ok = false;
    }
    if (!ok)
        return nullptr;
    for (int32_t x = 0; x < m_Width; ++x) {
        m_Line32[static_cast<size_t>(4 * x)] = m_Line24[static_cast<size_t>(3 * x)];
        m_Line32[static_cast<size_t>(4 * x + 1)] = m_Line24[static_cast<size_t>(3 * x + 1)];
        m_Line32[static_cast<size_t>(4 * x + 2)] = m_Line24[static_cast<size_t>(3 * x + 2)];
        m_Line32[static_cast<size_t>(4 * x + 3)] = 255;
    }
    return m_Line32.data();
}

int16_t QanBRawReadScreenNail::Close()
{
    const bool wasOpen = m_bOpen;
    if (wasOpen && m_pDecoder)
        m_pDecoder->Close();
    m_bOpen = false;
    Release();
    return wasOpen ? 0 : -1;
}

void QanBRawReadScreenNail::Release()
{
    if (m_pDecoder)
        m_pDecoder->m_pImageWriter = nullptr;
    m_pWriter.reset();
    m_pDecoder.reset();
    m_pHeader.reset();
    std::vector<uint8_t>().swap(m_Line24);
    std::vector<uint8_t>().swap(m_Line32);
    m_Width = 0;
}
