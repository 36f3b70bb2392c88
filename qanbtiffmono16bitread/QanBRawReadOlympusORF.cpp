#include "qanbtiffmono16bitread/QanBRawReadOlympusORF.h"

#include <algorithm>
#include <cmath>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"
#include "qanbtiffmono16bitread/QanBRawReadParam.h"
#include "qanbtiffmono16bitread/QanBRawReadSharp.h"
#include "qanf/develop/QanFDevelopParam.h"

QanBRawReadOlympusORF::~QanBRawReadOlympusORF()
{
    Close();
}

int64_t QanBRawReadOlympusORF::RawLineBytes() const
{
    const int64_t width = m_Valid.right - m_Valid.left;
    if (m_Packing == kPackingFiller)
        return (static_cast<int64_t>(m_RawWidth) * 12 + (m_RawWidth / 10) * 8 + 7) / 8;
    return m_BitsPerSample == 16 ? width * 2 : (width * 3 + 1) / 2;
}

bool QanBRawReadOlympusORF::AllocateBuffers()
{
    try {
        m_Line.assign(static_cast<size_t>(m_Valid.right - m_Valid.left), 0);
        m_Raw.assign(static_cast<size_t>(RawLineBytes()) + 4, 0);
    } catch (...) {
        return false;
    }
    return true;
}

int16_t QanBRawReadOlympusORF::Open(QanZStorage* storage, int32_t* width, int32_t* height, const QanZRect* region,
                                    int32_t* left, int32_t* top)
{
    if (AttachStorage(storage) != 0)
        return -1;
    auto fail = [this](int16_t code) {
        Close();
        return code;
    };
    if (const int16_t code = m_Exif.Read(storage); code != 0)
        return fail(code);
    m_RawWidth = m_Exif.GetImageWidth(0, false);
    m_RawHeight = m_Exif.GetImageLength(0, false);
    m_RowsPerStrip = m_Exif.GetRowsPerStrip(0);
    QanZBuffer<uint32_t> offsets;
    m_BitsPerSample = m_Exif.GetBitsPerSample(0);
    if (m_RawWidth < 1 || m_RawHeight < 1 || m_RowsPerStrip < 1 || m_Exif.GetStripOffsets(offsets, 0) != 0 ||
        offsets.GetValidCount() < 1 || offsets.GetValidCount() > kMaxStrips ||
        (m_BitsPerSample != 12 && m_BitsPerSample != 16) || m_Exif.GetSamplesPerPixel(0) != 1 ||
        m_Exif.GetWB(&m_GainR, &m_GainB) != 0)
        return fail(-1);
    m_StripCount = offsets.GetValidCount();
    for (int32_t i = 0; i < m_StripCount; ++i)
        m_StripOffsets[i] = offsets.m_Data[i];
    m_Exif.GetColorMatrix(&m_Matrix);
    m_Exif.GetBlackLevels(m_BlackLevels);
    m_Exif.GetToneIndex(&m_ToneIndex);
    m_Brightness = 1.0;
    m_ISO = m_Exif.GetISOSpeedRatings();
    if (m_ISO <= 0)
        m_ISO = 100;
    m_Interleave = m_Exif.GetInterleave();
    if (m_Interleave <= 0)
        m_Interleave = 1;
    m_Phase = QanBRawReadGetCFAPhase(m_Exif, -1);
    m_ValidBits = m_Exif.GetValidBits();
    if (m_ValidBits < 0)
        m_ValidBits = 10;
    // More valid bits than stored ones would shift by a negative count.
    if (m_ValidBits < 1 || m_ValidBits > m_BitsPerSample)
        return fail(-1);
    m_Shift = m_BitsPerSample - m_ValidBits;
    m_WhiteMask = (1 << m_ValidBits) - 1;
    m_bBigEndian = m_Exif.IsBigEndian();
    if (Seek(static_cast<int32_t>(std::min<uint32_t>(m_StripOffsets[0], INT32_MAX)), QanZStorage::kSeekBegin) != 0)
        return fail(-1);
    m_Valid = QanZRect(0, 0, m_RawWidth, m_RawHeight);
    if (region && !QanZRect::Intersect(&m_Valid, m_Valid, *region))
        return fail(-1);
    if (m_Valid.IsEmpty() || (m_Valid.left & 1) != 0)
        return fail(-1);
    PutSize(left, top, m_Valid.left, m_Valid.top);
    PutSize(width, height, m_Valid.right - m_Valid.left, m_Valid.bottom - m_Valid.top);
    // A line of the file must fit in it: the buffers follow the stated width.
    if (RawLineBytes() > storage->GetSize() || !AllocateBuffers())
        return fail(-1);
    m_LineCounter = m_Valid.top;
    return 0;
}

int16_t QanBRawReadOlympusORF::Close()
{
    return CloseBuffers();
}

int16_t QanBRawReadOlympusORF::GetValidSize(int32_t* width, int32_t* height)
{
    PutSize(width, height, m_Valid.right - m_Valid.left, m_Valid.bottom - m_Valid.top);
    return 0;
}

int16_t QanBRawReadOlympusORF::GetRawSize(int32_t* width, int32_t* height)
{
    PutSize(width, height, m_RawWidth, m_RawHeight);
    return 0;
}

const uint16_t* QanBRawReadOlympusORF::ReadLine()
{
    if (!HasStorage() || m_Line.empty())
        return nullptr;
    const int32_t width = m_Valid.right - m_Valid.left;
    const int32_t n = m_LineCounter;
    const int32_t b = (m_Phase & 2) != 0 ? n - 1 : n;
    std::fill(m_Line.begin(), m_Line.end(), 0);
    if (b < 0) {
        ++m_LineCounter;
        return m_Line.data();
    }
    const int32_t rows = m_StripCount == 1 ? m_RawHeight : m_RowsPerStrip;
    int32_t row;
    int64_t strip;
    if (m_Interleave < 2) {
        row = b % rows;
        strip = b / rows;
    } else {
        const int32_t q = b / m_Interleave;
        row = q % rows;
        strip = q / rows + static_cast<int64_t>(m_StripCount) * (b % m_Interleave) / m_Interleave;
    }
    int64_t lineBytes;
    int64_t start;
    int32_t group = 0;
    if (m_Packing == kPackingFiller) {
        strip = 0;
        lineBytes = RawLineBytes();
        start = (static_cast<int64_t>(m_Valid.left) * 12 + (m_Valid.left / 10) * 8 + 7) / 8;
        group = m_Valid.left % 10;
    } else {
        lineBytes = (static_cast<int64_t>(m_BitsPerSample) * m_RawWidth + 7) / 8;
        start = (static_cast<int64_t>(m_BitsPerSample) * m_Valid.left + 7) / 8;
    }
    // Strip numbers come from the file's interleave and strip count.
    if (strip < 0 || strip >= m_StripCount)
        return nullptr;
    const int64_t position = static_cast<int64_t>(m_StripOffsets[strip]) + static_cast<int64_t>(row) * lineBytes + start;
    const int64_t count = m_Packing == kPackingFiller ? lineBytes - start : RawLineBytes();
    if (position > INT32_MAX || count < 0 || count > static_cast<int64_t>(m_Raw.size()) ||
        Seek(static_cast<int32_t>(position), QanZStorage::kSeekBegin) != 0 ||
        Read(m_Raw.data(), static_cast<int32_t>(count), nullptr) != 0)
        return nullptr;
    const int32_t first = (m_Phase & 1) != 0 ? 1 : 0;
    uint16_t* out = m_Line.data() + first;
    const int32_t samples = width - first;
    const uint8_t* raw = m_Raw.data();
    if (m_BitsPerSample == 12) {
        QanBRawReadUnpack12(raw, out, samples);
    } else if (m_Packing == kPackingFiller) {
        int32_t at = 0;
        for (int32_t i = 0; i + 1 < samples && at + 2 < count; i += 2) {
            const uint8_t a = raw[at];
            const uint8_t bb = raw[at + 1];
            const uint8_t c = raw[at + 2];
            out[i] = static_cast<uint16_t>(((bb & 15) << 8) | a);
            out[i + 1] = static_cast<uint16_t>((bb >> 4) | (c << 4));
            at += 3;
            // A filler byte follows every ten samples.
            if (group == 8) {
                ++at;
                group = 0;
            } else {
                group += 2;
            }
        }
    } else {
        for (int32_t i = 0; i < samples; ++i) {
            const uint16_t word = m_bBigEndian ? static_cast<uint16_t>((raw[2 * i] << 8) | raw[2 * i + 1])
                                               : static_cast<uint16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
            out[i] = static_cast<uint16_t>(word >> m_Shift);
        }
    }
    ++m_LineCounter;
    return m_Line.data();
}

int16_t QanBRawReadOlympusORF::MakeUpParam(_QanFDevelopParam* record, const QanBRawReadParam& param,
                                           int32_t* matrixKind)
{
    if (!record)
        return -1;
    QanBRawReadParam work(param);
    const int32_t packing = work.GetCameraParam();
    if (packing != m_Packing) {
        m_Packing = packing;
        if (HasStorage() && !AllocateBuffers())
            return -1;
    }
    double r = 1.0;
    double b = 1.0;
    double f = 1.0;
    QanBRawReadTakeWBAndBrightness(work, m_GainR, m_GainB, m_Brightness, &r, &b, &f);

    double values[9];
    double gamma = 2.2;
    const int32_t space = work.GetColorSpace(values, &gamma, nullptr, nullptr, nullptr);
    QanZMatrix3 m;
    for (int k = 0; k < 9; ++k)
        m.E(k) = values[k];
    int32_t kind = -1;
    if (space == 0) {
        m = QanZMatrix3::Unit();
    } else if (space == 2) {
        // The record's matrix as it is.
    } else if (space >= 100 && space <= 103) {
        m = m * m_Matrix;
        kind = space == 102 ? 1 : space == 103 ? 2 : 0;
    } else {
        m = m_Matrix;
        kind = space == 11 ? 1 : space == 12 ? 2 : 0;
    }
    for (int k = 0; k < 9; ++k)
        values[k] = m.E(k);
    work.SetColorSpace(2, values, &gamma, nullptr, nullptr, nullptr);
    if (matrixKind)
        *matrixKind = kind;

    // Automatic noise levels follow the sensitivity.
    QanBRawReadSharp sharp(work);
    if ((sharp.method == 10 || sharp.method == 11) && sharp.autoNoiseLevel) {
        const int32_t oldMinimum = sharp.minLevel;
        sharp.minLevel = static_cast<int32_t>(static_cast<int64_t>(oldMinimum) * m_ISO / 100);
        sharp.maxLevel = 2 * (sharp.maxLevel - oldMinimum);
        sharp.autoNoiseLevel = false;
        sharp.Store(work);
    }

    uint16_t black[4];
    uint16_t recordBlack[4];
    if (work.GetOB(recordBlack) != 0)
        std::copy(recordBlack, recordBlack + 4, black);
    else
        std::copy(m_BlackLevels, m_BlackLevels + 4, black);
    QanBRawReadFillRecord(record, black, m_WhiteMask, r, b, f, m, gamma, 1, 300);

    // The camera's tone curve for the tone choice of the record.
    const int32_t toneMethod = work.GetTone(nullptr, nullptr, nullptr);
    int32_t index = m_ToneIndex;
    switch (toneMethod) {
    case 0:
    case 10000:
    case 11000:
    case 20000:
    case 20001:
    case 20002:
        index = 0;
        break;
    case 1:
    case 10001:
    case 11001:
        index = 1;
        break;
    case 2:
    case 10002:
    case 11002:
        index = 2;
        break;
    default:
        break;
    }
    int32_t count = 0;
    int32_t maximum = 65535;
    if (const uint16_t* curve = m_Exif.GetToneTable(index, &count, &maximum); curve && count >= 2 && maximum > 0) {
        std::vector<_QANZVECTOR2> points(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            points[static_cast<size_t>(i)] = {static_cast<double>(i) / (count - 1),
                                              static_cast<double>(curve[i]) / maximum};
        QanZCnvPolyLine line;
        if (line.SetPoints(points.data(), count, false) == 0) {
            for (int32_t i = 0; i <= 4087; ++i) {
                const uint16_t v = QanZMath::ClampToWord(std::floor(line.Evaluate(i / 4087.0, false) * 4087.0 + 0.5));
                record->ToneTable[0][i] = record->ToneTable[1][i] = record->ToneTable[2][i] = v;
            }
            record->UseToneTable = 1;
        }
    }
    for (double& g : record->OutputGamma)
        g = gamma;
    record->ClipRecover = 1;
    return QanBRawReadParam::ApplyToDevelopParam(work, *record);
}
