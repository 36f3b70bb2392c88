#include "qanbtiffmono16bitread/QanBRawReadHost.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <strings.h>

#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZProgress.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSequential.h"
#include "qanbasiclibs/qany/storage/QanZStorageFile.h"
#include "qanbtiffmono16bitread/QanBRawReadCanonCRW.h"
#include "qanbtiffmono16bitread/QanBRawReadFixed.h"
#include "qanbtiffmono16bitread/QanBRawReadMamiya.h"
#include "qanbtiffmono16bitread/QanBRawReadMinoltaMRW.h"
#include "qanbtiffmono16bitread/QanBRawReadNikonNEF.h"
#include "qanbtiffmono16bitread/QanBRawReadOlympusORF.h"
#include "qanbtiffmono16bitread/QanBRawReadParam.h"
#include "qanbtiffmono16bitread/QanBRawReadTorvexVXR.h"

namespace {

// Pseudo-extensions that name the reader of a file opened by path.
struct PseudoExtension {
    const char* extension;
    int32_t makerCode;
    // Known only to the entry points that take a parameter record.
    bool recordOnly;
};
constexpr PseudoExtension kExtensions[] = {
    {".rgb", 1000, true},          {".kodak_raw0", 0, false},      {".sharp_raw0", 10, false},
    {".nikon_raw0", 20, false},    {".nef", 22, false},            {".fuji_raw0", 30, false},
    {".vxr", 42, false},           {".torvex_raw1", 41, true},     {".mamiya_raw0", 50, false},
    {".mamiya_raw1", 51, false},   {".mamiya_raw2", 52, false},    {".mamiya_raw3", 53, false},
    {".olympus_raw0", 60, false},  {".orf", 61, false},            {".kyocera_raw0", 70, false},
    {".kyocera_raw1", 72, false},  {".kyocera_def_raw1", 73, false}, {".sanyo_raw0", 80, false},
    {".cheez_raw0", 90, false},    {".chinon_raw0", 100, false},   {".chinon_raw1", 101, false},
    {".panasonic_raw0", 200, false}, {".mrw", 210, false},         {".crw", 220, false},
    {".sr2", 230, false},
};

// The margin around a requested area that the developer's neighbourhoods need.
constexpr int32_t kAreaMargin = 12;

} // namespace

QanBRawReadHost::QanBRawReadHost()
{
    QanFInitImageInfo(&m_Frame);
}

QanBRawReadHost::~QanBRawReadHost()
{
    Close();
    delete m_pCalibration;
    m_pCalibration = nullptr;
}

QanZRect QanBRawReadHost::WidenArea(const QanZRect& area, int32_t factor)
{
    QanZRect r = area;
    if (factor != 1) {
        r.left *= factor;
        r.top *= factor;
        r.right *= factor;
        r.bottom *= factor;
    }
    r.left -= kAreaMargin;
    r.top -= kAreaMargin;
    r.right += kAreaMargin;
    r.bottom += kAreaMargin;
    // The mosaic's phase needs even left and top edges.
    r.left += r.left & 1;
    r.top += r.top & 1;
    return r;
}

int32_t QanBRawReadHost::MakerCodeFromPath(const char* path, bool recordEntry)
{
    if (!path)
        return -1;
    const char* dot = std::strrchr(path, '.');
    if (!dot)
        return -1;
    for (const PseudoExtension& e : kExtensions) {
        if (strcasecmp(dot, e.extension) == 0)
            return e.recordOnly && !recordEntry ? -1 : e.makerCode;
    }
    return -1;
}

QanBRawReadBase* QanBRawReadHost::CreateReader(int32_t makerCode)
{
    switch (makerCode) {
    case kMakerNikonD1:
        return new (std::nothrow) QanBRawReadNikonD1;
    case kMakerNikonNEF:
        return new (std::nothrow) QanBRawReadNikonNEF;
    case kMakerFuji:
        return new (std::nothrow) QanBRawReadFuji;
    case kMakerTorvex:
        return new (std::nothrow) QanBRawReadTorvex;
    case kMakerTorvex1:
        return new (std::nothrow) QanBRawReadTorvex1;
    case kMakerTorvexVXR:
        return new (std::nothrow) QanBRawReadTorvexVXR;
    case kMakerMamiya:
        return new (std::nothrow) QanBRawReadMamiya;
    case kMakerMamiya1:
        return new (std::nothrow) QanBRawReadMamiya1;
    case kMakerMamiya2:
        return new (std::nothrow) QanBRawReadMamiya2;
    case kMakerMamiya3:
        return new (std::nothrow) QanBRawReadMamiya3;
    case kMakerOlympus:
        return new (std::nothrow) QanBRawReadOlympus;
    case kMakerOlympusORF:
        return new (std::nothrow) QanBRawReadOlympusORF;
    case kMakerKyocera:
    case kMakerKyoceraCalibration:
        return new (std::nothrow) QanBRawReadKyocera;
    case kMakerKyocera16:
    case kMakerKyocera16Def:
        return new (std::nothrow) QanBRawReadKyocera16;
    case kMakerSanyo:
        return new (std::nothrow) QanBRawReadSanyo;
    case kMakerCheez:
        return new (std::nothrow) QanBRawReadCheez;
    case kMakerChinon:
    case kMakerChinon1:
        return new (std::nothrow) QanBRawReadChinon;
    case kMakerPanasonic0:
        return new (std::nothrow) QanBRawReadPanasonic0;
    case kMakerMinoltaMRW:
        return new (std::nothrow) QanBRawReadMinoltaMRW;
    case kMakerCanonCRW:
        return new (std::nothrow) QanBRawReadCanonCRW;
    case kMakerRGB: {
        auto* reader = new (std::nothrow) QanBRawReadRGB;
        if (reader) {
            reader->SetSize(352, 287);
            reader->SetGamma(1.0);
        }
        return reader;
    }
    default:
        return nullptr;
    }
}

int16_t QanBRawReadHost::Close()
{
    if (m_bScreenNailMode)
        m_ScreenNail.Close();
    m_bScreenNailMode = false;
    if (m_pReader) {
        m_pReader->Close();
        delete m_pReader;
        m_pReader = nullptr;
    }
    if (m_pDevelop) {
        m_pDevelop->End();
        delete m_pDevelop;
        m_pDevelop = nullptr;
    }
    delete[] m_pLine;
    m_pLine = nullptr;
    // A storage handed over is deleted; one of the caller's only forgotten.
    if (!m_bOwnsStorage)
        m_Storage.Release();
    m_Storage.Reset(nullptr);
    m_bOwnsStorage = false;
    return 0;
}

int16_t QanBRawReadHost::Develop(QanZStorage* storage, bool ownsStorage, const QanBRawReadParam& param,
                                 int32_t makerCode, int32_t* width, int32_t* height, int32_t* toneIndex, bool scanRS1,
                                 bool scanRS2, double* rs1, double* rs2, const QanZRect* area, int32_t* left,
                                 int32_t* top)
{
    m_bStorageTaken = false;
    if (makerCode == -1)
        return kErrArgument;
    // Dark and stitch correction need their calibration data.
    if (param.m_DarkCorrect == 1) {
        if (!m_pCalibration || !m_pCalibration->DarkMeasured)
            return -1;
        m_pCalibration->DarkSwitch = 1;
    } else if (m_pCalibration) {
        m_pCalibration->DarkSwitch = 0;
    }
    if (param.m_StitchCorrect == 1) {
        if (!m_pCalibration || !m_pCalibration->StitchMeasured)
            return -1;
        m_pCalibration->StitchSwitch = 1;
    } else if (m_pCalibration) {
        m_pCalibration->StitchSwitch = 0;
    }
    std::unique_ptr<_QanFDevelopParam> record(new (std::nothrow) _QanFDevelopParam);
    if (!record)
        return -1;
    record->BinFactor = param.m_HalfResolutionFact;
    const int32_t k = param.m_HalfResolutionFact;
    if (k < 1)
        return kErrArgument;

    Close();
    m_bOwnsStorage = ownsStorage;
    m_Storage.Reset(storage);
    m_bStorageTaken = true;
    if (!ownsStorage)
        m_Storage.m_Owns = false;
    m_LineCount = 0;

    if (makerCode == kMakerTorvexVXR && param.m_DiagMode == kDiagScreenNail) {
        m_bScreenNailMode = true;
        int32_t w = 0;
        int32_t h = 0;
        const int16_t code = m_ScreenNail.Open(storage, &w, &h);
        if (code == 0) {
            m_Width = w;
            m_Height = h;
            if (width)
                *width = w;
            if (height)
                *height = h;
        }
        return code;
    }

    m_pReader = CreateReader(makerCode);
    if (!m_pReader) {
        Close();
        return -1;
    }
    QanZRect widened;
    const QanZRect* region = nullptr;
    if (area) {
        widened = WidenArea(*area, k);
        region = &widened;
    }
    int32_t w = 0;
    int32_t h = 0;
    int32_t l = 0;
    int32_t t = 0;
    if (const int16_t code = m_pReader->Open(storage, &w, &h, region, &l, &t); code != 0) {
        Close();
        return code;
    }
    // The ORF sensor's white level is known once the file is open.
    if (auto* orf = dynamic_cast<QanBRawReadOlympusORF*>(m_pReader))
        m_WhiteLevel = orf->GetWhiteMask();
    m_Width = w / k;
    m_Height = h / k;
    m_Left = l / k;
    m_Top = t / k;
    if (width)
        *width = m_Width;
    if (height)
        *height = m_Height;
    if (left)
        *left = m_Left;
    if (top)
        *top = m_Top;
    if (m_Width < 1 || m_Height < 1) {
        Close();
        return -1;
    }
    int32_t rawW = 0;
    int32_t rawH = 0;
    if (m_pReader->GetRawSize(&rawW, &rawH) != 0) {
        rawW = m_Width;
        rawH = m_Height;
    }
    m_pDevelop = new (std::nothrow) QanFDevelop;
    if (!m_pDevelop) {
        Close();
        return -1;
    }
    if (const int16_t code = m_pDevelop->Initialize(nullptr); code != 0) {
        Close();
        return code;
    }
    QanFInitImageInfo(&m_Frame);
    m_Frame.x = m_Left;
    m_Frame.y = m_Top;
    m_Frame.width = m_Width;
    m_Frame.height = m_Height;
    m_Frame.bitsPerPixel = 48;
    m_Frame.fullWidth = rawW;
    m_Frame.fullHeight = rawH;
    m_MatrixKind = -1;

    int16_t result = m_pReader->MakeUpParam(record.get(), param, &m_MatrixKind);
    if (result == 0) {
        if (toneIndex)
            *toneIndex = -1;
    } else {
        result = PrepareRecord(record.get(), param, makerCode, toneIndex);
        if (result != 0) {
            Close();
            return result;
        }
    }
    GainR = record->GainSample2;
    GainB = record->GainSample0;
    BrightnessFactor = record->Gain;

    // The colour profile of the develop: gamma, tone curve and the first matrix.
    if (record->UseToneTable) {
        std::vector<_QANZVECTOR2> points(QanBRawReadParam::kToneEntries);
        for (int32_t i = 0; i < QanBRawReadParam::kToneEntries; ++i)
            points[static_cast<size_t>(i)] = {i / 4087.0, record->ToneTable[1][i] / 4087.0};
        QanZCnvPolyLine curve;
        curve.SetPoints(points.data(), QanBRawReadParam::kToneEntries, false);
        m_ColorProfile.SetGamma(record->OutputGamma[1], 4087.0, &curve, 100.0, 1.0, 1.0, 1.0);
    } else {
        m_ColorProfile.SetGamma(record->OutputGamma[1], 4087.0, nullptr, 100.0, 1.0, 1.0, 1.0);
    }
    if (record->MatrixCount >= 1)
        m_ColorProfile.SetMatrix(nullptr, &record->Matrix[0]);
    else
        m_ColorProfile.SetMatrix(nullptr, nullptr);

    if (record->BinFactor == 1 && (scanRS1 || scanRS2)) {
        std::unique_ptr<_QanFDevelopParam> copy(new (std::nothrow) _QanFDevelopParam(*record));
        if (!copy) {
            Close();
            return -1;
        }
        m_LineCount = 0;
        result = m_pDevelop->Scan(&m_Frame, FeedRawLineForScan, this, copy.get(), 0);
        if (result == 0) {
            if (scanRS1)
                record->RowFactorA = copy->RowFactorA;
            if (scanRS2)
                record->RowFactorB = copy->RowFactorB;
            if (rs1)
                *rs1 = record->RowFactorA;
            if (rs2)
                *rs2 = record->RowFactorB;
            // Read the frame again from its start for the develop.
            m_pReader->Close();
            storage->Seek(0, QanZStorage::kSeekBegin);
            result = m_pReader->Open(storage, &w, &h, nullptr, nullptr, nullptr);
        }
    }
    if (result == 0) {
        m_LineCount = 0;
        result = m_pDevelop->Open(&m_Frame, nullptr, FeedRawLine, record.get(), m_pCalibration,
                                  m_bShotInfoValid ? &m_ShotInfo : nullptr);
    }
    if (result == 0) {
        m_pLine = new (std::nothrow) uint16_t[static_cast<size_t>(m_Width) * 4];
        if (!m_pLine)
            result = -1;
    }
    if (result != 0) {
        if (m_pDevelop)
            m_pDevelop->End();
        Close();
        return result;
    }
    return 0;
}

int16_t QanBRawReadHost::PrepareRecord(_QanFDevelopParam* record, const QanBRawReadParam& param, int32_t makerCode,
                                       int32_t* toneIndexOut)
{
    int32_t toneIndex = 1;
    double a = 1.0;
    double b = 1.0;
    double c = 1.0;
    m_bShotInfoValid = false;
    if (m_pReader->GetMakerCode() == kMakerKyocera) {
        auto* kyocera = static_cast<QanBRawReadKyocera*>(m_pReader);
        if (kyocera->GetShotInfo(&m_ShotInfo) == 0) {
            m_bShotInfoValid = true;
            toneIndex = m_ShotInfo.Setting79;
            if (param.m_WBMethod == 1 || param.m_WBMethod == 3) {
                b = m_ShotInfo.GainR;
                c = m_ShotInfo.GainB;
            }
            if (param.m_BrightnessMethod == 1 || param.m_BrightnessMethod == 3)
                a = m_ShotInfo.LevelG;
        }
    }
    const int32_t colourFlag = param.m_ColorSpace == 11 || param.m_ColorSpace == 102 ? 1 : 0;
    switch (param.m_ToneMethod) {
    case 0:
    case 10000:
    case 11000:
        toneIndex = 0;
        break;
    case 1:
    case 10001:
    case 11001:
        toneIndex = 1;
        break;
    case 2:
    case 10002:
    case 11002:
        toneIndex = 2;
        break;
    case 3:
    case 10003:
    case 11003:
        toneIndex = 3;
        break;
    default:
        break;
    }
    int16_t result = SetUpDevelopParam(this, record, a, b, c, colourFlag, toneIndex, makerCode);
    if (result == 0)
        result = QanBRawReadParam::ApplyToDevelopParam(param, *record);
    if (toneIndexOut)
        *toneIndexOut = toneIndex;
    return result;
}

int16_t QanBRawReadHost::FeedRawLine(void* context, void* destination)
{
    auto* host = static_cast<QanBRawReadHost*>(context);
    if (!host || !host->m_pReader || !host->m_pDevelop)
        return -1;
    const uint16_t* line = host->m_pReader->ReadLine();
    if (!line)
        return -1;
    const int32_t k = host->m_pDevelop->GetParam().BinFactor;
    const int64_t count = static_cast<int64_t>(host->m_Width) * (k == 1 ? 1 : k);
    auto* out = static_cast<_QANZPIXEL48*>(destination);
    for (int64_t i = 0; i < count; ++i)
        out[i] = {line[i], line[i], line[i]};
    ++host->m_LineCount;
    return 0;
}

int16_t QanBRawReadHost::FeedRawLineForScan(void* context, void* destination)
{
    auto* host = static_cast<QanBRawReadHost*>(context);
    if (!host || !host->m_pReader)
        return -1;
    const uint16_t* line = host->m_pReader->ReadLine();
    if (!line)
        return -1;
    auto* out = static_cast<_QANZPIXEL48*>(destination);
    for (int32_t i = 0; i < host->m_Width; ++i)
        out[i] = {line[i], line[i], line[i]};
    ++host->m_LineCount;
    return 0;
}

const uint8_t* QanBRawReadHost::ReadLine()
{
    if (m_bScreenNailMode)
        return m_ScreenNail.ReadLine();
    if (!m_pDevelop || !m_pLine)
        return nullptr;
    if (m_pDevelop->GetLine(this, m_pLine) != 0)
        return nullptr;
    return reinterpret_cast<const uint8_t*>(m_pLine);
}

const uint16_t* QanBRawReadHost::ReadRawLine()
{
    if (m_bScreenNailMode || !m_pDevelop || !m_pLine)
        return nullptr;
    if (m_pDevelop->GetLine16(this, m_pLine) != 0)
        return nullptr;
    return m_pLine;
}

int16_t QanBRawReadHost::GetSize(int32_t* width, int32_t* height)
{
    if (!m_pReader)
        return -1;
    if (width)
        *width = m_Width;
    if (height)
        *height = m_Height;
    return 0;
}

int16_t QanBRawReadHost::DevelopSimple(QanZStorage* storage, bool ownsStorage, int32_t makerCode, int32_t* width,
                                       int32_t* height, double brightness, double wbR, double wbB, bool scanRS1,
                                       bool scanRS2, double* rs1, double* rs2, int32_t halfResolutionFact,
                                       bool darkCorrect, int32_t colourSpaceChoice, int32_t* toneIndex,
                                       bool stitchCorrect, bool wbAbsolute, bool brightnessAbsolute)
{
    std::unique_ptr<QanBRawReadParam> param(new (std::nothrow) QanBRawReadParam);
    if (!param) {
        m_bStorageTaken = false;
        return -1;
    }
    param->SetBrightness(brightnessAbsolute ? 2 : 3, &brightness, nullptr, 0, nullptr, 0, nullptr, nullptr);
    param->SetWB(wbAbsolute ? 2 : 3, &wbR, &wbB, nullptr, nullptr);
    param->SetHalfResolutionFact(halfResolutionFact);
    param->SetDarkCorrect(darkCorrect ? 1 : 0);
    param->SetStitchCorrect(stitchCorrect ? 1 : 0);
    const double gamma = 2.2;
    param->SetColorSpace(colourSpaceChoice == 1 ? 11 : 10, nullptr, &gamma, nullptr, nullptr, nullptr);
    return Develop(storage, ownsStorage, *param, makerCode, width, height, toneIndex, scanRS1, scanRS2, rs1, rs2,
                   nullptr, nullptr, nullptr);
}

int16_t QanBRawReadHost::OpenReadStorage(const char* path, std::unique_ptr<QanZStorageFile>* out)
{
    if (!path || !out)
        return kErrArgument;
    const QanZString name(path);
    auto file = std::unique_ptr<QanZStorageFile>(new (std::nothrow) QanZStorageFile(&name));
    if (!file)
        return -1;
    const int16_t code = file->Open(QanZFile4html::kModeRead);
    if (code != 0)
        return code;
    *out = std::move(file);
    return 0;
}

int16_t QanBRawReadHost::OpenByPath(const char* path, const QanBRawReadParam& param, int32_t makerCode,
                                    int32_t* width, int32_t* height, int32_t* toneIndex, bool scanRS1, bool scanRS2,
                                    double* rs1, double* rs2)
{
    if (makerCode == -1)
        makerCode = MakerCodeFromPath(path, true);
    if (makerCode == -1)
        return kErrArgument;
    std::unique_ptr<QanZStorageFile> file;
    if (const int16_t code = OpenReadStorage(path, &file); code != 0)
        return code;
    QanZStorageFile* storage = file.release();
    const int16_t result = Develop(storage, true, param, makerCode, width, height, toneIndex, scanRS1, scanRS2, rs1,
                                   rs2, nullptr, nullptr, nullptr);
    // A storage Develop refused before taking it is still this function's.
    if (!m_bStorageTaken)
        delete storage;
    return result;
}

int16_t QanBRawReadHost::OpenByPathSimple(const char* path, int32_t* width, int32_t* height, double brightness,
                                          double wbR, double wbB, bool scanRS1, bool scanRS2, double* rs1,
                                          double* rs2, int32_t makerCode, int32_t halfResolutionFact,
                                          bool darkCorrect, int32_t colourSpaceChoice, int32_t* toneIndex,
                                          bool stitchCorrect, bool wbAbsolute, bool brightnessAbsolute)
{
    if (makerCode == -1)
        makerCode = MakerCodeFromPath(path, false);
    if (makerCode == -1)
        return kErrArgument;
    std::unique_ptr<QanZStorageFile> file;
    if (const int16_t code = OpenReadStorage(path, &file); code != 0)
        return code;
    QanZStorageFile* storage = file.release();
    const int16_t result =
        DevelopSimple(storage, true, makerCode, width, height, brightness, wbR, wbB, scanRS1, scanRS2, rs1, rs2,
                      halfResolutionFact, darkCorrect, colourSpaceChoice, toneIndex, stitchCorrect, wbAbsolute,
                      brightnessAbsolute);
    // A storage Develop refused before taking it is still this function's.
    if (!m_bStorageTaken)
        delete storage;
    return result;
}

int16_t QanBRawReadHost::WholeFileToTccb(QanZTccb* tccb, int32_t width, int32_t height, QanZProgress* progress)
{
    QanZRect rect(0, 0, width, height);
    QanZTccbSequential* writer = tccb ? tccb->OpenSequential(rect, true, 0, false, QanZTccbSequential::kOpCopy, nullptr, nullptr) : nullptr;
    if (!writer) {
        Close();
        return -1;
    }
    int16_t result = 0;
    if (progress)
        progress->SetTotal(height, true);
    const bool wide = tccb->GetPixelSize() == 8;
    for (int32_t y = 0; y < height; ++y) {
        if (progress && y % 8 == 0) {
            progress->Set(8, true);
            if (progress->IsCancelled()) {
                result = 1;
                break;
            }
        }
        const void* line = wide ? static_cast<const void*>(ReadRawLine()) : static_cast<const void*>(ReadLine());
        if (!line) {
            result = -1;
            break;
        }
        writer->WriteLine(line);
    }
    tccb->CloseSequential(writer);
    Close();
    return result;
}

int16_t QanBRawReadHost::OpenByPathSimpleToTccb(QanZTccb* tccb, const char* path, double brightness, double wbR,
                                                double wbB, bool scanRS1, bool scanRS2, double* rs1, double* rs2,
                                                int32_t makerCode, int32_t halfResolutionFact, bool darkCorrect,
                                                int32_t colourSpaceChoice, int32_t* toneIndex, bool stitchCorrect,
                                                bool wbAbsolute, bool brightnessAbsolute, QanZProgress* progress)
{
    int32_t width = 0;
    int32_t height = 0;
    const int16_t code = OpenByPathSimple(path, &width, &height, brightness, wbR, wbB, scanRS1, scanRS2, rs1, rs2,
                                          makerCode, halfResolutionFact, darkCorrect, colourSpaceChoice, toneIndex,
                                          stitchCorrect, wbAbsolute, brightnessAbsolute);
    if (code != 0)
        return code;
    return WholeFileToTccb(tccb, width, height, progress);
}

int16_t QanBRawReadHost::OpenByPathToTccb(QanZTccb* tccb, const char* path, const QanBRawReadParam& param,
                                          int32_t makerCode, int32_t* toneIndex, bool scanRS1, bool scanRS2,
                                          double* rs1, double* rs2, QanZProgress* progress)
{
    int32_t width = 0;
    int32_t height = 0;
    const int16_t code =
        OpenByPath(path, param, makerCode, &width, &height, toneIndex, scanRS1, scanRS2, rs1, rs2);
    if (code != 0)
        return code;
    return WholeFileToTccb(tccb, width, height, progress);
}
