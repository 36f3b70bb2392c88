#include "qanbtiffmono16bitread/QanBRawReadNikonNEF.h"

#include <algorithm>
#include <new>

#include "cam3/qanbh/decompress/QanZDecompressorNikon.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifNikon.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"

namespace {

constexpr int32_t kPhotometricCFA = 32803;

// The sub-IFD that holds the sensor data: the first one of a colour-filter
// image; sub-IFD 0 when none says so.
int32_t RawSubIFD(QanZTiffExif& exif)
{
    for (int32_t n = 0; n < exif.GetSubIFDCount(); ++n) {
        if (exif.GetSubIFDPhotometricInterpretation(n) == kPhotometricCFA)
            return n;
    }
    return 0;
}

} // namespace

QanBRawReadNikonNEF::~QanBRawReadNikonNEF()
{
    Close();
}

int16_t QanBRawReadNikonNEF::Open(QanZStorage* storage, int32_t* width, int32_t* height, const QanZRect* region,
                                  int32_t* left, int32_t* top)
{
    if (AttachWholeFrame(storage, region, left, top) != 0)
        return -1;
    auto fail = [this](int16_t code) {
        Close();
        return code;
    };
    QanZTiffExifNikon exif;
    if (const int16_t code = exif.Read(storage); code != 0)
        return fail(code);
    const int32_t sub = RawSubIFD(exif);
    m_Width = exif.GetSubIFDImageWidth(sub);
    m_Height = exif.GetSubIFDImageLength(sub);
    m_RowsPerStrip = exif.GetSubIFDRowsPerStrip(sub);
    QanZBuffer<uint32_t> offsets;
    if (m_Width < 1 || m_Height < 1 || m_RowsPerStrip < 1 || exif.GetSubIFDStripOffsets(offsets, sub) != 0 ||
        offsets.GetValidCount() < 1 || offsets.GetValidCount() > kMaxStrips ||
        exif.GetSubIFDBitsPerSample(sub) != 12 || exif.GetSubIFDSamplesPerPixel(sub) != 1)
        return fail(-1);
    m_StripCount = offsets.GetValidCount();
    for (int32_t i = 0; i < m_StripCount; ++i)
        m_StripOffsets[i] = offsets.m_Data[i];
    if (exif.GetWB(&m_Camera.GainR, &m_Camera.GainB, &m_Camera.Brightness) != 0 ||
        exif.GetColorMatrix(&m_Camera.Matrix) != 0 || exif.GetBlackLevels(m_Camera.BlackLevels) != 0)
        return fail(-1);
    m_Camera.Brightness *= QanZTiffExifNikon::kBrightnessScale;
    m_Phase = QanBRawReadGetCFAPhase(exif, sub);
    m_BytesPerLine = (m_Width * 3 + 1) / 2;
    const int32_t compression = exif.GetSubIFDCompression(sub);
    if (compression == 1 || compression < 0) {
        m_Packing = kPackingPlain;
    } else if (compression == kPackingHuffman) {
        QanZBuffer<uint32_t> counts;
        if (exif.GetSubIFDStripByteCounts(counts, sub) != 0 || counts.GetValidCount() != 1)
            return fail(-1);
        m_Packing = kPackingHuffman;
        // The coded strip must lie in the file.
        if (static_cast<int64_t>(offsets.m_Data[0]) + counts.m_Data[0] > storage->GetSize())
            return fail(-1);
        // An uncompressed file with fillers, as some cameras write under this code.
        const int64_t l = (m_BytesPerLine + 14) / 15;
        if (exif.GetVersion() > 199 && static_cast<int64_t>(m_Height) * 16 * l == counts.m_Data[0]) {
            m_Packing = kPackingFiller;
            m_BytesPerLine = static_cast<int32_t>(16 * l);
        }
    } else {
        return fail(-1);
    }
    if (m_Packing != kPackingHuffman) {
        // Every strip's rows must lie in the file.
        const int64_t size = storage->GetSize();
        for (int32_t i = 0; i < m_StripCount; ++i) {
            const int64_t rows = std::min<int64_t>(m_RowsPerStrip, m_Height - static_cast<int64_t>(i) * m_RowsPerStrip);
            if (rows > 0 && m_StripOffsets[i] + rows * m_BytesPerLine > size)
                return fail(-1);
        }
    }
    if (Seek(static_cast<int32_t>(std::min<uint32_t>(m_StripOffsets[0], INT32_MAX)), QanZStorage::kSeekBegin) != 0)
        return fail(-1);
    try {
        m_Line.assign(static_cast<size_t>(m_Width) + 1, 0);
        if (m_Packing != kPackingHuffman)
            m_Raw.assign(static_cast<size_t>(m_BytesPerLine), 0);
    } catch (...) {
        return fail(-1);
    }
    m_LineCounter = 0;
    PutSize(width, height, m_Width, m_Height);
    return 0;
}

int16_t QanBRawReadNikonNEF::Close()
{
    CloseDecompressor();
    return CloseBuffers();
}

int16_t QanBRawReadNikonNEF::OpenDecompressor()
{
    CloseDecompressor();
    m_pDecompressor.reset(new (std::nothrow) QanZDecompressorNikon);
    if (!m_pDecompressor)
        return -1;
    // The first code table, without the maker note's decode parameters.
    const int16_t code = m_pDecompressor->Open(m_pStorage, nullptr, 0);
    if (code != 0)
        m_pDecompressor.reset();
    return code;
}

int16_t QanBRawReadNikonNEF::DecodeLine(uint16_t* destination, int32_t count)
{
    return m_pDecompressor ? m_pDecompressor->DecodeLine(destination, count) : -1;
}

int16_t QanBRawReadNikonNEF::CloseDecompressor()
{
    if (m_pDecompressor)
        m_pDecompressor->Close();
    m_pDecompressor.reset();
    m_bDecompressorOpen = false;
    return 0;
}

const uint16_t* QanBRawReadNikonNEF::ReadLine()
{
    if (!HasStorage() || m_Line.empty())
        return nullptr;
    const int32_t b = (m_Phase & 2) != 0 ? m_LineCounter - 1 : m_LineCounter;
    std::fill(m_Line.begin(), m_Line.end(), 0);
    const int32_t first = (m_Phase & 1) != 0 ? 1 : 0;
    if (b >= 0) {
        if (m_Packing == kPackingHuffman) {
            if (b == 0) {
                if (Seek(static_cast<int32_t>(std::min<uint32_t>(m_StripOffsets[0], INT32_MAX)),
                         QanZStorage::kSeekBegin) != 0 ||
                    OpenDecompressor() != 0)
                    return nullptr;
                m_bDecompressorOpen = true;
            }
            if (!m_bDecompressorOpen || DecodeLine(m_Line.data() + first, m_Width) != 0)
                return nullptr;
        } else {
            const int32_t strip = b / m_RowsPerStrip;
            if (strip >= m_StripCount)
                return nullptr;
            const int64_t position =
                static_cast<int64_t>(m_StripOffsets[strip]) + static_cast<int64_t>(b % m_RowsPerStrip) * m_BytesPerLine;
            if (position > INT32_MAX || Seek(static_cast<int32_t>(position), QanZStorage::kSeekBegin) != 0 ||
                Read(m_Raw.data(), m_BytesPerLine, nullptr) != 0)
                return nullptr;
            int32_t at = 0;
            for (int32_t i = first; i + 1 < m_Width; i += 2) {
                if (m_Packing == kPackingFiller && at % 16 == 15)
                    ++at;
                if (at + 3 > m_BytesPerLine)
                    break;
                QanBRawReadUnpack12(m_Raw.data() + at, m_Line.data() + i, 2);
                at += 3;
            }
        }
    }
    ++m_LineCounter;
    return m_Line.data();
}

int16_t QanBRawReadNikonNEF::MakeUpParam(_QanFDevelopParam* record, const QanBRawReadParam& param,
                                         int32_t* matrixKind)
{
    return QanBRawReadMakeUpBasic(record, param, matrixKind, m_Camera, 0);
}
