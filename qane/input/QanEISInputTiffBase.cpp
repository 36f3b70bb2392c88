#include "qane/input/QanEISInputTiffBase.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "cam3/qanbh/decompress/QanZDecompressorKodak.h"
#include "qanbasiclibs/qanz/lzw/QanZDecompressorLZWTiff.h"
#include "qane/server/QanEImageInfo.h"
#include "qanbasiclibs/qanz/core/QanZCacheManKey.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifIFD.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifTag.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"

namespace {

constexpr int32_t kReductionsJpeg[] = {1, 2, 4, 8, 0};
constexpr int32_t kReductionsWide[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0};
constexpr int32_t kReductionsNone[] = {1, 0};

constexpr uint16_t kTagPlanarConfiguration = 284;
constexpr uint16_t kTagPredictor = 317;

uint16_t Clamp16(uint32_t v)
{
    return static_cast<uint16_t>(std::min<uint32_t>(v, 65535));
}

// A 16-bit sample of the file at p.
uint16_t Sample16(const uint8_t* p, bool bigEndian)
{
    return bigEndian ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
}

} // namespace

QanEImageServerInputTiffBase::QanEImageServerInputTiffBase() = default;

QanEImageServerInputTiffBase::~QanEImageServerInputTiffBase()
{
    CloseKodak();
}

void QanEImageServerInputTiffBase::CloseKodak()
{
    if (m_pKodak) {
        m_pKodak->Close();
        delete m_pKodak;
        m_pKodak = nullptr;
    }
}

int64_t QanEImageServerInputTiffBase::RowBytes(int32_t layout, int32_t width)
{
    const int64_t w = width;
    switch (layout) {
    case kLayoutBilevel:
        return (w + 7) / 8;
    case kLayoutGrey8:
        return w;
    case kLayoutRGB8:
        return w * 3;
    case kLayoutFour8:
        return w * 4;
    case kLayoutRGB16:
        return w * 6;
    default:
        return -1;
    }
}

const int32_t* QanEImageServerInputTiffBase::GetReductionList()
{
    if (m_nJpegOffset >= 0)
        return kReductionsJpeg;
    if ((m_nTiffFormat == PF_BGR32 && (m_nLayout == kLayoutRGB8 || m_nLayout == kLayoutRGB16)) ||
        (m_nTiffFormat == -1 && m_nLayout == -1))
        return kReductionsWide;
    return kReductionsNone;
}

int16_t QanEImageServerInputTiffBase::SetJpegOffset(int32_t offset)
{
    if (offset < 0)
        return -1;
    m_nJpegOffset = offset;
    return 0;
}

int16_t QanEImageServerInputTiffBase::ResolveLayout(int32_t*, int32_t*, int32_t*, uint16_t*, int32_t*, int32_t*,
                                                    int32_t*)
{
    return -1;
}

int16_t QanEImageServerInputTiffBase::ReadLineFallback(QanZStorage*, int32_t, int32_t, const QanZRect*,
                                                       const QanZRect*, int32_t, void*, const uint16_t*)
{
    return -1;
}

int16_t QanEImageServerInputTiffBase::SetStripLayout(int32_t format, int32_t layout, const QanZRect* fullRect,
                                                     const uint16_t minimum[4], const uint16_t maximum[4],
                                                     int32_t rowsPerStrip, const std::vector<uint32_t>& offsets,
                                                     int32_t compression, int32_t photometric, bool bigEndian,
                                                     const std::vector<uint32_t>* byteCounts)
{
    if (!byteCounts) {
        m_StripByteCounts.clear();
        if (compression == 65000)
            return -1;
    } else {
        m_StripByteCounts = *byteCounts;
    }
    m_nTiffFormat = format;
    m_nLayout = layout;
    m_rcFull = fullRect ? *fullRect : QanZRect();
    std::memcpy(m_TiffMin, minimum, sizeof m_TiffMin);
    std::memcpy(m_TiffMax, maximum, sizeof m_TiffMax);
    m_nRowsPerStrip = rowsPerStrip;
    m_StripOffsets = offsets;
    m_nPhotometric = photometric;
    m_nCompression = compression;
    m_bBigEndian = bigEndian;
    m_nJpegOffset = -1;
    return 0;
}

int16_t QanEImageServerInputTiffBase::AnalyzeIFD(QanZTiffExifIFD* ifd, int32_t headerOffset, bool bigEndian)
{
    if (!ifd)
        return -1;
    int32_t compression = ifd->GetCompression();
    if (compression == -1)
        compression = 1;
    int32_t bits = ifd->GetBitsPerSample();
    if (bits == INT_MIN)
        bits = 1;
    int32_t samples = ifd->GetSamplesPerPixel();
    if (samples == INT_MIN)
        samples = 1;
    int32_t photometric = ifd->GetPhotometricInterpretation();

    const int32_t jif = ifd->GetJPEGInterchangeFormat();
    if (jif != INT_MIN && jif >= 0) {
        const int64_t at = static_cast<int64_t>(headerOffset) + jif;
        return at > INT32_MAX ? -1 : SetJpegOffset(static_cast<int32_t>(at));
    }
    if (compression == 6 || (compression == 7 && bits == 8 && photometric == 6)) {
        QanZBuffer<uint32_t> offsets;
        if (ifd->GetStripOffsets(offsets) != 0 || offsets.GetValidCount() < 1)
            return -1;
        const int64_t at = static_cast<int64_t>(headerOffset) + offsets.GetData()[0];
        return at > INT32_MAX ? -1 : SetJpegOffset(static_cast<int32_t>(at));
    }
    const int32_t width = ifd->GetImageWidth();
    const int32_t height = ifd->GetImageLength();
    if (width < 1 || height < 1)
        return -1;
    // Only strips are read.
    if (ifd->GetTileWidth() != INT_MIN)
        return -1;
    int32_t planar = 1;
    if (ifd->GetTagValueAsInt(&planar, kTagPlanarConfiguration) != 0)
        planar = 1;
    // Separate planes would be read as interleaved samples: wrong colours.
    if (planar != 1 && samples > 1)
        return -1;

    int32_t format = -1;
    int32_t layout = -1;
    uint16_t maximum[4] = {255, 255, 255, 255};
    const bool rgb = photometric == -1 || photometric == 2;
    const bool grey = photometric == -1 || photometric == 0 || photometric == 1;
    // A grey image without Photometric is min-is-black, as libtiff reads it.
    if (compression == 1 && bits == 8 && samples == 3 && rgb) {
        layout = kLayoutRGB8, format = PF_BGR32, photometric = 2;
    } else if (compression == 1 && bits == 8 && samples == 1 && grey) {
        layout = kLayoutGrey8, format = PF_BGR32, photometric = photometric == -1 ? 1 : photometric;
    } else if (compression == 1 && bits == 16 && samples == 3 && rgb) {
        layout = kLayoutRGB16, format = PF_BGR64, photometric = 2;
        std::fill(maximum, maximum + 4, 65535);
    } else if (compression == 65000 && bits == 12 && samples == 3 && photometric == 6) {
        layout = kLayoutKodakYCC, format = PF_BGR32;
    } else if (compression == 1 && bits == 1 && samples == 1 && grey) {
        layout = kLayoutBilevel, format = PF_BGR32, photometric = photometric == -1 ? 1 : photometric;
    } else if (ResolveLayout(&bits, &samples, &compression, maximum, &format, &layout, &photometric) == 0) {
        // the derived input's layout
    } else if (compression == 1 && bits == 8 && samples == 4 && rgb) {
        layout = kLayoutFour8, format = PF_BGR32, photometric = 2;
    } else if (compression == kCompressionLZW && bits == 8 && samples == 3 && rgb) {
        layout = kLayoutRGB8, format = PF_BGR32, photometric = 2;
    } else if (compression == kCompressionLZW && bits == 8 && samples == 4 && rgb) {
        layout = kLayoutFour8, format = PF_BGR32, photometric = 2;
    } else if (compression == kCompressionLZW && bits == 16 && samples == 3 && rgb) {
        layout = kLayoutRGB16, format = PF_BGR64, photometric = 2;
        std::fill(maximum, maximum + 4, 65535);
    } else {
        return -1;
    }

    uint16_t minimum[4] = {0, 0, 0, 0};
    QanZBuffer<uint32_t> refBW;
    QanZBuffer<uint16_t> minValues;
    QanZBuffer<uint16_t> maxValues;
    if (ifd->GetReferenceBlackWhite(refBW) == 0 && refBW.GetValidCount() == 2 * samples) {
        const uint32_t* w = refBW.GetData();
        if (samples == 3) {
            minimum[0] = Clamp16(w[4]), minimum[1] = Clamp16(w[2]), minimum[2] = Clamp16(w[0]);
            maximum[0] = Clamp16(w[5]), maximum[1] = Clamp16(w[3]), maximum[2] = Clamp16(w[1]);
        } else {
            minimum[0] = minimum[1] = minimum[2] = Clamp16(w[0]);
            maximum[0] = maximum[1] = maximum[2] = Clamp16(w[1]);
        }
    } else {
        if (ifd->GetMinSampleValue(minValues) == 0 && minValues.GetValidCount() == samples) {
            const uint16_t* m = minValues.GetData();
            if (samples == 3)
                minimum[0] = m[2], minimum[1] = m[1], minimum[2] = m[0];
            else
                minimum[0] = minimum[1] = minimum[2] = m[0];
        }
        if (ifd->GetMaxSampleValue(maxValues) == 0 && maxValues.GetValidCount() == samples) {
            const uint16_t* m = maxValues.GetData();
            if (samples == 3)
                maximum[0] = m[2], maximum[1] = m[1], maximum[2] = m[0];
            else
                maximum[0] = maximum[1] = maximum[2] = m[0];
        }
    }

    QanZBuffer<uint32_t> offsets;
    if (ifd->GetStripOffsets(offsets) != 0 || offsets.GetValidCount() < 1)
        return -1;
    std::vector<uint32_t> stripOffsets;
    stripOffsets.reserve(static_cast<size_t>(offsets.GetValidCount()));
    for (int32_t i = 0; i < offsets.GetValidCount(); ++i) {
        const int64_t at = static_cast<int64_t>(headerOffset) + offsets.GetData()[i];
        if (at < 0 || at > UINT32_MAX)
            return -1;
        stripOffsets.push_back(static_cast<uint32_t>(at));
    }
    const int64_t strips = static_cast<int64_t>(stripOffsets.size());
    int64_t rowsPerStrip = ifd->GetRowsPerStrip();
    int32_t rpsRaw = 0;
    if (ifd->GetTagValueAsInt(&rpsRaw, 278) == 0)
        rowsPerStrip = static_cast<uint32_t>(rpsRaw);
    if (rowsPerStrip < 1)
        rowsPerStrip = (height + strips - 1) / strips;
    rowsPerStrip = std::min<int64_t>(rowsPerStrip, height);
    QanZBuffer<uint32_t> counts;
    std::vector<uint32_t> byteCounts;
    const bool hasCounts = ifd->GetStripByteCounts(counts) == 0;
    if (hasCounts)
        byteCounts.assign(counts.GetData(), counts.GetData() + counts.GetValidCount());
    m_spLZW.Set(nullptr, 0);
    m_nLZWStrip = -1;
    if (compression == kCompressionLZW) {
        // A compressed strip is read by its byte count: without counts it has no end.
        if (!hasCounts)
            return -1;
        auto* lzw = new (std::nothrow) QanZDecompressorLZWTiff;
        if (!lzw)
            return -1;
        int32_t predictor = 1;
        if (ifd->GetTagValueAsInt(&predictor, kTagPredictor) != 0)
            predictor = 1;
        lzw->SetLayout(width, height, bits, samples, static_cast<int32_t>(rowsPerStrip), planar, predictor,
                       QanZDecompressorLZWTiff::kAbsent, QanZDecompressorLZWTiff::kAbsent, bigEndian);
        m_spLZW.Set(lzw, sizeof *lzw);
    }
    const QanZRect full(0, 0, width, height);
    return SetStripLayout(format, layout, &full, minimum, maximum, static_cast<int32_t>(rowsPerStrip), stripOffsets,
                          compression, photometric, bigEndian, hasCounts ? &byteCounts : nullptr);
}

int16_t QanEImageServerInputTiffBase::CheckStrips(QanZStorage* storage)
{
    const int64_t size = storage->GetSize();
    const int32_t width = m_rcFull.right - m_rcFull.left;
    const int32_t height = m_rcFull.bottom - m_rcFull.top;
    if (width < 1 || height < 1 || size < 0)
        return -1;
    if (m_nLayout == kLayoutKodakYCC) {
        if (m_StripByteCounts.size() != 1 || m_StripOffsets.empty())
            return -1;
        // The compressed strip bounds the image it can hold.
        if (static_cast<int64_t>(width) * height > static_cast<int64_t>(m_StripByteCounts[0]) * 64 + 65536)
            return -1;
        return static_cast<int64_t>(m_StripOffsets[0]) + m_StripByteCounts[0] <= size ? 0 : -1;
    }
    const int64_t rowBytes = RowBytes(m_nLayout, width);
    if (rowBytes < 0)
        return 0;  // a derived layout checks its own rows
    if (m_nRowsPerStrip < 1)
        return -1;
    const int64_t needed = (static_cast<int64_t>(height) + m_nRowsPerStrip - 1) / m_nRowsPerStrip;
    if (static_cast<int64_t>(m_StripOffsets.size()) < needed)
        return -1;
    if (m_nCompression == kCompressionLZW) {
        // The compressed bytes of every strip lie inside the file.
        if (!m_spLZW.Get() || static_cast<int64_t>(m_StripByteCounts.size()) < needed)
            return -1;
        for (int64_t s = 0; s < needed; ++s)
            if (static_cast<int64_t>(m_StripOffsets[static_cast<size_t>(s)]) + m_StripByteCounts[static_cast<size_t>(s)] >
                size)
                return -1;
        return 0;
    }
    for (int64_t s = 0; s < needed; ++s) {
        const int64_t rows = std::min<int64_t>(m_nRowsPerStrip, height - s * m_nRowsPerStrip);
        const int64_t bytes = rows * rowBytes;
        if (static_cast<int64_t>(m_StripOffsets[static_cast<size_t>(s)]) + bytes > size)
            return -1;
        if (!m_StripByteCounts.empty() &&
            (static_cast<size_t>(s) >= m_StripByteCounts.size() || m_StripByteCounts[static_cast<size_t>(s)] < bytes))
            return -1;
    }
    return 0;
}

int16_t QanEImageServerInputTiffBase::OpenInternal(QanZStorage* storage, int32_t requestedFormat,
                                                   int32_t* pixelFormat, QanZRect* imageRect, uint16_t black[4],
                                                   uint16_t white[4], QanEImageInfo* info)
{
    if (!storage)
        return -1;
    int16_t result = 0;
    if (m_nJpegOffset >= 0) {
        result = storage->Seek(m_nJpegOffset, QanZStorage::kSeekBegin);
        if (result == 0)
            result = QanEImageServerInputJpegBase::OpenInternal(storage, requestedFormat, pixelFormat, imageRect,
                                                                black, white, info);
    } else {
        result = [&]() -> int16_t {
            if (m_nLayout < 0)
                return -1;
            int32_t format = m_nTiffFormat;
            uint16_t minimum[4];
            uint16_t maximum[4];
            std::memcpy(minimum, m_TiffMin, sizeof minimum);
            std::memcpy(maximum, m_TiffMax, sizeof maximum);
            if (requestedFormat == PF_BGR32 && m_nLayout == kLayoutRGB16) {
                format = PF_BGR32;
                for (int i = 0; i < 4; ++i) {
                    minimum[i] = static_cast<uint16_t>(minimum[i] / 256);
                    maximum[i] = static_cast<uint16_t>(maximum[i] / 256);
                }
            } else if (requestedFormat != PF_NODEFINE && requestedFormat != format &&
                       !(requestedFormat == PF_BGR48 &&
                         (m_nLayout == kLayoutRGB16 || m_nLayout == kLayoutRGB8 || m_nLayout == kLayoutFour8))) {
                return -1;
            } else if (requestedFormat == PF_BGR48) {
                format = PF_BGR48;
            }
            m_nTiffFormat = format;
            if (GetMinReducedSize() >= 0) {
                const int32_t longSide = std::max(m_rcFull.right - m_rcFull.left, m_rcFull.bottom - m_rcFull.top);
                QanEImageServer::SetReduction(CalcReduction(longSide));
            }
            const int32_t r = GetReduction();
            m_rcReduced = QanZRect(m_rcFull.left / r, m_rcFull.top / r, m_rcFull.right / r, m_rcFull.bottom / r);
            if (r != 1) {
                const int32_t rw = m_rcReduced.right - m_rcReduced.left;
                const int32_t rh = m_rcReduced.bottom - m_rcReduced.top;
                if (rw < 1 || rh < 1)
                    return -1;
                m_bScaled = true;
                m_ScaleX = static_cast<double>(m_rcFull.right - m_rcFull.left) / rw;
                m_ScaleY = static_cast<double>(m_rcFull.bottom - m_rcFull.top) / rh;
            }
            if (CheckStrips(storage) != 0)
                return -1;
            const int32_t width = m_rcFull.right - m_rcFull.left;
            if (m_nLayout == kLayoutKodakYCC) {
                CloseKodak();
                m_pKodak = new (std::nothrow) QanZDecompressorKodak;
                if (!m_pKodak)
                    return -1;
                const int16_t s = storage->Seek(static_cast<int32_t>(m_StripOffsets[0]), QanZStorage::kSeekBegin);
                if (s != 0)
                    return s;
                const uint64_t packed = static_cast<uint64_t>(static_cast<uint32_t>(width)) |
                                        static_cast<uint64_t>(m_rcFull.bottom - m_rcFull.top) << 32;
                const int16_t k = m_pKodak->Open(storage, m_StripOffsets[0], QanZDecompressorKodak::kKindYCbCr, packed,
                                                 m_bBigEndian ? 1 : 0);
                if (k != 0)
                    return k;
                m_nKodakRow = 0;
            }
            const int64_t bytes = static_cast<int64_t>(width) * 6 + 8;
            if (bytes > INT32_MAX || !m_ReadBuffer.Alloc(static_cast<int32_t>(bytes), true))
                return -1;
            *pixelFormat = format;
            *imageRect = m_rcReduced;
            std::memcpy(black, minimum, sizeof minimum);
            std::memcpy(white, maximum, sizeof maximum);
            if (info)
                info->SetSrcPixelFormat(m_nLayout);
            return 0;
        }();
    }
    QanZCacheManKey key;
    if (storage->GetCacheManKey(&key) == 0)
        SetExtraCacheKey(&key);
    return result;
}

int16_t QanEImageServerInputTiffBase::OpenSequentialRead(const QanZRect* area, QanZProgress* progress)
{
    if (m_nJpegOffset >= 0)
        return QanEImageServerInputJpegBase::OpenSequentialRead(area, progress);
    int16_t r = -1;
    if (GetReduction() == 1 ||
        (m_nTiffFormat == PF_BGR32 && (m_nLayout == kLayoutRGB8 || m_nLayout == kLayoutRGB16))) {
        if (m_nLayout == kLayoutKodakYCC && m_pKodak && m_nKodakRow != 0) {
            // Kodak rows come in order from the top: a new read starts the strip again.
            m_pKodak->Close();
            const uint64_t packed = static_cast<uint64_t>(static_cast<uint32_t>(m_rcFull.right - m_rcFull.left)) |
                                    static_cast<uint64_t>(m_rcFull.bottom - m_rcFull.top) << 32;
            QanZStorage* storage = GetStorage();
            if (!storage || storage->Seek(static_cast<int32_t>(m_StripOffsets[0]), QanZStorage::kSeekBegin) != 0 ||
                m_pKodak->Open(storage, m_StripOffsets[0], QanZDecompressorKodak::kKindYCbCr, packed,
                               m_bBigEndian ? 1 : 0) != 0)
                return QANE_REPORT(-1, "QanEImageServerInputTiffBase::OpenSequentialRead");
            m_nKodakRow = 0;
        }
        r = QanEImageServerInputStorage::OpenSequentialRead(area, progress);
    }
    return r < 0 ? QANE_REPORT(r, "QanEImageServerInputTiffBase::OpenSequentialRead") : r;
}

int16_t QanEImageServerInputTiffBase::CloseSequentialRead()
{
    if (m_nJpegOffset >= 0)
        return QanEImageServerInputJpegBase::CloseSequentialRead();
    return QanEImageServerInputStorage::CloseSequentialRead();
}

int16_t QanEImageServerInputTiffBase::ReadAt(QanZStorage* storage, int32_t strip, int64_t at, int64_t count)
{
    if (strip < 0 || static_cast<size_t>(strip) >= m_StripOffsets.size() || count < 0 ||
        count > m_ReadBuffer.GetCount())
        return -1;
    const int64_t position = static_cast<int64_t>(m_StripOffsets[static_cast<size_t>(strip)]) + at;
    if (position < 0 || position + count > storage->GetSize())
        return -1;
    const int16_t s = storage->Seek(static_cast<int32_t>(position), QanZStorage::kSeekBegin);
    if (s != 0)
        return s;
    return storage->ReadBytes(m_ReadBuffer.GetData(), static_cast<int32_t>(count));
}

int16_t QanEImageServerInputTiffBase::LoadStrip(QanZStorage* storage, int32_t strip)
{
    QanZDecompressorLZWTiff* lzw = m_spLZW.Get();
    if (!lzw || strip < 0 || static_cast<size_t>(strip) >= m_StripOffsets.size() ||
        static_cast<size_t>(strip) >= m_StripByteCounts.size())
        return -1;
    if (m_nLZWStrip == strip)
        return 0;
    m_nLZWStrip = -1;
    const uint32_t count = m_StripByteCounts[static_cast<size_t>(strip)];
    const int64_t position = m_StripOffsets[static_cast<size_t>(strip)];
    if (count > INT32_MAX - 8 || position + count > storage->GetSize())
        return -1;
    if (m_StripBuffer.GetCount() < static_cast<int32_t>(count) + 8 &&
        !m_StripBuffer.Alloc(static_cast<int32_t>(count) + 8, true))
        return -10003;
    int16_t r = storage->Seek(static_cast<int32_t>(position), QanZStorage::kSeekBegin);
    if (r == 0)
        r = storage->ReadBytes(m_StripBuffer.GetData(), static_cast<int32_t>(count));
    if (r != 0)
        return r;
    if (lzw->DecodeStrip(m_StripBuffer.GetData(), static_cast<int32_t>(count), strip) != 0)
        return -3;
    m_nLZWStrip = strip;
    return 0;
}

int16_t QanEImageServerInputTiffBase::FetchBytes(QanZStorage* storage, int32_t strip, int64_t at, int64_t count,
                                                 const uint8_t** out)
{
    if (m_nCompression != kCompressionLZW) {
        *out = m_ReadBuffer.GetData();
        return ReadAt(storage, strip, at, count);
    }
    const int16_t r = LoadStrip(storage, strip);
    if (r != 0)
        return r;
    const QanZDecompressorLZWTiff* lzw = m_spLZW.Get();
    if (at < 0 || count < 0 || at + count > lzw->GetDecodedSize())
        return -1;
    *out = lzw->GetDecoded().GetData() + at;
    return 0;
}

int16_t QanEImageServerInputTiffBase::GetLineInternal(QanZStorage* storage, void* destination, int32_t pixelFormat,
                                                      const QanZRect* imageRect, const QanZRect* clip,
                                                      const uint16_t black[4], const uint16_t white[4], int32_t row)
{
    if (m_nJpegOffset >= 0)
        return QanEImageServerInputJpegBase::GetLineInternal(storage, destination, pixelFormat, imageRect, clip,
                                                             black, white, row);
    const int32_t r = GetReduction();
    if (r != 1 && !(pixelFormat == PF_BGR32 && (m_nLayout == kLayoutRGB8 || m_nLayout == kLayoutRGB16)))
        return -1;
    const int32_t W = m_rcFull.right - m_rcFull.left;
    const int64_t s = static_cast<int64_t>(row) * r;
    if (m_nRowsPerStrip < 1 || s < 0 || s >= m_rcFull.bottom - m_rcFull.top)
        return -1;
    const int32_t strip = static_cast<int32_t>(s / m_nRowsPerStrip);
    const int64_t k = s % m_nRowsPerStrip;
    const int32_t n = clip->right - clip->left;
    const int32_t x = clip->left - imageRect->left;
    if (n < 0 || x < 0)
        return -1;
    const uint8_t* src = m_ReadBuffer.GetData();
    // A stored strip holds every row, even past a short image's last row.
    if (m_nCompression == kCompressionLZW && m_nLayout != kLayoutRGB8 && m_nLayout != kLayoutFour8 &&
        m_nLayout != kLayoutRGB16)
        return -1;

    if (pixelFormat == PF_BGR32) {
        uint8_t* out = static_cast<uint8_t*>(destination);
        const uint8_t fourth = static_cast<uint8_t>(std::min<uint16_t>(white[3], 255));
        switch (m_nLayout) {
        case kLayoutBilevel: {
            if (m_nPhotometric != 0 && m_nPhotometric != 1)
                return -1;
            const int64_t rowBytes = RowBytes(kLayoutBilevel, W);
            const int32_t firstByte = x / 8;
            const int32_t lastByte = (x + n - 1) / 8;
            if (n == 0)
                return 0;
            const int16_t e = ReadAt(storage, strip, k * rowBytes + firstByte, lastByte - firstByte + 1);
            if (e != 0)
                return e;
            for (int32_t i = 0; i < n; ++i) {
                const int32_t c = x + i;
                const bool set = (src[c / 8 - firstByte] & (0x80 >> (c % 8))) != 0;
                const bool isWhite = m_nPhotometric == 1 ? set : !set;
                for (int j = 0; j < 3; ++j)
                    out[j] = static_cast<uint8_t>(std::min<uint16_t>(isWhite ? white[j] : black[j], 255));
                out[3] = fourth;
                out += 4;
            }
            return 0;
        }
        case kLayoutGrey8: {
            if (m_nPhotometric != 0 && m_nPhotometric != 1)
                return -1;
            const int16_t e = ReadAt(storage, strip, k * W + x, n);
            if (e != 0)
                return e;
            for (int32_t i = 0; i < n; ++i) {
                const uint8_t v = m_nPhotometric == 0 ? static_cast<uint8_t>(255 - src[i]) : src[i];
                out[0] = out[1] = out[2] = v;
                out[3] = fourth;
                out += 4;
            }
            return 0;
        }
        case kLayoutKodakYCC: {
            if (!m_pKodak || m_StripOffsets.size() != 1)
                return -1;
            if (row < m_nKodakRow)
                return -2;
            auto* line = reinterpret_cast<QanZDecompressorKodak::KodakYCbCr48*>(m_ReadBuffer.GetData());
            while (m_nKodakRow <= row) {
                if (m_pKodak->DecodeLine(line) != 0)
                    return -1;
                ++m_nKodakRow;
            }
            for (int32_t i = 0; i < n; ++i) {
                const uint8_t v = static_cast<uint8_t>(std::clamp(line[x + i].Y / 8, 0, 255));
                out[0] = out[1] = out[2] = v;
                out[3] = fourth;
                out += 4;
            }
            return 0;
        }
        case kLayoutRGB16:
        case kLayoutRGB8:
        case kLayoutFour8: {
            const int32_t bpp = m_nLayout == kLayoutRGB16 ? 6 : (m_nLayout == kLayoutRGB8 ? 3 : 4);
            const int32_t step = m_nLayout == kLayoutFour8 ? 1 : r;
            const int64_t at = (static_cast<int64_t>(x) * step + static_cast<int64_t>(W) * k) * bpp;
            const int64_t count = static_cast<int64_t>(n) * step * bpp;
            if (static_cast<int64_t>(x + n) * step > W)
                return -1;
            const int16_t e = FetchBytes(storage, strip, at, count, &src);
            if (e != 0)
                return e;
            for (int32_t i = 0; i < n; ++i) {
                const uint8_t* p = src + static_cast<int64_t>(i) * step * bpp;
                if (bpp == 6) {
                    const int hi = m_bBigEndian ? 0 : 1;
                    out[0] = p[4 + hi], out[1] = p[2 + hi], out[2] = p[hi];
                    out[3] = fourth;
                } else {
                    out[0] = p[2], out[1] = p[1], out[2] = p[0];
                    out[3] = bpp == 4 ? p[3] : fourth;
                }
                out += 4;
            }
            return 0;
        }
        default:
            return ReadLineFallback(storage, strip, static_cast<int32_t>(k), clip, imageRect, n, destination, white);
        }
    }
    if (pixelFormat == PF_BGR48) {
        const int32_t bpp = m_nLayout == kLayoutRGB16 ? 6 : (m_nLayout == kLayoutRGB8 ? 3 : 4);
        if (m_nLayout != kLayoutRGB16 && m_nLayout != kLayoutRGB8 && m_nLayout != kLayoutFour8)
            return -1;
        const int16_t e =
            FetchBytes(storage, strip, (static_cast<int64_t>(W) * k + x) * bpp, static_cast<int64_t>(n) * bpp, &src);
        if (e != 0)
            return e;
        uint16_t* out = static_cast<uint16_t*>(destination);
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t* p = src + static_cast<int64_t>(i) * bpp;
            if (bpp == 6) {
                const uint32_t s0 = Sample16(p, m_bBigEndian);
                const uint32_t s1 = Sample16(p + 2, m_bBigEndian);
                const uint32_t s2 = Sample16(p + 4, m_bBigEndian);
                out[0] = static_cast<uint16_t>(s2 * white[0] / 65535);
                out[1] = static_cast<uint16_t>(s1 * white[1] / 65535);
                out[2] = static_cast<uint16_t>(s0 * white[2] / 65535);
            } else {
                out[0] = static_cast<uint16_t>(p[2] * white[0] / 255u);
                out[1] = static_cast<uint16_t>(p[1] * white[1] / 255u);
                out[2] = static_cast<uint16_t>(p[0] * white[2] / 255u);
            }
            out += 3;
        }
        return 0;
    }
    if (pixelFormat == PF_BGR64) {
        if (m_nLayout != kLayoutRGB16)
            return -1;
        const int16_t e =
            FetchBytes(storage, strip, (static_cast<int64_t>(W) * k + x) * 6, static_cast<int64_t>(n) * 6, &src);
        if (e != 0)
            return e;
        uint16_t* out = static_cast<uint16_t*>(destination);
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t* p = src + static_cast<int64_t>(i) * 6;
            out[0] = Sample16(p + 4, m_bBigEndian);
            out[1] = Sample16(p + 2, m_bBigEndian);
            out[2] = Sample16(p, m_bBigEndian);
            out[3] = white[3];
            out += 4;
        }
        return 0;
    }
    return -1;
}

int16_t QanEImageServerInputTiffBase::CloseInternal()
{
    m_bScaled = false;
    if (m_nJpegOffset >= 0)
        return QanEImageServerInputJpegBase::CloseInternal();
    CloseKodak();
    // The decoder goes with the open image; a new open analyses the IFD again.
    if (QanZDecompressorLZWTiff* lzw = m_spLZW.Get())
        lzw->Reset();
    m_spLZW.Set(nullptr, 0);
    m_nLZWStrip = -1;
    m_ReadBuffer.DeleteFunc();
    m_StripBuffer.DeleteFunc();
    return 0;
}

int16_t QanEImageServerInputTiff::AnalyzeIFD(QanZTiffExifIFD* ifd, int32_t headerOffset, bool bigEndian)
{
    if (ifd && ifd->GetCompression() == 7)
        return -1;
    return QanEImageServerInputTiffBase::AnalyzeIFD(ifd, headerOffset, bigEndian);
}

int16_t QanEImageServerInputTiff::OpenInternal(QanZStorage* storage, int32_t requestedFormat, int32_t* pixelFormat,
                                               QanZRect* imageRect, uint16_t black[4], uint16_t white[4],
                                               QanEImageInfo* info)
{
    QanZTiffExif* exif = GetAttachment();
    if (!exif || !storage)
        return -1;
    exif->SetThumbnailEnabled(true);
    const int16_t read = exif->Read(storage);
    if (read < 0)
        return read;
    const int16_t analysed = AnalyzeIFD(exif->GetIFD(nullptr, 0), exif->GetTiffHeaderOffset(), exif->IsBigEndian());
    if (analysed != 0)
        return analysed;
    const int16_t r =
        QanEImageServerInputTiffBase::OpenInternal(storage, requestedFormat, pixelFormat, imageRect, black, white, info);
    if (r == 0 && info)
        info->SetTiffExif(exif);
    return r;
}
