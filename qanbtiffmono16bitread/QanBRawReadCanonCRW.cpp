#include "qanbtiffmono16bitread/QanBRawReadCanonCRW.h"

#include <algorithm>

#include "qanbasiclibs/qany/storage/QanZStorage.h"

QanBRawReadCanonCRW::~QanBRawReadCanonCRW()
{
    Close();
}

std::unique_ptr<QanZDecompressorCanon> QanBRawReadCanonCRW::CreateDecompressor()
{
    return std::make_unique<QanZDecompressorCanon>();
}

int16_t QanBRawReadCanonCRW::Open(QanZStorage* storage, int32_t* width, int32_t* height, const QanZRect* region,
                                  int32_t* left, int32_t* top)
{
    if (AttachWholeFrame(storage, region, left, top) != 0)
        return -1;
    auto fail = [this](int16_t code) {
        Close();
        return code;
    };
    QanZTiffExifCanon exif;
    if (const int16_t code = exif.Read(storage); code != 0)
        return fail(code);
    m_Phase = QanBRawReadGetCFAPhase(exif, -1);
    m_Width = exif.GetRawWidth();
    m_Height = exif.GetRawHeight();
    const int32_t offset = exif.GetRawDataOffset();
    if (m_Width < 1 || m_Height < 1 || offset < 1)
        return fail(-1);
    m_Camera = QanBRawReadCameraData();
    exif.GetDecoderTable(m_Table);
    m_bHasModelId = exif.GetModelId(m_ModelId) == 0;
    if (m_pStorage->Seek(offset, QanZStorage::kSeekBegin) != 0)
        return fail(-1);
    if (const int16_t code = OpenDecompressor(); code != 0)
        return fail(code);
    try {
        m_Line.assign(static_cast<size_t>(m_Width) + 1, 0);
    } catch (...) {
        return fail(-1);
    }
    m_LineCounter = 0;
    PutSize(width, height, m_Width, m_Height);
    return 0;
}

int16_t QanBRawReadCanonCRW::OpenDecompressor()
{
    CloseDecompressor();
    m_pDecompressor = CreateDecompressor();
    if (!m_pDecompressor)
        return -1;
    if (m_bHasModelId)
        m_pDecompressor->m_ModelId = m_ModelId[0];
    const int16_t code =
        m_pDecompressor->Open(m_pStorage, m_Table.GetData(), m_Table.GetValidCount(), nullptr);
    if (code != 0)
        m_pDecompressor.reset();
    return code;
}

int16_t QanBRawReadCanonCRW::DecodeLine(uint16_t* destination, int32_t count, int32_t height)
{
    return m_pDecompressor ? m_pDecompressor->DecodeLine(destination, count, height) : -1;
}

int16_t QanBRawReadCanonCRW::CloseDecompressor()
{
    if (m_pDecompressor)
        m_pDecompressor->Close();
    m_pDecompressor.reset();
    return 0;
}

int16_t QanBRawReadCanonCRW::Close()
{
    CloseDecompressor();
    return CloseBuffers();
}

const uint16_t* QanBRawReadCanonCRW::ReadLine()
{
    if (!HasStorage() || m_Line.empty())
        return nullptr;
    const int32_t n = m_LineCounter;
    if ((m_Phase & 2) != 0 && n == 0) {
        std::fill(m_Line.begin(), m_Line.end(), 0);
    } else if ((m_Phase & 1) != 0) {
        m_Line[0] = 0;
        // The buffer's extra sample takes the row's last one.
        if (DecodeLine(m_Line.data() + 1, m_Width, m_Height) != 0)
            return nullptr;
    } else if (DecodeLine(m_Line.data(), m_Width, m_Height) != 0) {
        return nullptr;
    }
    ++m_LineCounter;
    return m_Line.data();
}

int16_t QanBRawReadCanonCRW::MakeUpParam(_QanFDevelopParam* record, const QanBRawReadParam& param,
                                         int32_t* matrixKind)
{
    return QanBRawReadMakeUpBasic(record, param, matrixKind, m_Camera, 0);
}
