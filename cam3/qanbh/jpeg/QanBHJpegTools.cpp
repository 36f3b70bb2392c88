#include "cam3/qanbh/jpeg/QanBHJpegTools.h"

#include <cstring>
#include <memory>
#include <vector>

#include "cam3/qanbh/jpeg/QanBHError.h"
#include "cam3/qanbh/jpeg/QanBHJImageWriter.h"
#include "cam3/qanbh/jpeg/QanBHJLossLessEncoder.h"
#include "cam3/qanbh/jpeg/QanBHJTccbReader.h"
#include "cam3/qanbh/jpeg/QanBHJpegReadStorage.h"
#include "cam3/qanbh/jpeg/QanBHJpegWriteStorage.h"
#include "qanbasiclibs/qanz/metadata/QanZJpegAppContainer.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbPixelsIO.h"

namespace {

// Arguments of one encoding run.
struct EncodeRun {
    const QanBHJQuantParam* param;
    int32_t scanMode;
    int32_t restartRows;
    int32_t type;
    QanZTiffExif* tags;
    QanZJpegAppContainer* container;
    const QanZBufferINT8U* thumbnail;
    bool averageChroma;
    bool standardTables;
    // Densities for the reader; negative keeps its own.
    int32_t firstDensity;
    int32_t secondDensity;
};

int16_t Encode(QanZTccb* bitmap, QanZStorage* storage, const EncodeRun& run)
{
    std::unique_ptr<QanBHJTccbReader> reader;
    try {
        reader = std::make_unique<QanBHJTccbReader>(bitmap, nullptr, false);
    } catch (const QanBHError&) {
        return -1;
    }
    if (run.firstDensity >= 0)
        reader->SetDensity(run.firstDensity, run.secondDensity);
    QanBHJpegWriteStorage encoder(reader.get());
    if (!encoder.Open(storage))
        return -1;
    const bool ok = run.container
                        ? encoder.Start(run.param, run.scanMode, true, run.restartRows, run.type, run.container,
                                        run.thumbnail, run.averageChroma, run.standardTables)
                        : encoder.StartWithTags(run.tags, run.param, run.scanMode, true, run.restartRows, run.type,
                                                run.thumbnail, run.averageChroma, run.standardTables);
    reader->ReleaseBlocks();
    encoder.Close();
    if (ok)
        return 0;
    return encoder.m_Error != 0 ? encoder.m_Error : static_cast<int16_t>(-1);
}

bool RefusedForHelpers(int32_t type, int32_t scanMode, int32_t restartRows)
{
    return type == QanBHJPEGEncoder::kTypeReader || type == QanBHJPEGEncoder::kTypeBare ||
           (scanMode != QanBHJPEGEncoder::kScanSequential && scanMode != QanBHJPEGEncoder::kScanSpectral &&
            scanMode != QanBHJPEGEncoder::kScanSuccessive) ||
           restartRows < 0;
}

// Whether every pixel of a run is dark: its first three bytes (of a 4-byte
// pixel; the high bytes of the 16-bit channels of an 8-byte one) at most the
// threshold.
bool DarkRun(const uint8_t* pixels, int32_t count, int32_t pixelBytes, int32_t threshold)
{
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* p = pixels + static_cast<size_t>(i) * pixelBytes;
        const int32_t b = pixelBytes == 8 ? p[1] : p[0];
        const int32_t g = pixelBytes == 8 ? p[3] : p[1];
        const int32_t r = pixelBytes == 8 ? p[5] : p[2];
        if (b > threshold || g > threshold || r > threshold)
            return false;
    }
    return true;
}

// Dark runs from the start of a rectangle read in a scan order.
int32_t CountDarkRuns(QanZTccb* bitmap, const QanZRect& rect, int32_t scanOrder, int32_t runs, int32_t runLength,
                      int32_t threshold)
{
    const int32_t pixelBytes = bitmap->GetPixelSize();
    if ((pixelBytes != 4 && pixelBytes != 8) || runs <= 0 || runLength <= 0)
        return 0;
    QanZTccbPixelsIO io;
    if (io.Open(bitmap, scanOrder, false, &rect) != 0)
        return 0;
    std::vector<uint8_t> run(static_cast<size_t>(runLength) * pixelBytes);
    int32_t dark = 0;
    while (dark < runs) {
        if (io.ReadRun(run.data()) != 0) {
            io.Close();
            return 0;
        }
        if (!DarkRun(run.data(), runLength, pixelBytes, threshold))
            break;
        ++dark;
    }
    io.Close();
    return dark;
}

// The band rule of both directions: the counts from either edge against the
// expected count e; false when no band of that size was found.
bool SettleBands(int32_t* first, int32_t* second, int32_t expected)
{
    if (*first == 0 || *second == 0)
        return false;
    if (*first != expected || *second != expected) {
        const int32_t m = std::min(*first, *second);
        if (m < expected / 2)
            return false;
        if (std::abs(*first - *second) > 1) {
            *first = m;
            *second = m;
        }
    }
    return true;
}

} // namespace

bool QanBHJpegTools::SetQuality(QanBHJQuantParam* param, int32_t quality)
{
    if (!param || quality < 0 || quality > 100)
        return false;
    *param = QanBHJQuantParam();
    param->m_Mode = QanBHJQuantParam::kModeQuality;
    param->m_Quality = quality;
    return true;
}

bool QanBHJpegTools::UseSourceQuantTables(QanBHJQuantParam* param, const QanBHJFrameInfo& frame)
{
    if (!param || frame.m_ComponentCount < 1 || frame.m_ComponentCount > kJpegMaxComponents)
        return false;
    int32_t highest = -1;
    for (int32_t c = 0; c < frame.m_ComponentCount; ++c) {
        const int32_t t = frame.m_Components[c].m_QuantTable;
        if (t < 0 || t > 3)
            return false;
        highest = std::max(highest, t);
    }
    param->m_Mode = QanBHJQuantParam::kModeTables;
    param->m_Quality = -1;
    param->m_TableCount = highest + 1;
    param->m_ColourType = frame.m_ColourType;
    param->m_Precision = frame.m_Precision;
    param->m_ComponentCount = frame.m_ComponentCount;
    for (int32_t c = 0; c < kJpegMaxComponents; ++c)
        param->m_QuantIndex[c] = c < frame.m_ComponentCount ? frame.m_Components[c].m_QuantTable : 0;
    for (int32_t t = 0; t < param->m_TableCount; ++t)
        std::memcpy(param->m_Tables[t], frame.m_QuantTables[t], sizeof param->m_Tables[t]);
    return true;
}

int16_t QanBHJpegTools::EncodeBitmap(QanZTccb* bitmap, QanZStorage* storage, int32_t quality, bool averageChroma,
                                     bool standardTables, int32_t firstDensity, int32_t secondDensity)
{
    QanBHJQuantParam param;
    param.m_Mode = QanBHJQuantParam::kModeQuality;
    param.m_Quality = quality;
    const EncodeRun run{&param,  QanBHJPEGEncoder::kScanSequential, 0, QanBHJPEGEncoder::kTypeBare, nullptr, nullptr,
                        nullptr, averageChroma, standardTables, std::max(0, firstDensity), secondDensity};
    return Encode(bitmap, storage, run);
}

int16_t QanBHJpegTools::EncodeBitmapEx(QanZTccb* bitmap, QanZStorage* storage, const QanBHJQuantParam* param,
                                       int32_t subsamplingType, QanZTiffExif* exifTags,
                                       const QanZBufferINT8U* thumbnail, int32_t scanMode, int32_t restartRows,
                                       bool averageChroma, bool standardTables)
{
    if (RefusedForHelpers(subsamplingType, scanMode, restartRows))
        return kErrArguments;
    const EncodeRun run{param,     scanMode,      restartRows,    subsamplingType, exifTags, nullptr,
                        thumbnail, averageChroma, standardTables, -1,              -1};
    return Encode(bitmap, storage, run);
}

int16_t QanBHJpegTools::EncodeBitmapWithApp(QanZTccb* bitmap, QanZStorage* storage, const QanBHJQuantParam* param,
                                            int32_t subsamplingType, QanZJpegAppContainer* container,
                                            const QanZBufferINT8U* thumbnail, int32_t scanMode, int32_t restartRows,
                                            bool averageChroma, bool standardTables, int32_t density)
{
    if (RefusedForHelpers(subsamplingType, scanMode, restartRows))
        return kErrArguments;
    const EncodeRun run{param,     scanMode,      restartRows,    subsamplingType,  nullptr, container,
                        thumbnail, averageChroma, standardTables, std::max(0, density), density};
    return Encode(bitmap, storage, run);
}

int16_t QanBHJpegTools::EncodeThumbnail(QanZTccb* bitmap, QanZStorage* storage, int32_t quality,
                                        int32_t subsamplingType, QanZTiffExif* exifTags,
                                        const QanZBufferINT8U* thumbnail, int32_t scanMode, int32_t restartRows,
                                        bool averageChroma, bool standardTables)
{
    if (quality < 0 || quality > 100)
        return -1;
    QanBHJQuantParam param;
    param.m_Mode = QanBHJQuantParam::kModeQuality;
    param.m_Quality = quality;
    return EncodeBitmapEx(bitmap, storage, &param, subsamplingType, exifTags, thumbnail, scanMode, restartRows,
                          averageChroma, standardTables);
}

int16_t QanBHJpegTools::DecodeToBitmap(QanZStorage* storage, QanZTccb* bitmap, bool reducedSize, int32_t,
                                       QanZProgress* cancel)
{
    if (!storage || !bitmap)
        return -1;
    QanBHJpegReadStorage decoder;
    if (!decoder.Open(storage, 1))
        return -1;
    // The output size of the header read follows the decoder's scale.
    decoder.m_Scale = reducedSize ? 8 : 1;
    QANBHJIMAGEINFO header{};
    if (!decoder.QanBHJPEGDecoder::ReadHeader(&header, true) || header.m_ColourType != kJpegColourYCbCr ||
        decoder.Rewind() != 0) {
        decoder.Close();
        return -1;
    }
    bool ok = false;
    try {
        QanBHJTccbWriter writer(&header, bitmap);
        ok = decoder.Decode(&writer, reducedSize, false, cancel);
        writer.Finish();
    } catch (const QanBHError&) {
        ok = false;
    }
    decoder.Close();
    return ok ? 0 : -1;
}

QanBHJpegTools::Size QanBHJpegTools::GetJpegSize(QanZStorage* storage)
{
    Size size{-1, -1};
    if (!storage)
        return size;
    // Storages without 64-bit positions answer -1 there.
    int64_t position = storage->GetPos64();
    const bool wide = position >= 0;
    if (!wide)
        position = storage->GetPos();
    {
        QanBHJpegReadStorage decoder;
        if (decoder.Open(storage, 1)) {
            QANBHJIMAGEINFO header{};
            if (decoder.ReadHeader(&header, false) && header.m_ColourType == kJpegColourYCbCr) {
                size.m_Width = header.m_Width;
                size.m_Height = header.m_Height;
            }
            decoder.Close();
        }
    }
    if (wide)
        storage->Seek64(position, QanZStorage::kSeekBegin);
    else
        storage->Seek(static_cast<int32_t>(position), QanZStorage::kSeekBegin);
    return size;
}

int32_t QanBHJpegTools::CountDarkRows(QanZTccb* bitmap, int32_t n, int32_t threshold, bool fromTop)
{
    if (!bitmap)
        return 0;
    QanZRect area;
    bitmap->GetImageRect(&area);
    const int32_t height = area.bottom - area.top;
    const int32_t rows = std::min(n, height);
    if (rows <= 0)
        return 0;
    const QanZRect rect = fromTop ? QanZRect(area.left, area.top, area.right, area.top + rows)
                                  : QanZRect(area.left, area.bottom - rows, area.right, area.bottom);
    // Order 1 runs from the top row, order 4 from the bottom row.
    return CountDarkRuns(bitmap, rect, fromTop ? 1 : 4, rows, area.right - area.left, threshold);
}

int32_t QanBHJpegTools::CountDarkColumns(QanZTccb* bitmap, int32_t n, int32_t threshold, bool fromLeft)
{
    if (!bitmap || bitmap->GetPixelSize() == 8)
        return 0;
    QanZRect area;
    bitmap->GetImageRect(&area);
    const int32_t width = area.right - area.left;
    const int32_t columns = std::min(n, width);
    if (columns <= 0)
        return 0;
    const QanZRect rect = fromLeft ? QanZRect(area.left, area.top, area.left + columns, area.bottom)
                                   : QanZRect(area.right - columns, area.top, area.right, area.bottom);
    // Order 5 runs from the left column, order 6 from the right one.
    return CountDarkRuns(bitmap, rect, fromLeft ? 5 : 6, columns, area.bottom - area.top, threshold);
}

QanZTccb* QanBHJpegTools::CropDarkBands(QanZTccb* bitmap, Size aspect, int32_t threshold)
{
    if (!bitmap)
        return nullptr;
    QanZRect area;
    bitmap->GetImageRect(&area);
    const int32_t width = area.right - area.left;
    const int32_t height = area.bottom - area.top;
    if (width <= 0 || height <= 0)
        return nullptr;
    bool hasTarget = aspect.m_Width > 0 && aspect.m_Height > 0;
    int32_t targetWidth = width;
    int32_t targetHeight = height;
    if (hasTarget) {
        const double r = static_cast<double>(aspect.m_Width) / aspect.m_Height;
        const double own = static_cast<double>(width) / height;
        if (r > own)
            targetHeight = static_cast<int32_t>(width / r);
        else if (r < own)
            targetWidth = static_cast<int32_t>(height * r);
    }
    QanZRect result = area;
    if (!hasTarget || targetHeight < height) {
        const int32_t expected = hasTarget ? (height - targetHeight) / 2 + 1 : height / 2 + 1;
        int32_t top = CountDarkRows(bitmap, expected, threshold, true);
        int32_t bottom = CountDarkRows(bitmap, expected, threshold, false);
        if (!SettleBands(&top, &bottom, expected))
            return nullptr;
        result = QanZRect(area.left, area.top + top, area.right, area.bottom - bottom);
    } else if (targetWidth < width) {
        const int32_t expected = (width - targetWidth) / 2 + 1;
        int32_t left = CountDarkColumns(bitmap, expected, threshold, true);
        int32_t right = CountDarkColumns(bitmap, expected, threshold, false);
        if (!SettleBands(&left, &right, expected))
            return nullptr;
        result = QanZRect(area.left + left, area.top, area.right - right, area.bottom);
    } else {
        return nullptr;
    }
    if (result.IsEmpty())
        return nullptr;
    QanZTccb* copy = bitmap->DupCct();
    if (!copy)
        return nullptr;
    if (QanZTccbPixelsIO::TransferImage(copy, bitmap, 1, &result, true) != 0) {
        copy->DeleteSelf();
        return nullptr;
    }
    return copy;
}

int16_t QanBHJpegTools::EncodeLosslessBitmap(QanZTccb* bitmap, QanZStorage* storage, const QanZRect* area)
{
    if (!bitmap || (bitmap->GetPixelSize() != 2 && bitmap->GetPixelSize() != 6))
        return -1;
    std::unique_ptr<QanBHJTccbReader> reader;
    try {
        reader = std::make_unique<QanBHJTccbReader>(bitmap, area, true);
    } catch (const QanBHError&) {
        return -1;
    }
    QanBHJLossLessEncoder encoder(reader.get());
    if (!encoder.Open(storage))
        return -1;
    const bool ok = encoder.EncodeImage(bitmap->GetPixelSize() == 2 ? QanBHJLossLessEncoder::kModeTwo
                                                                    : QanBHJLossLessEncoder::kModeThree);
    reader->ReleaseBlocks();
    encoder.Close();
    return ok ? 0 : -1;
}
