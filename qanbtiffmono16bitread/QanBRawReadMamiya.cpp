#include "qanbtiffmono16bitread/QanBRawReadMamiya.h"

#include <algorithm>

#include "qanbasiclibs/qanz/makernote/QanZTiffExifMamiya.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"
#include "qanbtiffmono16bitread/QanBRawReadParam.h"
#include "qanbtiffmono16bitread/QanBRawReadSharp.h"
#include "qanf/develop/QanFDevelopParam.h"

namespace {

uint16_t BigEndianClamped(const uint8_t* p)
{
    return std::min<uint16_t>(static_cast<uint16_t>((p[0] << 8) | p[1]), 4095);
}

} // namespace

// --- Mamiya 1 -------------------------------------------------------------------------

QanBRawReadMamiya1::~QanBRawReadMamiya1()
{
    Close();
}

int16_t QanBRawReadMamiya1::Open(QanZStorage* storage, int32_t* width, int32_t* height, const QanZRect* region,
                                 int32_t* left, int32_t* top)
{
    if (AttachWholeFrame(storage, region, left, top) != 0)
        return -1;
    auto fail = [this](int16_t code) {
        Close();
        return code;
    };
    QanZTiffExifMamiya exif;
    if (const int16_t code = exif.Read(storage); code != 0)
        return fail(code);
    m_Info = RawInfo();
    m_Info.width = exif.GetImageWidth(0, false);
    m_Info.height = exif.GetImageLength(0, false);
    m_Info.rowsPerStrip = exif.GetRowsPerStrip(0);
    QanZBuffer<uint32_t> offsets;
    if (m_Info.width < 1 || m_Info.height < 1 || m_Info.rowsPerStrip < 1 || exif.GetStripOffsets(offsets, 0) != 0 ||
        offsets.GetValidCount() < 1 || offsets.GetValidCount() > kMaxStrips || exif.GetBitsPerSample(0) != 16 ||
        exif.GetSamplesPerPixel(0) != 1 || exif.GetWB(&m_Info.gainR, &m_Info.gainB) != 0 ||
        exif.GetColorMatrix(&m_Info.matrix) != 0 || exif.GetBlackLevels(m_Info.blackLevels) != 0 ||
        exif.GetMode(&m_Info.mode) != 0)
        return fail(-1);
    m_Info.stripCount = offsets.GetValidCount();
    for (int32_t i = 0; i < m_Info.stripCount; ++i)
        m_Info.stripOffsets[i] = offsets.m_Data[i];
    if (Seek(static_cast<int32_t>(std::min<uint32_t>(m_Info.stripOffsets[0], INT32_MAX)), QanZStorage::kSeekBegin) != 0)
        return fail(-1);
    // A line of the file must fit in it: the buffers follow the stated width.
    if (static_cast<int64_t>(m_Info.width) * 2 > storage->GetSize())
        return fail(-1);
    try {
        m_Line.assign(static_cast<size_t>(m_Info.width), 0);
        m_Raw.assign(static_cast<size_t>(m_Info.width) * 2, 0);
    } catch (...) {
        return fail(-1);
    }
    m_Lines = 0;
    m_Strip = 0;
    m_RowsInStrip = 0;
    PutSize(width, height, m_Info.width, m_Info.height);
    return 0;
}

int16_t QanBRawReadMamiya1::Close()
{
    return CloseBuffers();
}

const uint16_t* QanBRawReadMamiya1::ReadLine()
{
    if (!HasStorage() || m_Line.empty())
        return nullptr;
    if (m_RowsInStrip >= m_Info.rowsPerStrip) {
        // The next strip, when the file has one.
        if (m_Strip + 1 >= m_Info.stripCount)
            return nullptr;
        ++m_Strip;
        m_RowsInStrip = 0;
        if (Seek(static_cast<int32_t>(std::min<uint32_t>(m_Info.stripOffsets[m_Strip], INT32_MAX)),
                 QanZStorage::kSeekBegin) != 0)
            return nullptr;
    }
    if (Read(m_Raw.data(), static_cast<int32_t>(m_Raw.size()), nullptr) != 0)
        return nullptr;
    for (int32_t x = 0; x < m_Info.width; ++x)
        m_Line[static_cast<size_t>(x)] =
            static_cast<uint16_t>(m_Raw[static_cast<size_t>(2 * x)] | (m_Raw[static_cast<size_t>(2 * x + 1)] << 8));
    ++m_Lines;
    ++m_RowsInStrip;
    return m_Line.data();
}

int16_t QanBRawReadMamiya1::GetRawInfo(RawInfo* out) const
{
    if (out)
        *out = m_Info;
    return 0;
}

// --- Mamiya 2 and 3 -------------------------------------------------------------------

int16_t QanBRawReadMamiyaDump::Open(QanZStorage* storage, int32_t* width, int32_t* height, const QanZRect* region,
                                    int32_t* left, int32_t* top)
{
    if (AttachStorage(storage) != 0)
        return -1;
    m_Valid = QanZRect(0, 0, m_SensorWidth, m_SensorHeight);
    if ((region && !QanZRect::Intersect(&m_Valid, m_Valid, *region)) || m_Valid.IsEmpty()) {
        Close();
        return -1;
    }
    const int32_t w = m_Valid.right - m_Valid.left;
    try {
        m_Line.assign(static_cast<size_t>(w) + 1, 0);
        m_Raw.assign(static_cast<size_t>(w) * 2, 0);
    } catch (...) {
        Close();
        return -1;
    }
    m_LineCounter = m_Valid.top;
    PutSize(left, top, m_Valid.left, m_Valid.top);
    PutSize(width, height, w, m_Valid.bottom - m_Valid.top);
    return 0;
}

int16_t QanBRawReadMamiyaDump::Close()
{
    return CloseBuffers();
}

int16_t QanBRawReadMamiyaDump::GetValidSize(int32_t* width, int32_t* height)
{
    PutSize(width, height, m_SensorWidth, m_SensorHeight);
    return 0;
}

int16_t QanBRawReadMamiyaDump::GetRawSize(int32_t* width, int32_t* height)
{
    return GetValidSize(width, height);
}

const uint16_t* QanBRawReadMamiyaDump::ReadLine()
{
    if (!HasStorage() || m_Line.empty())
        return nullptr;
    const int32_t w = m_Valid.right - m_Valid.left;
    const int64_t position = (static_cast<int64_t>(m_SensorWidth) * m_LineCounter + m_Valid.left) * 2;
    if (position > INT32_MAX || Seek(static_cast<int32_t>(position), QanZStorage::kSeekBegin) != 0 ||
        Read(m_Raw.data(), w * 2, nullptr) != 0)
        return nullptr;
    Convert(m_Raw.data(), m_Line.data(), w);
    ++m_LineCounter;
    return m_Line.data();
}

void QanBRawReadMamiya2::Convert(const uint8_t* raw, uint16_t* line, int32_t width)
{
    for (int32_t x = 0; x < width; ++x)
        line[x] = BigEndianClamped(raw + 2 * x);
}

void QanBRawReadMamiya3::Convert(const uint8_t* raw, uint16_t* line, int32_t width)
{
    // One place to the right; the first and last sample are 0.
    for (int32_t i = 1; i <= width - 2; ++i)
        line[i] = BigEndianClamped(raw + 2 * (i - 1));
    line[0] = 0;
    line[width - 1] = 0;
}

int16_t QanBRawReadMamiyaDump::MakeUpParam(_QanFDevelopParam* record, const QanBRawReadParam& param,
                                           int32_t* matrixKind)
{
    if (!record)
        return -1;
    static constexpr double kCameraMatrix[9] = {2.134545,  -0.230441, 0.209964,  -1.096463, 1.652633,
                                                -1.664493, -0.038083, -0.422192, 2.454529};
    QanBRawReadParam work(param);
    // White balance: the camera's gains 1.07 and 1.7.
    double recordR = 1.0;
    double recordB = 1.0;
    const int32_t wb = work.GetWB(&recordR, &recordB, nullptr, nullptr);
    double r = 1.07;
    double b = 1.7;
    if (wb == 0) {
        r = b = 1.0;
    } else if (wb == 2) {
        r = recordR;
        b = recordB;
    } else if (wb == 3) {
        r = recordR * 1.07;
        b = recordB * 1.7;
    }
    work.SetWB(2, &r, &b, nullptr, nullptr);
    double f = 1.0;
    const int32_t brightness = work.GetBrightness(&f, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (brightness != 2 && brightness != 3)
        f = 1.0;
    work.SetBrightness(2, &f, nullptr, work.m_MethodDOVAN, nullptr, work.m_ModeDOVAN, nullptr, nullptr);
    int32_t saturation = 100;
    if (work.GetSaturation(&saturation, nullptr, nullptr) == 0)
        saturation = 100;
    work.SetSaturation(2, saturation, nullptr, 0);

    double values[9];
    double gamma = 2.2;
    const int32_t space = work.GetColorSpace(values, &gamma, nullptr, nullptr, nullptr);
    QanZMatrix3 camera;
    for (int k = 0; k < 9; ++k)
        camera.E(k) = kCameraMatrix[k];
    QanZMatrix3 m;
    for (int k = 0; k < 9; ++k)
        m.E(k) = values[k];
    int32_t kind = -1;
    if (space == 0) {
        m = QanZMatrix3::Unit();
    } else if (space == 101) {
        m = m * camera;
        gamma = 2.2;
    } else if (space != 2) {
        kind = 0;
        m = camera;
        gamma = 2.2;
    }
    for (int k = 0; k < 9; ++k)
        values[k] = m.E(k);
    work.SetColorSpace(2, values, &gamma, nullptr, nullptr, nullptr);
    if (matrixKind)
        *matrixKind = kind;

    QanBRawReadSharp sharp(work);
    if (sharp.method != 10 && sharp.method != 11 && sharp.method != 101) {
        QanBRawReadSharp fixed(QanBRawReadParam{});
        fixed.method = 10;
        fixed.factor = 128;
        fixed.minLevel = 16;
        fixed.maxLevel = 96;
        fixed.factorNR = 0;
        fixed.factorHigh = 64;
        fixed.dotRemoveLevel = 1;
        fixed.autoNoiseLevel = false;
        fixed.filterSize = 3;
        fixed.factorForMinus = -1;
        fixed.dotRemove = true;
        fixed.Store(work);
    } else {
        sharp.Store(work);
    }

    const uint16_t black[4] = {32, 32, 32, 32};
    QanBRawReadFillRecord(record, black, m_White, r, b, f, m, gamma, 1, 200);
    record->DevelopMethod = 4;
    record->DirectionFactor = 150;
    record->DevelopFactor2 = 0;
    return QanBRawReadParam::ApplyToDevelopParam(work, *record);
}
