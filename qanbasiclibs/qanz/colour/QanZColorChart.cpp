// Colour chart: the definition text, the scan-result INI section, the patch and
// scan-record accessors and the patch colour estimators.
#include "qanbasiclibs/qanz/colour/QanZColorChart.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

#include "qanbasiclibs/qanz/colour/QanZColorCIE.h"
#include "qanbasiclibs/qany/storage/QanZIniFileIO.h"
#include "qanbasiclibs/qany/storage/QanZStorageCache.h"

namespace {

constexpr const char* kScanSection = "SCANRESULT";
constexpr const char* kScanSectionUtf8 = "UTF8_SCANRESULT";
constexpr int32_t kDefaultScanCount = 24;

bool IsSeparator(char c)
{
    return c == ' ' || c == '\t' || c == ',';
}

// Numbers of a definition line, separated by one or more blanks, tabs or
// commas, read in the C locale.
class Fields {
public:
    explicit Fields(const char* text) : m_Text(text) {}

    bool Int(int32_t* out)
    {
        std::string_view token;
        if (!Next(&token))
            return false;
        const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), *out);
        return error == std::errc() && end == token.data() + token.size();
    }

    bool Real(double* out)
    {
        std::string_view token;
        if (!Next(&token))
            return false;
        const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), *out);
        return error == std::errc() && end == token.data() + token.size() && std::isfinite(*out);
    }

    const char* Rest() const { return m_Text; }

private:
    bool Next(std::string_view* token)
    {
        while (IsSeparator(*m_Text))
            ++m_Text;
        const char* start = m_Text;
        while (*m_Text && !IsSeparator(*m_Text))
            ++m_Text;
        *token = std::string_view(start, static_cast<size_t>(m_Text - start));
        return !token->empty();
    }

    const char* m_Text;
};

// The value after key when the line begins with it (letter case ignored).
const char* ValueOf(const char* line, const char* key)
{
    int32_t length = 0;
    if (QanZString::StrNICmpPrefix(line, key, &length) != 0)
        return nullptr;
    return line + length;
}

bool ReadInts(const char* value, int32_t* out, int32_t count)
{
    Fields fields(value);
    for (int32_t i = 0; i < count; ++i) {
        if (!fields.Int(&out[i]))
            return false;
    }
    return true;
}

bool FitsInt32(int64_t v)
{
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

struct Header {
    QanZString name;
    QanZColorRect rect;
    int32_t columns = -1, rows = -1;
    int32_t topLeft[2] = {-1, -1};
    int32_t bottomRight[2] = {-1, -1};
    int32_t size[2] = {-1, -1};

    bool Complete() const
    {
        return rect.right - static_cast<int64_t>(rect.left) > 0 && rect.bottom - static_cast<int64_t>(rect.top) > 0 &&
               columns >= 2 && rows >= 2 && topLeft[0] >= 0 && topLeft[1] >= 0 && bottomRight[0] >= 0 &&
               bottomRight[1] >= 0 && size[0] > 0 && size[1] > 0 &&
               static_cast<int64_t>(columns) * rows <= QanZColorChart::kMaxPatches;
    }
};

// One "TargetColor=" value into the patch grid; false when it does not read
// completely or names a cell outside the grid.
bool ReadTarget(const char* value, const Header& h, QanZColorPatch* patches)
{
    while (*value == ' ' || *value == '\t')
        ++value;
    QanZColorPatch patch;
    int32_t column, row;
    double c[3];
    int32_t length = 0;
    if (QanZString::StrNICmpPrefix(value, "GRAY", &length) == 0 && IsSeparator(value[length])) {
        Fields fields(value + length);
        if (!fields.Int(&column) || !fields.Int(&row) || !fields.Real(&c[0]))
            return false;
        Fields more(fields.Rest());
        if (more.Real(&c[1])) {
            if (!more.Real(&c[2]))
                return false;
        } else {
            c[1] = c[2] = c[0];
        }
        patch.Gray = true;
        patch.Fact = 1.0;
    } else {
        Fields fields(value);
        if (!fields.Real(&patch.Fact) || !fields.Int(&column) || !fields.Int(&row) || !fields.Real(&c[0]) ||
            !fields.Real(&c[1]) || !fields.Real(&c[2]))
            return false;
    }
    if (column < 0 || column >= h.columns || row < 0 || row >= h.rows)
        return false;
    patch.TargetColor[0] = c[2];
    patch.TargetColor[1] = c[1];
    patch.TargetColor[2] = c[0];
    const int64_t cx = h.topLeft[0] + (static_cast<int64_t>(h.bottomRight[0]) - h.topLeft[0]) * column / (h.columns - 1);
    const int64_t cy = h.topLeft[1] + (static_cast<int64_t>(h.bottomRight[1]) - h.topLeft[1]) * row / (h.rows - 1);
    const int64_t w = h.size[0], ht = h.size[1];
    const int64_t left = cx - w / 2, right = cx + w - w / 2, top = cy - ht / 2, bottom = cy + ht - ht / 2;
    if (!FitsInt32(left) || !FitsInt32(right) || !FitsInt32(top) || !FitsInt32(bottom))
        return false;
    patch.Rect = QanZColorRect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                               static_cast<int32_t>(bottom)};
    patches[column + h.columns * row] = patch;
    return true;
}

int32_t UsedCount(const QanZBuffer<QanZColorPatch>& b)
{
    return b.GetData() ? b.GetValidCount() : 0;
}

int32_t UsedCount(const QanZBuffer<QanZColorPatchScan>& b)
{
    return b.GetData() ? b.GetValidCount() : 0;
}

template <class T>
int16_t CopyInto(QanZBuffer<T>& buffer, const T* items, int32_t count)
{
    buffer.DeleteFunc();
    if (!items || count <= 0)
        return 0;
    T* data = buffer.Alloc(count, true);
    if (!data)
        return -1;
    for (int32_t i = 0; i < count; ++i)
        data[i] = items[i];
    return 0;
}

} // namespace

// --- QanZColorPatchScan ----------------------------------------------------------------

void QanZColorPatchScan::ClearResults()
{
    for (int32_t c = 0; c < 3; ++c)
        Sum[c] = 0.0;
    Count = 0;
    OverCount = 0;
    CorrectColor[0] = -1.0;
    CorrectColor[1] = CorrectColor[2] = 0.0;
    for (int32_t k = 0; k < kBins; ++k) {
        BinCount[k] = 0;
        BinSum[k][0] = BinSum[k][1] = BinSum[k][2] = 0.0;
    }
}

double QanZColorPatchScan::MeanBrightness(int32_t bin) const
{
    const double sum = BinSum[bin][0] + BinSum[bin][1] + BinSum[bin][2];
    return BinCount[bin] > 1 ? sum / BinCount[bin] : sum;
}

void QanZColorPatchScan::AddToBins(double c0, double c1, double c2)
{
    const double e = c0 + c1 + c2;
    auto putAt = [&](int32_t k) {
        BinSum[k][0] = c0;
        BinSum[k][1] = c1;
        BinSum[k][2] = c2;
        BinCount[k] = 1;
    };
    auto shiftUp = [&](int32_t from, int32_t last) {
        for (int32_t k = last; k > from; --k) {
            BinCount[k] = BinCount[k - 1];
            for (int32_t c = 0; c < 3; ++c)
                BinSum[k][c] = BinSum[k - 1][c];
        }
    };
    if (Count < kBins) {
        int32_t filled = 0;
        while (filled < kBins && BinCount[filled] > 0)
            ++filled;
        int32_t k = 0;
        while (k < filled && MeanBrightness(k) <= e)
            ++k;
        if (filled == kBins)
            return;
        shiftUp(k, filled);
        putAt(k);
        return;
    }
    double nearest = 1e10, smallestGap = 1e10;
    int32_t kStar = 0, jStar = 1;
    double mean[kBins];
    for (int32_t k = 0; k < kBins; ++k)
        mean[k] = MeanBrightness(k);
    for (int32_t k = 0; k < kBins; ++k) {
        const double d = std::fabs(mean[k] - e);
        if (d < nearest) {
            nearest = d;
            kStar = k;
        }
    }
    for (int32_t k = 1; k < kBins; ++k) {
        const double g = mean[k] - mean[k - 1];
        if (g < smallestGap) {
            smallestGap = g;
            jStar = k;
        }
    }
    if (nearest <= smallestGap) {
        for (int32_t c = 0; c < 3; ++c)
            BinSum[kStar][c] += c == 0 ? c0 : c == 1 ? c1 : c2;
        ++BinCount[kStar];
        return;
    }
    // Merge the two closest clusters to make room, then insert the pixel in
    // brightness order.
    BinCount[jStar - 1] += BinCount[jStar];
    for (int32_t c = 0; c < 3; ++c)
        BinSum[jStar - 1][c] += BinSum[jStar][c];
    for (int32_t k = jStar; k < kBins - 1; ++k) {
        BinCount[k] = BinCount[k + 1];
        for (int32_t c = 0; c < 3; ++c)
            BinSum[k][c] = BinSum[k + 1][c];
    }
    int32_t k = 0;
    while (k < kBins - 1 && MeanBrightness(k) <= e)
        ++k;
    shiftUp(k, kBins - 1);
    putAt(k);
}

int16_t QanZColorPatchScan::GetMeanColor(double out[3]) const
{
    if (Count <= 0)
        return -1;
    for (int32_t c = 0; c < 3; ++c)
        out[c] = Sum[c] / Count;
    return 0;
}

int16_t QanZColorPatchScan::GetMedianColor(double out[3]) const
{
    if (Count <= 0)
        return -1;
    int32_t bin = kBins - 1;
    int64_t total = 0;
    for (int32_t k = 0; k < kBins; ++k) {
        total += BinCount[k];
        if (total > Count / 2) {
            bin = k;
            break;
        }
    }
    if (BinCount[bin] <= 0)
        return -1;
    for (int32_t c = 0; c < 3; ++c)
        out[c] = BinSum[bin][c] / BinCount[bin];
    return 0;
}

int16_t QanZColorPatchScan::GetModeColor(double out[3]) const
{
    if (Count <= 0)
        return -1;
    int32_t bin = 0;
    for (int32_t k = 1; k < kBins; ++k) {
        if (BinCount[k] > BinCount[bin])
            bin = k;
    }
    if (BinCount[bin] <= 0)
        return -1;
    for (int32_t c = 0; c < 3; ++c)
        out[c] = BinSum[bin][c] / BinCount[bin];
    return 0;
}

int16_t QanZColorPatchScan::EstimateColor(int32_t estimator, double out[3]) const
{
    if (estimator == 1)
        return GetMedianColor(out);
    if (estimator == 2)
        return GetModeColor(out);
    return GetMeanColor(out);
}

int16_t QanZColorPatchScan::WriteIni(QanZIniFileIOSection* section, const char* key) const
{
    if (!section || !key)
        return -1;
    const double values[5] = {static_cast<double>(Count), static_cast<double>(OverCount), Sum[0], Sum[1], Sum[2]};
    return section->SetDoubleArray(key, values, 5);
}

int16_t QanZColorPatchScan::ReadIni(QanZIniFileIOSection* section, const char* key, bool useAsTargets)
{
    if (!section || !key)
        return -1;
    double v[5];
    if (section->GetDoubleArray(key, v, 5) < 5)
        return -1;
    for (double x : v) {
        if (!std::isfinite(x))
            return -1;
    }
    auto round = [](double x, int32_t* out) {
        const double r = std::floor(x + 0.5);
        if (r < std::numeric_limits<int32_t>::min() || r > std::numeric_limits<int32_t>::max())
            return false;
        *out = static_cast<int32_t>(r);
        return true;
    };
    if (useAsTargets) {
        int32_t n;
        if (!round(v[0], &n) || n <= 0)
            return -1;
        for (int32_t c = 0; c < 3; ++c)
            Patch.TargetColor[c] = v[2 + c] / n;
        return 0;
    }
    int32_t count, over;
    if (!round(v[0], &count) || !round(v[1], &over))
        return -1;
    Count = count;
    OverCount = over;
    for (int32_t c = 0; c < 3; ++c)
        Sum[c] = v[2 + c];
    return 0;
}

// --- QanZColorChart: life and accessors ---------------------------------------------------

QanZColorChart::QanZColorChart() = default;

QanZColorChart::QanZColorChart(const QanZColorChart& other)
{
    CopyFrom(other);
}

QanZColorChart::~QanZColorChart() = default;

int16_t QanZColorChart::CopyFrom(const QanZColorChart& other)
{
    if (this == &other)
        return 0;
    ChartName = other.ChartName;
    ChartRect = other.ChartRect;
    bCIExyY = other.bCIExyY;
    WhiteXYZ = other.WhiteXYZ;
    ToXYZ = other.ToXYZ;
    PixelFormat = other.PixelFormat;
    Profile = other.Profile;
    CurrentLine = other.CurrentLine;
    ImageRect = other.ImageRect;
    for (int32_t i = 0; i < 4; ++i)
        ScanArea[i] = other.ScanArea[i];
    const int16_t a = CopyInto(m_Patches, other.m_Patches.GetData(), UsedCount(other.m_Patches));
    const int16_t b = CopyInto(m_Scans, other.m_Scans.GetData(), UsedCount(other.m_Scans));
    return a != 0 ? a : b;
}

int32_t QanZColorChart::GetPatchCount() const
{
    return UsedCount(m_Patches);
}

int32_t QanZColorChart::GetScanCount() const
{
    return UsedCount(m_Scans);
}

int32_t QanZColorChart::GetPatch(QanZColorPatch* out, int32_t index) const
{
    if (!out || index < 0 || index >= GetPatchCount())
        return -1;
    *out = m_Patches.GetData()[index];
    return 0;
}

int32_t QanZColorChart::SetPatch(const QanZColorPatch& patch, int32_t index)
{
    if (index < 0 || index >= GetPatchCount())
        return -1;
    m_Patches.GetData()[index] = patch;
    return 0;
}

int16_t QanZColorChart::SetPatches(const QanZColorPatch* patches, int32_t count)
{
    return CopyInto(m_Patches, patches, count);
}

int16_t QanZColorChart::GetScan(QanZColorPatchScan* out, int32_t index) const
{
    if (!out || index < 0 || index >= GetScanCount())
        return -1;
    *out = m_Scans.GetData()[index];
    return 0;
}

int16_t QanZColorChart::SetScan(const QanZColorPatchScan& scan, int32_t index)
{
    if (index < 0 || index >= GetScanCount())
        return -1;
    m_Scans.GetData()[index] = scan;
    return 0;
}

int16_t QanZColorChart::SetScans(const QanZColorPatchScan* scans, int32_t count)
{
    return CopyInto(m_Scans, scans, count);
}

const _QANZVECTOR3* QanZColorChart::GetWhite() const
{
    const bool zero = WhiteXYZ.x == 0.0 && WhiteXYZ.y == 0.0 && WhiteXYZ.z == 0.0;
    return bCIExyY && !zero ? &WhiteXYZ : nullptr;
}

const QanZMatrix3* QanZColorChart::GetToXYZ() const
{
    return bCIExyY && !ToXYZ.IsZero() ? &ToXYZ : nullptr;
}

// --- Definition ---------------------------------------------------------------------------

int16_t QanZColorChart::ReadDefinition(QanZStorage* storage)
{
    if (!storage)
        return -1;
    bCIExyY = false;
    Header header;
    bool anyLine = false;
    bool inTargets = false;
    QanZStorageStrIO lines(storage, 16, false);
    QanZString text;
    while (lines.GetString(text)) {
        anyLine = true;
        const char* line = text.GetText();
        if (!inTargets) {
            const char* v;
            if ((v = ValueOf(line, "ChartName=")) != nullptr) {
                header.name = QanZString(v);
                continue;
            }
            if ((v = ValueOf(line, "ChartRect=")) != nullptr) {
                int32_t r[4];
                if (!ReadInts(v, r, 4))
                    return -1;
                header.rect = QanZColorRect{r[0], r[1], r[2], r[3]};
                continue;
            }
            struct Pair {
                const char* key;
                int32_t* a;
                int32_t* b;
            } pairs[] = {
                {"PatchCount=", &header.columns, &header.rows},
                {"PatchCenterTopLeft=", &header.topLeft[0], &header.topLeft[1]},
                {"PatchCenterBottomRight=", &header.bottomRight[0], &header.bottomRight[1]},
                {"PatchWidthHeight=", &header.size[0], &header.size[1]},
            };
            bool matched = false;
            for (const Pair& p : pairs) {
                if ((v = ValueOf(line, p.key)) != nullptr) {
                    int32_t r[2];
                    if (!ReadInts(v, r, 2))
                        return -1;
                    *p.a = r[0];
                    *p.b = r[1];
                    matched = true;
                    break;
                }
            }
            if (matched)
                continue;
        }
        if (const char* v = ValueOf(line, "ColorSpace=")) {
            if (QanZString::StrNICmpPrefix(v, "CIExyY", nullptr) == 0)
                bCIExyY = true;
            continue;
        }
        if (const char* v = ValueOf(line, "TargetColor=")) {
            if (!inTargets) {
                if (!header.Complete())
                    return -1;
                m_Patches.DeleteFunc();
                QanZColorPatch* patches = m_Patches.Alloc(header.columns * header.rows, true);
                if (!patches)
                    return -1;
                for (int32_t i = 0; i < header.columns * header.rows; ++i)
                    patches[i] = QanZColorPatch();
                inTargets = true;
            }
            if (!ReadTarget(v, header, m_Patches.GetData()))
                break;
        }
    }
    if (!anyLine || !inTargets || GetPatchCount() == 0)
        return -1;
    if (header.rect.right - static_cast<int64_t>(header.rect.left) < 1 ||
        header.rect.bottom - static_cast<int64_t>(header.rect.top) < 1)
        return -1;
    const int32_t n = GetPatchCount();
    QanZColorPatch* patches = m_Patches.GetData();
    for (int32_t i = 0; i < n; ++i) {
        const QanZColorRect& r = patches[i].Rect;
        if (r.right - static_cast<int64_t>(r.left) < 1 || r.bottom - static_cast<int64_t>(r.top) < 1)
            return -1;
    }
    ChartName = header.name;
    ChartRect = header.rect;
    if (!bCIExyY)
        return 0;

    // xyY targets: the white is the brightest grey but one (the brightest may
    // be clipped), the only grey when there is one.
    int32_t brightest = -1;
    for (int32_t i = 0; i < n; ++i) {
        if (patches[i].Gray && (brightest < 0 || patches[i].TargetColor[0] > patches[brightest].TargetColor[0]))
            brightest = i;
    }
    if (brightest < 0)
        return -1;
    int32_t second = -1;
    for (int32_t i = 0; i < n; ++i) {
        if (i == brightest || !patches[i].Gray || !(patches[i].TargetColor[0] > 0.0))
            continue;
        if (second < 0 || patches[i].TargetColor[0] > patches[second].TargetColor[0])
            second = i;
    }
    const QanZColorPatch& whitePatch = patches[second >= 0 ? second : brightest];
    _QANZVECTOR3 white;
    if (QanZColorCIE::xyY2XYZ(&white, _QANZVECTOR3{whitePatch.TargetColor[2], whitePatch.TargetColor[1],
                                                     whitePatch.TargetColor[0]}) != 0)
        return -1;
    // The normalisation divides by every component of the white.
    if (!(white.x > 0.0) || !(white.y > 0.0) || !(white.z > 0.0))
        return -1;
    for (int32_t i = 0; i < n; ++i) {
        _QANZVECTOR3 xyz;
        if (QanZColorCIE::xyY2XYZ(&xyz, _QANZVECTOR3{patches[i].TargetColor[2], patches[i].TargetColor[1],
                                                       patches[i].TargetColor[0]}) != 0)
            return -1;
        patches[i].TargetColor[0] = 2.55 * white.y / white.z * xyz.z;
        patches[i].TargetColor[1] = 2.55 * xyz.y;
        patches[i].TargetColor[2] = 2.55 * white.y / white.x * xyz.x;
    }
    QanZMatrix3 d;
    d.E(6) = 2.55 * white.y / white.z;
    d.E(4) = 2.55;
    d.E(2) = 2.55 * white.y / white.x;
    const int16_t ret = d.Inverse(&ToXYZ);
    if (ret != 0)
        return ret;
    const double scale = 100.0 / white.y;
    WhiteXYZ = _QANZVECTOR3{white.x * scale, white.y * scale, white.z * scale};
    return 0;
}

// --- Scan results -----------------------------------------------------------------------------

int16_t QanZColorChart::WriteScanResult(QanZStorage* storage) const
{
    if (!storage)
        return -1;
    QanZIniFileIOSection section;
    int16_t ret = section.SetName(kScanSection);
    if (ret == 0)
        ret = section.SetPointArray("SCANAREA", ScanArea, 4);
    const int32_t n = GetScanCount();
    if (ret == 0)
        ret = section.SetInt("SCANCNT", n);
    char key[32];
    for (int32_t i = 0; i < n && ret == 0; ++i) {
        std::snprintf(key, sizeof key, "PATCHSSCAN%03d", i);
        ret = m_Scans.GetData()[i].WriteIni(&section, key);
    }
    if (ret != 0)
        return ret;
    QanZIniFileIO document;
    if ((ret = document.SetSection(section, -1, true)) != 0)
        return ret;
    return document.Write(storage, false);
}

int16_t QanZColorChart::ReadScanResult(QanZStorage* storage, bool useAsTargets)
{
    if (!storage)
        return -1;
    QanZIniFileIO document;
    int16_t ret = document.Read(storage);
    if (ret != 0)
        return ret;
    QanZIniFileIOSection* section = document.GetSection(kScanSection, nullptr, false, false);
    if (!section)
        section = document.GetSection(kScanSectionUtf8, nullptr, false, false);
    if (!section)
        return 0;
    int32_t n = kDefaultScanCount;
    int32_t count;
    if (section->GetIntArray("SCANCNT", &count, 1) == 1)
        n = count;
    if (n < 1 || n > kMaxPatches)
        return -1;
    // Records are read into a new buffer and committed when all of them read.
    QanZBuffer<QanZColorPatchScan> scans;
    QanZColorPatchScan* records = scans.Alloc(n, true);
    if (!records)
        return -1;
    const int32_t patchCount = GetPatchCount();
    for (int32_t i = 0; i < n; ++i) {
        records[i] = QanZColorPatchScan();
        if (i < patchCount)
            records[i].Patch = m_Patches.GetData()[i];
    }
    double area[8];
    _QANZVECTOR2 corners[4] = {};
    if (section->GetDoubleArray("SCANAREA", area, 8) == 8) {
        for (int32_t k = 0; k < 4; ++k)
            corners[k] = _QANZVECTOR2{area[2 * k], area[2 * k + 1]};
    }
    char key[32];
    for (int32_t i = 0; i < n; ++i) {
        std::snprintf(key, sizeof key, "PATCHSSCAN%03d", i);
        if ((ret = records[i].ReadIni(section, key, useAsTargets)) != 0)
            return ret;
    }
    for (int32_t k = 0; k < 4; ++k)
        ScanArea[k] = corners[k];
    if (useAsTargets) {
        for (int32_t i = 0; i < n && i < patchCount; ++i)
            m_Patches.GetData()[i] = records[i].Patch;
        bCIExyY = false;
        WhiteXYZ = _QANZVECTOR3{0, 0, 0};
        ToXYZ = QanZMatrix3();
    }
    return CopyInto(m_Scans, records, n);
}
