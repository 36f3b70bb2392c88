#include "qanbtiffmono16bitread/QanBRawReadMinoltaMRW.h"

#include <algorithm>

#include "qanbasiclibs/qanz/makernote/QanZTiffExifMinolta.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"

QanBRawReadMinoltaMRW::~QanBRawReadMinoltaMRW()
{
    Close();
}

int16_t QanBRawReadMinoltaMRW::Open(QanZStorage* storage, int32_t* width, int32_t* height, const QanZRect* region,
                                    int32_t* left, int32_t* top)
{
    if (AttachWholeFrame(storage, region, left, top) != 0)
        return -1;
    auto fail = [this](int16_t code) {
        Close();
        return code;
    };
    QanZTiffExifMinolta exif;
    if (const int16_t code = exif.Read(storage); code != 0)
        return fail(code);
    m_Width = exif.GetRawWidth();
    m_Height = exif.GetRawHeight();
    const int32_t offset = exif.GetRawDataOffset();
    if (m_Width < 1 || m_Height < 1 || offset < 1)
        return fail(-1);
    // The samples must lie in the file.
    const int64_t end = static_cast<int64_t>(offset) + static_cast<int64_t>(m_Width) * m_Height * 2;
    if (end > storage->GetSize())
        return fail(-1);
    m_Camera = QanBRawReadCameraData();
    m_Phase = QanBRawReadGetCFAPhase(exif, -1);
    if (m_pStorage->Seek(offset, QanZStorage::kSeekBegin) != 0)
        return fail(-1);
    try {
        m_Line.assign(static_cast<size_t>(m_Width), 0);
        m_Raw.assign(static_cast<size_t>(m_Width) * 2, 0);
    } catch (...) {
        return fail(-1);
    }
    m_LineCounter = 0;
    PutSize(width, height, m_Width, m_Height);
    return 0;
}

int16_t QanBRawReadMinoltaMRW::Close()
{
    return CloseBuffers();
}

const uint16_t* QanBRawReadMinoltaMRW::ReadLine()
{
    if (!HasStorage() || m_Line.empty())
        return nullptr;
    const int32_t b = (m_Phase & 2) != 0 ? m_LineCounter - 1 : m_LineCounter;
    std::fill(m_Line.begin(), m_Line.end(), 0);
    if (b >= 0) {
        if (Read(m_Raw.data(), static_cast<int32_t>(m_Raw.size()), nullptr) != 0)
            return nullptr;
        const int32_t first = (m_Phase & 1) != 0 ? 1 : 0;
        // The last sample of every line stays 0.
        for (int32_t i = first; i <= m_Width - 2; ++i) {
            const int32_t word = i - first;
            m_Line[static_cast<size_t>(i)] =
                static_cast<uint16_t>((m_Raw[static_cast<size_t>(2 * word)] << 8) | m_Raw[static_cast<size_t>(2 * word + 1)]);
        }
    }
    ++m_LineCounter;
    return m_Line.data();
}

int16_t QanBRawReadMinoltaMRW::MakeUpParam(_QanFDevelopParam* record, const QanBRawReadParam& param,
                                           int32_t* matrixKind)
{
    return QanBRawReadMakeUpBasic(record, param, matrixKind, m_Camera, 0);
}
