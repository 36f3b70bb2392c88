#include "qane/output/QanEImageOutput.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "cam3/qanbh/jpeg/QanBHJpegTools.h"
#include "qane/engine/QanE.h"
#include "qane/server/QanEImageInfo.h"
#include "qane/server/QanEImageServer.h"
#include "qane/server/QanEImageServerTccb.h"
#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbasiclibs/qanz/math/QanZZoomParam.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbPixelsIO.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSequential.h"
#include "qanbasiclibs/qany/debug/QanYPerformanceProfiler.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"
#include "qanbasiclibs/qany/storage/QanZStorageFile.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "qanbasiclibs/qany/storage/QanYStorageFile.h"

// --- Options ---------------------------------------------------------------------------

QanZBufferINT8U* QanEImageOutput::GetOutputProfile(QanZTiffExif* metadata)
{
    QanZBufferINT8U* own = m_Profile.GetData() && m_Profile.GetValidCount() > 0 ? &m_Profile : nullptr;
    QanZBufferINT8U* model = metadata ? metadata->GetBuffer() : nullptr;
    if (model && (!model->GetData() || model->GetValidCount() <= 0))
        model = nullptr;
    switch (m_nProfileMode) {
    case 1:
        return model;
    case 2:
        return own;
    case 3:
        return model ? model : own;
    default:
        return nullptr;
    }
}

int16_t QanEImageOutput::SetSource(QanEImageServer* source)
{
    m_pSource = source;
    return 0;
}

int16_t QanEImageOutput::SetOutputFormat(int32_t format)
{
    m_nOutputFormat = format;
    return 0;
}

int16_t QanEImageOutput::SetMetadataMode(int32_t mode)
{
    m_nMetadataMode = mode;
    return 0;
}

int16_t QanEImageOutput::SetThumbnail(int32_t mode, int32_t width, int32_t height)
{
    m_nThumbnailMode = mode;
    m_nThumbnailWidth = width;
    m_nThumbnailHeight = height;
    return 0;
}

int16_t QanEImageOutput::SetPreview(int32_t mode, int32_t width, int32_t height)
{
    m_nPreviewMode = mode;
    m_nPreviewWidth = width;
    m_nPreviewHeight = height;
    return 0;
}

int16_t QanEImageOutput::SetProfile(int32_t mode, const uint8_t* bytes, int32_t length)
{
    m_nProfileMode = mode;
    if (mode != 2 && mode != 3)
        return 0;
    if (bytes && bytes == m_Profile.GetData() && length == m_Profile.GetValidCount())
        return 0;
    return QanEImageOutputTools::AssignBytes(m_Profile, bytes, length);
}

int16_t QanEImageOutput::SetExifVersion(int32_t version)
{
    if (version != kExif220 && version != kExif221 && version != kExif230)
        return -1;
    m_nExifVersion = version;
    return 0;
}

int16_t QanEImageOutput::SetWriteXmp(int32_t flag)
{
    m_bWriteXmp = static_cast<uint8_t>(flag);
    return 0;
}

int16_t QanEImageOutput::SetKeepDateTimeOriginal(int32_t flag)
{
    m_bKeepDateTimeOriginal = static_cast<uint8_t>(flag);
    return 0;
}

int16_t QanEImageOutput::OpenStorage(const char*)
{
    return -1;
}

int16_t QanEImageOutput::SetThumbnailSource(const QanZObjContainer<QanZTccb>& bitmap)
{
    if (!bitmap.Get())
        return -1;
    m_spThumbnailSource = bitmap;
    return 0;
}

int16_t QanEImageOutput::Open(const QanYPathSpecA& path)
{
    m_spOutputPath.reset(new (std::nothrow) QanYPathSpecA(path));
    if (!m_spOutputPath)
        return -1;
    const std::string& text = m_spOutputPath->GetSystemPath();
    return Open(text.c_str());
}

int16_t QanEImageOutput::GetOutputPath(QanYPathSpecA* path)
{
    if (!path || !m_spOutputPath)
        return -1;
    *path = *m_spOutputPath;
    return 0;
}

int16_t QanEImageOutput::SetMetadataFlags(int32_t flags)
{
    m_nMetadataFlags = flags;
    return 0;
}

// --- Storage output ------------------------------------------------------------------

QanEImageOutputStorage::~QanEImageOutputStorage()
{
    EndOutput();
    DropOwnedStorage(false);
}

bool QanEImageOutputStorage::Release()
{
    Close();
    return QanEImageOutput::Release();
}

void QanEImageOutputStorage::DropOwnedStorage(bool commit)
{
    if (!m_pOwnedStorage)
        return;
    // A storage file writes beside the target: closing puts the file in place,
    // deleting it unclosed leaves the target as it was.
    if (commit) {
        if (auto* file = dynamic_cast<QanZFile4html*>(m_pOwnedStorage))
            file->Close();
    }
    delete m_pOwnedStorage;
    m_pOwnedStorage = nullptr;
}

int16_t QanEImageOutputStorage::Open(const char* path)
{
    Close();
    QanZStorage* storage = QanE::CreateStorage(path, false);
    if (!storage)
        return -1;
    m_pOwnedStorage = storage;
    m_bOutputFailed = false;
    auto* file = dynamic_cast<QanZFile4html*>(storage);
    int16_t result = file ? file->CreateOpen(QanZFile4html::kModeWrite) : -1;
    if (result == 0)
        result = BeginOutput(storage);
    if (result != 0) {
        // Nothing was written: the target keeps its bytes.
        m_bOutputFailed = true;
        Close();
    }
    return result;
}

int16_t QanEImageOutputStorage::OpenStorage(const char* path)
{
    Close();
    if (!path || !*path)
        return -1;
    const QanZString name(path);
    auto* storage = new (std::nothrow) QanYStorageFile(&name);
    if (!storage)
        return -1;
    const int16_t opened = storage->CreateOpen(QanZFile4html::kModeWrite);
    if (opened != 0) {
        delete storage;
        return opened;
    }
    m_pOwnedStorage = storage;
    m_bOutputFailed = false;
    const int16_t result = BeginOutput(storage);
    if (result != 0) {
        m_bOutputFailed = true;
        Close();
    }
    return result;
}

int16_t QanEImageOutputStorage::Close()
{
    EndOutput();
    DropOwnedStorage(!m_bOutputFailed);
    m_bOutputFailed = false;
    return 0;
}

int16_t QanEImageOutputStorage::BeginOutput(QanZStorage* storage)
{
    if (!m_pSource || m_bBegun)
        return -1;
    if (CheckOutputFormat(storage, m_pSource, m_nOutputFormat) != 0)
        return -1;
    m_pTargetStorage = storage;
    m_bBegun = 1;
    return 0;
}

int16_t QanEImageOutputStorage::EndOutput()
{
    if (!m_bBegun)
        return -1;
    const int16_t result = FinishOutput();
    if (result == 0) {
        m_pTargetStorage = nullptr;
        m_bBegun = 0;
    }
    return result;
}

void QanEImageOutputStorage::ApplyOutputProfile(QanZTiffExif* model, bool embed)
{
    if (!model)
        return;
    if (!embed) {
        model->SetBuffer(nullptr);
        return;
    }
    QanZBufferINT8U* profile = GetOutputProfile(model);
    if (profile != model->GetBuffer())
        model->SetBuffer(profile);
}

int32_t QanEImageOutputStorage::ColorSpaceCode(const QanEImageInfo* info) const
{
    if (m_nProfileMode == 2)
        return 3;
    return info && info->GetColorSpace() == 1 ? 2 : 1;
}

int16_t QanEImageOutputStorage::ThumbnailBytes(QanZTccb* thumbnail, bool jpeg, int32_t* width, int32_t* height,
                                               QanZBufferINT8U& bytes)
{
    if (!thumbnail)
        return -1;
    const QanZRect r = QanEImageOutputTools::TccbRect(thumbnail);
    *width = r.right - r.left;
    *height = r.bottom - r.top;
    return jpeg ? QanEImageOutputTools::CompressJpeg(thumbnail, bytes, 0, 75)
                : QanEImageOutputTools::ToRawThumbnail(thumbnail, r, bytes);
}

int16_t QanEImageOutputStorage::SourceMetadataCopy(QanEImageInfo* info, bool jpeg,
                                                   QanZObjContainer<QanZTiffExif>& holder, int32_t* thumbnailMode)
{
    if (info && info->GetTiffExifCopy(holder) != 0)
        return -1;
    QanZTiffExif* copy = holder.Get();
    if ((m_nMetadataFlags & kFlagReduceMetadata) && copy) {
        if (jpeg)
            copy->KeepMinimalJpegTags();
        else
            copy->KeepMinimalTiffTags();
    }
    if (m_nMetadataFlags & kFlagNoThumbnail) {
        if (copy && copy->GetIFDCount() > 1)
            copy->DeleteIFD(1);
        *thumbnailMode = 0;
    }
    return 0;
}

QanZTiffExif* QanEImageOutputStorage::MakeFreshModel(QanEImageInfo* info, bool keepExif, bool embed,
                                                     std::unique_ptr<QanZTiffExif>& holder)
{
    holder.reset(new (std::nothrow) QanZTiffExif);
    if (!holder)
        return nullptr;
    if (info)
        info->MakeUpTiffExif(holder.get());
    else
        holder->InsertIFD(QanZTiffExifIFD(), -1);
    if (!keepExif)
        holder->DeleteAllExifIFDs();
    ApplyOutputProfile(holder.get(), embed);
    return holder.get();
}

namespace {

// Deletes a work image through its section.
struct TccbDeleter {
    void operator()(QanZTccb* tccb) const
    {
        if (tccb)
            tccb->DeleteSelf();
    }
};
using TccbPtr = std::unique_ptr<QanZTccb, TccbDeleter>;

} // namespace

int16_t QanEImageOutputStorage::DoOutput(const QanZRect* area, QanZProgress* progress)
{
    if (!m_bBegun)
        return -1;
    const int16_t result = [&]() -> int16_t {
        const QanZRect outArea = area ? *area : m_pSource->GetValidRect();
        const bool wantThumbnail = m_nThumbnailMode != 0 && m_nThumbnailMode != 1;
        const bool wantPreview = m_nPreviewMode != 0;

        QanEImageServerTccb memory;
        int16_t r = memory.CopyFromImageServer(m_pSource, &outArea, true, progress, false, 1, false, nullptr);
        if (r != 0)
            return r;

        TccbPtr thumbnail;
        TccbPtr preview;
        QanZRect covered(0, 0, 0, 0);
        if (wantThumbnail || wantPreview) {
            QanEImageServer* rendering = &memory;
            const QanZRect* renderArea = &outArea;
            QanEImageServerTccb sourceServer;
            if (m_nThumbnailMode == 7 || m_nThumbnailMode == 8) {
                if (!m_spThumbnailSource.Get())
                    return -1;
                if (sourceServer.AttachTccb(m_spThumbnailSource.Get(), nullptr, nullptr, nullptr, nullptr,
                                            nullptr) != 0)
                    return -1;
                rendering = &sourceServer;
                renderArea = nullptr;
            }
            const QanZRect renderRect = renderArea ? *renderArea : rendering->GetImageRect();
            if (wantThumbnail) {
                int32_t orientation = 1;
                thumbnail.reset(MakeUpThumbnail(rendering, &renderRect, m_nThumbnailWidth, m_nThumbnailHeight,
                                                nullptr, &orientation));
                if (!thumbnail)
                    return -1;
                if (QanEImageInfo* info = rendering->GetImageInfo())
                    info->SetThumbnailOrientation(orientation);
            }
            if (wantPreview) {
                preview.reset(MakeUpThumbnail(rendering, &renderRect, m_nPreviewWidth, m_nPreviewHeight, &covered,
                                              nullptr));
                if (!preview)
                    return -1;
            }
        }

        if (m_nMetadataMode == 2 || m_nMetadataMode == 3) {
            QanEImageInfo* info = memory.GetImageInfo();
            if (QanZTiffExif* model = info ? info->GetTiffExif() : nullptr) {
                while (model->GetIFDCount() > 2)
                    model->DeleteIFD(model->GetIFDCount() - 1);
                if (model->GetKind() == 130 && model->GetMakerDataKind() == QanZTiffExif::kMakerDataDngTorvex &&
                    model->GetIFDCount() == 2)
                    model->DeleteIFD(1);
            }
        }
        return DoOutputInternal(m_pTargetStorage, &memory, outArea, m_nOutputFormat, m_nMetadataMode,
                                m_nThumbnailMode, thumbnail.get(), m_nPreviewMode, preview.get(), covered,
                                m_nFileKind);
    }();
    if (result != 0)
        m_bOutputFailed = true;
    return result;
}

// --- Thumbnails ----------------------------------------------------------------------

namespace {

// Area average of 32-bit (B, G, R, A) or 16-bit grey cells; grey is scaled to 8
// bits by its maximum and repeated into B, G and R.
class AreaAverager {
public:
    AreaAverager(QanZTccb* source, const QanZRect& sourceRect, int32_t cell, uint16_t greyMax)
        : m_Source(source), m_Rect(sourceRect), m_Cell(cell), m_GreyMax(greyMax ? greyMax : 1)
    {
    }

    // Sums of rows [y0, y1) per source column; false when a row cannot be read.
    bool SumRows(int32_t y0, int32_t y1)
    {
        const int32_t width = m_Rect.right - m_Rect.left;
        m_Sums.assign(static_cast<size_t>(width) * 4, 0);
        QanZTccbSequential* rows = m_Source->OpenSequential(QanZRect(m_Rect.left, y0, m_Rect.right, y1), false, 0,
                                                            false, QanZTccbSequential::kOpCopy, nullptr, nullptr);
        if (!rows)
            return false;
        bool ok = true;
        for (int32_t y = y0; y < y1 && ok; ++y) {
            const uint8_t* row = rows->ReadLine();
            if (!row) {
                ok = false;
                break;
            }
            for (int32_t x = 0; x < width; ++x) {
                uint64_t* s = &m_Sums[static_cast<size_t>(x) * 4];
                if (m_Cell == 4) {
                    const uint8_t* p = row + static_cast<size_t>(x) * 4;
                    s[0] += p[0];
                    s[1] += p[1];
                    s[2] += p[2];
                    s[3] += p[3];
                } else {
                    uint16_t v;
                    std::memcpy(&v, row + static_cast<size_t>(x) * 2, 2);
                    const uint64_t g = std::min<uint64_t>(255, static_cast<uint64_t>(v) * 255 / m_GreyMax);
                    s[0] += g;
                    s[1] += g;
                    s[2] += g;
                    s[3] += 255;
                }
            }
        }
        m_Source->CloseSequential(rows);
        return ok;
    }

    // The average of columns [x0, x1) over n rows into pixel.
    void Average(int32_t x0, int32_t x1, int32_t n, uint8_t* pixel) const
    {
        uint64_t t[4] = {0, 0, 0, 0};
        for (int32_t x = x0; x < x1; ++x)
            for (int c = 0; c < 4; ++c)
                t[c] += m_Sums[static_cast<size_t>(x - m_Rect.left) * 4 + c];
        const uint64_t count = static_cast<uint64_t>(x1 - x0) * static_cast<uint64_t>(n);
        for (int c = 0; c < 4; ++c)
            pixel[c] = static_cast<uint8_t>((t[c] + count / 2) / count);
    }

private:
    QanZTccb* m_Source;
    QanZRect m_Rect;
    int32_t m_Cell;
    uint16_t m_GreyMax;
    std::vector<uint64_t> m_Sums;
};

// The source span [lo, hi) that destination pixel d covers, at least one pixel,
// inside [first, last).
void SourceSpan(int32_t d, double scale, double offset, int32_t first, int32_t last, int32_t* lo, int32_t* hi)
{
    int64_t a = static_cast<int64_t>(std::floor((d - offset) / scale + 1e-9));
    int64_t b = static_cast<int64_t>(std::ceil((d + 1 - offset) / scale - 1e-9));
    a = std::clamp<int64_t>(a, first, last - 1);
    b = std::clamp<int64_t>(b, a + 1, last);
    *lo = static_cast<int32_t>(a);
    *hi = static_cast<int32_t>(b);
}

// Fills rect of a 32-bit image with one pixel; 0 or the writer's code.
int16_t FillRect(QanZTccb* tccb, const QanZRect& rect, const uint8_t pixel[4])
{
    if (rect.IsEmpty())
        return 0;
    QanZTccbPixelsIO writer;
    int16_t r = writer.Open(tccb, 1, true, &rect);
    if (r != 0)
        return r;
    std::vector<uint8_t> row(static_cast<size_t>(rect.right - rect.left) * 4);
    for (size_t i = 0; i < row.size(); i += 4)
        std::memcpy(&row[i], pixel, 4);
    for (int32_t y = rect.top; y < rect.bottom && r == 0; ++y)
        r = writer.WriteRun(row.data());
    writer.Close(nullptr);
    return r;
}

} // namespace

int16_t QanEImageOutputDrawScaled(QanZTccb* source, const QanZRect& sourceRect, QanZTccb* destination,
                                  const QanZRect& destinationRect, double scale, double offsetX, double offsetY)
{
    if (!source || !destination || !(scale > 0.0) || sourceRect.IsEmpty())
        return -1;
    if (destinationRect.IsEmpty())
        return 0;
    const int32_t cell = source->GetPixelSize();
    if (cell != 4 && cell != 2)
        return -1;
    AreaAverager averager(source, sourceRect, cell, 65535);
    QanZTccbPixelsIO writer;
    if (writer.Open(destination, 1, true, &destinationRect) != 0)
        return -1;
    const int32_t width = destinationRect.right - destinationRect.left;
    std::vector<int32_t> x0(static_cast<size_t>(width)), x1(static_cast<size_t>(width));
    for (int32_t i = 0; i < width; ++i)
        SourceSpan(destinationRect.left + i, scale, offsetX, sourceRect.left, sourceRect.right, &x0[i], &x1[i]);
    std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
    int16_t result = 0;
    for (int32_t y = destinationRect.top; y < destinationRect.bottom && result == 0; ++y) {
        int32_t y0, y1;
        SourceSpan(y, scale, offsetY, sourceRect.top, sourceRect.bottom, &y0, &y1);
        if (!averager.SumRows(y0, y1)) {
            result = -1;
            break;
        }
        for (int32_t i = 0; i < width; ++i)
            averager.Average(x0[i], x1[i], y1 - y0, &row[static_cast<size_t>(i) * 4]);
        result = writer.WriteRun(row.data());
    }
    writer.Close(nullptr);
    return result;
}

QanZTccb* QanEImageOutputStorage::MakeUpThumbnail(QanEImageServer* server, const QanZRect* area, int32_t width,
                                                  int32_t height, QanZRect* coveredRect, int32_t* orientation)
{
    static QanYPerformanceProfiler s_Profiler("QanEImageOutputStorage::MakeUpThumbnail() : かかる時間");
    QanYPerformanceProfilerScope scope(QanYPerformanceProfiler::IsProfiling() ? &s_Profiler : nullptr);
    if (!server || (width <= 0 && height <= 0))
        return nullptr;

    std::unique_ptr<QanEImageServer> eightBit;
    if (server->GetBitsPerPixel() == 48 || server->GetBitsPerPixel() == 64) {
        eightBit.reset(QanE::MakeEightBitCopy(server, area));
        if (!eightBit)
            return nullptr;
        server = eightBit.get();
    }
    if (server->OpenTccbRead(area, nullptr, nullptr) != 0)
        return nullptr;
    struct CloseRead {
        QanEImageServer* s;
        ~CloseRead() { s->CloseTccbRead(); }
    } closeRead{server};
    QanZTccb* bitmap = server->GetTccbReadBitmap();
    if (!bitmap)
        return nullptr;
    QanZRect source = QanEImageOutputTools::TccbRect(bitmap);
    if (area)
        source = *area;
    const int32_t sw = source.right - source.left;
    const int32_t sh = source.bottom - source.top;
    // An empty source has no aspect ratio and nothing to draw.
    if (sw <= 0 || sh <= 0)
        return nullptr;

    const bool fixedBox = width > 0 && height > 0;
    if (width <= 0)
        width = static_cast<int32_t>(static_cast<int64_t>(sw) * height / sh);
    else if (height <= 0)
        height = static_cast<int32_t>(static_cast<int64_t>(sh) * width / sw);
    if (width <= 0 || height <= 0)
        return nullptr;

    int32_t turn = orientation ? *orientation : 1;
    if (turn == -1) {
        const bool sourcePortrait = sw < sh;
        const bool boxLandscape = width > height;
        turn = (sourcePortrait && !boxLandscape) || (!sourcePortrait && boxLandscape) ? 1 : 6;
    }
    if (turn < 1 || turn > 8)
        turn = 1;
    if (orientation)
        *orientation = turn;
    QanZRect box(0, 0, width, height);
    if (turn >= 5)
        box = QanZRect(0, 0, height, width);

    QanZZoomParam scaler;
    const QanZRect enlarged(box.left - 1, box.top - 1, box.right + 1, box.bottom + 1);
    if (scaler.FitAndMap(source, enlarged, 0.0, 1.0) != 0)
        return nullptr;

    TccbPtr work(QanE::CreateWorkTccb(4));
    if (!work)
        return nullptr;
    if (fixedBox) {
        static constexpr uint8_t kBlack[4] = {0, 0, 0, 255};
        if (FillRect(work.get(), box, kBlack) != 0)
            return nullptr;
    }

    QanZRect destination;
    scaler.MapRect(&destination, source);
    for (int guard = 0; guard < 64 && !destination.IsEmpty(); ++guard) {
        QanZRect back;
        scaler.ConvertRect(&back, destination);
        bool moved = false;
        if (back.left < source.left) {
            ++destination.left;
            moved = true;
        }
        if (back.right > source.right) {
            --destination.right;
            moved = true;
        }
        if (back.top < source.top) {
            ++destination.top;
            moved = true;
        }
        if (back.bottom > source.bottom) {
            --destination.bottom;
            moved = true;
        }
        if (!moved)
            break;
    }
    QanZRect clipped;
    if (!QanZRect::Intersect(&clipped, destination, box) || clipped.IsEmpty())
        clipped = QanZRect(0, 0, 0, 0);
    if (!clipped.IsEmpty() && QanEImageOutputDrawScaled(bitmap, source, work.get(), clipped, scaler.m_ScaleX,
                                                        scaler.m_OffsetX, scaler.m_OffsetY) != 0)
        return nullptr;
    work->ExtendImageRect(box);

    if (coveredRect) {
        const double s = scaler.m_ScaleX;
        QanZRect c(QanZMath::Ceil(source.left * s + scaler.m_OffsetX),
                   QanZMath::Ceil(source.top * s + scaler.m_OffsetY),
                   QanZMath::FloorEps(source.right * s + scaler.m_OffsetX),
                   QanZMath::FloorEps(source.bottom * s + scaler.m_OffsetY));
        QanZRect inBox;
        if (!QanZRect::Intersect(&inBox, c, box) || inBox.IsEmpty())
            inBox = QanZRect(0, 0, 0, 0);
        *coveredRect = inBox;
    }

    if (turn != 1) {
        TccbPtr turned(work->DupCct());
        if (!turned)
            return nullptr;
        if (QanZTccbPixelsIO::TransferImage(turned.get(), work.get(), turn, &box, true, true) != 0)
            return nullptr;
        return turned.release();
    }
    return work.release();
}

// --- Shared helpers ------------------------------------------------------------------

namespace QanEImageOutputTools {

int16_t AssignBytes(QanZBufferINT8U& out, const uint8_t* data, int32_t length)
{
    if (!data || length <= 0) {
        out.DeleteFunc();
        return 0;
    }
    uint8_t* to = out.Alloc(length, true);
    if (!to)
        return -1;
    std::memcpy(to, data, static_cast<size_t>(length));
    return 0;
}

QanZRect TccbRect(QanZTccb* bitmap)
{
    QanZRect r(0, 0, 0, 0);
    if (!bitmap)
        return r;
    bitmap->GetImageRect(&r);
    if (r.IsEmpty())
        return QanZRect(0, 0, 0, 0);
    return r;
}

int16_t ToRawThumbnail(QanZTccb* bitmap, const QanZRect& rect, QanZBufferINT8U& out)
{
    constexpr int16_t kErrRow = -10409;
    if (!bitmap || rect.IsEmpty() || bitmap->GetPixelSize() != 4)
        return kErrRow;
    const int64_t width = rect.right - rect.left;
    const int64_t bytes = width * (rect.bottom - rect.top) * 3;
    if (bytes > INT32_MAX)
        return -1;
    uint8_t* to = out.Alloc(static_cast<int32_t>(bytes), true);
    if (!to)
        return -1;
    QanZTccbSequential* rows =
        bitmap->OpenSequential(rect, false, 0, false, QanZTccbSequential::kOpCopy, nullptr, nullptr);
    if (!rows)
        return kErrRow;
    int16_t result = 0;
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        const uint8_t* row = rows->ReadLine();
        if (!row) {
            result = kErrRow;
            break;
        }
        for (int64_t x = 0; x < width; ++x) {
            *to++ = row[x * 4 + 2];
            *to++ = row[x * 4 + 1];
            *to++ = row[x * 4];
        }
    }
    bitmap->CloseSequential(rows);
    return result;
}

namespace {

int16_t EncodeAt(QanZTccb* bitmap, QanZBufferINT8U& out, int32_t quality)
{
    QanZStorageMemoryWrite memory;
    const int16_t r = QanBHJpegTools::EncodeBitmap(bitmap, &memory, quality, true, true, 72, 72);
    if (r != 0)
        return r;
    return AssignBytes(out, memory.GetBuffer(), memory.GetSize());
}

} // namespace

int16_t CompressJpeg(QanZTccb* bitmap, QanZBufferINT8U& out, int32_t sizeLimit, int32_t quality)
{
    if (!bitmap)
        return -1;
    if (sizeLimit <= 0)
        return EncodeAt(bitmap, out, quality);
    for (int32_t q = 90; q >= 1; --q) {
        const int16_t r = EncodeAt(bitmap, out, q);
        if (r != 0)
            return r;
        if (out.GetValidCount() <= sizeLimit)
            return 0;
    }
    out.DeleteFunc();
    return -1;
}

} // namespace QanEImageOutputTools
