#include "qane/input/QanEISInputJpegBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "cam3/qanbh/jpeg/QanBHError.h"
#include "cam3/qanbh/jpeg/QanBHJImageWriter.h"
#include "cam3/qanbh/jpeg/QanBHJpegReadStorage.h"
#include "qane/server/QanEImageInfo.h"
#include "qanbasiclibs/qanz/core/QanZProgress.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"
#include "qanbasiclibs/qany/system/QanYCancelPoll.h"

namespace {

constexpr int32_t kReductions[] = {1, 2, 4, 8, 0};

int16_t ClampS16(int64_t v)
{
    return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

// Round half up of a non-negative product.
int64_t RoundUp(double v)
{
    return static_cast<int64_t>(std::floor(v + 0.5));
}

} // namespace

QanEImageServerInputJpegBase::QanEImageServerInputJpegBase() = default;

QanEImageServerInputJpegBase::~QanEImageServerInputJpegBase()
{
    CloseDecoder();
}

const int32_t* QanEImageServerInputJpegBase::GetReductionList()
{
    return kReductions;
}

int16_t QanEImageServerInputJpegBase::SetAcceptAnyColorModel(bool accept)
{
    m_bAcceptAnyColorModel = accept;
    return 0;
}

QanEImageServerInputJpegBase* QanEImageServerInputJpegBase::DownCast(QanEImageServer* server)
{
    if (!server)
        return nullptr;
    switch (server->GetClassID()) {
    case 1100:
    case 1110:
    case 1200:
    case 1210:
    case 2310:
    case 2320:
        return dynamic_cast<QanEImageServerInputJpegBase*>(server);
    default:
        return nullptr;
    }
}

int16_t QanEImageServerInputJpegBase::GetFormatText(QanZString* out, int32_t item, const char* text)
{
    if (item == -1)
        return -1;
    if (out)
        *out = text;
    return 0;
}

int16_t QanEImageServerInputJpegBase::MapPointFromInput(_QANZVECTOR2* out, const _QANZVECTOR2* point, bool)
{
    if (!out || !point)
        return -1;
    *out = *point;
    if (m_bScaled) {
        out->x = (point->x - m_ScaleX / 2) / m_ScaleX;
        out->y = (point->y - m_ScaleY / 2) / m_ScaleY;
    }
    return 0;
}

int16_t QanEImageServerInputJpegBase::MapPointToInput(_QANZVECTOR2* out, const _QANZVECTOR2* point, bool)
{
    if (!out || !point)
        return -1;
    *out = *point;
    if (m_bScaled) {
        out->x = point->x * m_ScaleX + m_ScaleX / 2;
        out->y = point->y * m_ScaleY + m_ScaleY / 2;
    }
    return 0;
}

bool QanEImageServerInputJpegBase::ReadFullSize(QanZStorage* storage, int32_t* width, int32_t* height)
{
    const int32_t saved = storage->GetPos();
    QanBHJpegReadStorage probe;
    bool ok = false;
    if (probe.Open(storage, 1)) {
        QANBHJIMAGEINFO header{};
        if (probe.ReadHeader(&header, false)) {
            *width = header.m_Width;
            *height = header.m_Height;
            ok = header.m_Width > 0 && header.m_Height > 0;
        }
        probe.Close();
    }
    storage->Seek(saved, QanZStorage::kSeekBegin);
    return ok;
}

int16_t QanEImageServerInputJpegBase::OpenInternal(QanZStorage* storage, int32_t requestedFormat,
                                                   int32_t* pixelFormat, QanZRect* imageRect, uint16_t black[4],
                                                   uint16_t white[4], QanEImageInfo* info)
{
    const int32_t natural = m_bYccOutput ? PF_BGR48S : PF_BGR32;
    if (requestedFormat != PF_NODEFINE && requestedFormat != natural)
        return -1;
    if (!storage)
        return -1;
    if (GetMinReducedSize() >= 0) {
        int32_t w = 0;
        int32_t h = 0;
        if (!ReadFullSize(storage, &w, &h))
            return -1;
        QanEImageServer::SetReduction(CalcReduction(std::max(w, h)));
    }
    if (m_bJpegOpened)
        return -1;
    const int32_t position = storage->GetPos();
    if (position < 0)
        return -1;
    m_StreamPosition = static_cast<uint32_t>(position);
    const int16_t r = OpenDecoder(storage);
    if (r != 0)
        return r;
    m_bJpegOpened = true;
    *pixelFormat = natural;
    const QANBHJIMAGEINFO* header = m_Header.Get();
    *imageRect = QanZRect(0, 0, header->m_OutputWidth, header->m_OutputHeight);
    for (int i = 0; i < 4; ++i) {
        black[i] = 0;
        white[i] = 255;
    }
    if (info) {
        QanBHJQuantParam settings;
        settings.m_Mode = QanBHJQuantParam::kModeTables;
        settings.m_Quality = -1;
        int32_t highest = -1;
        bool valid = true;
        const int32_t components = std::min(header->m_ComponentCount, kJpegMaxComponents);
        for (int32_t c = 0; c < components; ++c) {
            const int32_t q = header->m_Components[c].m_QuantTable;
            if (q < 0 || q > 3)
                valid = false;
            highest = std::max(highest, q);
            settings.m_QuantIndex[c] = q;
        }
        if (valid) {
            std::memcpy(settings.m_Tables, header->m_HeaderTables, sizeof settings.m_Tables);
            settings.m_TableCount = highest + 1;
            settings.m_ColourType = header->m_ColourType;
            settings.m_Precision = header->m_Precision;
            settings.m_ComponentCount = header->m_ComponentCount;
        } else {
            settings = QanBHJQuantParam();
            settings.m_Mode = 0;
            settings.m_Quality = 0;
        }
        info->SetJpegQualityRecord(&settings);
        info->SetSrcPixelFormat(29);
    }
    return 0;
}

int16_t QanEImageServerInputJpegBase::OpenDecoder(QanZStorage* storage)
{
    CloseDecoder();
    QanBHJpegReadStorage* decoder = new (std::nothrow) QanBHJpegReadStorage;
    if (!decoder)
        return -1;
    m_Decoder.Reset(decoder);
    int32_t reduction = GetReduction();
    auto fail = [this]() -> int16_t {
        m_nDecoderError = m_Decoder.Get() ? m_Decoder->GetStatus() : -1;
        m_bDecoderActive = false;
        m_Decoder.Reset(nullptr);
        m_Header.Reset(nullptr);
        m_LineWriter.Reset(nullptr);
        m_LineBuffer.DeleteFunc();
        return -1;
    };
    if (!decoder->Open(storage, reduction)) {
        if (reduction >= 2 && GetMinReducedSize() >= 1) {
            storage->Seek(static_cast<int32_t>(m_StreamPosition), QanZStorage::kSeekBegin);
            decoder->Close();
            if (!decoder->Open(storage, 1))
                return fail();
            reduction = 1;
            QanEImageServer::SetReduction(1);
        } else {
            return fail();
        }
    }
    QANBHJIMAGEINFO* header = new (std::nothrow) QANBHJIMAGEINFO{};
    if (!header)
        return fail();
    m_Header.Reset(header);
    if (!decoder->ReadHeader(header, true))
        return fail();
    if (header->m_ColourType != kColourYCbCr && !m_bAcceptAnyColorModel)
        return fail();
    if (header->m_OutputWidth < 1 || header->m_OutputHeight < 1)
        return fail();
    try {
        QanBHJImageWriter* writer = nullptr;
        if (m_bYccOutput)
            writer = new (std::nothrow) QanBHJYCbCr16Writer(header);
        else
            writer = new (std::nothrow) QanBHJDIBWriter(header);
        if (!writer)
            return fail();
        m_LineWriter.Reset(writer);
    } catch (const QanBHError&) {
        return fail();
    }
    if (reduction == 1)
        decoder->Rewind();
    decoder->m_pImageWriter = m_LineWriter.Get();
    const int64_t bytes = static_cast<int64_t>(header->m_OutputWidth) * (m_bYccOutput ? 6 : 3) + 8;
    if (bytes > INT32_MAX || !m_LineBuffer.Alloc(static_cast<int32_t>(bytes), true))
        return fail();
    m_nNextRow = 0;
    if (reduction > 1) {
        m_bScaled = true;
        m_ScaleX = static_cast<double>(header->m_Width) / header->m_OutputWidth;
        m_ScaleY = static_cast<double>(header->m_Height) / header->m_OutputHeight;
    }
    m_bDecoderActive = true;
    return 0;
}

int16_t QanEImageServerInputJpegBase::CloseDecoder()
{
    int16_t r = -1;
    if (m_bDecoderActive && m_Decoder.Get()) {
        m_Decoder->m_pImageWriter = nullptr;
        m_Decoder->Close();
        m_nNextRow = -1;
        r = 0;
    }
    m_Decoder.Reset(nullptr);
    m_Header.Reset(nullptr);
    m_LineWriter.Reset(nullptr);
    m_LineBuffer.DeleteFunc();
    m_bDecoderActive = false;
    return r;
}

int16_t QanEImageServerInputJpegBase::OpenSequentialRead(const QanZRect* area, QanZProgress* progress)
{
    m_JpegReadLock.ExLock(QANZ_HERE);
    const QanZRect resolved = ResolveArea(area, false);
    int16_t r = QanEImageServerInputStorage::OpenSequentialRead(&resolved, progress);
    if (r == 0) {
        QanZStorage* storage = GetStorage();
        if (!storage) {
            r = -2;
        } else if (storage->Seek(static_cast<int32_t>(m_StreamPosition), QanZStorage::kSeekBegin) != 0) {
            r = -1;
        } else {
            CloseDecoder();
            r = OpenDecoder(storage);
        }
        if (r != 0) {
            CloseSequentialRead();
            if (progress && progress->IsCancelled() && r < 0)
                QANE_REPORT(r, "QanEImageServerInputJpegBase::OpenSequentialRead");
            return r;
        }
        return 0;
    }
    m_JpegReadLock.ExUnlock();
    return r;
}

int16_t QanEImageServerInputJpegBase::CloseSequentialRead()
{
    CloseDecoder();
    const int16_t r = QanEImageServerInputStorage::CloseSequentialRead();
    EndProgressDivide();
    m_JpegReadLock.ExUnlock();
    return r;
}

int16_t QanEImageServerInputJpegBase::ReadDecodedLine(uint8_t* buffer, int32_t)
{
    if (!m_Decoder.Get())
        return -1;
    return m_Decoder->ReadLine(buffer) ? 0 : -1;
}

int16_t QanEImageServerInputJpegBase::SkipLines(int32_t count)
{
    if (!m_bJpegOpened)
        return -1;
    QanYCancelPoll poll;
    poll.Reset(m_pProgress);
    for (int32_t i = 0; i < count; ++i) {
        if (poll.Poll())
            return 1;
        if (ReadDecodedLine(nullptr, 0) != 0)
            return -1;
        ++m_nNextRow;
    }
    return 0;
}

int16_t QanEImageServerInputJpegBase::GetLineInternal(QanZStorage*, void* destination, int32_t pixelFormat,
                                                      const QanZRect* imageRect, const QanZRect* clip,
                                                      const uint16_t*, const uint16_t white[4], int32_t row)
{
    if (!m_bJpegOpened)
        return -1;
    if (row < m_nNextRow || row >= imageRect->bottom - imageRect->top || m_nNextRow < 0)
        return -2;
    if (row > m_nNextRow) {
        const int16_t r = SkipLines(row - m_nNextRow);
        if (r != 0)
            return r;
    }
    if (m_bYccOutput && pixelFormat != PF_BGR48S && pixelFormat != PF_BGR48)
        return -3;
    if (ReadDecodedLine(m_LineBuffer.GetData(), 0) != 0)
        return -3;
    const int16_t r = ConvertLine(destination, pixelFormat, clip, white);
    if (r != 0)
        return r;
    ++m_nNextRow;
    return 0;
}

int16_t QanEImageServerInputJpegBase::ConvertLine(void* destination, int32_t pixelFormat, const QanZRect* clip,
                                                  const uint16_t white[4])
{
    const uint8_t* line = m_LineBuffer.GetData();
    if (!m_bYccOutput) {
        if (pixelFormat == PF_BGR48) {
            uint16_t* out = static_cast<uint16_t*>(destination);
            for (int32_t x = clip->left; x < clip->right; ++x)
                for (int j = 0; j < 3; ++j)
                    *out++ = static_cast<uint16_t>(line[3 * x + j] * white[j] / 255);
        } else {
            uint8_t* out = static_cast<uint8_t*>(destination);
            for (int32_t x = clip->left; x < clip->right; ++x) {
                out[0] = line[3 * x];
                out[1] = line[3 * x + 1];
                out[2] = line[3 * x + 2];
                out[3] = static_cast<uint8_t>(white[3]);
                out += 4;
            }
        }
        return 0;
    }
    const int64_t kB = RoundUp(white[0] * 1.772);
    const int64_t kG1 = RoundUp(white[1] * 0.3441);
    const int64_t kG2 = RoundUp(white[1] * 0.7141);
    const int64_t kR = RoundUp(white[2] * 1.402);
    const int16_t* ycc = reinterpret_cast<const int16_t*>(line);
    int16_t* out = static_cast<int16_t*>(destination);
    for (int32_t x = clip->left; x < clip->right; ++x) {
        const int64_t y = ycc[3 * x];
        const int64_t cb = ycc[3 * x + 1];
        const int64_t cr = ycc[3 * x + 2];
        *out++ = ClampS16((y * white[0] + kB * cb + 510) / 1020);
        *out++ = ClampS16((y * white[1] - kG1 * cb - kG2 * cr + 510) / 1020);
        *out++ = ClampS16((y * white[2] + kR * cr + 510) / 1020);
    }
    return 0;
}

int16_t QanEImageServerInputJpegBase::CloseInternal()
{
    const int16_t r = CloseDecoder();
    m_bJpegOpened = false;
    m_StreamPosition = 0;
    m_bScaled = false;
    m_ScaleX = 1.0;
    m_ScaleY = 1.0;
    return r;
}

int16_t QanEImageServerInputJpeg::OpenInternal(QanZStorage* storage, int32_t requestedFormat, int32_t* pixelFormat,
                                               QanZRect* imageRect, uint16_t black[4], uint16_t white[4],
                                               QanEImageInfo* info)
{
    const int32_t natural = m_bYccOutput ? PF_BGR48S : PF_BGR32;
    if (requestedFormat != PF_NODEFINE && requestedFormat != natural)
        return -1;
    if (!storage)
        return -1;
    const int32_t position = storage->GetPos();
    QanZTiffExif* exif = GetAttachment();
    if (exif) {
        QanZTiffExif* backup = exif->Clone();
        exif->SetThumbnailEnabled(true);
        if (exif->Read(storage) >= 0) {
            if (info)
                info->SetTiffExif(exif);
        } else if (backup) {
            SetAttachment(backup);
            if (info)
                info->SetTiffExif(backup);
        }
        delete backup;
    }
    storage->Seek(position, QanZStorage::kSeekBegin);
    return QanEImageServerInputJpegBase::OpenInternal(storage, requestedFormat, pixelFormat, imageRect, black, white,
                                                      info);
}
