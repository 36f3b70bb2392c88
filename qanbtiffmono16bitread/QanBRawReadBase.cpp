#include "qanbtiffmono16bitread/QanBRawReadBase.h"

#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"
#include "qanbtiffmono16bitread/QanBRawReadParam.h"
#include "qanf/develop/QanFDevelopParam.h"

QanBRawReadBase::~QanBRawReadBase()
{
    ReleaseStorage();
}

int16_t QanBRawReadBase::Open(QanZStorage*, int32_t*, int32_t*, const QanZRect*, int32_t*, int32_t*)
{
    return -1;
}

int16_t QanBRawReadBase::Close()
{
    return -1;
}

const uint16_t* QanBRawReadBase::ReadLine()
{
    return nullptr;
}

int16_t QanBRawReadBase::SkipLines(int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        if (!ReadLine())
            return -1;
    }
    return 0;
}

int16_t QanBRawReadBase::GetValidSize(int32_t*, int32_t*)
{
    return -1;
}

int16_t QanBRawReadBase::GetRawSize(int32_t*, int32_t*)
{
    return -1;
}

int32_t QanBRawReadBase::GetMakerCode()
{
    return -1;
}

int16_t QanBRawReadBase::MakeUpParam(_QanFDevelopParam*, const QanBRawReadParam&, int32_t*)
{
    return -1;
}

void QanBRawReadBase::SetStorage(QanZStorage* storage)
{
    ReleaseStorage();
    m_pStorage = storage;
    m_BaseOffset = storage ? storage->GetPos() : 0;
}

void QanBRawReadBase::ReleaseStorage()
{
    if (m_pStorage)
        m_pStorage->Seek(m_BaseOffset, QanZStorage::kSeekBegin);
    m_pStorage = nullptr;
}

int16_t QanBRawReadBase::AttachStorage(QanZStorage* storage)
{
    if (HasStorage())
        Close();
    SetStorage(storage);
    return HasStorage() ? 0 : -1;
}

int16_t QanBRawReadBase::AttachWholeFrame(QanZStorage* storage, const QanZRect* region, int32_t* left, int32_t* top)
{
    if (region)
        return -1;
    PutSize(left, top, 0, 0);
    return AttachStorage(storage);
}

int16_t QanBRawReadBase::CloseBuffers()
{
    std::vector<uint16_t>().swap(m_Line);
    std::vector<uint8_t>().swap(m_Raw);
    ReleaseStorage();
    return 0;
}

void QanBRawReadBase::PutSize(int32_t* width, int32_t* height, int32_t w, int32_t h)
{
    if (width)
        *width = w;
    if (height)
        *height = h;
}

int16_t QanBRawReadBase::Seek(int32_t offset, int32_t origin)
{
    if (!m_pStorage)
        return kErrNoStorage;
    if (origin == QanZStorage::kSeekBegin) {
        const int64_t position = static_cast<int64_t>(m_BaseOffset) + offset;
        if (position < 0 || position > INT32_MAX)
            return -1;
        return m_pStorage->Seek(static_cast<int32_t>(position), origin);
    }
    return m_pStorage->Seek(offset, origin);
}

int16_t QanBRawReadBase::Read(void* buffer, int32_t count, int32_t* read)
{
    if (!m_pStorage)
        return kErrNoStorage;
    int32_t n = count;
    const int16_t code = m_pStorage->Read(buffer, &n);
    if (read)
        *read = n;
    if (code != 0)
        return code;
    return n == count ? 0 : -1;
}

int32_t QanBRawReadBase::GetPos()
{
    return m_pStorage ? m_pStorage->GetPos() : kErrNoStorage;
}

void QanBRawReadUnpack12(const uint8_t* bytes, uint16_t* out, int32_t count)
{
    for (int32_t i = 0; i + 1 < count; i += 2) {
        const uint8_t a = bytes[0];
        const uint8_t b = bytes[1];
        const uint8_t c = bytes[2];
        out[i] = static_cast<uint16_t>((a << 4) | (b >> 4));
        out[i + 1] = static_cast<uint16_t>(((b & 15) << 8) | c);
        bytes += 3;
    }
}

int32_t QanBRawReadGetCFAPhase(QanZTiffExif& exif, int32_t subIFD)
{
    int32_t phase = subIFD >= 0 ? exif.GetSubIFDCFAPatternInfo(subIFD) : -1;
    if (phase < 0)
        phase = exif.GetCFAPatternKind();
    return phase >= 0 && phase <= 3 ? phase : 0;
}

void QanBRawReadTakeWBAndBrightness(QanBRawReadParam& work, double cameraR, double cameraB, double cameraBrightness,
                                    double* r, double* b, double* f)
{
    double recordR = 1.0;
    double recordB = 1.0;
    const int32_t wb = work.GetWB(&recordR, &recordB, nullptr, nullptr);
    *r = 1.0;
    *b = 1.0;
    if (wb == 2) {
        *r = recordR;
        *b = recordB;
    } else if (wb == 3) {
        *r = recordR * cameraR;
        *b = recordB * cameraB;
    } else if (wb != 0) {
        *r = cameraR;
        *b = cameraB;
    }
    work.SetWB(2, r, b, nullptr, nullptr);
    double recordF = 1.0;
    const int32_t brightness = work.GetBrightness(&recordF, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    *f = brightness == 0 ? 1.0 : brightness == 2 ? recordF : brightness == 3 ? recordF * cameraBrightness
                                                                              : cameraBrightness;
    work.SetBrightness(2, f, nullptr, work.m_MethodDOVAN, nullptr, work.m_ModeDOVAN, nullptr, nullptr);
}

void QanBRawReadFillRecord(_QanFDevelopParam* record, const uint16_t black[4], int32_t white, double r, double b,
                           double f, const QanZMatrix3& m, double gamma, uint8_t colorDiffScale, int32_t rdUseLevel)
{
    for (int c = 0; c < 3; ++c) {
        record->Saturation[c] = white;
        record->OutputGamma[c] = gamma;
    }
    QanZColorNonlinear& nl = record->Nonlinear;
    nl.ISOASA = 100.0;
    nl.PointxMax = white;
    nl.WBR = 1.0;
    nl.WBB = 1.0;
    nl.Brightness = 1.0;
    const double w = white;
    const _QANZVECTOR2 blue[3] = {{0, 0}, {static_cast<double>(black[3]), 0}, {w, w}};
    const _QANZVECTOR2 green[3] = {{0, 0}, {static_cast<double>(black[1]), 0}, {w, w}};
    const _QANZVECTOR2 red[3] = {{0, 0}, {static_cast<double>(black[0]), 0}, {w, w}};
    nl.SetCurves(blue, 3, green, 3, red, 3);
    record->GainSample2 = r;
    record->GainSample0 = b;
    record->Gain = f;
    record->KneeCount = 0;
    record->SharpLevel1 = 0;
    record->DevelopMethod = 0;
    record->DevelopFactor = rdUseLevel;
    record->DevelopOption = colorDiffScale;
    record->RefineCount = 0;
    record->NRLevel = 3;
    record->MatrixCount = 1;
    record->Matrix[0] = m;
    record->SharpLevel2 = 384;
    record->SharpSize2 = 3;
    record->SmartSharp = 32;
    record->SmartSharpValues[0] = 112;
    record->SmartSharpValues[1] = 0;
    record->SmartSharpValues[2] = 64;
    record->SmartSharpValues[3] = 200;
    record->SharpInYCC = 0;
    record->NoiseCutLevel = 0;
    record->NoiseCutValues[0] = 0;
    record->NoiseCutValues[2] = 0;
    record->NoiseCutValues[3] = 0;
    record->UseToneTable = 0;
    record->ClipRecover = 1;
}

int16_t QanBRawReadMakeUpBasic(_QanFDevelopParam* record, const QanBRawReadParam& param, int32_t* matrixKind,
                               const QanBRawReadCameraData& camera, uint8_t colorDiffScale)
{
    if (!record)
        return -1;
    QanBRawReadParam work(param);
    double r = 1.0;
    double b = 1.0;
    double f = 1.0;
    QanBRawReadTakeWBAndBrightness(work, camera.GainR, camera.GainB, camera.Brightness, &r, &b, &f);
    int32_t kind = -1;
    double matrix[9];
    double gamma = 2.2;
    const int32_t space = work.GetColorSpace(matrix, &gamma, nullptr, nullptr, nullptr);
    QanZMatrix3 m;
    for (int k = 0; k < 9; ++k)
        m.E(k) = matrix[k];
    if (space == 0) {
        m = QanZMatrix3::Unit();
    } else if (space == 100 || space == 101) {
        m = m * camera.Matrix;
    } else if (space != 2) {
        kind = 0;
        m = camera.Matrix;
    }
    for (int k = 0; k < 9; ++k)
        matrix[k] = m.E(k);
    work.SetColorSpace(2, matrix, &gamma, nullptr, nullptr, nullptr);
    if (matrixKind)
        *matrixKind = kind;
    QanBRawReadFillRecord(record, camera.BlackLevels, 4095, r, b, f, m, gamma, colorDiffScale, 100);
    return QanBRawReadParam::ApplyToDevelopParam(work, *record);
}
