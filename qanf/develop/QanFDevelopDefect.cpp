#include "qanf/develop/QanFDevelopDefect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qany/storage/QanZStorageCache.h"
#include "qanbasiclibs/qany/storage/QanZStorageFile.h"

namespace {

constexpr int32_t kStitchReach = 3;
constexpr int32_t kStitchColumns = 2 * kStitchReach + 1;
// Per row: kStitchColumns columns x (3 passes x 2 borders).
constexpr int32_t kStitchPerRow = kStitchColumns * 6;

uint16_t ClampWord(int64_t v)
{
    return static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v);
}

size_t TableIndex(int32_t row, int32_t column, int32_t value)
{
    return (static_cast<size_t>(row) * _QanFDevelopDefectParam::kTableWidth + static_cast<size_t>(column)) *
               _QanFDevelopDefectParam::kTableValues +
           static_cast<size_t>(value);
}

bool InTable(int32_t row, int32_t column)
{
    return row >= 0 && row < _QanFDevelopDefectParam::kTableHeight && column >= 0 &&
           column < _QanFDevelopDefectParam::kTableWidth;
}

bool EnsureTable(_QanFDevelopDefectParam* record)
{
    if (!record->PixelTable.empty())
        return true;
    try {
        record->PixelTable.assign(static_cast<size_t>(_QanFDevelopDefectParam::kTableWidth) *
                                      _QanFDevelopDefectParam::kTableHeight * _QanFDevelopDefectParam::kTableValues,
                                  0);
    } catch (...) {
        return false;
    }
    return true;
}

bool EnsureStitch(_QanFDevelopDefectParam* record)
{
    if (!record->StitchSamples.empty())
        return true;
    try {
        record->StitchSamples.assign(static_cast<size_t>(_QanFDevelopDefectParam::kTableHeight) * kStitchPerRow, 0);
    } catch (...) {
        return false;
    }
    return true;
}

size_t StitchIndex(int32_t row, int32_t border, int32_t offset, int32_t pass)
{
    // pass 0 .. 2 for passes 9 .. 11.
    return static_cast<size_t>(row) * kStitchPerRow +
           static_cast<size_t>((border * 3 + pass) * kStitchColumns + offset + kStitchReach);
}

bool InWindow(const QanZRect& w, int32_t x, int32_t y)
{
    return x >= w.left && x < w.right && y >= w.top && y < w.bottom;
}

// The lines of a text storage, as the calibration files are read.
class TextLines {
public:
    explicit TextLines(QanZStorage* storage) : m_Reader(storage, 10, false) {}
    bool Next(std::string* line)
    {
        QanZString text;
        if (!m_Reader.GetString(text))
            return false;
        *line = text.GetText();
        return true;
    }

private:
    QanZStorageStrIO m_Reader;
};

} // namespace

int16_t QanFDevelopDefect::Initialize(int32_t* info)
{
    if (info) {
        info[0] = 1;
        info[1] = static_cast<int32_t>(sizeof(_QanFDevelopDefectParam));
    }
    return 0;
}

int16_t QanFDevelopDefect::Scan(const _QanFImageInfo* source, QanFLineSource input, void* user, void* param,
                                int32_t option)
{
    return Scan(source, input, user, static_cast<_QanFDevelopDefectParam*>(param), option, nullptr);
}

int16_t QanFDevelopDefect::GetDefaultParam(void* param)
{
    if (!param)
        return -1;
    *static_cast<_QanFDevelopDefectParam*>(param) = _QanFDevelopDefectParam();
    return 0;
}

int16_t QanFDevelopDefect::Open(const _QanFImageInfo* source, _QanFImageInfo* output, QanFLineSource input,
                                const void*)
{
    return Open(source, output, input, nullptr, nullptr);
}

int16_t QanFDevelopDefect::CheckBitsPerPixel(int32_t bitsPerPixel)
{
    return bitsPerPixel == 48 ? 0 : kQanFErrBitsPerPixel;
}

int16_t QanFDevelopDefect::Close()
{
    std::vector<_QANZPIXEL48>().swap(m_SourceLine);
    m_Ring.Free();
    return 0;
}

int16_t QanFDevelopDefect::End()
{
    std::vector<_QANZPIXEL48>().swap(m_SourceLine);
    return 0;
}

int16_t QanFDevelopDefect::Open(const _QanFImageInfo* source, _QanFImageInfo* output, QanFLineSource input,
                                _QanFDevelopDefectParam* record, const _QanFShotInfo* shot)
{
    if (!source)
        return -1;
    if (source->refuse)
        return kQanFErrRefused;
    if (const int16_t code = CheckBitsPerPixel(source->bitsPerPixel); code != 0)
        return code;
    if (!record || !input || source->width < 1 || source->height < 1)
        return -1;
    m_Record = record;
    m_HaveShot = shot != nullptr;
    if (shot)
        m_Shot = *shot;
    m_Info = *source;
    if (output)
        *output = *source;
    m_Input = input;
    m_LinesRead = 0;
    m_LinesDelivered = 0;
    try {
        m_SourceLine.assign(static_cast<size_t>(source->width), _QANZPIXEL48{0, 0, 0});
    } catch (...) {
        return kQanFErrNoMemory;
    }
    return m_Ring.Init(source->width, source->height, 2, [this](Pixel* out) { return FillLine(out); });
}

int32_t QanFDevelopDefect::BlockOf(int32_t column) const
{
    const int32_t b1 = m_Record->Border[0];
    const int32_t b2 = m_Record->Border[1];
    if (column < b1)
        return 0;
    if (column > b1 && column < b2)
        return 1;
    if (column > b2)
        return 2;
    return -1;
}

int16_t QanFDevelopDefect::FillLine(Pixel* out)
{
    const int16_t code = m_Input(m_Context, m_SourceLine.data());
    if (code != 0)
        return code;
    const int32_t r = m_LinesRead++;
    const int32_t width = m_Info.width;
    const _QanFDevelopDefectParam& rec = *m_Record;
    for (int32_t x = 0; x < width; ++x) {
        out[x].s[0] = m_SourceLine[static_cast<size_t>(x)].B;
        out[x].s[1] = m_SourceLine[static_cast<size_t>(x)].G;
        out[x].s[2] = m_SourceLine[static_cast<size_t>(x)].R;
        out[x].defectClass = 0;
    }
    if (rec.BlockB_Level != 4096 || rec.BlockC_Level != 4096) {
        for (int32_t x = rec.Border[0] < 0 ? 0 : rec.Border[0]; x < width; ++x) {
            const int32_t level = x < rec.Border[1] ? rec.BlockB_Level : rec.BlockC_Level;
            for (int c = 0; c < 3; ++c)
                out[x].s[c] = ClampWord(static_cast<int64_t>(out[x].s[c]) * level / 4096);
        }
    } else if (rec.FlatMeasured && !rec.PixelTable.empty()) {
        const bool stitch = rec.StitchSwitch && rec.StitchMeasured && !rec.StitchSamples.empty();
        const bool dark = rec.DarkSwitch && rec.DarkMeasured;
        const int32_t shotISO = m_HaveShot ? m_Shot.Code55 : 10;
        const double shutter = m_HaveShot ? m_Shot.ExposureFactor : 0.0;
        // The dark passes for the shot's sensitivity: 3/4, 5/6 or 7/8.
        const int32_t firstDark = shotISO < 13 ? 0 : shotISO < 16 ? 2 : 4;
        const int32_t g = static_cast<int32_t>(
            std::floor(std::pow(2.0, (rec.StitchISO[0] - shotISO) / 3.0) * 4096.0 + 0.5));
        for (int32_t x = 0; x < width; ++x) {
            if (!InTable(r, x))
                continue;
            const int32_t phase = Phase(r, x);
            const int32_t v = out[x].s[PhaseChannel(phase)];
            bool stitched = false;
            for (int32_t b = 0; stitch && b < 2 && !stitched; ++b) {
                const int32_t offset = x - rec.Border[b];
                if (offset < -kStitchReach || offset > kStitchReach)
                    continue;
                int32_t L[3];
                for (int p = 0; p < 3; ++p) {
                    const int32_t left = rec.StitchLevel[b][phase][p];
                    const int32_t right = rec.StitchLevel[b + 1][phase][p];
                    L[p] = offset < 0 ? left : offset > 0 ? right : (left + right) / 2;
                }
                int64_t s[3];
                for (int p = 0; p < 3; ++p)
                    s[p] = rec.StitchSamples[StitchIndex(r, b, offset, p)];
                const int64_t scaled = static_cast<int64_t>(g) * v / 4096;
                int64_t result;
                if (scaled <= s[0])
                    result = s[0] <= 0 ? 0 : static_cast<int64_t>(L[0]) * v / s[0];
                else if (scaled <= s[1])
                    result = s[1] <= s[0] ? L[0] : L[0] + (L[1] - L[0]) * (v - s[0]) / (s[1] - s[0]);
                else
                    result = s[2] <= s[1] ? L[1] : L[1] + (L[2] - L[1]) * (v - s[1]) / (s[2] - s[1]);
                for (int c = 0; c < 3; ++c)
                    out[x].s[c] = ClampWord(result);
                stitched = true;
            }
            if (!stitched) {
                const int32_t gain = rec.PixelTable[TableIndex(r, x, 0)];
                if (gain != 0) {
                    for (int c = 0; c < 3; ++c)
                        out[x].s[c] = ClampWord(static_cast<int64_t>(gain) * out[x].s[c] / 4096);
                }
            }
            if (dark) {
                const double t1 = rec.DarkFrames[firstDark].ShutterSpeed;
                const double t2 = rec.DarkFrames[firstDark + 1].ShutterSpeed;
                const double d1 = rec.PixelTable[TableIndex(r, x, 1 + firstDark)];
                const double d2 = rec.PixelTable[TableIndex(r, x, 2 + firstDark)];
                double d;
                if (shutter <= t1)
                    d = t1 > 0.0 ? d1 * shutter / t1 : d1;
                else
                    d = t1 != t2 ? (d1 - d2) * (shutter - t1) / (t1 - t2) + d1 : d1;
                const int64_t subtract = static_cast<int64_t>(d);
                for (int c = 0; c < 3; ++c)
                    out[x].s[c] = ClampWord(out[x].s[c] - subtract);
            }
        }
    }
    // The list is sorted by row: the run of row r.
    const int32_t count = std::clamp(rec.DefectCount, 0, _QanFDevelopDefectParam::kMaxDefects);
    const auto* first = std::lower_bound(rec.Defects, rec.Defects + count, r,
                                         [](const _QanFDevelopDefectParam::Defect& d, int32_t row) { return d.y < row; });
    for (const auto* d = first; d < rec.Defects + count && d->y == r; ++d) {
        if (d->x < 0 || d->x >= width)
            continue;
        const int32_t deviation = std::abs(d->value - 100);
        out[d->x].defectClass = deviation > rec.Class3Threshold ? 3 : deviation > rec.Class2Threshold ? 2 : 1;
    }
    return 0;
}

int16_t QanFDevelopDefect::GetLine(void* context, void* line)
{
    if (!m_Record || !line)
        return -1;
    m_Context = context;
    const int32_t y = m_LinesDelivered;
    if (const int16_t code = m_Ring.Advance(y); code != 0)
        return code;
    auto* out = static_cast<_QANZPIXEL48*>(line);
    const Pixel* row = m_Ring.Row(y, 0);
    for (int32_t x = 0; x < m_Info.width; ++x) {
        Pixel p = row[x];
        if (p.defectClass != 0)
            Interpolate(y, x, &p);
        out[x] = {p.s[0], p.s[1], p.s[2]};
    }
    ++m_LinesDelivered;
    return 0;
}

bool QanFDevelopDefect::GradientsPass(const Pixel* row, int32_t x) const
{
    const int32_t width = m_Info.width;
    if (x < 3 || x >= width - 4)
        return true;
    auto p = [row](int32_t i) { return static_cast<int32_t>(row[i].s[0]); };
    const int32_t wide = m_Record->WideGradientLimit;
    const int32_t narrow = m_Record->NarrowGradientLimit;
    return p(x + 3) - p(x - 1) <= wide && p(x + 2) - p(x - 2) <= wide && p(x - 1) - p(x - 3) <= narrow &&
           p(x + 4) - p(x + 2) <= narrow;
}

void QanFDevelopDefect::Interpolate(int32_t y, int32_t x, Pixel* pixel)
{
    const int32_t width = m_Info.width;
    const Pixel* current = m_Ring.Row(y, 0);
    bool replace = false;
    switch (pixel->defectClass) {
    case 1:
        replace = GradientsPass(current, x);
        break;
    case 2: {
        replace = GradientsPass(current, x);
        if (!replace) {
            // An outlier against up to three clean same-colour pixels on each side.
            int32_t low = 65536;
            int32_t high = -1;
            for (int32_t step : {-2, 2}) {
                int32_t found = 0;
                for (int32_t i = x + step; i >= 0 && i < width && found < 3; i += step) {
                    if (current[i].defectClass == 0) {
                        low = std::min<int32_t>(low, current[i].s[0]);
                        high = std::max<int32_t>(high, current[i].s[0]);
                        ++found;
                    }
                }
            }
            replace = high >= 0 && (pixel->s[0] < low || pixel->s[0] > high);
        }
        break;
    }
    default:
        replace = true;
        break;
    }
    if (!replace)
        return;
    int64_t sum[3] = {0, 0, 0};
    int32_t n = 0;
    auto add = [&sum, &n](const Pixel& p) {
        for (int c = 0; c < 3; ++c)
            sum[c] += p.s[c];
        ++n;
    };
    for (int32_t dy : {-2, 0, 2}) {
        const Pixel* row = m_Ring.Row(y, dy);
        for (int32_t dx : {-2, 0, 2}) {
            if (dy == 0 && dx == 0)
                continue;
            const int32_t i = std::clamp(x + dx, 0, width - 1);
            if (row[i].defectClass == 0)
                add(row[i]);
        }
    }
    if (n < 4) {
        for (int32_t step : {-2, 2}) {
            const int32_t near = x + step;
            if (near >= 0 && near < width && current[near].defectClass == 0)
                continue;
            for (int32_t i = x + 2 * step; i >= 0 && i < width; i += step) {
                if (current[i].defectClass == 0) {
                    add(current[i]);
                    break;
                }
            }
        }
    }
    if (n == 0)
        return;
    for (int c = 0; c < 3; ++c)
        pixel->s[c] = static_cast<uint16_t>(sum[c] / n);
}

int16_t QanFDevelopDefect::Scan(const _QanFImageInfo* source, QanFLineSource input, void* user,
                                _QanFDevelopDefectParam* record, int32_t pass, const _QanFShotInfo* shot)
{
    if (!source || !input || !record)
        return -1;
    if (pass < 0 || pass > 11)
        return 0;
    const int32_t width = source->width;
    const int32_t height = source->height;
    if (width < 1 || height < 1)
        return -1;
    std::vector<_QANZPIXEL48> line;
    try {
        line.assign(static_cast<size_t>(width), _QANZPIXEL48{0, 0, 0});
    } catch (...) {
        return kQanFErrNoMemory;
    }
    auto value = [&line](int32_t row, int32_t x) {
        const _QANZPIXEL48& p = line[static_cast<size_t>(x)];
        const int32_t channel = PhaseChannel(Phase(row, x));
        return static_cast<int32_t>(channel == 0 ? p.B : channel == 1 ? p.G : p.R);
    };
    auto blockOf = [record](int32_t x) {
        if (x < record->Border[0])
            return 0;
        if (x > record->Border[0] && x < record->Border[1])
            return 1;
        return x > record->Border[1] ? 2 : -1;
    };
    const QanZRect& area = record->ScanArea;
    if (pass == 0 || pass == 1) {
        int64_t sums[3][4] = {};
        int64_t counts[3][4] = {};
        if (pass == 1)
            record->DefectCount = 0;
        const int32_t rows = std::min(area.bottom, height);
        for (int32_t y = 0; y < rows; ++y) {
            if (const int16_t code = input(user, line.data()); code != 0)
                return code;
            if (y < area.top)
                continue;
            for (int32_t x = std::max(area.left, 0); x < std::min(area.right, width); ++x) {
                const int32_t block = blockOf(x);
                if (block < 0)
                    continue;
                const int32_t phase = Phase(y, x);
                const int32_t p = value(y, x);
                if (pass == 0) {
                    sums[block][phase] += p;
                    ++counts[block][phase];
                    continue;
                }
                const int32_t mean = record->BlockMean[block][phase];
                // A block without a mean (a black frame) lists nothing.
                if (mean <= 0)
                    continue;
                const int32_t w = static_cast<int32_t>(100LL * p / mean);
                if (std::abs(w - 100) > record->DefectThreshold) {
                    if (record->DefectCount < _QanFDevelopDefectParam::kMaxDefects)
                        record->Defects[record->DefectCount++] = {x, y, w};
                } else if (InWindow(record->Window[block], x, y)) {
                    sums[block][0] += p;
                    ++counts[block][0];
                }
            }
        }
        if (pass == 0) {
            for (int b = 0; b < 3; ++b) {
                for (int ph = 0; ph < 4; ++ph)
                    record->BlockMean[b][ph] = counts[b][ph] > 0 ? static_cast<int32_t>(sums[b][ph] / counts[b][ph]) : 0;
            }
        } else {
            // Windows without clean pixels leave their block's level as it was.
            auto level = [&](int b) -> int32_t {
                const double a = static_cast<double>(sums[0][0]) / static_cast<double>(counts[0][0]);
                const double m = static_cast<double>(sums[b][0]) / static_cast<double>(counts[b][0]);
                const double l = std::floor(4096.0 * a / m + 0.5);
                return static_cast<int32_t>(std::clamp(l, -2147483648.0, 2147483647.0));
            };
            if (counts[0][0] > 0 && counts[1][0] > 0 && sums[1][0] > 0)
                record->BlockB_Level = level(1);
            if (counts[0][0] > 0 && counts[2][0] > 0 && sums[2][0] > 0)
                record->BlockC_Level = level(2);
        }
        return 0;
    }
    const bool tablePass = pass <= 8;
    if (tablePass ? !EnsureTable(record) : !EnsureStitch(record))
        return kQanFErrNoMemory;
    if (pass >= 3 && pass <= 8) {
        _QanFDevelopDefectParam::DarkFrame& frame = record->DarkFrames[pass - 3];
        frame.ISO = shot ? shot->Code55 : 10;
        frame.ShutterSpeed = shot ? shot->ExposureFactor : pass % 2 == 1 ? 8.0 : 32.0;
    } else if (pass >= 9) {
        record->StitchISO[pass - 9] = shot ? shot->Code55 : 10;
    }
    int64_t stitchSums[3][4] = {};
    int64_t stitchCounts[3][4] = {};
    for (int32_t y = 0; y < height; ++y) {
        if (const int16_t code = input(user, line.data()); code != 0)
            return code;
        if (pass == 2 || tablePass) {
            for (int32_t x = 0; x < width; ++x) {
                if (!InTable(y, x))
                    continue;
                const int32_t p = value(y, x);
                if (pass == 2) {
                    const int64_t gain = p == 0 ? 65535 : static_cast<int64_t>(record->FlatTarget[Phase(y, x)]) * 4096 / p;
                    record->PixelTable[TableIndex(y, x, 0)] = ClampWord(std::min<int64_t>(gain, 65535));
                } else {
                    record->PixelTable[TableIndex(y, x, pass - 2)] = ClampWord(p);
                }
            }
            continue;
        }
        if (y < _QanFDevelopDefectParam::kTableHeight) {
            for (int32_t b = 0; b < 2; ++b) {
                for (int32_t offset = -kStitchReach; offset <= kStitchReach; ++offset) {
                    const int32_t x = record->Border[b] + offset;
                    if (x >= 0 && x < width)
                        record->StitchSamples[StitchIndex(y, b, offset, pass - 9)] = ClampWord(value(y, x));
                }
            }
        }
        for (int32_t b = 0; b < 3; ++b) {
            const QanZRect& w = record->Window[b];
            if (y < w.top || y >= w.bottom)
                continue;
            for (int32_t x = std::max(w.left, 0); x < std::min(w.right, width); ++x) {
                stitchSums[b][Phase(y, x)] += value(y, x);
                ++stitchCounts[b][Phase(y, x)];
            }
        }
    }
    if (pass == 2) {
        record->FlatMeasured = 1;
    } else if (tablePass) {
        record->DarkMeasured = 1;
    } else {
        for (int32_t b = 0; b < 3; ++b) {
            for (int32_t ph = 0; ph < 4; ++ph)
                record->StitchLevel[b][ph][pass - 9] =
                    stitchCounts[b][ph] > 0 ? static_cast<int32_t>(stitchSums[b][ph] / stitchCounts[b][ph]) : 0;
        }
        record->StitchMeasured = 1;
    }
    return 0;
}

int16_t QanFDevelopDefect::ReadDefectList(QanZStorage* storage, _QanFDevelopDefectParam* record)
{
    if (!record)
        return -1;
    record->DefectCount = 0;
    if (!storage)
        return 0;
    TextLines lines(storage);
    std::string line;
    bool full = false;
    while (!full && lines.Next(&line)) {
        if (line.size() < 2 || line[0] != ' ' || line[1] != '1')
            continue;
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
        if (std::sscanf(line.c_str() + 2, "%d %d %d %d", &left, &top, &right, &bottom) != 4)
            continue;
        if (left < 1 || top < 1 || right < 1 || bottom < 1)
            continue;
        for (int y = top - 1; y <= bottom - 1 && !full; ++y) {
            for (int x = left - 1; x <= right - 1; ++x) {
                if (record->DefectCount >= _QanFDevelopDefectParam::kMaxDefects) {
                    full = true;
                    break;
                }
                record->Defects[record->DefectCount++] = {x, y, record->Class3Threshold + 1};
            }
        }
    }
    std::stable_sort(record->Defects, record->Defects + record->DefectCount,
                     [](const _QanFDevelopDefectParam::Defect& a, const _QanFDevelopDefectParam::Defect& b) {
                         return a.y != b.y ? a.y < b.y : a.x < b.x;
                     });
    return 0;
}

int16_t QanFDevelopDefect::ReadFlatTargets(QanZStorage* storage, _QanFDevelopDefectParam* record)
{
    if (!storage || !record)
        return -1;
    TextLines lines(storage);
    std::string line;
    static constexpr char kKey[] = "R,GinR,B,GinB=";
    while (lines.Next(&line)) {
        if (line.size() < 14 || strncasecmp(line.c_str(), kKey, 14) != 0)
            continue;
        int r = 0;
        int gr = 0;
        int b = 0;
        int gb = 0;
        if (std::sscanf(line.c_str() + 14, "%d%*[, \t]%d%*[, \t]%d%*[, \t]%d", &r, &gr, &b, &gb) != 4)
            continue;
        record->FlatTarget[3] = r;
        record->FlatTarget[1] = gr;
        record->FlatTarget[0] = b;
        record->FlatTarget[2] = gb;
        return 0;
    }
    return -1;
}

int16_t QanFDevelopDefect::ReadBlockBorders(QanZStorage* storage, _QanFDevelopDefectParam* record)
{
    if (!storage || !record)
        return -1;
    TextLines lines(storage);
    std::string line;
    while (lines.Next(&line)) {
        int b1 = 0;
        int b2 = 0;
        if (std::sscanf(line.c_str(), "%d%*[, \t]%d", &b1, &b2) != 2)
            continue;
        record->Border[0] = b1;
        record->Border[1] = b2;
        const int32_t centres[3] = {b1 / 2, (b1 + b2) / 2, (b2 + _QanFDevelopDefectParam::kTableWidth) / 2};
        for (int i = 0; i < 3; ++i)
            record->Window[i] = QanZRect(centres[i] - 15, 1008, centres[i] + 15, 1038);
        return 0;
    }
    return -1;
}

int16_t QanFDevelopDefect::WriteFlawFile(const char* path, const _QanFDevelopDefectParam* record)
{
    if (!path || !record)
        return -1;
    std::string text =
        "Comments=QAN-TEST\nCameraModel=Contax N1 digital\nCameraSN=EF123Q03\nNoteA=\nNoteB=\nNoteC=for\n"
        "NoteD=Contax\nXYOfstMosaic=1 0\n";
    const int32_t count = std::clamp(record->DefectCount, 0, _QanFDevelopDefectParam::kMaxDefects);
    for (int32_t i = 0; i < count;) {
        int32_t j = i;
        while (j + 1 < count && record->Defects[j + 1].y == record->Defects[i].y &&
               record->Defects[j + 1].x == record->Defects[j].x + 1)
            ++j;
        char flaw[64];
        std::snprintf(flaw, sizeof flaw, "Flaw=1 %4d %4d %4d %4d\n", record->Defects[i].x + 1,
                      record->Defects[i].y + 1, record->Defects[j].x + 1, record->Defects[j].y + 1);
        text += flaw;
        i = j + 1;
    }
    const QanZString name(path);
    QanZStorageFile file(&name);
    if (file.CreateOpen(QanZFile4html::kModeWrite) != 0)
        return -1;
    const int16_t written = file.WriteBytes(text.data(), static_cast<int32_t>(text.size()));
    const int16_t closed = file.Close();
    return written == 0 && closed == 0 ? 0 : -1;
}
