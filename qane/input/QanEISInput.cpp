#include "qane/input/QanEISInput.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "qane/engine/QanE.h"
#include "qane/input/QanERawInfo.h"
#include "qane/server/QanEImageInfo.h"
#include "qane/filter/QanEImageServerFilterRotateMirror.h"
#include "qane/server/QanEImageServerTccb.h"
#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/formats/QanZFileReadAnalizerDataBase.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifBasicFunctions.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifIFD.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifTag.h"
#include "qanbasiclibs/qany/debug/QanYPerformanceProfiler.h"
#include "qanbasiclibs/qany/path/QanYPathSpecA.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"
#include "qanbasiclibs/qany/storage/QanZStorageFile.h"

// ---------------------------------------------------------------------------
// QanEImageServerInput

QanEImageServerInput::QanEImageServerInput() = default;

QanEImageServerInput::~QanEImageServerInput() = default;

int16_t QanEImageServerInput::SetImageInfo(const QanEImageInfo*)
{
    return -1;
}

bool QanEImageServerInput::GetWhiteLevelScale(double* out)
{
    if (out)
        *out = 1.0;
    return false;
}

QanEImageServerHolder& QanEImageServerInput::ReadEmbeddedImageByPathSpec(QanEImageServerHolder& out,
                                                                         const QanYPathSpecA& path, int32_t flags,
                                                                         int32_t minimumSize)
{
    return ReadEmbeddedImageByPath(out, path.GetPathText(), flags, minimumSize);
}

QanEImageServerHolder& QanEImageServerInput::ReadEmbeddedImageByPath(QanEImageServerHolder& out, const char* path,
                                                                     int32_t flags, int32_t minimumSize)
{
    out.Set(nullptr, 0);
    if (OpenFile(path, PF_NODEFINE) != 0)
        return out;
    ReadEmbeddedImage(out, flags, minimumSize);
    CloseFile();
    return out;
}

QanEImageServerHolder& QanEImageServerInput::ReadEmbeddedImage(QanEImageServerHolder& out, int32_t, int32_t)
{
    out.Set(nullptr, 0);
    return out;
}

int16_t QanEImageServerInput::SetPathSpec(const QanYPathSpecA& path, int32_t pixelFormat)
{
    QanYPathSpecA* copy = new (std::nothrow) QanYPathSpecA(path);
    if (!copy)
        return -10003;
    m_spPathSpec.Set(copy, sizeof(QanYPathSpecA));
    return OpenFile(copy->GetPathText(), pixelFormat);
}

int16_t QanEImageServerInput::OpenFileByPathSpec(const QanYPathSpecA& path, int32_t pixelFormat)
{
    return OpenFile(path.GetPathText(), pixelFormat);
}

int16_t QanEImageServerInput::ReadConvertedImageByPathSpec(QanEImageServerHolder& out, const QanYPathSpecA& path,
                                                           int32_t flags, int32_t minimumSize,
                                                           bool useEmbeddedOrientation, int32_t orientation)
{
    return ReadConvertedImageByPath(out, path.GetPathText(), flags, minimumSize, useEmbeddedOrientation, orientation);
}

int16_t QanEImageServerInput::ReadConvertedImageByPath(QanEImageServerHolder& out, const char* path, int32_t flags,
                                                       int32_t minimumSize, bool useEmbeddedOrientation,
                                                       int32_t orientation)
{
    QanEImageServerHolder embedded;
    ReadEmbeddedImageByPath(embedded, path, flags, minimumSize);
    return ConvertEmbeddedImage(out, embedded, useEmbeddedOrientation, orientation);
}

int16_t QanEImageServerInput::ConvertEmbeddedImage(QanEImageServerHolder& out, QanEImageServerHolder& in,
                                                   bool useEmbeddedOrientation, int32_t orientation)
{
    QanEImageServer* source = in.Get();
    if (!source)
        return -1;
    int32_t sourceOrientation = 1;
    if (useEmbeddedOrientation && source->GetImageInfo())
        sourceOrientation = source->GetImageInfo()->GetOrientation();
    const int32_t combined = QanZTiffExifBasicFunctions::CombineOrientation(sourceOrientation, orientation);
    if (combined == 1) {
        out = in;
        return out.Get() ? 0 : -1;
    }
    if (combined < 1 || combined > 8)
        return -1;
    // The turn is a stage over the embedded image: the image stays shared, no
    // pixels are copied until the turned image is read.
    auto* filter = new (std::nothrow) QanEImageServerFilterRotateMirror;
    if (!filter)
        return -1;
    // The combined code already holds the embedded orientation.
    filter->SetAutoOrientation(false);
    if (filter->SetOrientation(combined) != 0 || filter->SetSrcHolder(in) != 0) {
        delete filter;
        return -1;
    }
    out.Set(filter, sizeof(QanEImageServerFilterRotateMirror));
    return 0;
}

int16_t QanEImageServerInput::OpenImage(QanZStorage*, int32_t)
{
    return -1;
}

int16_t QanEImageServerInput::CloseImage()
{
    return -1;
}

int16_t QanEImageServerInput::OpenImageHolder(QanZObjContainer<QanZStorage>&, int32_t)
{
    return -1;
}

int16_t QanEImageServerInput::GetInputToneCurve(QanZCnvPolyLine*, int32_t*)
{
    return -1;
}

int16_t QanEImageServerInput::CalcImageCircleRadius(double* out, const QanZRect& rect, const double size[2],
                                                    const double fullSize[2])
{
    if (!out)
        return -1;
    double radius = std::sqrt(size[0] * size[0] + size[1] * size[1]) * 0.5;
    *out = radius;
    if (fullSize[0] == -1.0 || fullSize[1] == -1.0)
        return 0;
    const double w = static_cast<double>(rect.right) - rect.left;
    const double h = static_cast<double>(rect.bottom) - rect.top;
    radius *= std::sqrt(w * w + h * h) / std::sqrt(fullSize[0] * fullSize[0] + fullSize[1] * fullSize[1]);
    *out = radius;
    return 0;
}

int16_t QanEImageServerInput::ReadConvertedImage(QanEImageServerHolder& out, QanZStorage* source, int32_t flags,
                                                 int32_t minimumSize, bool useEmbeddedOrientation,
                                                 int32_t orientation)
{
    QanEImageServerHolder embedded;
    QanZString path;
    if (source && source->GetPathName(path) == 0)
        ReadEmbeddedImageByPath(embedded, path.GetText(), flags, minimumSize);
    return ConvertEmbeddedImage(out, embedded, useEmbeddedOrientation, orientation);
}

QanZRect QanEImageServerInput::GetInputRect()
{
    if (m_InputRect.right - m_InputRect.left > 0 && m_InputRect.bottom - m_InputRect.top > 0)
        return m_InputRect;
    return GetImageRect();
}

int16_t QanEImageServerInput::SetOption64(uint64_t value)
{
    m_Option64 = value;
    return 0;
}

int16_t QanEImageServerInput::SetInputRect(const QanZRect* rect)
{
    m_InputRect = rect ? *rect : QanZRect();
    return 0;
}

int16_t QanEImageServerInput::GetPathSpec(QanYPathSpecA* out)
{
    const QanYPathSpecA* held = m_spPathSpec.Get();
    if (!out || !held || !held->IsSet())
        return -1;
    *out = *held;
    return 0;
}

QanEImageServer* AsImageServerInput(QanEImageServer* server)
{
    if (!server)
        return nullptr;
    const uint32_t offset = static_cast<uint32_t>(server->GetClassID() - QanEImageServer::kClassIdInputFirst);
    return offset < 2000u ? server : nullptr;
}

int16_t GetFormatText(QanZString* out, int32_t item, const char* text)
{
    if (item != 1 && item != 0x7FFF)
        return -1;
    if (out)
        *out = text;
    return 0;
}

// ---------------------------------------------------------------------------
// QanEImageServerInputStorage

namespace {

constexpr int32_t kSampleBytes = 0x8000;

// A 64-bit key added as its two 32-bit parts.
void AddKey(QanZCacheManKey& to, const QanZCacheManKey& key)
{
    to.AddInt(static_cast<int32_t>(key.m_Low.m_State));
    to.AddInt(static_cast<int32_t>(key.m_High.m_State));
}

bool IsKeyEmpty(const QanZCacheManKey& key)
{
    return key.m_Low.m_State == 0 && key.m_High.m_State == 0;
}

// An ASCII tag of the Exif IFD into out; false when absent.
bool ExifText(QanZTiffExif* exif, uint16_t id, QanZString& out)
{
    QanZTiffExifTag tag;
    if (exif->GetExifTag(&tag, 0, id, nullptr) != 0)
        return false;
    return tag.GetASCII(out) == 0;
}

bool IsKeyedCompression(int32_t compression)
{
    return compression == 5 || compression == 6 || compression == 7 || compression == 34713 || compression == 65000;
}

// What one IFD adds to the key: the thumbnail length and the strip and tile counts.
void AddIFDToKey(QanZCacheManKey& key, int32_t& identity, QanZTiffExifIFD* ifd)
{
    if (!ifd)
        return;
    QanZTiffExifTag jifLength;
    int32_t length = 0;
    if (ifd->FindTag(&jifLength, 514, nullptr) == 0 && jifLength.GetValueAsInt(&length, 0) == 0) {
        key.AddInt(length);
        ++identity;
    } else {
        key.AddInt(static_cast<int32_t>(0x80000000u));
    }
    const int32_t compression = ifd->GetCompression();
    QanZBuffer<uint32_t> strips;
    if (ifd->GetStripByteCounts(strips) == 0) {
        const int32_t n = strips.GetValidCount();
        const uint32_t* v = strips.GetData();
        if (n > 0 && n < 3) {
            if (IsKeyedCompression(compression)) {
                for (int32_t i = 0; i < n; ++i)
                    key.AddInt(static_cast<int32_t>(v[i]));
                ++identity;
            }
        } else if (n >= 3 && v[0] != v[n / 2] && v[0] != v[n - 1]) {
            key.AddInt(static_cast<int32_t>(v[0]));
            key.AddInt(static_cast<int32_t>(v[n / 2]));
            key.AddInt(static_cast<int32_t>(v[n - 1]));
            ++identity;
        }
    }
    QanZBuffer<uint32_t> tiles;
    if (compression == 7 && ifd->GetTileByteCounts(tiles) == 0) {
        for (int32_t i = 0; i < tiles.GetValidCount(); ++i)
            key.AddInt(static_cast<int32_t>(tiles.GetData()[i]));
        ++identity;
    }
}

} // namespace

QanEImageServerInputStorage::QanEImageServerInputStorage() = default;

QanEImageServerInputStorage::~QanEImageServerInputStorage()
{
    // The format's part is gone by now: its members free what CloseInternal would
    // drop, so only the storage side is closed here.
    m_bDestroying = true;
    CloseFile();
    m_spStorage.Set(nullptr, 0);
}

bool QanEImageServerInputStorage::Release()
{
    CloseFile();
    return QanEImageServer::Release();
}

int32_t QanEImageServerInputStorage::GetBytesPerPixel()
{
    if (m_nPixelFormat < 0)
        return 0;
    return PixelFormatToBytes(m_nPixelFormat);
}

_QANZPIXEL64 QanEImageServerInputStorage::GetPixelMinValue()
{
    return {m_PixelMin[0], m_PixelMin[1], m_PixelMin[2], m_PixelMin[3]};
}

_QANZPIXEL64 QanEImageServerInputStorage::GetPixelMaxValue()
{
    return {m_PixelMax[0], m_PixelMax[1], m_PixelMax[2], m_PixelMax[3]};
}

int16_t QanEImageServerInputStorage::SetReduction(int32_t factor)
{
    if (m_bOpened)
        return -1;
    return QanEImageServer::SetReduction(factor);
}

int16_t QanEImageServerInputStorage::SetPixelMaxValue(uint16_t v0, uint16_t v1, uint16_t v2, uint16_t v3)
{
    m_PixelMax[0] = v0;
    m_PixelMax[1] = v1;
    m_PixelMax[2] = v2;
    m_PixelMax[3] = v3;
    return 0;
}

int16_t QanEImageServerInputStorage::SetPixelFormatValue(int32_t pixelFormat)
{
    m_nPixelFormat = pixelFormat;
    return 0;
}

void QanEImageServerInputStorage::SetExtraCacheKey(const QanZCacheManKey* key)
{
    if (key) {
        m_ExtraKey.Assign(*key);
    } else {
        m_ExtraKey.m_Low.m_State = 0;
        m_ExtraKey.m_High.m_State = 0;
    }
}

int16_t QanEImageServerInputStorage::UpdateInfoFromTiffExif(QanEImageInfo* info)
{
    if (!info)
        return -1;
    return info->ImportFromTiffExif();
}

int16_t QanEImageServerInputStorage::MakeCameraCacheKey(QanZCacheManKey*, bool*, QanZTiffExif*, int32_t)
{
    return -1;
}

QanZStorage* QanEImageServerInputStorage::GetStorageChecked(int16_t* status)
{
    if (status)
        *status = m_pStorage ? 0 : -1;
    return m_pStorage;
}

int16_t QanEImageServerInputStorage::OpenFile(const char* path, int32_t pixelFormat)
{
    CloseFile();
    if (GetImageInfo())
        GetImageInfo()->SetSourcePath(path);
    m_pFileStorage = QanE::CreateStorage(path, true);
    if (!m_pFileStorage) {
        CloseFile();
        return -1;
    }
    QanZStorageFile* file = dynamic_cast<QanZStorageFile*>(m_pFileStorage);
    if (file) {
        const int16_t r = file->Open(1);
        if (r != 0) {
            CloseFile();
            return r;
        }
    }
    const int16_t r = OpenImage(m_pFileStorage, pixelFormat);
    if (r != 0) {
        CloseFile();
        return r;
    }
    return 0;
}

int16_t QanEImageServerInputStorage::CloseFile()
{
    CloseImage();
    if (m_pFileStorage) {
        QanZStorageFile* file = dynamic_cast<QanZStorageFile*>(m_pFileStorage);
        if (file)
            file->Close();
        delete m_pFileStorage;
        m_pFileStorage = nullptr;
    }
    m_StorageDeleter.Reset(nullptr);
    return 0;
}

int16_t QanEImageServerInputStorage::OpenImageHolder(QanZObjContainer<QanZStorage>& holder, int32_t pixelFormat)
{
    const int16_t r = OpenImage(holder.Get(), pixelFormat);
    if (r == 0)
        m_spStorage = holder;
    return r;
}

int16_t QanEImageServerInputStorage::OpenImage(QanZStorage* storage, int32_t pixelFormat)
{
    if (m_bOpened || !storage || !GetImageInfo())
        return -1;
    QanEImageInfo* work = GetImageInfo()->Clone();
    if (!work)
        return -10003;
    storage->SetReadAhead(0, 0x10000, 0);
    // Read-pattern learning of the storage, by reader class and then camera.
    const bool analyse = QanE::IsInitialised();
    const char* className = GetClassName();
    if (analyse) {
        const std::string label = std::string("OpenImg-") + (className ? className : "UnknownReader");
        if (QanZFileReadAnalizerDataBase::AttachStorage(storage, label.c_str(), 0x10000) == 0)
            storage->SetReadAhead(0, className ? 0x40000 : 0x10000, 0);
    }
    int32_t format = -1;
    QanZRect rect;
    uint16_t black[4] = {0, 0, 0, 0};
    uint16_t white[4] = {0, 0, 0, 0};
    const int16_t result = OpenInternal(storage, pixelFormat, &format, &rect, black, white, work);
    if (result == 0) {
        m_nPixelFormat = format;
        m_rcImage = rect;
        std::memcpy(m_PixelMin, black, sizeof m_PixelMin);
        std::memcpy(m_PixelMax, white, sizeof m_PixelMax);
        UpdateInfoFromTiffExif(work);
        if (const QanERawInfo* raw = work->GetRawInfo()) {
            QanERawInfo sized(*raw);
            sized.SetRectA(GetImageRect());
            work->SetRawInfo(&sized);
        }
        QanEImageServer::SetImageInfo(work);
        m_pStorage = storage;
        ComputeImageKey(work);
        m_bOpened = true;
    }
    storage->SetReadAhead(0, 0x200000, 0x200000);
    if (analyse && result == 0) {
        QanZString model;
        QanZTiffExif* exif = work->GetTiffExif();
        const bool known = exif && exif->GetModel(model, 0) == 0 && model.GetLength() > 0;
        const std::string label = std::string("ReadImg-") + (className ? className : "UnknownReader") + "-" +
                                  (known ? model.GetText() : "UnknownCamera");
        if (QanZFileReadAnalizerDataBase::AttachStorage(storage, label.c_str(), 0x80000) == 0) {
            if (known)
                storage->SetReadAhead(0, 0x200000, 0x200000);
            else
                storage->SetReadAhead(0, 0x80000, 0x80000);
        }
    }
    delete work;
    return result;
}

void QanEImageServerInputStorage::ComputeImageKey(QanEImageInfo* info)
{
    QanZCacheManKey& key = m_ImageKey;
    key = QanZCacheManKey();
    int32_t identity = 0;
    bool subSeconds = false;
    bool dated = false;
    QanZTiffExif* exif = info ? info->GetTiffExif() : nullptr;
    if (exif) {
        QanZString text;
        const uint16_t dates[2] = {36867, 36868};
        for (uint16_t id : dates) {
            text = "";
            if (ExifText(exif, id, text)) {
                key.AddString(text.GetText());
                dated = dated || text.GetLength() > 18;
            }
        }
        const uint16_t subs[2] = {37521, 37522};
        for (uint16_t id : subs) {
            text = "";
            if (ExifText(exif, id, text)) {
                key.AddString(text.GetText());
                subSeconds = subSeconds || text.GetLength() > 1;
            }
        }
        key.AddDouble(exif->GetExposureTime());
        key.AddDouble(exif->GetFNumber());
        key.AddDouble(exif->GetSubjectDistance());
        key.AddDouble(exif->GetFocalLength());
        text = "";
        if (ExifText(exif, 42016, text))
            key.AddString(text.GetText());
        identity = text.GetLength() > 31 ? 1 : 0;
        QanZTiffExifTag makerNote;
        if (exif->GetExifTag(&makerNote, 0, QanZTiffExif::kTagMakerNote, nullptr) == 0) {
            QanZBuffer<uint8_t> bytes;
            if (makerNote.GetUNDEFINED(bytes) == 0) {
                const int32_t n = bytes.GetValidCount();
                for (int32_t i = 0; i < n; ++i)
                    key.AddByte(bytes.GetData()[i]);
                ++identity;
            }
        }
        for (int32_t n = 0; n < exif->GetIFDCount(); ++n)
            AddIFDToKey(key, identity, exif->GetIFD(nullptr, n));
        for (int32_t n = 0; n < exif->GetSubIFDCount(); ++n)
            AddIFDToKey(key, identity, exif->GetSubIFD(nullptr, n));
    }
    QanZStorage* storage = m_pStorage;
    const int32_t fileSize = storage->GetSize();
    key.AddInt(fileSize);

    const int32_t classId = GetClassID();
    const int32_t subPlusId = (subSeconds ? 1 : 0) + identity;
    bool sufficient = false;
    bool sample = false;
    switch (classId) {
    case 1100:
    case 1200:
        sufficient = true;
        break;
    case 1110:
    case 2310:
        sufficient = identity > 0;
        break;
    case 1210:
    case 2320:
        sufficient = subPlusId > 0 || (dated && fileSize > 0x100000);
        sample = !sufficient;
        break;
    default:
        sufficient = subPlusId > 0;
        sample = !sufficient;
        break;
    }

    QanZCacheManKey cameraKey;
    bool cameraSufficient = false;
    bool skipContent = false;
    if (MakeCameraCacheKey(&cameraKey, &cameraSufficient, exif, fileSize) == 0) {
        AddKey(key, cameraKey);
        skipContent = cameraSufficient;
    }
    if (!skipContent && !sufficient) {
        if (sample && fileSize >= kSampleBytes) {
            const int32_t saved = storage->GetPos();
            if (saved >= 0 && storage->Seek((fileSize - kSampleBytes) / 2, QanZStorage::kSeekBegin) == 0) {
                storage->SetReadAhead(0, 0, 0);
                QanZBuffer<uint8_t> bytes;
                if (bytes.Alloc(kSampleBytes, true) && storage->ReadBytes(bytes.GetData(), kSampleBytes) == 0) {
                    for (int32_t i = 0; i < kSampleBytes; ++i)
                        key.AddByte(bytes.GetData()[i]);
                    sufficient = true;
                }
                storage->Seek(saved, QanZStorage::kSeekBegin);
            }
        }
        if (!sufficient) {
            QanZCacheManKey storageKey;
            if (storage->GetCacheManKey(&storageKey) == 0) {
                AddKey(key, storageKey);
                QanZCacheManKey session;
                QanE::GetSessionCacheKey(&session);
                AddKey(key, session);
            }
        }
    }
    if (!IsKeyEmpty(m_ExtraKey))
        AddKey(key, m_ExtraKey);
}

int16_t QanEImageServerInputStorage::GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect)
{
    if (!m_bOpened || !key || IsKeyEmpty(m_ImageKey))
        return -1;
    key->Assign(m_ImageKey);
    if (secondKey)
        *secondKey = QanZCacheManKey();
    if (rect)
        *rect = QanZRect();
    return 0;
}

int16_t QanEImageServerInputStorage::OpenSequentialRead(const QanZRect* area, QanZProgress* progress)
{
    if (!m_bOpened)
        return -1;
    m_ReadLock.ExLock(QANZ_HERE);
    m_rcClip = m_rcImage;
    m_rcRequested = m_rcImage;
    if (area) {
        m_rcRequested = *area;
        m_rcClip = QanZRect(std::max(m_rcImage.left, area->left), std::max(m_rcImage.top, area->top),
                            std::min(m_rcImage.right, area->right), std::min(m_rcImage.bottom, area->bottom));
        if (m_rcClip.right <= m_rcClip.left || m_rcClip.bottom <= m_rcClip.top)
            m_rcClip = QanZRect();
    }
    m_nCurrentRow = m_rcRequested.top;
    const int16_t r = StartProgress(progress, m_rcClip.bottom - m_rcClip.top);
    if (r != 0) {
        m_ReadLock.ExUnlock();
        return QANE_REPORT(r, "QanEImageServerInputStorage::OpenSequentialRead");
    }
    return 0;
}

int16_t QanEImageServerInputStorage::GetLine(void* row)
{
    if (!m_bOpened)
        return -1;
    const int32_t width = m_rcRequested.right - m_rcRequested.left;
    const int32_t bpp = GetBytesPerPixel();
    uint8_t* line = static_cast<uint8_t*>(row);
    int16_t result = 0;
    const bool emptyClip = m_rcClip.right <= m_rcClip.left;
    if (m_nCurrentRow < m_rcImage.top || m_nCurrentRow >= m_rcClip.bottom || emptyClip ||
        m_nCurrentRow < m_rcClip.top) {
        if (line) {
            static QanYPerformanceProfiler fillProfiler(
                "QanEImageServerInputStorage::GetLine() : FillOutOfAreaColor() 処理時間");
            QanYPerformanceProfilerScope scope(QanYPerformanceProfiler::IsProfiling() ? &fillProfiler : nullptr);
            ClearPixels(line, m_nPixelFormat, width);
        }
    } else {
        result = StepProgress(m_nCurrentRow - m_rcRequested.top);
        if (result != 0)
            return result;
        static QanYPerformanceProfiler lineProfiler(
            "QanEImageServerInputStorage::GetLine() : GetLineInternal() 処理時間");
        QanYPerformanceProfilerScope scope(QanYPerformanceProfiler::IsProfiling() ? &lineProfiler : nullptr);
        if (line) {
            uint8_t* at = line + static_cast<int64_t>(bpp) * (m_rcClip.left - m_rcRequested.left);
            result = GetLineInternal(m_pStorage, at, m_nPixelFormat, &m_rcImage, &m_rcClip, m_PixelMin, m_PixelMax,
                                     m_nCurrentRow);
            if (result == 0) {
                const int32_t left = m_rcClip.left - m_rcRequested.left;
                if (left > 0)
                    ClearPixels(line, m_nPixelFormat, left);
                const int32_t right = m_rcRequested.right - m_rcClip.right;
                if (right > 0)
                    ClearPixels(line + static_cast<int64_t>(bpp) * (m_rcClip.right - m_rcRequested.left),
                                m_nPixelFormat, right);
            }
        } else {
            // A consumed row still goes through the format, which may keep a
            // decoder position.
            QanZBuffer<uint8_t> scratch;
            const int32_t clipWidth = m_rcClip.right - m_rcClip.left;
            uint8_t* data = scratch.Alloc(std::max(1, clipWidth * bpp), true);
            if (!data)
                return -10003;
            result = GetLineInternal(m_pStorage, data, m_nPixelFormat, &m_rcImage, &m_rcClip, m_PixelMin,
                                     m_PixelMax, m_nCurrentRow);
        }
    }
    if (result == 0)
        ++m_nCurrentRow;
    return result;
}

int16_t QanEImageServerInputStorage::CloseSequentialRead()
{
    if (!m_bOpened)
        return -1;
    m_rcClip = QanZRect();
    const int16_t r = EndProgress();
    m_ReadLock.ExUnlock();
    return r;
}

int16_t QanEImageServerInputStorage::CloseImage()
{
    if (!m_bOpened)
        return -1;
    m_ReadLock.ExLock(QANZ_HERE);
    m_ReadLock.ExUnlock();
    const int16_t r = m_bDestroying ? 0 : CloseInternal();
    QanEImageServer::SetImageInfo(nullptr);
    m_rcImage = QanZRect();
    m_nPixelFormat = -1;
    std::memset(m_PixelMin, 0, sizeof m_PixelMin);
    std::memset(m_PixelMax, 0, sizeof m_PixelMax);
    if (m_pStorage)
        m_pStorage->ReleaseHandle();
    m_pStorage = nullptr;
    m_spStorage.Set(nullptr, 0);
    m_bOpened = false;
    return r;
}

// ---------------------------------------------------------------------------
// Embedded images

QanEImageServerHolder& QanEImageServerInputStorage::ReadEmbeddedImage(QanEImageServerHolder& out, int32_t flags,
                                                                      int32_t minimumSize)
{
    out.Set(nullptr, 0);
    if (!m_bOpened || !GetImageInfo())
        return out;
    return ReadEmbeddedImageInternal(out, m_pStorage, GetImageInfo()->GetTiffExif(), flags, minimumSize);
}

QanEImageServerHolder& QanEImageServerInputStorage::ReadEmbeddedImageFromStorage(QanEImageServerHolder& out,
                                                                                 QanZStorage* storage, int32_t flags,
                                                                                 int32_t minimumSize)
{
    out.Set(nullptr, 0);
    if (!storage || !GetAttachment())
        return out;
    QanZTiffExif* exif = GetAttachment()->Clone();
    if (!exif)
        return out;
    storage->SetReadAhead(0, 0x10000, 0);
    const int16_t r = exif->Read(storage);
    if (r >= 0) {
        ReadEmbeddedImageInternal(out, storage, exif, flags, minimumSize);
        if (out.Get() && out->GetImageInfo())
            out->GetImageInfo()->SetTiffExif(exif);
    }
    delete exif;
    return out;
}

QanEImageServerHolder& QanEImageServerInputStorage::ReadEmbeddedImageByPath(QanEImageServerHolder& out,
                                                                            const char* path, int32_t flags,
                                                                            int32_t minimumSize)
{
    out.Set(nullptr, 0);
    QanZStorage* storage = QanE::CreateStorage(path, true);
    if (!storage)
        return out;
    QanZStorageFile* file = dynamic_cast<QanZStorageFile*>(storage);
    if (file && file->Open(1) != 0) {
        delete storage;
        return out;
    }
    QanEImageServerHolder embedded;
    ReadEmbeddedImageFromStorage(embedded, storage, flags, minimumSize);
    if (embedded.Get()) {
        QanEImageServerTccb* copy = new (std::nothrow) QanEImageServerTccb;
        if (copy) {
            if (copy->CopyFromImageServer(embedded.Get(), nullptr, true, nullptr, false, 1, false, nullptr) == 0)
                out.Set(copy, sizeof(QanEImageServerTccb));
            else
                delete copy;
        }
    }
    embedded.Set(nullptr, 0);
    if (file)
        file->Close();
    delete storage;
    return out;
}

int16_t QanEImageServerInputStorage::ReadConvertedImage(QanEImageServerHolder& out, QanZStorage* source,
                                                        int32_t flags, int32_t minimumSize,
                                                        bool useEmbeddedOrientation, int32_t orientation)
{
    QanEImageServerHolder embedded;
    ReadEmbeddedImageFromStorage(embedded, source, flags, minimumSize);
    return ConvertEmbeddedImage(out, embedded, useEmbeddedOrientation, orientation);
}
