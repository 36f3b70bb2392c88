// Tone curves from the maker note: the image-finishing mode, the camera's tone
// tables (plain, listed or compressed), the built-in tables, the pre-tone curve
// and the shadow-correction gain curve.
#include <cstring>

#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvex.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"

namespace {

template <class T>
int32_t Count(const QanZBuffer<T>& b)
{
    return b.GetData() ? b.GetValidCount() : 0;
}

// Camera types whose cameras use the built-in tone tables 3 and 4.
bool UsesBuiltInTables(int32_t type)
{
    switch (type) {
    case 16: case 17: case 18: case 20: case 21: case 23: case 24: case 25: case 28:
        return true;
    default:
        return false;
    }
}

bool IsLaterType(int32_t type)
{
    return QanZTiffExifTorvex::IsCameraTypeSupported(type) && !QanZTiffExifTorvex::IsEarlierCameraType(type);
}

} // namespace

int16_t QanZTiffExifTorvex::GetImageFinishingMode(int32_t* mode)
{
    if (!mode)
        return -1;
    *mode = -1;
    int32_t exposure = -1;
    int32_t program = -1;
    int32_t step = -1;
    GetExposureSetting(&exposure, &program, &step);
    if (exposure != 21) {
        static const int32_t kPrograms[][2] = {{5, 2},   {6, 3},   {7, 4},   {8, 5},   {9, 6},   {11, 7},
                                               {12, 8},  {13, 9},  {14, 10}, {15, 11}, {16, 12}, {17, 13},
                                               {18, 14}, {19, 15}, {23, 21}, {24, 22}, {29, 26}};
        for (const auto& row : kPrograms) {
            if (row[0] == program) {
                *mode = row[1];
                return 0;
            }
        }
    }
    int32_t code = -1;
    if (GetCompletionPortrait(&code, true) != 0)
        return -1;
    static const int32_t kCodes[18] = {0, 1, 16, 17, 18, 19, 20, 23, 24, 25, 1, 27, 28, 29, 30, 31, 32, 33};
    *mode = code >= 0 && code <= 17 ? kCodes[code] : code;
    return 0;
}

int16_t QanZTiffExifTorvex::ToneTableToCurve(const QanZBufferINT8U& table, bool compact, QanZCnvPolyLine* curve)
{
    if (!curve)
        return -1;
    if (!table.GetData() || table.GetValidCount() != 4096)
        return -2;
    const uint8_t* v = table.GetData();
    QanZBuffer<_QANZVECTOR2> points;
    if (!points.Alloc(4097, true))
        return -3;
    _QANZVECTOR2* p = points.GetData();
    int32_t n = 0;
    if (!compact) {
        for (int32_t i = 0; i < 4096; ++i)
            p[n++] = {i / 4095.0, v[i] / 255.0};
    } else {
        p[n++] = {0.0, v[0] / 255.0};
        for (int32_t i = 1; i < 4096; ++i)
            if (v[i] != v[i - 1])
                p[n++] = {i / 4095.0, v[i] / 255.0};
        p[n++] = {1.0, v[4095] / 255.0};
    }
    return curve->SetPoints(p, n, false);
}

int16_t QanZTiffExifTorvex::ToneTableToCompactCurve(const QanZBufferINT8U& table, QanZCnvPolyLine* curve)
{
    return ToneTableToCurve(table, true, curve);
}

int16_t QanZTiffExifTorvex::GetBuiltInToneCurve(int32_t mode, int32_t cameraType, int32_t rangeSetting, bool compact,
                                                QanZCnvPolyLine* curve)
{
    if (!curve)
        return -1;
    int32_t number = 0;
    if (cameraType == 30 || cameraType == 31)
        number = mode == 23 ? 7 : (mode == 19 || mode == 65536 || mode == 65537 ? 6 : 5);
    else if (mode == 23)
        number = rangeSetting == 1 ? 2 : 1;
    else if (UsesBuiltInTables(cameraType))
        number = rangeSetting == 1 ? 4 : 3;
    else
        return -3;
    QanZBufferINT8U table;
    if (!GetBuiltInToneTable(number, &table))
        return -2;
    return ToneTableToCurve(table, compact, curve);
}

int16_t QanZTiffExifTorvex::DecodeCompressToneTbl(const QanZBufferINT8U& value, QanZBuffer<QanZBufferINT8U>& tables,
                                                  int32_t* kind)
{
    if (!kind || !value.GetData())
        return -1;
    const uint8_t* v = value.GetData();
    const int64_t length = value.GetValidCount();
    if (length < 2)
        return -1;
    const int32_t n = S16(v);
    if (n >= length)
        return -1;
    int64_t sum = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (2 + 2 * static_cast<int64_t>(i) >= length || 4 + 2 * static_cast<int64_t>(i) > length)
            return -10307;
        sum += S16(v + 2 + 2 * i);
    }
    if (n < 1 || sum + 2 + 2 * static_cast<int64_t>(n) > length)
        return -1;
    if (!tables.Alloc(n, true))
        return -1;
    int64_t at = 2 + 2 * static_cast<int64_t>(n);
    bool lastComplete = false;
    for (int32_t i = 0; i < n; ++i) {
        if (at + 16 > length)
            return -1;
        const int32_t entryKind = S16(v + at + 4);
        const int32_t words = S16(v + at + 6);
        const uint32_t step = U32(v + at + 8);
        const uint32_t key = U32(v + at + 12);
        if (entryKind <= 0)
            break;
        // Plain tables carry at most 1024 words, run-length tables 256; words past
        // the value are never read.
        const int32_t limit = entryKind == 4096 ? 1024 : (entryKind == 512 ? 256 : -1);
        if (limit < 0 || words < 0 || words > limit || at + 16 + 4 * static_cast<int64_t>(words) > length)
            return -1;
        QanZBufferINT8U& table = tables.GetData()[i];
        if (!table.Alloc(4096, true))
            return -1;
        std::memset(table.GetData(), 0, 4096);
        uint32_t accumulator = 0;
        int32_t filled = 0;
        for (int32_t w = 0; w < words; ++w) {
            const uint32_t word = U32(v + at + 16 + 4 * w) ^ ~accumulator ^ key;
            accumulator += step;
            if (entryKind == 4096) {
                table.GetData()[4 * w] = static_cast<uint8_t>(word >> 24);
                table.GetData()[4 * w + 1] = static_cast<uint8_t>(word >> 16);
                table.GetData()[4 * w + 2] = static_cast<uint8_t>(word >> 8);
                table.GetData()[4 * w + 3] = static_cast<uint8_t>(word);
            } else {
                uint8_t bytes[4];
                SetINT32U(bytes, word, m_bMakerNoteBigEndian);
                const uint8_t level = static_cast<uint8_t>(U16(bytes) & 0xFF);
                const int32_t run = U16(bytes + 2);
                for (int32_t r = 0; r < run && filled < 4096; ++r)
                    table.GetData()[filled++] = level;
            }
        }
        lastComplete = words == limit;
        if (lastComplete)
            *kind = entryKind;
        at += 16 + 4 * static_cast<int64_t>(words);
    }
    return lastComplete ? 0 : -1;
}

int16_t QanZTiffExifTorvex::GetCompressToneTables(int32_t* kind, QanZBuffer<QanZBufferINT8U>& tables)
{
    QanZBufferINT8U value;
    if (FetchBytes(1028, kTypeUNDEFINED, value) != 0 || Count(value) < 6)
        return -1;
    return DecodeCompressToneTbl(value, tables, kind);
}

int16_t QanZTiffExifTorvex::GetToneCurve(int32_t mode, bool compact, QanZCnvPolyLine* curve)
{
    if (!curve)
        return -10007;
    const int32_t type = GetCameraType();
    const int32_t key = mode == 23 ? 23 : 0;
    bool compressed = false;
    bool builtIn = false;
    uint8_t version[4];
    if (GetMakerNoteVersion(version) == 0) {
        compressed = version[0] >= 3;
        if ((version[0] < 6 && key == 23) || (type == 13 && key == 23) || UsesBuiltInTables(type)) {
            compressed = false;
            builtIn = true;
        }
    } else {
        builtIn = key == 23;
    }

    int32_t index = -1;
    QanZBuffer<_VXR_MODEPRM_SET> sets;
    if (GetModeParameterSets(sets) == 0) {
        for (int32_t i = 0; i < Count(sets); ++i) {
            if (sets.GetData()[i].ModePrmNo == key) {
                index = sets.GetData()[i].ToneTableNo;
                break;
            }
        }
    }

    if (compressed) {
        QanZBuffer<QanZBufferINT8U> tables;
        int32_t kind = 0;
        if (GetCompressToneTables(&kind, tables) == 0 && index >= 0 && index < Count(tables) &&
            ToneTableToCurve(tables.GetData()[index], compact, curve) == 0)
            return 0;
        if (key == 23)
            builtIn = true;
    }

    int16_t result = -1;
    if (builtIn) {
        int32_t range = 0;
        int32_t second = 0;
        if (GetDRangeExpansion(&range, &second) != 0)
            range = 0;
        result = GetBuiltInToneCurve(key, type, range, compact, curve);
    } else {
        uint32_t count = 0;
        QanZBuffer<QanZBufferINT8U> tables;
        if (GetToneTables(&count, tables) == 0 && index >= 0 && index < Count(tables) &&
            ToneTableToCurve(tables.GetData()[index], compact, curve) == 0)
            return 0;
        QanZBufferINT8U table;
        if (!table.Alloc(4096, true))
            result = -10003;
        else if (GetToneCurveTable(table.GetData()) == 0)
            result = ToneTableToCurve(table, compact, curve);
    }
    if (result != 0)
        result = curve->MakeToneCurve(1.15, 1.5, 0.461);
    return result;
}

int16_t QanZTiffExifTorvex::GetPreToneCurve(int32_t variant, QanZCnvPolyLine* curve)
{
    if (!curve)
        return -1;
    const _QANZVECTOR2 identity[2] = {{0.0, 0.0}, {1.0, 1.0}};
    if (curve->SetPoints(identity, 2, false) != 0)
        return -1;
    if (variant != 2 || !IsLaterType(GetCameraType()))
        return 0;
    QanZBufferINT16U table;
    QanZBuffer<_QANZVECTOR2> points;
    if (!GetPreToneTable(&table) || !points.Alloc(16385, true))
        return -1;
    for (int32_t i = 0; i < 16385; ++i)
        points.GetData()[i] = {i / 16383.0, table.GetData()[i] / 16383.0};
    return curve->SetPoints(points.GetData(), 16385, false) == 0 ? 0 : -1;
}

int16_t QanZTiffExifTorvex::GetShadowCorrectionCurve(bool fromMakerNote, bool skipRangeGain, double strength,
                                                     QanZCnvPolyLine* curve)
{
    if (!curve)
        return -10007;
    int16_t code = curve->Reset();
    if (code != 0)
        return code;
    int32_t range = -1;
    int32_t second = 0;
    if (GetDRangeExpansion(&range, &second) != 0)
        range = -1;
    const int32_t type = GetCameraType();
    auto gainPoints = [&](const uint8_t* v, int32_t n, double scale) -> int16_t {
        QanZBuffer<_QANZVECTOR2> points;
        if (!points.Alloc(n, true))
            return -10316;
        for (int32_t i = 0; i < n; ++i)
            points.GetData()[i] = {i / scale, ((v[i] - 128) * strength + 128) / 128.0};
        return curve->SetPoints(points.GetData(), n, false);
    };
    if (fromMakerNote) {
        int32_t size = 0;
        QanZBuffer<QanZBufferINT8U> tables;
        if (GetShadowCorrectFactors(&size, tables) == 0 && Count(tables) > 0) {
            const QanZBufferINT8U& first = tables.GetData()[0];
            const int32_t e = Count(first);
            if (e > 0) {
                code = gainPoints(first.GetData(), e, e);
                if (code != 0)
                    return code;
            }
        }
        if (curve->GetCount() < 2) {
            QanZBufferINT8U table;
            if (!GetShadowTable(type == 8 && range == 1 ? 2 : 1, &table))
                return -10316;
            code = gainPoints(table.GetData(), 4096, 4096.0);
            if (code != 0)
                return code;
        }
    }
    if (IsLaterType(type) && range == 1 && !skipRangeGain) {
        QanZBufferINT16U gains;
        QanZBuffer<_QANZVECTOR2> points;
        if (!GetRangeGainTable(&gains) || !points.Alloc(1024, true))
            return -10316;
        const bool plain = curve->GetCount() < 2;
        for (int32_t i = 0; i < 1024; ++i) {
            const double x = i / 1024.0;
            const double g = gains.GetData()[i] / 4096.0;
            points.GetData()[i] = {x, plain ? g : g * curve->Evaluate(x, false)};
        }
        code = curve->SetPoints(points.GetData(), 1024, false);
        if (code != 0)
            return code;
    }
    return 0;
}
