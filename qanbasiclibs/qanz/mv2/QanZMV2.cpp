#include "qanbasiclibs/qanz/mv2/QanZMV2.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbPixelsIO.h"
#include "qanbasiclibs/qany/storage/QanZStorageFile.h"

namespace {

const auto Text = QanZMV2BasicFunctions::WriteFormat;

bool UsablePixelSize(const QanZTccb* t)
{
    return t && (t->GetPixelSize() == 4 || t->GetPixelSize() == 8);
}

uint16_t To12(uint32_t v, bool wide)
{
    return static_cast<uint16_t>(wide ? v * 4095 / 65535 : v * 4095 / 255);
}

// Rounded, so that 8-bit values come back unchanged through 12 bits (with
// truncation both ways a flat 128 would come back as 127).
uint8_t To8(uint32_t v)
{
    return static_cast<uint8_t>(std::min<uint32_t>((v * 255 + 2047) / 4095, 255));
}

// Packed container pixels (4 or 8 bytes) to 12-bit working pixels.
void ToWorking(const uint8_t* bytes, int32_t pixelSize, _QANZPIXEL64* out, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        if (pixelSize == 8) {
            uint16_t c[4];
            std::memcpy(c, bytes + 8 * static_cast<size_t>(i), 8);
            out[i] = {To12(c[0], true), To12(c[1], true), To12(c[2], true), To12(c[3], true)};
        } else {
            const uint8_t* c = bytes + 4 * static_cast<size_t>(i);
            out[i] = {To12(c[0], false), To12(c[1], false), To12(c[2], false), To12(c[3], false)};
        }
    }
}

// Working pixels to packed container pixels: 12-bit values as they are into 8
// bytes, scaled to 8 bits into 4.
void FromWorking(const _QANZPIXEL64* in, int32_t count, int32_t pixelSize, uint8_t* bytes)
{
    for (int32_t i = 0; i < count; ++i) {
        if (pixelSize == 8) {
            std::memcpy(bytes + 8 * static_cast<size_t>(i), &in[i], 8);
        } else {
            uint8_t* c = bytes + 4 * static_cast<size_t>(i);
            c[0] = To8(in[i].B);
            c[1] = To8(in[i].G);
            c[2] = To8(in[i].R);
            c[3] = To8(in[i].A);
        }
    }
}

// The area to process: the given one, or the image less the margin.
bool ProcessArea(QanZTccb* source, const QanZRect* given, QanZRect* area)
{
    if (given) {
        *area = *given;
    } else {
        source->GetImageRect(area);
        area->left += QanZMV2::kMargin;
        area->top += QanZMV2::kMargin;
        area->right -= QanZMV2::kMargin;
        area->bottom -= QanZMV2::kMargin;
    }
    return static_cast<int64_t>(area->right) - area->left > 0 && static_cast<int64_t>(area->bottom) - area->top > 0 &&
           area->left > INT32_MIN + QanZMV2::kMargin && area->top > INT32_MIN + QanZMV2::kMargin &&
           area->right < INT32_MAX - QanZMV2::kMargin && area->bottom < INT32_MAX - QanZMV2::kMargin;
}

QanZRect Grown(const QanZRect& r, int32_t by)
{
    return QanZRect(r.left - by, r.top - by, r.right + by, r.bottom + by);
}

// A file storage for path opened for writing: created, or (append) the
// existing one opened at its end, or (truncate) replaced.
std::unique_ptr<QanZStorageFile> OpenOutput(const char* path, bool append)
{
    if (!path)
        return nullptr;
    const QanZString name(path);
    std::unique_ptr<QanZStorageFile> file(new (std::nothrow) QanZStorageFile(&name));
    if (!file)
        return nullptr;
    if (file->Create(3) == 0)
        return file;
    if (append) {
        if (file->Open(2) != 0 || file->QanZStorage::Seek(0, QanZStorage::kSeekEnd) != 0)
            return nullptr;
        return file;
    }
    return file->Open(3) == 0 ? std::move(file) : nullptr;
}

std::unique_ptr<QanZStorageFile> OpenInput(const char* path)
{
    if (!path)
        return nullptr;
    const QanZString name(path);
    std::unique_ptr<QanZStorageFile> file(new (std::nothrow) QanZStorageFile(&name));
    if (!file || file->Open(1) != 0)
        return nullptr;
    return file;
}

// Closes a written file; its code when the bytes did not all reach it.
int16_t Finish(std::unique_ptr<QanZStorageFile>& file, int16_t result)
{
    const int16_t closed = file->Close();
    return result != 0 ? result : closed != 0 ? -1 : 0;
}

// Reads the grown area row by row into a ring of seven working rows.
class RowSource {
public:
    int16_t Open(QanZTccb* source, const QanZRect& area)
    {
        m_Grown = Grown(area, QanZMV2::kMargin);
        m_Width = m_Grown.right - m_Grown.left;
        m_PixelSize = source->GetPixelSize();
        try {
            m_Bytes.resize(static_cast<size_t>(m_Width) * static_cast<size_t>(m_PixelSize));
            for (auto& row : m_Rows)
                row.resize(static_cast<size_t>(m_Width));
        } catch (const std::bad_alloc&) {
            return -1;
        }
        if (m_Reader.Open(source, 1, false, &m_Grown) != 0)
            return -1;
        for (int32_t r = 0; r < 7; ++r)
            if (ReadInto(r) != 0)
                return -1;
        return 0;
    }
    // Turns the ring by one row and reads the next.
    int16_t Next()
    {
        std::rotate(std::begin(m_Rows), std::begin(m_Rows) + 1, std::end(m_Rows));
        return ReadInto(6);
    }
    const _QANZPIXEL64* Row(int32_t r) const { return m_Rows[r].data(); }
    int32_t Width() const { return m_Width; }

private:
    int16_t ReadInto(int32_t r)
    {
        if (m_Reader.ReadRun(m_Bytes.data()) != 0)
            return -1;
        ToWorking(m_Bytes.data(), m_PixelSize, m_Rows[r].data(), m_Width);
        return 0;
    }

    QanZTccbPixelsIO m_Reader;
    QanZRect m_Grown;
    int32_t m_Width = 0;
    int32_t m_PixelSize = 0;
    std::vector<uint8_t> m_Bytes;
    std::vector<_QANZPIXEL64> m_Rows[7];
};


// Writes a point dump around body (which writes into the file and gives the
// developed pixel) to path, appending to an existing file.
template <class Body>
int16_t PointDump(QanZTccb* source, const QanZPoint& point, const char* path, const char* title, int32_t runs,
                  Body body)
{
    if (!UsablePixelSize(source))
        return -1;
    RowSource rows;
    if (rows.Open(source, QanZRect(point.x, point.y, point.x + 1, point.y + 1)) != 0)
        return -1;
    std::unique_ptr<QanZStorageFile> file = OpenOutput(path, true);
    if (!file)
        return -1;
    const _QANZPIXEL64& s = rows.Row(3)[3];
    int16_t result = 0;
    for (int32_t run = 0; run < runs && result == 0; ++run) {
        _QANZPIXEL64 developed{0, 0, 0, 0};
        result = body(rows, file.get(), run, &developed);
        if (result != 0)
            break;
        Text(file.get(), "%s() Results\r\n", title);
        Text(file.get(), "\tLOCATION=(X=%d,Y=%d)\r\n\t(R=%d,G=%d,B=%d)==>\r\n\t(R=%d,G=%d,B=%d)\r\n", point.x, point.y,
             To8(s.R), To8(s.G), To8(s.B), To8(developed.R), To8(developed.G), To8(developed.B));
    }
    return Finish(file, result);
}

// Creates or replaces path with what write puts into it.
template <class Write>
int16_t SaveTo(const char* path, Write write)
{
    std::unique_ptr<QanZStorageFile> file = OpenOutput(path, false);
    if (!file)
        return -1;
    return Finish(file, write(file.get()));
}

} // namespace

int16_t QanZMV2::Init(QanZMV2RawDevelop* develop, QanZMV2RawJudge* judge, int32_t threshold, int32_t nearDiff,
                      int32_t farDiff)
{
    int16_t code = m_Develop.SetDevelop(develop);
    if (code == 0)
        code = m_Develop.SetJudge(judge);
    if (code == 0)
        code = m_Store.SetDevelop(develop);
    if (code == 0)
        code = m_Store.SetJudge(judge);
    if (code == 0)
        code = m_Develop.SetJudgeThreshold(threshold);
    if (code == 0)
        code = m_Store.SetJudgeThreshold(threshold);
    if (code == 0)
        code = m_Store.SetThresholds(nearDiff, farDiff);
    return code;
}

int16_t QanZMV2::SetDevelopOutputMode(int32_t mode)
{
    return m_Develop.SetFlags(mode);
}

int16_t QanZMV2::BeginScan()
{
    if (m_ScanOpen)
        return -1;
    const int16_t code = m_Store.Alloc();
    if (code != 0)
        return code;
    m_ScanOpen = true;
    m_ScanHasData = false;
    return 0;
}

int16_t QanZMV2::ScanTccb(QanZTccb* source, const QanZRect* area, QanZTccb* output, int32_t code)
{
    QanZRect a;
    if (!source || !m_ScanOpen || !UsablePixelSize(source) || !ProcessArea(source, area, &a))
        return -1;
    if (output && !UsablePixelSize(output))
        return -1;
    const int32_t width = a.right - a.left, height = a.bottom - a.top;
    RowSource rows;
    if (rows.Open(source, a) != 0)
        return -1;
    std::vector<_QANZPIXEL64> outRow;
    std::vector<uint8_t> outBytes;
    QanZTccbPixelsIO writer;
    if (output) {
        try {
            outRow.resize(static_cast<size_t>(width));
            outBytes.resize(static_cast<size_t>(width) * static_cast<size_t>(output->GetPixelSize()));
        } catch (const std::bad_alloc&) {
            return -1;
        }
        if (writer.Open(output, 1, true, &a) != 0)
            return -1;
    }
    int16_t result = 0;
    for (int32_t j = 0; j < height && result == 0; ++j) {
        const _QANZPIXEL64* lines[7];
        for (int32_t r = 0; r < 7; ++r)
            lines[r] = rows.Row(r);
        const int32_t rowCode = SiteAt(code, 0, j);
        std::fill(outRow.begin(), outRow.end(), _QANZPIXEL64{0, 0, 0, 0});
        for (int32_t phase = 0; phase < 4 && result == 0; ++phase) {
            _QANZPIXEL64* debug = output && phase == rowCode ? outRow.data() : nullptr;
            if (m_Store.LearnLine(lines, phase, width, debug) != 0)
                result = -1;
        }
        if (result == 0 && output) {
            FromWorking(outRow.data(), width, output->GetPixelSize(), outBytes.data());
            if (writer.WriteRun(outBytes.data()) != 0)
                result = -1;
        }
        if (result == 0 && j + 1 < height && rows.Next() != 0)
            result = -1;
    }
    if (output)
        writer.Close();
    if (result != 0)
        return result;
    m_ScanHasData = true;
    return 0;
}

int16_t QanZMV2::EndScan()
{
    if (!m_ScanOpen)
        return -1;
    m_ScanOpen = false;
    if (!m_ScanHasData)
        return -1;
    m_Store.EndScan();
    const int16_t code = m_Develop.BuildFromStatistics(&m_Store);
    m_TableReady = code == 0;
    return code;
}

int16_t QanZMV2::DevelopTccb(QanZTccb* output, QanZTccb* source, int32_t code, const QanZRect* area, double* error)
{
    QanZRect a;
    if (!output || !source || !m_TableReady || !UsablePixelSize(output) || !UsablePixelSize(source) ||
        !ProcessArea(source, area, &a))
        return -1;
    const int32_t width = a.right - a.left, height = a.bottom - a.top;
    RowSource rows;
    if (rows.Open(source, a) != 0 || m_Develop.CheckTable() != 0)
        return -1;
    const int32_t grownWidth = rows.Width();
    std::vector<uint16_t> mosaic[7];
    std::vector<_QANZPIXEL64> outRow;
    std::vector<uint8_t> outBytes;
    try {
        for (auto& m : mosaic)
            m.resize(static_cast<size_t>(grownWidth));
        outRow.resize(static_cast<size_t>(width));
        outBytes.resize(static_cast<size_t>(width) * static_cast<size_t>(output->GetPixelSize()));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // The mosaic row of ring slot r at processed row j, sampled with the area's
    // top-left site at code and the margin continuing the layout.
    const auto sample = [&](int32_t r, int32_t j) {
        const _QANZPIXEL64* full = rows.Row(r);
        for (int32_t c = 0; c < grownWidth; ++c)
            mosaic[r][static_cast<size_t>(c)] = Channel(full[c], SiteAt(code, c - kMargin, j + r - kMargin));
    };
    for (int32_t r = 0; r < 7; ++r)
        sample(r, 0);
    QanZTccbPixelsIO writer;
    if (writer.Open(output, 1, true, &a) != 0)
        return -1;
    const double k2 = static_cast<double>(m_Store.m_NearDiff) * m_Store.m_NearDiff;
    double sum = 0;
    int16_t result = 0;
    for (int32_t j = 0; j < height && result == 0; ++j) {
        const uint16_t* window[7];
        for (int32_t r = 0; r < 7; ++r)
            window[r] = mosaic[r].data();
        if (m_Develop.DevelopLine(outRow.data(), window, SiteAt(code, 0, j), width, 1) != 0) {
            result = -1;
            break;
        }
        FromWorking(outRow.data(), width, output->GetPixelSize(), outBytes.data());
        if (writer.WriteRun(outBytes.data()) != 0) {
            result = -1;
            break;
        }
        if (error) {
            const _QANZPIXEL64* truth = rows.Row(3) + kMargin;
            for (int32_t x = 0; x < width; ++x)
                for (const auto& [d, t] : {std::pair{outRow[x].B, truth[x].B}, std::pair{outRow[x].G, truth[x].G},
                                           std::pair{outRow[x].R, truth[x].R}}) {
                    const double e = static_cast<double>(d) - t;
                    sum += std::max(0.0, e * e - k2);
                }
        }
        if (j + 1 < height) {
            if (rows.Next() != 0) {
                result = -1;
                break;
            }
            std::rotate(std::begin(mosaic), std::begin(mosaic) + 1, std::end(mosaic));
            sample(6, j + 1);
        }
    }
    writer.Close();
    m_Develop.FreeLineWork();
    if (result != 0)
        return result;
    if (error)
        *error = std::sqrt(sum / (static_cast<double>(width) * height));
    return 0;
}

int16_t QanZMV2::ScanTccbPointForDebug(QanZTccb* source, int32_t code, const QanZPoint& point, const char* path)
{
    return PointDump(source, point, path, "QanZMV2::ScanTccbPointForDebug", 1,
                     [&](const RowSource& rows, QanZStorage* out, int32_t, _QANZPIXEL64* best) -> int16_t {
                         const _QANZPIXEL64* lines[7];
                         for (int32_t r = 0; r < 7; ++r)
                             lines[r] = rows.Row(r);
                         return m_Store.DumpPixel(out, lines, code, 0, best);
                     });
}

int16_t QanZMV2::DevelopTccbPointForDebug(QanZTccb* source, const QanZPoint& point, const char* path)
{
    // The site at the point under each Bayer phase in turn.
    return PointDump(source, point, path, "QanZMV2::DevelopTccbPointForDebug", 4,
                     [&](const RowSource& rows, QanZStorage* out, int32_t phase, _QANZPIXEL64* developed) {
                         uint16_t cells[7][7];
                         const uint16_t* window[7];
                         for (int32_t r = 0; r < 7; ++r) {
                             for (int32_t c = 0; c < 7; ++c)
                                 cells[r][c] = Channel(rows.Row(r)[c], SiteAt(phase, c - 3, r - 3));
                             window[r] = cells[r];
                         }
                         return m_Develop.DumpPixel(out, developed, window, phase);
                     });
}

int16_t QanZMV2::WriteDevelopPatternHistogram(QanZStorage* out)
{
    if (!out)
        return -1;
    for (int32_t kind = 0; kind < 2; ++kind)
        for (int32_t which = 0; which < 2; ++which) {
            Text(out, "%s から %s を現像するパターン\r\n", kind == 0 ? "RB" : "G",
                 GetColorAddressName(m_Develop.m_pDevelop->GetDevelopColor(kind, which)));
            std::vector<QanZMV2Develop::_HIST_DEVELOP_PATTERN> hist;
            if (m_Develop.MakeHistogram(hist, kind, which) != 0) {
                Text(out, "ERROR\r\n");
                continue;
            }
            for (size_t i = 0; i < hist.size() && i < 100; ++i) {
                for (size_t k = i + 1; k < hist.size(); ++k)
                    if (hist[k].m_Frequency > hist[i].m_Frequency)
                        std::swap(hist[i], hist[k]);
                const QanZMV2Develop::_HIST_DEVELOP_PATTERN& h = hist[i];
                if (!(h.m_Frequency > 0))
                    break;
                Text(out, "%5d\t%7.4f%%\t%7d\t%7.3f\t%7.3f\t%7.3f\t%s\r\n", h.m_Pattern, h.m_Frequency * 100,
                     h.m_Samples, h.m_MeanScore, h.m_MaxScore, h.m_MinScore,
                     m_Develop.m_pDevelop->GetDevelopPatternName(kind, which, h.m_Pattern));
            }
        }
    return 0;
}

int16_t QanZMV2::SaveDevelopPatternHistogram(const char* path)
{
    return SaveTo(path, [this](QanZStorage* out) { return WriteDevelopPatternHistogram(out); });
}

int16_t QanZMV2::WriteJudgeReport(QanZStorage* out)
{
    if (!out)
        return -1;
    static constexpr const char* kChosen[2][2] = {{"DC_H(G)", "DC_V(BR)"}, {"DC_H(RB)", "DC_V(BR)"}};
    int32_t reported = 0;
    for (int32_t kind = 0; kind < 2; ++kind) {
        bool complete = true;
        for (int32_t which = 0; which < 2; ++which) {
            Text(out, "%s 画素の %s を選ぶ判定パターン\r\n", kind == 0 ? "RB" : "G", kChosen[kind][which]);
            int32_t developCount = 0, storeCount = 0;
            const QanZMV2StoreDevelopPattern* stores = m_Store.GetStores(&developCount, &storeCount, kind, which);
            if (!stores) {
                complete = false;
                Text(out, "ERROR\r\n");
                continue;
            }
            std::vector<int32_t> prior(static_cast<size_t>(std::max(developCount, 0)));
            for (int32_t j = 0; j < developCount; ++j)
                prior[static_cast<size_t>(j)] = m_Store.m_pDevelop->GetDevelopPatternWeight(kind, which, j);
            Text(out, "\tJudgePatternNum = %d\r\n", storeCount);
            Text(out, "\t\tPATTERN\t  COUNT\t  ALLNG\t  AVG. \t MaxEst\t MaxEst\t AVG( NG %%)\r\n");
            Text(out, "\t\t    NO.\t       \t  COUNT\t  POINT\t  D-PAT\t  POINT\t\r\n");
            int64_t samples = 0, allNg = 0;
            double pointSum = 0;
            int32_t listed = 0;
            for (int32_t l = 0; l < storeCount; ++l) {
                const QanZMV2StoreDevelopPattern& s = stores[l];
                int32_t best = 0;
                double point = 0, mean = 0;
                if (s.m_Samples <= 0 ||
                    s.FindBest(&best, prior.data(), &point, QanZMV2Develop::kPenalty, QanZMV2Develop::kZeroFactor) != 0)
                    continue;
                s.GetInfo(nullptr, nullptr, &mean);
                Text(out, "\t\t%7d\t%7d\t%7d\t%7.2f\t%7d\t%7.2f\t", l, s.m_Samples, s.m_ZeroSamples, mean, best, point);
                Text(out, "%s\r\n", m_Store.m_pDevelop->GetDevelopPatternName(kind, which, best));
                samples += s.m_Samples;
                allNg += s.m_ZeroSamples;
                pointSum += point;
                ++listed;
            }
            Text(out, "\t\t-----------------------------------------------\r\n");
            Text(out, "\t\t\t%7lld\t%7lld\t%7.2f\r\n", static_cast<long long>(samples), static_cast<long long>(allNg),
                 listed > 0 ? pointSum / listed : 0.0);
            Text(out, "\t\tCOVER = %d/%d = %7.3f%%\r\n", listed, storeCount,
                 storeCount > 0 ? 100.0 * listed / storeCount : 0.0);
            Text(out, "\r\n");
        }
        if (complete)
            ++reported;
    }
    return reported == 2 ? 0 : -1;
}

int16_t QanZMV2::SaveJudgeReport(const char* path)
{
    return SaveTo(path, [this](QanZStorage* out) { return WriteJudgeReport(out); });
}

int16_t QanZMV2::LoadDevelopTable(const char* path)
{
    std::unique_ptr<QanZStorageFile> file = OpenInput(path);
    if (!file)
        return -1;
    const int16_t code = m_Develop.Read(file.get());
    file->Close();
    if (code != 0)
        return code;
    m_TableReady = true;
    return 0;
}

int16_t QanZMV2::SaveDevelopTable(const char* path)
{
    if (!m_TableReady)
        return -1;
    return SaveTo(path, [this](QanZStorage* out) { return m_Develop.Write(out); });
}

int16_t QanZMV2::LoadScanResult(const char* path)
{
    std::unique_ptr<QanZStorageFile> file = OpenInput(path);
    if (!file)
        return -1;
    const int16_t read = m_Store.Read(file.get());
    file->Close();
    if (read != 0)
        return read;
    const int16_t code = m_Develop.BuildFromStatistics(&m_Store);
    m_TableReady = code == 0;
    return code;
}

int16_t QanZMV2::SaveScanResult(const char* path)
{
    if (!m_TableReady)
        return -1;
    return SaveTo(path, [this](QanZStorage* out) { return m_Store.Write(out); });
}
