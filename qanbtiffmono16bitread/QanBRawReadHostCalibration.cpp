// The calibration run of the dark, defect and stitch correction, and the colour
// calibration text (two matrices, four tone tables) of the raw read host.
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <strings.h>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qany/storage/QanZStorageCache.h"
#include "qanbasiclibs/qany/storage/QanZStorageFile.h"
#include "qanbtiffmono16bitread/QanBRawReadFixed.h"
#include "qanbtiffmono16bitread/QanBRawReadHost.h"
#include "qanf/develop/QanFDevelopDefect.h"

namespace {

// Section bits of the calibration text: tone table n is bit n, matrix n bit n + 4.
constexpr uint32_t kAllSections = 0x0F | 0x30;
constexpr double kMatrixScale = 0.00392156862745098; // 1 / 255

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

const char* SkipBlanks(const char* p)
{
    while (*p && IsBlank(*p))
        ++p;
    return p;
}

// A decimal integer after optional blanks and sign, as "%d" reads it.
bool ReadInt(const char* p, int32_t* out)
{
    p = SkipBlanks(p);
    if (*p == '+')
        ++p;
    const auto [end, ec] = std::from_chars(p, p + std::strlen(p), *out);
    return ec == std::errc() && end != p;
}

// A real after optional blanks and sign; the end of the number in *next.
bool ReadReal(const char* p, double* out, const char** next)
{
    p = SkipBlanks(p);
    if (*p == '+')
        ++p;
    const auto [end, ec] = std::from_chars(p, p + std::strlen(p), *out);
    if (ec != std::errc() || end == p || !std::isfinite(*out))
        return false;
    *next = end;
    return true;
}

// Three reals separated by commas, blanks or tabs (at least one between two).
bool ReadMatrixRow(const char* p, double row[3])
{
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            const char* q = p;
            while (*q == ',' || *q == ' ' || *q == '\t')
                ++q;
            if (q == p)
                return false;
            p = q;
        }
        if (!ReadReal(p, &row[i], &p))
            return false;
    }
    return true;
}

// The rest of the line after a keyword, or null when the line does not begin with it.
const char* AfterKeyword(const char* line, const char* keyword)
{
    const size_t n = std::strlen(keyword);
    return strncasecmp(line, keyword, n) == 0 ? line + n : nullptr;
}

} // namespace

int16_t ParseHexLine(uint16_t destination[16], const char* line)
{
    if (!destination || !line)
        return -1;
    const char* p = line;
    const char* end = line + std::strlen(line);
    for (int i = 0; i < 16; ++i) {
        const char* prefix = std::strstr(p, "0x");
        if (!prefix)
            return -1;
        uint32_t value = 0;
        const auto [stop, ec] = std::from_chars(prefix + 2, end, value, 16);
        if (ec != std::errc() || stop == prefix + 2)
            return -1;
        destination[i] = static_cast<uint16_t>(value);
        p = prefix + 2;
    }
    return 0;
}

int16_t QanBRawReadHost::ReadCalibrationText(QanBRawReadHost* host, QanZStorage* storage)
{
    if (!host || !storage)
        return -1;
    QanZStorageStrIO text(storage, 16, false);
    QanZString line;
    uint32_t sections = 0;
    while (text.GetString(line)) {
        const char* p = line.GetText();
        if (const char* rest = AfterKeyword(p, "MATRIX=")) {
            int32_t n = -1;
            if (!ReadInt(rest, &n) || n < 0 || n > 1)
                break;
            QanZMatrix3 matrix;
            bool complete = true;
            for (int32_t row = 0; row < 3 && complete; ++row) {
                double values[3];
                complete = text.GetString(line) && ReadMatrixRow(line.GetText(), values);
                for (int32_t col = 0; complete && col < 3; ++col)
                    matrix.m[row][col] = values[col] * kMatrixScale;
            }
            if (!complete)
                break;
            QanZMatrix3::Transpose(&matrix.m[0][0]);
            host->m_Matrices[n] = matrix;
            sections |= 1u << (n + 4);
        } else if (const char* rest = AfterKeyword(p, "TONE=")) {
            int32_t n = -1;
            if (!ReadInt(rest, &n) || n < 0 || n > 3)
                break;
            bool complete = true;
            for (int32_t j = 0; j < 256 && complete; ++j)
                complete = text.GetString(line) && ParseHexLine(&host->m_ToneTables[n][16 * j], line.GetText()) == 0;
            if (!complete)
                break;
            sections |= 1u << n;
        }
    }
    return sections == kAllSections ? 0 : -1;
}

namespace {

// One calibration pass of the defect stage over a raw file of the calibration camera.
int16_t CalibrationStep(QanBRawReadHost* host, const char* path, int32_t pass)
{
    int16_t result = host->OpenByPathSimple(path, nullptr, nullptr, 1.0, 1.0, 1.0, false, false, nullptr, nullptr,
                                            QanBRawReadTypeDefine::kMakerKyoceraCalibration, 1, false, 0, nullptr, false,
                                            false, false);
    if (result != 0)
        return result;
    _QanFShotInfo shot;
    bool haveShot = false;
    if (pass >= 3) {
        auto* reader = dynamic_cast<QanBRawReadKyocera*>(host->m_pReader);
        result = reader ? reader->GetShotInfo(&shot) : int16_t(-1);
        haveShot = result == 0;
    }
    if (result == 0)
        result = host->m_pDevelop->ScanDefects(&host->m_Frame, QanBRawReadHost::FeedRawLine, host,
                                               host->m_pCalibration, pass, haveShot ? &shot : nullptr);
    host->Close();
    return result;
}

// The open storage of a calibration file handed to one of the record's readers.
int16_t ReadCalibrationFile(const char* path, _QanFDevelopDefectParam* record,
                            int16_t (*read)(QanZStorage*, _QanFDevelopDefectParam*))
{
    std::unique_ptr<QanZStorageFile> file;
    if (const int16_t code = QanBRawReadHost::OpenReadStorage(path, &file); code != 0)
        return code;
    return read(file.get(), record);
}

} // namespace

int16_t QanBRawReadHost::DevelopFiles(QanBRawReadHost* host, bool applyMode, const char* defectFile,
                                      const char* stitchFile, const char* levelFile, const char* rawFile0,
                                      const char* rawFile9, const char* rawFile10, const char* rawFile11,
                                      const char* rawFile3, const char* rawFile4, const char* rawFile5,
                                      const char* rawFile6, const char* rawFile7, const char* rawFile8,
                                      const char* calibrationText, bool withSteps3to8, bool withSteps9to11)
{
    if (!host)
        return kErrArgument;
    if (applyMode) {
        const char* required[] = {defectFile, stitchFile, levelFile, rawFile0, rawFile9,  rawFile10,      rawFile11,
                                  rawFile3,   rawFile4,   rawFile5,  rawFile6, rawFile7,  rawFile8, calibrationText};
        for (const char* path : required) {
            if (!path)
                return kErrArgument;
        }
    } else if (!rawFile0 || !calibrationText) {
        return kErrArgument;
    }
    if (!host->m_pCalibration) {
        host->m_pCalibration = new (std::nothrow) _QanFDevelopDefectParam;
        if (!host->m_pCalibration)
            return -1;
    } else {
        *host->m_pCalibration = _QanFDevelopDefectParam();
    }

    // A missing or incomplete colour calibration does not stop the run.
    {
        std::unique_ptr<QanZStorageFile> text;
        if (OpenReadStorage(calibrationText, &text) == 0 && ReadCalibrationText(host, text.get()) == 0) {
            host->m_bToneTablesLoaded = true;
            host->m_bMatricesLoaded = true;
        }
    }

    int16_t result = 0;
    if (!applyMode) {
        result = CalibrationStep(host, rawFile0, 0);
        if (result == 0)
            result = CalibrationStep(host, rawFile0, 1);
        // The defect list is kept in the record even when it cannot be written.
        if (result == 0)
            QanFDevelopDefect::WriteFlawFile(defectFile, host->m_pCalibration);
    } else {
        result = ReadCalibrationFile(defectFile, host->m_pCalibration, QanFDevelopDefect::ReadDefectList);
        if (result == 0)
            result = ReadCalibrationFile(stitchFile, host->m_pCalibration, QanFDevelopDefect::ReadBlockBorders);
        if (result == 0)
            result = ReadCalibrationFile(levelFile, host->m_pCalibration, QanFDevelopDefect::ReadFlatTargets);
        if (result == 0)
            result = CalibrationStep(host, rawFile0, 2);
        if (withSteps3to8) {
            const char* files[] = {rawFile3, rawFile4, rawFile5, rawFile6, rawFile7, rawFile8};
            for (int32_t i = 0; i < 6 && result == 0; ++i)
                result = CalibrationStep(host, files[i], 3 + i);
        }
        if (withSteps9to11) {
            const char* files[] = {rawFile9, rawFile10, rawFile11};
            for (int32_t i = 0; i < 3 && result == 0; ++i)
                result = CalibrationStep(host, files[i], 9 + i);
        }
    }
    if (result != 0) {
        delete host->m_pCalibration;
        host->m_pCalibration = nullptr;
    }
    return result;
}
