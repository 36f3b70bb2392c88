#include "qanf/develop/QanFDevelop.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr int32_t kFull = 4087;

// A factor within 1e-10 of 1 counts as 1.
bool DiffersFromOne(double v)
{
    return !(v >= 1.0 - 1e-10 && v <= 1.0 + 1e-10);
}

uint16_t ClampWord(int64_t v)
{
    return static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v);
}

int16_t ClampShort(int64_t v)
{
    return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// The samples of a 48-bit pixel by index (0 blue, 1 green, 2 red).
uint16_t& Sample(_QANZPIXEL48& p, int c)
{
    return c == 0 ? p.B : c == 1 ? p.G : p.R;
}

uint16_t Sample(const _QANZPIXEL48& p, int c)
{
    return c == 0 ? p.B : c == 1 ? p.G : p.R;
}

// Site class of the mosaic: 3 red, 1 green in a red row, 2 green in a blue row, 0 blue.
int32_t SiteClass(int32_t y, int32_t x)
{
    static constexpr int32_t kTable[4] = {3, 1, 2, 0};
    return kTable[(y & 1) * 2 + (x & 1)];
}

// The magnification profile of the RS stage: the step at distance t from the
// centre for a = 1 / factor; quarter is a quarter of the line width.
double ProfileStep(double a, double t, double quarter)
{
    const double d = std::fabs(t);
    if (d <= quarter)
        return a;
    return a - (a - 1.0) * 0.3 * (d - quarter) / quarter;
}

// Highlight reconstruction of one pixel: the largest sample becomes full scale
// and the others keep the sum S and their distances' ratio to it.
void Rebalance(int32_t p[3], int64_t sum, bool limit)
{
    int largest = 0;
    for (int c = 1; c < 3; ++c) {
        if (p[c] > p[largest])
            largest = c;
    }
    const int64_t M = p[largest];
    int64_t others = 0;
    for (int c = 0; c < 3; ++c) {
        if (c != largest)
            others += p[c];
    }
    const int64_t K = 2 * M - others;
    if (K == 0)
        return;
    const int64_t T = sum - 2 * kFull;
    for (int c = 0; c < 3; ++c) {
        if (c == largest)
            continue;
        int64_t q = (static_cast<int64_t>(kFull) * K - (M - p[c]) * (kFull - T)) / K;
        if (limit && q > kFull)
            q = kFull;
        p[c] = static_cast<int32_t>(q);
    }
    p[largest] = kFull;
}

} // namespace

// --- Parameter block ------------------------------------------------------------------

int32_t FindTonePosition(const uint16_t* table, int32_t value)
{
    for (int32_t i = 0; i < kFull; ++i) {
        const int32_t a = table[i];
        const int32_t b = table[i + 1];
        if ((a <= value && value < b) || (b <= value && value < a))
            return i;
    }
    return value;
}

int16_t _QanFDevelopParam::MapColorToCamera(const double in[3], double out[3]) const
{
    double v[3];
    for (int c = 0; c < 3; ++c) {
        v[c] = std::pow(in[c], OutputGamma[c]) * kFull;
        if (UseToneTable) {
            const int32_t value = static_cast<int32_t>(std::clamp(v[c], 0.0, static_cast<double>(kFull)));
            v[c] = FindTonePosition(ToneTable[c], value);
        }
    }
    if (MatrixCount <= 0) {
        for (int c = 0; c < 3; ++c)
            out[c] = v[c];
        return 0;
    }
    QanZMatrix3 inverse;
    if (const int16_t code = Matrix[0].Inverse(&inverse); code != 0)
        return code;
    for (int j = 0; j < 3; ++j)
        out[j] = v[0] * inverse.m[0][j] + v[1] * inverse.m[1][j] + v[2] * inverse.m[2][j];
    return 0;
}

// --- Life cycle -------------------------------------------------------------------------

QanFDevelop::QanFDevelop() = default;

QanFDevelop::~QanFDevelop()
{
    Close();
}

int16_t QanFDevelop::Initialize(int32_t* info)
{
    if (info) {
        info[0] = 1;
        info[1] = static_cast<int32_t>(sizeof(_QanFDevelopParam));
    }
    m_pCalibration = nullptr;
    return 0;
}

int16_t QanFDevelop::GetDefaultParam(void* param)
{
    if (!param)
        return -1;
    *static_cast<_QanFDevelopParam*>(param) = _QanFDevelopParam();
    return 0;
}

int16_t QanFDevelop::CheckBitsPerPixel(int32_t bitsPerPixel)
{
    return bitsPerPixel == 48 ? 0 : kQanFErrBitsPerPixel;
}

int16_t QanFDevelop::Open(const _QanFImageInfo* source, _QanFImageInfo* output, QanFLineSource input,
                          const void* param)
{
    return Open(source, output, input, static_cast<const _QanFDevelopParam*>(param), nullptr, nullptr);
}

int16_t QanFDevelop::End()
{
    return Close();
}

int16_t QanFDevelop::Close()
{
    for (auto& table : m_InTable)
        std::vector<uint16_t>().swap(table);
    if (m_pDefect) {
        m_pDefect->Close();
        m_pDefect->End();
        delete m_pDefect;
        m_pDefect = nullptr;
    }
    m_RS = false;
    m_RSRing.Free();
    m_DemosaicRing.Free();
    std::vector<_QANZPIXEL48>().swap(m_Line48);
    std::vector<_QANZPIXEL48>().swap(m_LineBin);
    std::vector<_QANZPIXEL64>().swap(m_Line64);
    m_Open = false;
    return 0;
}

int16_t QanFDevelop::Open(const _QanFImageInfo* source, _QanFImageInfo* output, QanFLineSource input,
                          const _QanFDevelopParam* param, _QanFDevelopDefectParam* calibration,
                          const _QanFShotInfo* shot)
{
    if (!source)
        return -1;
    if (source->refuse)
        return kQanFErrRefused;
    if (const int16_t code = CheckBitsPerPixel(source->bitsPerPixel); code != 0)
        return code;
    Close();
    m_Param = param ? *param : _QanFDevelopParam();
    m_pCalibration = calibration;
    m_HaveShot = shot != nullptr;
    if (shot)
        m_ShotInfo = *shot;
    m_SrcInfo = *source;
    m_SrcInfo.bitsPerPixel = 48;
    m_pLineSource = input;
    if (output)
        *output = *source;
    m_nLine = 0;
    if (!input || source->width < 1 || source->height < 1 || m_Param.BinFactor < 1)
        return -1;
    const int32_t k = m_Param.BinFactor;
    const int64_t sourceWidth = static_cast<int64_t>(source->width) * k;
    if (sourceWidth > INT32_MAX || static_cast<int64_t>(source->height) * k > INT32_MAX)
        return -1;
    try {
        for (auto& table : m_InTable)
            table.assign(65536, 0);
    } catch (...) {
        return kQanFErrNoMemory;
    }
    if (!BuildInputTables())
        return kQanFErrNoMemory;
    m_bGammaA = DiffersFromOne(m_Param.GammaBeforeDemosaic);
    if (m_bGammaA)
        m_GammaA.Make(m_Param.GammaBeforeDemosaic, m_Param.GammaBeforeDemosaic, m_Param.GammaBeforeDemosaic, 255,
                      255, 255);
    m_bGammaB = DiffersFromOne(m_Param.GammaBeforeMatrix);
    if (m_bGammaB)
        m_GammaB.Make(m_Param.GammaBeforeMatrix, m_Param.GammaBeforeMatrix, m_Param.GammaBeforeMatrix, 255, 255,
                      255);
    // The colour step hands YCbCr to the final sharpening; the density step turns
    // it back.
    m_bYCC = k == 1 && m_Param.SharpLevel2 != 0 && m_Param.SharpInYCC != 0;

    int16_t result = 0;
    if (calibration) {
        m_pDefect = new (std::nothrow) QanFDevelopDefect;
        if (!m_pDefect) {
            result = kQanFErrNoMemory;
        } else {
            _QanFImageInfo info = m_SrcInfo;
            info.width = static_cast<int32_t>(sourceWidth);
            info.height = source->height * k;
            m_pDefect->Initialize(nullptr);
            result = m_pDefect->Open(
                &info, nullptr,
                [](void* context, void* buffer) {
                    return static_cast<QanFDevelop*>(context)->ReadSource(static_cast<_QANZPIXEL48*>(buffer));
                },
                calibration, m_HaveShot ? &m_ShotInfo : nullptr);
        }
    }
    if (result == 0 && k == 1) {
        m_RS = DiffersFromOne(m_Param.RowFactorA) || DiffersFromOne(m_Param.RowFactorB);
        m_RSSourceCount = 0;
        m_RSLineCount = 0;
        if (m_RS) {
            result = m_RSRing.Init(source->width, source->height, 4, [this](_QANZPIXEL48* out) {
                if (const int16_t code = ReadTables(m_Line48.data()); code != 0)
                    return code;
                const int32_t n = m_RSSourceCount++;
                ResampleRow(m_Line48.data(), out, n);
                return int16_t(0);
            });
        }
        m_NearestNeighbour = m_Param.DevelopMethod == 3;
        m_DemosaicLine = 0;
        if (result == 0)
            result = m_DemosaicRing.Init(source->width, source->height, 1,
                                         [this](_QANZPIXEL48* out) { return ReadDirection(out); });
    }
    m_Encode8.Make(m_Param.OutputGamma[0], m_Param.OutputGamma[1], m_Param.OutputGamma[2], 255, 255, 255, false);
    if (result == 0) {
        try {
            for (int c = 0; c < 3; ++c) {
                m_OutCurve[c].resize(kFull + 1);
                const double g = m_Param.OutputGamma[c] > 0.0 ? 1.0 / m_Param.OutputGamma[c] : 1.0;
                for (int32_t i = 0; i <= kFull; ++i)
                    m_OutCurve[c][static_cast<size_t>(i)] =
                        ClampWord(static_cast<int64_t>(std::floor(std::pow(i / 4087.0, g) * 65535.0 + 0.5)));
            }
            m_Line48.assign(static_cast<size_t>(source->width), _QANZPIXEL48{0, 0, 0});
            m_LineBin.assign(static_cast<size_t>(sourceWidth), _QANZPIXEL48{0, 0, 0});
            m_Line64.assign(static_cast<size_t>(source->width), _QANZPIXEL64{0, 0, 0, 0});
        } catch (...) {
            result = kQanFErrNoMemory;
        }
    }
    if (result != 0) {
        End();
        return result;
    }
    m_Open = true;
    return 0;
}

// --- Input tables -----------------------------------------------------------------------------

bool QanFDevelop::BuildInputTables()
{
    const QanZColorNonlinear& nl = m_Param.Nonlinear;
    const bool curves = nl.CnvB.GetCount() >= 2 || nl.CnvG.GetCount() >= 2 || nl.CnvR.GetCount() >= 2;
    if (!curves) {
        for (int c = 0; c < 3; ++c) {
            // (black, 0), the knee points or (white, 4087), and a last point at
            // 65536 continuing the line through the two before it.
            std::vector<std::pair<int64_t, int64_t>> points;
            points.emplace_back(m_Param.BlackLevel[c], 0);
            const int32_t knees = std::clamp(m_Param.KneeCount, 0, 32);
            if (knees == 0)
                points.emplace_back(m_Param.WhiteLevel[c], kFull);
            for (int32_t i = 0; i < knees; ++i)
                points.emplace_back(static_cast<int64_t>(m_Param.Knee[c][i][0]) * m_Param.WhiteLevel[c] / kFull,
                                    m_Param.Knee[c][i][1]);
            const auto& a = points[points.size() - 2];
            const auto& b = points.back();
            const int64_t y = b.first == a.first ? b.second
                                                  : a.second + (b.second - a.second) * (65536 - a.first) /
                                                                   (b.first - a.first);
            points.emplace_back(65536, y);
            std::pair<int64_t, int64_t> prev(0, 0);
            uint16_t* table = m_InTable[c].data();
            for (const auto& p : points) {
                const int64_t from = std::max<int64_t>(prev.first, 0);
                const int64_t to = std::min<int64_t>(p.first, 65536);
                for (int64_t x = from; x < to; ++x) {
                    const double v = static_cast<double>(prev.second) +
                                     static_cast<double>(x - prev.first) * static_cast<double>(p.second - prev.second) /
                                         static_cast<double>(p.first - prev.first);
                    table[x] = ClampWord(static_cast<int64_t>(v));
                }
                if (p.first > prev.first)
                    prev = p;
            }
        }
        int64_t clip = kFull;
        if (m_Param.Saturation[0] > 0 && m_Param.Saturation[1] > 0 && m_Param.Saturation[2] > 0) {
            clip = 65535;
            for (int c = 0; c < 3; ++c)
                clip = std::min<int64_t>(clip, m_InTable[c][static_cast<size_t>(std::min(m_Param.Saturation[c], 65535))]);
        }
        for (auto& table : m_InTable) {
            for (auto& v : table)
                v = static_cast<uint16_t>(std::min<int64_t>(v, clip));
        }
        return true;
    }
    QanZColorNonlinear set = nl;
    const double w = m_Param.Saturation[0] > 0 ? m_Param.Saturation[0] : kFull;
    set.ISOASA = 100.0;
    set.PointxMax = w;
    set.WBR = 1.0;
    set.WBB = 1.0;
    set.Brightness = 1.0;
    const double s = m_Param.Gain * kFull / w;
    const double gain[3] = {s * m_Param.GainSample0, s, s * m_Param.GainSample2};
    double in[3] = {w, w, w};
    double out[3];
    set.Convert(in, out);
    int64_t clip = 65535;
    for (int c = 0; c < 3; ++c)
        clip = std::min<int64_t>(clip, ClampWord(static_cast<int64_t>(out[c] * gain[c])));
    bool reached[3] = {false, false, false};
    for (int32_t x = 0; x < 65536; ++x) {
        if (reached[0] && reached[1] && reached[2]) {
            for (int c = 0; c < 3; ++c)
                m_InTable[c][static_cast<size_t>(x)] = static_cast<uint16_t>(clip);
            continue;
        }
        in[0] = in[1] = in[2] = x;
        set.Convert(in, out);
        for (int c = 0; c < 3; ++c) {
            int64_t v = reached[c] ? clip : ClampWord(static_cast<int64_t>(out[c] * gain[c]));
            if (v >= clip) {
                v = clip;
                reached[c] = true;
            }
            m_InTable[c][static_cast<size_t>(x)] = static_cast<uint16_t>(v);
        }
    }
    return true;
}

// --- Pull chain ---------------------------------------------------------------------------------

int16_t QanFDevelop::ReadSource(_QANZPIXEL48* line)
{
    return m_pLineSource(m_pContext, line);
}

int16_t QanFDevelop::ReadDefectSource(_QANZPIXEL48* line)
{
    return m_pDefect ? m_pDefect->GetLine(this, line) : ReadSource(line);
}

// The ST-and-tables source: the binned source (the defect stage or the caller's
// source at full resolution), then the input tables.
int16_t QanFDevelop::ReadTables(_QANZPIXEL48* line)
{
    const int16_t code = m_Param.BinFactor == 1 ? ReadDefectSource(line) : ReadBinned(line);
    if (code != 0)
        return code;
    for (int32_t x = 0; x < m_SrcInfo.width; ++x) {
        line[x].B = m_InTable[0][line[x].B];
        line[x].G = m_InTable[1][line[x].G];
        line[x].R = m_InTable[2][line[x].R];
    }
    return 0;
}

// Every k x k block of sites into one pixel: red and green of its first row,
// blue and the second green of its second row, the other rows read and dropped.
int16_t QanFDevelop::ReadBinned(_QANZPIXEL48* line)
{
    const int32_t k = m_Param.BinFactor;
    _QANZPIXEL48* d = m_LineBin.data();
    if (const int16_t code = ReadDefectSource(d); code != 0)
        return code;
    for (int32_t i = 0; i < m_SrcInfo.width; ++i) {
        const int32_t a = k * i;
        line[i].G = d[a + 1].G;
        line[i].R = d[a].R;
    }
    if (const int16_t code = ReadDefectSource(d); code != 0)
        return code;
    for (int32_t i = 0; i < m_SrcInfo.width; ++i) {
        const int32_t a = k * i;
        line[i].B = d[a + 1].B;
        line[i].G = static_cast<uint16_t>((line[i].G + d[a].G) / 2);
    }
    for (int32_t r = 2; r < k; ++r) {
        if (const int16_t code = ReadDefectSource(d); code != 0)
            return code;
    }
    return 0;
}

void QanFDevelop::ResampleRow(const _QANZPIXEL48* src, _QANZPIXEL48* dst, int32_t n) const
{
    const int32_t width = m_SrcInfo.width;
    std::copy(src, src + width, dst);
    const int32_t p = n & 1;
    const double factor = p == 0 ? m_Param.RowFactorA : m_Param.RowFactorB;
    if (!DiffersFromOne(factor))
        return;
    const double a = 1.0 / factor;
    const double half = width / 2.0;
    const double quarter = width / 4.0;
    const int channel = p == 0 ? 2 : 0;
    for (int32_t x = p; x < width; x += 2) {
        const double t = x - half;
        const double u = half + t * ProfileStep(a, t, quarter);
        const int32_t g = static_cast<int32_t>(std::clamp(std::floor(u + 1e-10), -2147483648.0, 2147483647.0));
        int32_t i0;
        int32_t i1;
        if (p == 0) {
            i0 = std::clamp(g & ~1, 0, std::max(width - 2, 0));
            i1 = std::clamp(i0 + 2, 0, std::max(width - 2, 0));
        } else {
            i0 = std::clamp((g - 1) | 1, 1, std::max(width - 1, 1));
            i1 = std::clamp(i0 + 2, 1, std::max(width - 1, 1));
        }
        if (i0 == i1 || i1 >= width)
            continue;
        const double w = (u - i0) / 2.0;
        const double v = Sample(src[i0], channel) * (1.0 - w) + Sample(src[i1], channel) * w;
        const uint16_t value = ClampWord(static_cast<int64_t>(v));
        dst[x] = {value, value, value};
    }
}

int16_t QanFDevelop::ReadRSSource(_QANZPIXEL48* line)
{
    if (!m_RS)
        return ReadTables(line);
    const int32_t y = m_RSLineCount;
    if (const int16_t code = m_RSRing.Advance(y); code != 0)
        return code;
    ++m_RSLineCount;
    const int32_t width = m_SrcInfo.width;
    const int32_t height = m_SrcInfo.height;
    std::copy(m_RSRing.Row(y, 0), m_RSRing.Row(y, 0) + width, line);
    const bool red = (y & 1) == 0;
    const double factor = red ? m_Param.RowFactorA : m_Param.RowFactorB;
    if (!DiffersFromOne(factor))
        return 0;
    const double a = 1.0 / factor;
    const double t = y - height / 2.0;
    const double u = height / 2.0 + t * ProfileStep(a, t, width / 4.0);
    const int32_t g = static_cast<int32_t>(std::clamp(std::floor(u + 1e-10), -2147483648.0, 2147483647.0));
    int32_t r0;
    int32_t r1;
    if (red) {
        r0 = std::clamp(g & ~1, 0, std::max(height - 2, 0));
        r1 = std::clamp(r0 + 2, 0, std::max(height - 2, 0));
    } else {
        r0 = std::clamp((g - 1) | 1, 1, std::max(height - 1, 1));
        r1 = std::clamp(r0 + 2, 1, std::max(height - 1, 1));
    }
    if (r0 == r1)
        return 0;
    const int32_t k0 = r0 - y;
    const int32_t k1 = r1 - y;
    if (k0 < -4 || k1 > 4)
        return -1;
    const _QANZPIXEL48* row0 = m_RSRing.Row(y, k0);
    const _QANZPIXEL48* row1 = m_RSRing.Row(y, k1);
    const double w = (u - r0) / 2.0;
    const int channel = red ? 2 : 0;
    for (int32_t x = red ? 0 : 1; x < width; x += 2) {
        const double v = Sample(row0[x], channel) * (1.0 - w) + Sample(row1[x], channel) * w;
        const uint16_t value = ClampWord(static_cast<int64_t>(v));
        line[x] = {value, value, value};
    }
    return 0;
}

int16_t QanFDevelop::ReadDirection(_QANZPIXEL48* line)
{
    if (const int16_t code = ReadRSSource(line); code != 0)
        return code;
    if (m_bGammaA) {
        for (int32_t x = 0; x < m_SrcInfo.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                uint16_t& s = Sample(line[x], c);
                s = m_GammaA.m_Table[c][std::min<int32_t>(s, kFull)];
            }
        }
    }
    return 0;
}

int16_t QanFDevelop::ReadDemosaic(_QANZPIXEL64* line)
{
    const int32_t y = m_DemosaicLine;
    if (const int16_t code = m_DemosaicRing.Advance(y); code != 0)
        return code;
    ++m_DemosaicLine;
    const int32_t width = m_SrcInfo.width;
    const int32_t height = m_SrcInfo.height;
    const _QANZPIXEL48* above = m_DemosaicRing.Row(y, -1);
    const _QANZPIXEL48* centre = m_DemosaicRing.Row(y, 0);
    const _QANZPIXEL48* below = m_DemosaicRing.Row(y, 1);
    // The missing line takes the line of the same parity on the other side.
    if (y == 0)
        above = below;
    else if (y == height - 1)
        below = above;
    for (int32_t x = 0; x < width; ++x) {
        const int32_t site = SiteClass(y, x);
        int32_t s[3] = {centre[x].B, centre[x].G, centre[x].R};
        if (m_NearestNeighbour) {
            const int32_t left = x == 0 ? std::min(1, width - 1) : x - 1;
            switch (site) {
            case 3:
                s[0] = above[left].B;
                s[1] = above[x].G;
                break;
            case 1:
                s[0] = above[x].B;
                s[2] = centre[left].R;
                break;
            case 2:
                s[0] = centre[left].B;
                s[2] = above[x].R;
                break;
            default:
                s[1] = above[x].G;
                s[2] = above[left].R;
                break;
            }
        } else {
            const bool first = x == 0;
            const bool last = x == width - 1;
            const int32_t w = first ? x : x - 1;
            const int32_t e = last ? x : x + 1;
            auto cross = [&](int c) {
                const int32_t n = Sample(above[x], c) + Sample(below[x], c);
                if (first && last)
                    return n / 2;
                if (first)
                    return (n + Sample(centre[e], c)) / 3;
                if (last)
                    return (n + Sample(centre[w], c)) / 3;
                return (n + Sample(centre[w], c) + Sample(centre[e], c)) / 4;
            };
            auto diagonal = [&](int c) {
                if (first && last)
                    return (Sample(above[x], c) + Sample(below[x], c)) / 2;
                if (first)
                    return (Sample(above[e], c) + Sample(below[e], c)) / 2;
                if (last)
                    return (Sample(above[w], c) + Sample(below[w], c)) / 2;
                return (Sample(above[w], c) + Sample(above[e], c) + Sample(below[w], c) + Sample(below[e], c)) / 4;
            };
            auto vertical = [&](int c) { return (Sample(above[x], c) + Sample(below[x], c)) / 2; };
            auto horizontal = [&](int c) {
                if (first)
                    return static_cast<int32_t>(Sample(centre[e], c));
                if (last)
                    return static_cast<int32_t>(Sample(centre[w], c));
                return (Sample(centre[w], c) + Sample(centre[e], c)) / 2;
            };
            switch (site) {
            case 3:
                s[1] = cross(1);
                s[0] = diagonal(0);
                break;
            case 0:
                s[1] = cross(1);
                s[2] = diagonal(2);
                break;
            case 1:
                s[0] = vertical(0);
                s[2] = horizontal(2);
                break;
            default:
                s[2] = vertical(2);
                s[0] = horizontal(0);
                break;
            }
        }
        line[x] = {static_cast<uint16_t>(s[0]), static_cast<uint16_t>(s[1]), static_cast<uint16_t>(s[2]), 0};
    }
    return 0;
}

int16_t QanFDevelop::ReadColour(_QANZPIXEL64* line)
{
    const int32_t width = m_SrcInfo.width;
    if (m_Param.BinFactor == 1) {
        if (const int16_t code = ReadDemosaic(line); code != 0)
            return code;
    } else {
        if (const int16_t code = ReadTables(m_Line48.data()); code != 0)
            return code;
        for (int32_t x = 0; x < width; ++x)
            line[x] = {m_Line48[static_cast<size_t>(x)].B, m_Line48[static_cast<size_t>(x)].G,
                       m_Line48[static_cast<size_t>(x)].R, 0};
    }
    const int32_t m = m_Param.MatrixCount;
    // Weight of sample k in Y, Cb and Cr: C[3k + j].
    static const double kYCC[9] = {0.114, 0.5, -0.08131, 0.587, -0.33126, -0.41869, 0.299, -0.16874, 0.5};
    auto storeOut = [this](_QANZPIXEL64& p, double x0, double x1, double x2) {
        if (m_bYCC) {
            const int64_t y = static_cast<int64_t>(std::floor(0.299 * x2 + 0.587 * x1 + 0.114 * x0 + 0.5));
            const int64_t cb = static_cast<int64_t>(std::floor(0.5 * x0 - 0.33126 * x1 - 0.16874 * x2 + 0.5));
            const int64_t cr = static_cast<int64_t>(std::floor(0.5 * x2 - 0.41869 * x1 - 0.08131 * x0 + 0.5));
            p.B = ClampWord(y);
            p.A = p.B;
            p.G = static_cast<uint16_t>(ClampShort(cb));
            p.R = static_cast<uint16_t>(ClampShort(cr));
        } else {
            p.B = ClampWord(static_cast<int64_t>(x0));
            p.G = ClampWord(static_cast<int64_t>(x1));
            p.R = ClampWord(static_cast<int64_t>(x2));
        }
    };
    if (m == 1 && !m_bGammaB) {
        // Integer path with 13-bit fixed-point coefficients.
        QanZMatrix3 matrix = m_Param.Matrix[0];
        if (m_bYCC) {
            QanZMatrix3 c;
            for (int i = 0; i < 9; ++i)
                c.E(i) = kYCC[i];
            matrix = c * matrix;
        }
        int64_t k[9];
        for (int i = 0; i < 9; ++i)
            k[i] = static_cast<int64_t>(std::floor(matrix.E(i) * 8192.0 + 0.5));
        for (int32_t x = 0; x < width; ++x) {
            _QANZPIXEL64& p = line[x];
            const int64_t x0 = p.B;
            const int64_t x1 = p.G;
            const int64_t x2 = p.R;
            int64_t out[3];
            for (int j = 0; j < 3; ++j)
                out[j] = (k[j] * x0 + k[3 + j] * x1 + k[6 + j] * x2) / 8192;
            if (m_bYCC) {
                p.B = ClampWord(out[0]);
                p.A = p.B;
                p.G = static_cast<uint16_t>(ClampShort(out[1]));
                p.R = static_cast<uint16_t>(ClampShort(out[2]));
            } else {
                p.B = ClampWord(out[0]);
                p.G = ClampWord(out[1]);
                p.R = ClampWord(out[2]);
            }
        }
        return 0;
    }
    for (int32_t x = 0; x < width; ++x) {
        _QANZPIXEL64& p = line[x];
        double v[3] = {static_cast<double>(p.B), static_cast<double>(p.G), static_cast<double>(p.R)};
        if (m <= 0) {
            if (m_bGammaB) {
                for (int c = 0; c < 3; ++c)
                    v[c] = m_GammaB.m_Table[c][std::min<int32_t>(static_cast<int32_t>(v[c]), kFull)];
            }
        } else {
            const QanZMatrix3* matrix = &m_Param.Matrix[0];
            if (m > 1) {
                matrix = nullptr;
                for (int32_t j = 0; j < std::min(m, 16); ++j) {
                    const QanZMatrix3& r = m_Param.RegionMatrix[j];
                    const double c1 = r.E(1) * v[0] + r.E(4) * v[1] + r.E(7) * v[2];
                    const double c2 = r.E(2) * v[0] + r.E(5) * v[1] + r.E(8) * v[2];
                    if (c1 >= -0.001 && c2 >= -0.001) {
                        matrix = &m_Param.Matrix[j];
                        break;
                    }
                }
            }
            if (!matrix) {
                v[0] = v[1] = v[2] = 0.0;
            } else {
                double o[3];
                for (int j = 0; j < 3; ++j)
                    o[j] = matrix->E(j) * v[0] + matrix->E(3 + j) * v[1] + matrix->E(6 + j) * v[2];
                for (int c = 0; c < 3; ++c) {
                    v[c] = o[c];
                    if (m_bGammaB) {
                        const int32_t i = v[c] < 0.0 ? 0 : static_cast<int32_t>(std::min(v[c], 4087.0));
                        v[c] = m_GammaB.m_Table[c][i];
                    }
                }
            }
        }
        storeOut(p, v[0], v[1], v[2]);
    }
    return 0;
}

int16_t QanFDevelop::ReadDensity(_QANZPIXEL64* line)
{
    if (const int16_t code = ReadColour(line); code != 0)
        return code;
    if (!m_bYCC)
        return 0;
    for (int32_t x = 0; x < m_SrcInfo.width; ++x) {
        _QANZPIXEL64& p = line[x];
        const double y = p.A;
        const double cb = static_cast<int16_t>(p.G);
        const double cr = static_cast<int16_t>(p.R);
        p.A = p.B;
        p.R = ClampWord(static_cast<int64_t>(std::floor(y + 1.402 * cr + 0.5)));
        p.G = ClampWord(static_cast<int64_t>(std::floor(y - 0.34414 * cb - 0.71414 * cr + 0.5)));
        p.B = ClampWord(static_cast<int64_t>(std::floor(y + 1.772 * cb + 0.5)));
    }
    return 0;
}

int16_t QanFDevelop::PullFinal(bool* highlightRan)
{
    _QANZPIXEL64* line = m_Line64.data();
    if (const int16_t code = ReadDensity(line); code != 0)
        return code;
    *highlightRan = m_Param.ClipBlend || m_Param.ClipRecover;
    for (int32_t x = 0; x < m_SrcInfo.width; ++x) {
        _QANZPIXEL64& px = line[x];
        int32_t p[3] = {px.B, px.G, px.R};
        if (m_Param.ClipBlend) {
            if (p[0] > kFull || p[1] > kFull || p[2] > kFull) {
                int64_t sum = 0;
                for (int c = 0; c < 3; ++c) {
                    if (p[c] > kFull) {
                        const int64_t over = p[c] - kFull;
                        sum += m_Param.ClipBlendKnee > 0 ? kFull + m_Param.ClipBlendKnee * over / 256 : kFull;
                        if (m_Param.ClipBlendSlope != 256)
                            p[c] = static_cast<int32_t>(kFull + m_Param.ClipBlendSlope * over / 256);
                    } else {
                        sum += p[c];
                    }
                }
                Rebalance(p, sum, true);
            }
        } else if (m_Param.ClipRecover) {
            int64_t sum = 0;
            int over = 0;
            for (int c = 0; c < 3; ++c) {
                if (p[c] > kFull) {
                    p[c] = kFull + (p[c] - kFull) / 2;
                    sum += kFull;
                    ++over;
                } else {
                    sum += p[c];
                }
            }
            if (over == 3)
                p[0] = p[1] = p[2] = kFull;
            else if (over > 0)
                Rebalance(p, sum, false);
            px.A = static_cast<uint16_t>(std::min<int32_t>(px.A, kFull));
        }
        for (int c = 0; c < 3; ++c) {
            int32_t v = std::max(p[c], 0);
            if (m_Param.UseToneTable)
                v = m_Param.ToneTable[c][std::min(v, kFull)];
            p[c] = v;
        }
        px.B = static_cast<uint16_t>(std::min(p[0], 65535));
        px.G = static_cast<uint16_t>(std::min(p[1], 65535));
        px.R = static_cast<uint16_t>(std::min(p[2], 65535));
    }
    return 0;
}

int16_t QanFDevelop::GetLine(void* context, void* line)
{
    // The frame has height lines; the rings would repeat the last one.
    if (!m_Open || !line || m_nLine >= m_SrcInfo.height)
        return -1;
    m_pContext = context;
    auto* out = static_cast<_QANZPIXEL32*>(line);
    const int32_t width = m_SrcInfo.width;
    switch (m_Param.OutputMode) {
    case 0: {
        bool highlight = false;
        if (const int16_t code = PullFinal(&highlight); code != 0)
            return code;
        for (int32_t x = 0; x < width; ++x) {
            const _QANZPIXEL64& p = m_Line64[static_cast<size_t>(x)];
            const uint16_t s[3] = {p.B, p.G, p.R};
            uint8_t b[3];
            for (int c = 0; c < 3; ++c)
                b[c] = s[c] > kFull ? 255 : m_Encode8.m_Table[c][s[c]];
            out[x] = {b[0], b[1], b[2], 255};
        }
        break;
    }
    case 1: {
        if (const int16_t code = ReadSource(m_LineBin.data()); code != 0)
            return code;
        const int64_t saturation = m_Param.Saturation[0] > 0 ? m_Param.Saturation[0] : kFull;
        for (int32_t x = 0; x < width; ++x) {
            uint8_t b[3];
            for (int c = 0; c < 3; ++c)
                b[c] = static_cast<uint8_t>(
                    std::clamp<int64_t>(Sample(m_LineBin[static_cast<size_t>(x)], c) * 255 / saturation, 0, 255));
            const int keep = (m_nLine & 1) == 0 ? ((x & 1) == 0 ? 2 : 1) : ((x & 1) == 0 ? 1 : 0);
            for (int c = 0; c < 3; ++c) {
                if (c != keep)
                    b[c] = 0;
            }
            out[x] = {b[0], b[1], b[2], 255};
        }
        break;
    }
    case 6: {
        if (const int16_t code = m_Param.BinFactor == 1 ? ReadDefectSource(m_Line48.data()) : ReadBinned(m_Line48.data());
            code != 0)
            return code;
        for (int32_t x = 0; x < width; ++x) {
            const _QANZPIXEL48& p = m_Line48[static_cast<size_t>(x)];
            out[x] = {static_cast<uint8_t>(std::min(p.B / 16, 255)), static_cast<uint8_t>(std::min(p.G / 16, 255)),
                      static_cast<uint8_t>(std::min(p.R / 16, 255)), 255};
        }
        break;
    }
    default:
        // The direction, noise and density views need stages this developer
        // does not make.
        return -1;
    }
    ++m_nLine;
    return 0;
}

int16_t QanFDevelop::GetLine16(void* context, void* line)
{
    // The frame has height lines; the rings would repeat the last one.
    if (!m_Open || !line || m_nLine >= m_SrcInfo.height)
        return -1;
    m_pContext = context;
    auto* out = static_cast<_QANZPIXEL64*>(line);
    const int32_t width = m_SrcInfo.width;
    int16_t result = 0;
    if (m_Param.OutputMode == 0) {
        bool highlight = false;
        result = PullFinal(&highlight);
        if (result == 0) {
            for (int32_t x = 0; x < width; ++x) {
                const _QANZPIXEL64& p = m_Line64[static_cast<size_t>(x)];
                const uint16_t s[3] = {p.B, p.G, p.R};
                uint16_t w[3];
                for (int c = 0; c < 3; ++c)
                    w[c] = m_OutCurve[c][std::min<size_t>(s[c], kFull)];
                out[x] = {w[0], w[1], w[2], 65535};
            }
        }
    } else if (m_Param.OutputMode == 1) {
        result = ReadSource(m_LineBin.data());
        if (result == 0) {
            for (int32_t x = 0; x < width; ++x) {
                uint16_t w[3];
                for (int c = 0; c < 3; ++c)
                    w[c] = static_cast<uint16_t>(
                        std::min<int64_t>(Sample(m_LineBin[static_cast<size_t>(x)], c) * 65535LL / kFull, 65535));
                const int keep = (m_nLine & 1) == 0 ? ((x & 1) == 0 ? 2 : 1) : ((x & 1) == 0 ? 1 : 0);
                for (int c = 0; c < 3; ++c) {
                    if (c != keep)
                        w[c] = 0;
                }
                out[x] = {w[0], w[1], w[2], 65535};
            }
        }
    } else {
        result = -1;
    }
    ++m_nLine;
    return result;
}

// --- Measuring passes ----------------------------------------------------------------------------

int16_t QanFDevelop::Scan(const _QanFImageInfo* source, QanFLineSource input, void* user, void* param, int32_t)
{
    if (!source || !input)
        return -1;
    auto* block = static_cast<_QanFDevelopParam*>(param);
    m_Param = block ? *block : _QanFDevelopParam();
    const int32_t width = source->width;
    const int32_t height = source->height;
    if (width < 1 || height < 1)
        return -1;
    std::vector<_QANZPIXEL48> line;
    std::vector<_QANZPIXEL48> work;
    try {
        line.assign(static_cast<size_t>(width), _QANZPIXEL48{0, 0, 0});
        work.assign(static_cast<size_t>(width), _QANZPIXEL48{0, 0, 0});
    } catch (...) {
        return kQanFErrNoMemory;
    }
    const int32_t mid = height / 2;
    const int32_t first = std::max(0, mid - 200);
    const int32_t last = std::min(height - 1, mid + 200);
    double sums[2] = {0.0, 0.0};
    int32_t counts[2] = {0, 0};
    const _QanFImageInfo savedInfo = m_SrcInfo;
    m_SrcInfo = *source;
    for (int32_t i = 0; i < height; ++i) {
        if (const int16_t code = input(user, line.data()); code != 0) {
            m_SrcInfo = savedInfo;
            return code;
        }
        if (i < first || i > last)
            continue;
        const int32_t p = i & 1;
        double bestM = 1e10;
        double bestF = 1.0;
        for (int32_t step = 0; step <= 40; ++step) {
            const double f = 0.998 + step * 0.0001;
            // Resample this plane with f alone.
            _QanFDevelopParam& prm = m_Param;
            const double savedA = prm.RowFactorA;
            const double savedB = prm.RowFactorB;
            (p == 0 ? prm.RowFactorA : prm.RowFactorB) = f;
            ResampleRow(line.data(), work.data(), p);
            prm.RowFactorA = savedA;
            prm.RowFactorB = savedB;
            // Roughness of the colour difference along the line.
            double sum = 0.0;
            int32_t used = 0;
            double previous = 0.0;
            bool havePrevious = false;
            const int32_t lowEnd = 3 * width / 8;
            const int32_t highStart = 5 * width / 8;
            for (int32_t k = 12; k <= width - 13; ++k) {
                if (k > lowEnd && k < highStart)
                    continue;
                const _QANZPIXEL48& a = work[static_cast<size_t>(k - 1)];
                const _QANZPIXEL48& c = work[static_cast<size_t>(k)];
                const _QANZPIXEL48& b = work[static_cast<size_t>(k + 1)];
                double fk;
                if (p == 0)
                    fk = (k & 1) == 0 ? (a.G + b.G) / 2.0 - c.R : c.G - (a.R + b.R) / 2.0;
                else
                    fk = (k & 1) == 1 ? c.G - (a.B + b.B) / 2.0 : (a.G + b.G) / 2.0 - c.B;
                const double d = havePrevious ? fk - previous : 0.0;
                previous = fk;
                havePrevious = true;
                sum += d * d;
                ++used;
            }
            const double M = std::sqrt(sum / used);
            if (M < bestM) {
                bestM = M;
                bestF = f;
            }
        }
        sums[p] += bestF;
        ++counts[p];
    }
    m_SrcInfo = savedInfo;
    if (block) {
        if (counts[0] > 0)
            block->RowFactorA = (sums[0] / counts[0] + 1.0) / 2.0;
        if (counts[1] > 0)
            block->RowFactorB = (sums[1] / counts[1] + 1.0) / 2.0;
    }
    return 0;
}

int16_t QanFDevelop::ScanDefects(const _QanFImageInfo* source, QanFLineSource input, void* user,
                                 _QanFDevelopDefectParam* calibration, int32_t pass, const _QanFShotInfo* shot)
{
    QanFDevelopDefect* stage = new (std::nothrow) QanFDevelopDefect;
    if (!stage)
        return kQanFErrNoMemory;
    stage->Initialize(nullptr);
    const int16_t result = stage->Scan(source, input, user, calibration, pass, shot);
    delete stage;
    return result;
}
