// Decoders of the packed records of the maker note: multi-shot information and
// replacement map, mode-parameter sets, colour and tone-table records, lens,
// image-area and capture records. Every read stays inside the tag's value; the
// numbers follow the maker note's byte order unless a record says otherwise.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvex.h"

namespace {

template <class T>
int32_t Count(const QanZBuffer<T>& b)
{
    return b.GetData() ? b.GetValidCount() : 0;
}

bool IsZero(double v)
{
    return std::fabs(v) <= 1e-10;
}

bool AcceptedMode(uint32_t mode)
{
    return mode <= 33 || (mode >= 256 && mode <= 266) || (mode >= 32768 && mode <= 32770);
}

int32_t ModeOrUnset(uint8_t b)
{
    return b <= 4 ? b : -1;
}

} // namespace

// --- Multi-shot information (tags 579 and 1033) -----------------------------------------

int16_t QanZTiffExifTorvex::GetVQSInformation(int32_t* kind, _VXR_VQS_INFO* info)
{
    if (!kind)
        return -1;
    QanZBufferINT8U value;
    if (FetchBytes(579, kTypeUNDEFINED, value) != 0 || Count(value) < 1)
        return -1;
    const uint8_t* v = value.GetData();
    const int32_t length = Count(value);
    if (v[0] > 1)
        return -1;
    *kind = v[0];
    if (!info)
        return 0;
    if (length < 10 || v[1] > 2)
        return -1;
    info->Variant = v[1];
    if (v[1] == 2)
        return 0;
    info->FrameCount = v[2];
    info->SettingA = v[3];
    if (v[4] != 0 && v[4] != 32)
        return -1;
    info->MotionFlag = v[4];
    info->SettingB = v[7];
    info->SettingC = 0;
    info->SettingD = 0;
    info->SettingE = 0;
    int32_t at = 8;
    while (at < length) {
        const uint8_t type = v[at];
        if (type == 0)
            break;
        // An entry that claims more than the value holds is refused.
        if (at + 2 > length || at + 2 + v[at + 1] > length)
            return -1;
        const int32_t size = v[at + 1];
        const uint8_t* data = v + at + 2;
        if (type == 1) {
            const int32_t frames = info->FrameCount;
            if (size < 2 + frames)
                return -1;
            const int32_t s = data[0];
            info->ShotShift = QanZPoint((data[1] & 15) * s / 64, (data[1] >> 4) * s / 64);
            if (frames == 0) {
                info->FrameShifts.DeleteFunc();
            } else {
                if (!info->FrameShifts.Alloc(frames, true))
                    return -1;
                for (int32_t i = 0; i < frames; ++i)
                    info->FrameShifts.GetData()[i] =
                        QanZPoint((data[2 + i] & 15) * s / 64, (data[2 + i] >> 4) * s / 64);
            }
        } else if (type == 32) {
            for (int32_t i = 0; i < size; ++i) {
                const int32_t high = data[i] >> 4;
                const int32_t low = data[i] & 15;
                if (high == 1 && low <= 2)
                    info->SettingC = low;
                else if (high == 2)
                    info->SettingD = static_cast<uint8_t>(low);
            }
        }
        at += 2 + size;
    }
    return 0;
}

int16_t QanZTiffExifTorvex::GetVQSReplaceMapInfo(QanZBufferINT8U& map, int32_t size[2], uint32_t* cellSize,
                                                 int32_t offset[2])
{
    if (!size || !cellSize || !offset)
        return -1;
    QanZBufferINT8U value;
    if (FetchBytes(1033, kTypeUNDEFINED, value) != 0 || Count(value) < 1)
        return -1;
    const uint8_t* v = value.GetData();
    const int64_t length = Count(value);
    int64_t at = 0;
    while (at < length && v[at] == 0x20) {
        if (at + 8 > length)
            return -1;
        const uint8_t* h = v + at;
        const int32_t depth = h[1] & 15;
        const int32_t w = h[2] + 256 * (h[3] & 15);
        const int32_t ht = (h[3] >> 4) + 16 * h[4];
        size[0] = w;
        size[1] = ht;
        *cellSize = h[5] == 0 ? 256 : h[5];
        offset[0] = static_cast<int8_t>(h[6]);
        offset[1] = static_cast<int8_t>(h[7]);
        const int64_t cells = static_cast<int64_t>(w) * ht;
        const int64_t bitmap = (cells * depth + 7) / 8;
        // The bitmap must lie inside the value before anything is allocated.
        if (at + 8 + bitmap > length)
            return -1;
        const int64_t bytes = std::max(bitmap * 8, cells);
        if (bytes == 0) {
            map.DeleteFunc();
        } else {
            if (bytes > INT32_MAX || !map.Alloc(static_cast<int32_t>(bytes), true))
                return -1;
            std::memset(map.GetData(), 0, static_cast<size_t>(bytes));
        }
        if (depth == 1) {
            const uint8_t* bits = h + 8;
            for (int64_t k = 0; k < bitmap && 8 * k < cells; ++k)
                for (int32_t b = 0; b < 8; ++b)
                    map.GetData()[8 * k + b] = (bits[k] >> (7 - b)) & 1 ? 255 : 0;
        } else {
            // Only one bit per cell is understood; the map stays clear.
            QanZDebug::Assert(0, __FILE__, __LINE__, "現在はビット深度 = 1 のデータにのみ対応しています", false, 0,
                              nullptr, "QanZTiffExifTorvex::GetVQSReplaceMapInfo");
        }
        map.SetValidCount(static_cast<int32_t>(cells));
        at += 8 + bitmap;
    }
    return 0;
}

int16_t QanZTiffExifTorvex::SetVQSInformation(int32_t kind, int32_t motionFlag, int32_t n)
{
    QanZTiffExifTag tag;
    if (GetMakerNoteTag(&tag, 579) != 0)
        return 1;
    QanZBufferINT8U value;
    if (tag.GetUNDEFINED(value) != 0 || Count(value) < 1)
        return -1;
    if (kind != 0 && kind != 1)
        return -1;
    if (Count(value) > 4 && motionFlag != 0 && motionFlag != 32)
        return -1;
    value.GetData()[0] = static_cast<uint8_t>(kind);
    if (Count(value) > 4)
        value.GetData()[4] = static_cast<uint8_t>(motionFlag);
    if (tag.SetUNDEFINED(579, value.GetData(), Count(value)) != 0)
        return -1;
    return SetMakerNoteTag(tag, n);
}

// --- Mode-parameter sets (tag 538) -----------------------------------------------------

int16_t QanZTiffExifTorvex::GetModeParameterSets(QanZBuffer<_VXR_MODEPRM_SET>& sets)
{
    if (m_ModeParameterSetsDecoded) {
        sets = m_ModeParameterSets;
        return 0;
    }
    QanZBufferINT8U value;
    if (FetchBytes(538, kTypeUNDEFINED, value) != 0)
        return -1;
    const uint8_t* v = value.GetData();
    const int64_t length = Count(value);
    if (length < 2)
        return -1;
    const int32_t n = S16(v);
    if (length < 2 * static_cast<int64_t>(n) + 2 || n < 1)
        return -1;
    if (length < 4 + 2 * static_cast<int64_t>(n))
        return -1;
    const int32_t records = S16(v + 2 + 2 * n);
    if (records < 1 || (n != 12 && n != 23))
        return -1;
    const int32_t recordSize = n == 12 ? 26 : 52;
    if (length < 4 + 2 * n + static_cast<int64_t>(recordSize) * records)
        return -1;
    QanZBuffer<int16_t> ids;
    if (!ids.Alloc(n, true))
        return -1;
    for (int32_t i = 0; i < n; ++i)
        ids.GetData()[i] = S16(v + 2 + 2 * i);

    // Records with a mode number outside the accepted ranges are left out, so
    // that no zeroed set looks like mode 0.
    QanZBuffer<_VXR_MODEPRM_SET> decoded;
    if (!decoded.Alloc(records, true))
        return -1;
    int32_t kept = 0;
    bool has[4] = {false, false, false, false};
    for (int32_t r = 0; r < records; ++r) {
        const int64_t start = 4 + 2 * n + static_cast<int64_t>(recordSize) * r;
        const uint32_t mode = U16(v + start);
        if (!AcceptedMode(mode))
            continue;
        _VXR_MODEPRM_SET& s = decoded.GetData()[kept++];
        std::memset(&s, 0, sizeof(s));
        s.ModePrmNo = static_cast<int32_t>(mode);
        if (mode >= 29 && mode <= 32)
            has[mode - 29] = true;
        s.ColorMatrixNo = -1;
        s.ToneTableNo = -1;
        s.Hue = -1;
        s.FilterEffect = -1;
        s.Toning = -1;
        int64_t at = start + 2;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t id = ids.GetData()[i];
            const int32_t width = id == 769 || id == 770 ? 4 : 2;
            if (at + width > length)
                break;
            const int16_t x = S16(v + at);
            const bool positive = x >= 0;
            switch (id) {
            case 1: s.Saturation = x; break;
            case 257: if (positive) s.Saturation = x; break;
            case 2: s.Contrast = x; break;
            case 260: if (positive) s.Contrast = x; break;
            case 3: s.Sharpness = x; break;
            case 263: if (positive) s.Sharpness = x; break;
            case 128: s.ColorMatrixNo = U16(v + at); break;
            case 129: s.ToneTableNo = x; break;
            case 4: s.Hue = x; break;
            case 258: if (positive) s.Hue = x; break;
            case 5: case 513: s.FilterEffect = x; break;
            case 6: s.Toning = x; break;
            case 264: if (positive) s.Toning = x; break;
            case 7: s.FilterEffect2 = x; break;
            case 259: if (positive) s.FilterEffect2 = x; break;
            case 8: s.Key = x; break;
            case 261: if (positive) s.Key = x; break;
            case 9: s.ContrastHighlight = x; break;
            case 262: if (positive) s.ContrastHighlight = x; break;
            case 10: case 514: s.ContrastShadow = x; break;
            case 265: s.ToningBleach = positive ? x : 0; break;
            case 266: s.ToningRetro = positive ? x : 0; break;
            case 267: s.Shading = positive ? x : 0; break;
            case 515: s.Clarity = x; break;
            case 516: s.ToningMono = x; break;
            case 517: s.ToningBleachBypass = x; break;
            case 518: s.ToningHdr = x; break;
            case 519: s.HdrEffect = x; break;
            case 520: s.CrossProcess = x; break;
            case 769: std::memcpy(s.Param769, v + at, 4); break;
            case 770: std::memcpy(s.Param770, v + at, 4); break;
            default: break;
            }
            at += width;
        }
    }
    decoded.SetValidCount(kept);
    if (kept == 0) {
        sets.DeleteFunc();
        m_ModeParameterSets.DeleteFunc();
    } else {
        sets = decoded;
        m_ModeParameterSets = decoded;
    }
    for (int32_t i = 0; i < 4; ++i)
        m_HasModeParameter[i] = m_HasModeParameter[i] || has[i];
    m_ModeParameterSetsDecoded = true;
    return 0;
}

bool QanZTiffExifTorvex::HasModeParameter29()
{
    QanZBuffer<_VXR_MODEPRM_SET> scratch;
    if (!m_ModeParameterSetsDecoded)
        GetModeParameterSets(scratch);
    return m_HasModeParameter[0];
}

bool QanZTiffExifTorvex::HasModeParameter30()
{
    QanZBuffer<_VXR_MODEPRM_SET> scratch;
    if (!m_ModeParameterSetsDecoded)
        GetModeParameterSets(scratch);
    return m_HasModeParameter[1];
}

bool QanZTiffExifTorvex::HasModeParameter31()
{
    QanZBuffer<_VXR_MODEPRM_SET> scratch;
    if (!m_ModeParameterSetsDecoded)
        GetModeParameterSets(scratch);
    return m_HasModeParameter[2];
}

bool QanZTiffExifTorvex::HasModeParameter32()
{
    QanZBuffer<_VXR_MODEPRM_SET> scratch;
    if (!m_ModeParameterSetsDecoded)
        GetModeParameterSets(scratch);
    return m_HasModeParameter[3];
}

// --- Colour and tone-table records ----------------------------------------------------

int16_t QanZTiffExifTorvex::GetFineColorControl(int32_t index, QanZBufferQANZVECTOR3* source,
                                                QanZBufferQANZVECTOR3* destination)
{
    if (index < 0 || !source || !destination)
        return -1;
    QanZBufferINT8U value;
    if (FetchBytes(547, kTypeUNDEFINED, value) != 0)
        return -1;
    const uint8_t* v = value.GetData();
    const int64_t length = Count(value);
    if (length < 16)
        return -1;
    const int32_t sets = static_cast<int16_t>(GetINT16U(v, true));
    if (sets < 1 || index >= sets)
        return -1;
    int64_t at = 2;
    for (int32_t k = 0; k <= index; ++k) {
        // A wanted set beyond the data is no set at all.
        if (at + 2 > length) {
            source->DeleteFunc();
            destination->DeleteFunc();
            return -1;
        }
        const int32_t points = static_cast<int16_t>(GetINT16U(v + at, true));
        if (points <= 0 || at + 2 + 12 * static_cast<int64_t>(points) > length)
            return -1;
        if (k == index) {
            QanZBufferQANZVECTOR3 from(points, true);
            QanZBufferQANZVECTOR3 to(points, true);
            if (!from.GetData() || !to.GetData())
                return -1;
            for (int32_t i = 0; i < points; ++i) {
                const uint8_t* p = v + at + 2 + 12 * i;
                double q[6];
                for (int32_t j = 0; j < 6; ++j)
                    q[j] = static_cast<int16_t>(GetINT16U(p + 2 * j, true)) / 256.0;
                from.GetData()[i] = {q[1], q[2], q[0]};
                to.GetData()[i] = {q[4], q[5], q[3]};
            }
            *source = from;
            *destination = to;
            return 0;
        }
        at += 2 + 12 * static_cast<int64_t>(points);
    }
    return -1;
}

int16_t QanZTiffExifTorvex::GetPresetWBGainList(QanZBuffer<_VXR_WBPRESET_GAIN>& list)
{
    QanZBufferINT8U value;
    if (FetchBytes(557, kTypeUNDEFINED, value) != 0)
        return -1;
    const uint8_t* v = value.GetData();
    const int32_t length = Count(value);
    if (length < 81)
        return -1;
    const int32_t n = v[0];
    if (length < 1 + 9 * n)
        return -1;
    if (n == 0) {
        list.DeleteFunc();
        return 0;
    }
    if (!list.Alloc(n, true))
        return -1;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* e = v + 1 + 9 * i;
        const double green = (static_cast<double>(U16(e + 3)) + U16(e + 5)) / 16384.0;
        _VXR_WBPRESET_GAIN& g = list.GetData()[i];
        g.Kind = e[0];
        g.Green = green;
        g.RatioR = U16(e + 1) / 8192.0 / green;
        g.RatioB = U16(e + 7) / 8192.0 / green;
    }
    return 0;
}

int16_t QanZTiffExifTorvex::DecodeMatrix(QanZMatrix3* out, const QanZBufferINT8U& bytes, int32_t offset)
{
    if (!out || !bytes.GetData() || offset < 0 || static_cast<int64_t>(offset) + 18 > bytes.GetValidCount())
        return -1;
    const uint8_t* p = bytes.GetData() + offset;
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 3; ++c)
            out->m[r][c] = S16(p + 2 * (8 - r - 3 * c)) / 8192.0;
    return 0;
}

int16_t QanZTiffExifTorvex::GetColorMatrixList(uint32_t* count, QanZBufferQANZMATRIX3& matrices)
{
    if (!count)
        return -1;
    QanZBufferINT8U value;
    if (FetchBytes(539, kTypeUNDEFINED, value) != 0)
        return -1;
    const int64_t length = Count(value);
    if (length < 22)
        return -1;
    const uint32_t c = U32(value.GetData());
    // Matrices the value cannot hold are no matrices: no count, no list.
    if (length < 4 + 18 * static_cast<int64_t>(c) || c == 0 || !matrices.Alloc(static_cast<int32_t>(c), true)) {
        *count = 0;
        matrices.DeleteFunc();
        return -1;
    }
    *count = c;
    for (uint32_t i = 0; i < c; ++i) {
        QanZMatrix3 m;
        DecodeMatrix(&m, value, static_cast<int32_t>(4 + 18 * i));
        matrices.GetData()[i] = m;
    }
    return 0;
}

int16_t QanZTiffExifTorvex::GetToneTables(uint32_t* count, QanZBuffer<QanZBufferINT8U>& tables)
{
    if (!count)
        return -1;
    QanZBufferINT8U value;
    if (FetchBytes(1027, kTypeUNDEFINED, value) != 0)
        return -1;
    const int64_t length = Count(value);
    if (length < 8)
        return -1;
    const uint32_t t = U32(value.GetData());
    const uint32_t k = U32(value.GetData() + 4);
    *count = k;
    if (t == 0 || k == 0)
        return 0;
    // Two 32-bit factors: their product fits in 64 unsigned bits.
    if (static_cast<uint64_t>(t) * k != static_cast<uint64_t>(length - 8))
        return -1;
    if (!tables.Alloc(static_cast<int32_t>(k), true))
        return -1;
    for (uint32_t i = 0; i < k; ++i) {
        QanZBufferINT8U& table = tables.GetData()[i];
        if (!table.Alloc(static_cast<int32_t>(t), true))
            return -1;
        std::memcpy(table.GetData(), value.GetData() + 8 + static_cast<int64_t>(t) * i, t);
    }
    return 0;
}

int16_t QanZTiffExifTorvex::GetShadowCorrectFactors(int32_t* size, QanZBuffer<QanZBufferINT8U>& tables)
{
    if (!size)
        return -1;
    QanZBufferINT8U value;
    if (FetchBytes(1030, kTypeUNDEFINED, value) != 0)
        return -1;
    const uint8_t* v = value.GetData();
    const int64_t length = Count(value);
    if (length < 6)
        return -1;
    const int32_t n = S16(v);
    if (n < 1)
        return -1;
    int64_t sum = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (2 + 2 * static_cast<int64_t>(i) + 2 > length)
            return -10307;
        sum += S16(v + 2 + 2 * i);
    }
    if (2 + 2 * static_cast<int64_t>(n) + sum > length)
        return -1;
    if (!tables.Alloc(n, true))
        return -1;
    int64_t at = 2 + 2 * static_cast<int64_t>(n);
    bool lastAccepted = false;
    for (int32_t i = 0; i < n; ++i) {
        if (at + 16 > length)
            return -1;
        const int32_t bytes = S16(v + at + 4);
        const int32_t words = S16(v + at + 6);
        const uint32_t step = U32(v + at + 8);
        const uint32_t key = U32(v + at + 12);
        // At most 1024 words, and all of them inside the value.
        if (words < 0 || words > 1024 || at + 16 + 4 * static_cast<int64_t>(words) > length)
            return -1;
        lastAccepted = false;
        if (bytes == 4 * words && words > 0) {
            QanZBufferINT8U& table = tables.GetData()[i];
            if (!table.Alloc(bytes, true))
                return -1;
            uint32_t accumulator = 0;
            for (int32_t w = 0; w < words; ++w) {
                const uint32_t word = U32(v + at + 16 + 4 * w) ^ ~accumulator ^ key;
                accumulator += step;
                table.GetData()[4 * w] = static_cast<uint8_t>(word >> 24);
                table.GetData()[4 * w + 1] = static_cast<uint8_t>(word >> 16);
                table.GetData()[4 * w + 2] = static_cast<uint8_t>(word >> 8);
                table.GetData()[4 * w + 3] = static_cast<uint8_t>(word);
            }
            *size = bytes;
            lastAccepted = true;
        }
        at += 16 + 4 * static_cast<int64_t>(words);
    }
    return lastAccepted ? 0 : -1;
}

bool QanZTiffExifTorvex::HasShadowCorrectFactors()
{
    QanZBufferINT8U value;
    return FetchBytes(1030, kTypeUNDEFINED, value) == 0 && Count(value) > 5;
}

// --- Lens, image-area and capture records ----------------------------------------------

int16_t QanZTiffExifTorvex::GetLensCorrectionData(_VXR_LENS_CORRECTION* record)
{
    if (!record)
        return -1;
    QanZBufferINT8U value;
    if (FetchBytes(566, kTypeUNDEFINED, value) != 0 || Count(value) < 52)
        return -1;
    const uint8_t* v = value.GetData();
    const int32_t length = Count(value);
    _VXR_LENS_CORRECTION& r = *record;
    r.ModeA = v[0] >> 4;
    r.ModeB = v[0] & 15;
    for (int32_t i = 0; i < 3; ++i) {
        r.Ratio[i] = U16(v + 1 + 2 * i) / 1000.0;
        r.Centre[i] = S16(v + 7 + 2 * i) / 256.0;
        r.Distortion[i] = S16(v + 13 + 2 * i) / 16384.0;
        r.ColourA[i] = S16(v + 20 + 2 * i) / 65536.0;
        r.ColourB[i] = S16(v + 27 + 2 * i) / 65536.0;
    }
    r.DistortionScale = v[19] / 10.0;
    r.ColourAScale = v[26] / 10.0;
    r.ColourBScale = v[33] / 10.0;
    for (int32_t k = 0; k < 9; ++k)
        r.Matrix[k] = S16(v + 34 + 2 * k) / 8192.0;
    if (length >= 92) {
        r.ModeC = ModeOrUnset(v[52]);
        r.ValueC = U16(v + 53) / 1000.0;
        for (int32_t i = 0; i < 28; ++i)
            r.TableC[i] = v[55 + i] / 64.0;
        for (int32_t i = 28; i < 31; ++i)
            r.TableC[i] = 0.0;
        for (int32_t i = 31; i < 35; ++i)
            r.TableC[i] = v[83 + (i - 31)] / 64.0;
        for (int32_t i = 0; i < 3; ++i)
            r.LimitC[i] = (v[87 + i] + 1) / 8.0;
        r.GainC[0] = v[90] / 8.0;
        r.GainC[1] = v[91] / 8.0;
        if (IsZero(r.GainC[0]) || IsZero(r.GainC[1]))
            r.ModeC = 0;
    } else {
        r.ModeC = -1;
    }
    if (length >= 107) {
        r.ModeD = ModeOrUnset(v[92]);
        std::memcpy(r.RegionD, v + 93, 13);
    } else {
        r.ModeD = -1;
    }
    if (length >= 110) {
        r.ModeE = ModeOrUnset(v[107]);
        r.GainE[0] = v[108] / 8.0;
        r.GainE[1] = v[109] / 8.0;
        if (IsZero(r.GainE[0]) || IsZero(r.GainE[1]))
            r.ModeE = 0;
    } else {
        r.ModeE = -1;
    }
    return 0;
}

int16_t QanZTiffExifTorvex::GetFinishingSettings(int8_t r[19], int32_t cameraType)
{
    if (!r)
        return -1;
    QanZBufferINT8U value;
    if (FetchBytes(565, kTypeUNDEFINED, value) != 0 || Count(value) < 10)
        return -1;
    const uint8_t* v = value.GetData();
    const bool asStored = cameraType == 22 || (cameraType >= 26 && cameraType <= 29) ||
                          (cameraType >= 32 && cameraType <= 35) || cameraType == 37;
    r[0] = static_cast<int8_t>(v[0]);
    for (int32_t i = 1; i <= 5; ++i)
        r[i] = static_cast<int8_t>(asStored ? v[i] : static_cast<uint8_t>(v[i] - 4));
    for (int32_t i = 6; i <= 9; ++i)
        r[i] = static_cast<int8_t>(v[i]);
    if (Count(value) >= 19)
        for (int32_t i = 10; i < 19; ++i)
            r[i] = static_cast<int8_t>(v[i]);
    return 0;
}

int16_t QanZTiffExifTorvex::GetOpticalCentreRecord(QanZBufferINT8U* out)
{
    QanZBufferINT8U value;
    if (!out || FetchBytes(555, kTypeUNDEFINED, value) != 0 || Count(value) != 8)
        return -1;
    *out = value;
    return 0;
}

int16_t QanZTiffExifTorvex::GetImageAreas(_VXR_IMAGE_AREAS* record)
{
    QanZBufferINT8U value;
    if (!record || FetchBytes(573, kTypeUNDEFINED, value) != 0 || Count(value) < 20)
        return -1;
    const uint8_t* v = value.GetData();
    for (int32_t i = 0; i < 4; ++i) {
        record->Area[i] = U16(v + 2 * i);
        record->Valid[i] = U16(v + 8 + 2 * i);
    }
    record->Scalar = static_cast<int32_t>(U32(v + 16));
    return 0;
}

int16_t QanZTiffExifTorvex::GetRecordedArea(_VXR_RECORDED_AREA* record)
{
    QanZBufferINT8U value;
    if (!record || FetchBytes(574, kTypeUNDEFINED, value) != 0 || Count(value) < 8)
        return -1;
    const uint8_t* v = value.GetData();
    record->X = U16(v);
    record->Y = U16(v + 2);
    record->Width = U16(v + 4);
    record->Height = U16(v + 6);
    return 0;
}

int16_t QanZTiffExifTorvex::GetCaptureRecord(_VXR_CAPTURE_RECORD* record)
{
    if (!m_Block591Decoded) {
        QanZBufferINT8U value;
        if (FetchBytes(591, kTypeUNDEFINED, value) != 0 || Count(value) < 34)
            return -1;
        const uint8_t* v = value.GetData();
        _VXR_CAPTURE_RECORD c{};
        c.Mode = v[0];
        c.StepCode1 = v[1];
        c.StepCode2 = v[2];
        c.Setting4 = v[3];
        c.Value = U16(v + 4);
        for (int32_t i = 0; i < 7; ++i)
            c.Values[i] = static_cast<float>(U32(v + 6 + 4 * i));
        m_Block591 = c;
        m_Block591Decoded = true;
    }
    if (record)
        *record = m_Block591;
    return 0;
}

bool QanZTiffExifTorvex::HasCaptureRecord()
{
    if (!m_Block591Decoded)
        GetCaptureRecord(nullptr);
    return m_Block591Decoded;
}

int16_t QanZTiffExifTorvex::GetAFPointInfo(_VXR_AF_POINT_HEADER* header, QanZBuffer<_VXR_AF_POINT_INFO>* points)
{
    if (!m_AFPointInfoDecoded) {
        QanZBufferINT8U value;
        if (FetchBytes(1036, kTypeUNDEFINED, value) != 0 || Count(value) < 14)
            return -1;
        const uint8_t* v = value.GetData();
        const int32_t p = U16(v + 6);
        if (Count(value) < 14 + 14 * p)
            return -1;
        QanZBuffer<_VXR_AF_POINT_INFO> decoded;
        if (p > 0 && !decoded.Alloc(p, true))
            return -1;
        for (int32_t i = 0; i < p; ++i) {
            const uint8_t* e = v + 14 + 14 * i;
            _VXR_AF_POINT_INFO& a = decoded.GetData()[i];
            for (int32_t j = 0; j < 6; ++j)
                a.Value[j] = U16(e + 2 * j);
            a.Flag = static_cast<uint8_t>(U16(e + 12) & 0xFF);
            a.Reserved = 0;
        }
        m_AFPointHeader = {v[0], v[1], U16(v + 2), U16(v + 4), static_cast<uint16_t>(p), U16(v + 8)};
        if (p > 0)
            m_AFPointInfo = decoded;
        else
            m_AFPointInfo.DeleteFunc();
        m_AFPointInfoDecoded = true;
    }
    if (header)
        *header = m_AFPointHeader;
    if (points) {
        if (Count(m_AFPointInfo) > 0)
            *points = m_AFPointInfo;
        else
            points->DeleteFunc();
    }
    return 0;
}

bool QanZTiffExifTorvex::HasAFPointInfo()
{
    if (!m_AFPointInfoDecoded)
        GetAFPointInfo(nullptr, nullptr);
    return m_AFPointInfoDecoded;
}

int16_t QanZTiffExifTorvex::GetDigitalFilterHist(_VXR_DIGITAL_FILTER_HIST* record)
{
    if (!record)
        return -1;
    record->Word0 = 0;
    record->Word2 = 0;
    record->Byte4 = 0;
    QanZBufferINT8U value;
    if (FetchBytes(554, kTypeUNDEFINED, value) != 0)
        return -1;
    const uint8_t* v = value.GetData();
    const int32_t length = Count(value);
    if (length < 5 || (length - 5) % 17 != 0)
        return -1;
    const int16_t first = S16(v);
    if (first < 1)
        return -1;
    record->Word0 = first;
    record->Word2 = U16(v + 2);
    record->Byte4 = v[4];
    // The record holds 20 filters; more are not delivered.
    const int32_t count = std::min((length - 5) / 17, 20);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* e = v + 5 + 17 * i;
        record->Filter[i].Kind = e[0];
        if (e[0] != 0 && e[0] != 255)
            std::memcpy(record->Filter[i].Param, e + 1, 16);
    }
    record->Count = static_cast<int16_t>(count);
    return 0;
}

int16_t QanZTiffExifTorvex::GetRAWCompTable(_VXR_RAW_COMP_TABLE* record)
{
    if (!record)
        return -1;
    QanZBufferINT8U value;
    if (FetchBytes(544, kTypeUNDEFINED, value) != 0 || Count(value) < 53)
        return -1;
    const uint8_t* v = value.GetData();
    const uint16_t version = U16(v);
    record->Word[0] = version;
    if (version != 1 && version != 3)
        return -1;
    const int32_t n = version == 1 ? 13 : 15;
    // The codes and lengths of the version must lie inside the value.
    if (Count(value) < 14 + 3 * n)
        return -1;
    for (int32_t i = 1; i < 7; ++i)
        record->Word[i] = U16(v + 2 * i);
    for (int32_t i = 0; i < n; ++i) {
        record->Code[i] = U16(v + 14 + 2 * i);
        record->Length[i] = v[14 + 2 * n + i];
    }
    return 0;
}
