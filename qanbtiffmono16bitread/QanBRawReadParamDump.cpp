// The text dump of the raw-read parameter record, and its reader. The dump
// writes one value per line ("label=value"), groups separated by empty lines, a
// matrix as three aligned lines, and the structured members in their own forms;
// the reader takes such a text back. Numbers are written and read in the C
// locale. Counts in the text never size an allocation: lists grow with the
// lines that are actually there.
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZStringEx2.h"
#include "qanbtiffmono16bitread/QanBRawReadParam.h"
#include "qanbtiffmono16bitread/QanBRawReadParamTable.h"

namespace {

using QanBRawReadParamTable::DumpItem;
using QanBRawReadParamTable::FieldPtr;

constexpr const char* kMultiAreaR = "m_MultiAreaWBR";
constexpr const char* kMultiAreaB = "m_MultiAreaWBB";
// At most this many map elements, points or table lines are read back: far above
// what the develop parameters hold, low enough that a hostile text cannot make
// the reader grow a list without end.
constexpr size_t kMaxListItems = 1u << 20;

void AppendScalar(QanZStringEx2& out, const DumpItem& item, const FieldPtr& field, const char* eol)
{
    const char* label = item.label;
    if (const auto* p = std::get_if<double*>(&field)) {
        const double v = **p;
        switch (item.conversion) {
        case 'g':
            out.AppendFormat("%s=%lg%s", label, v, eol);
            break;
        case '7':
            out.AppendFormat("%s=%7.4f%s", label, v, eol);
            break;
        case 'l':
            out.AppendFormat("%s=%lf%s", label, v, eol);
            break;
        default:
            out.AppendFormat("%s=%f%s", label, v, eol);
            break;
        }
        return;
    }
    const int32_t v = std::visit([](auto* p) { return static_cast<int32_t>(*p); }, field);
    out.AppendFormat("%s=%d%s", label, v, eol);
}

void AppendMatrix(QanZStringEx2& out, const char* label, const QanZMatrix3& m, const char* eol)
{
    const std::string pad(std::strlen(label) + 1, ' ');
    out.AppendFormat("%s=| %8.5f %8.5f %8.5f |%s", label, m.E(0), m.E(3), m.E(6), eol);
    out.AppendFormat("%s| %8.5f %8.5f %8.5f |%s", pad.c_str(), m.E(1), m.E(4), m.E(7), eol);
    out.AppendFormat("%s| %8.5f %8.5f %8.5f |%s", pad.c_str(), m.E(2), m.E(5), m.E(8), eol);
}

void AppendMapData(QanZStringEx2& out, const QanBRawReadParam::MapDataList& list, const char* eol)
{
    for (int32_t m = 0; m < list.GetCount(); ++m) {
        const QanBRawReadParam::MapData* map = list.GetMap(m);
        if (!map) {
            out.AppendFormat("m_MapData[%d] : Broken!!!%s", m, eol);
            continue;
        }
        for (int32_t e = 0; e < map->GetValidCount(); ++e) {
            const QanBRawReadParam::MapDataElement* element = map->m_Data ? &map->m_Data[e] : nullptr;
            if (!element) {
                out.AppendFormat("m_MapData[%d][%d] : Broken!!!%s", m, e, eol);
                continue;
            }
            const int32_t n = element->m_Src.GetValidCount();
            const bool arrays = element->m_Src.GetData() && element->m_Dst.GetData();
            if (n > 0 && arrays && element->m_Dst.GetValidCount() == n) {
                out.AppendFormat("m_MapData[%d][%d] PointNum=%d%s", m, e, n, eol);
                out.AppendFormat("  MapWB=%f,%f%s", element->MapWB[0], element->MapWB[1], eol);
                for (int32_t k = 0; k < n; ++k) {
                    const QanZVector3& s = element->m_Src.m_Data[k];
                    const QanZVector3& d = element->m_Dst.m_Data[k];
                    out.AppendFormat("  MapSrcxyY=%f,%f,%f MapDstxyY=%f,%f,%f%s", s.x, s.y, s.z, d.x, d.y, d.z,
                                     eol);
                }
            } else if (n == 0 && !element->m_Src.GetData() && !element->m_Dst.GetData()) {
                out.AppendFormat("m_MapData[%d][%d] PointNum=0%s", m, e, eol);
            } else {
                // Points without arrays, arrays without points, or fewer destination
                // points than source points.
                out.AppendFormat("m_MapData[%d][%d] Broken!!!%s", m, e, eol);
            }
        }
    }
}

void AppendID3Ds(QanZStringEx2& out, const int32_t* ids, const char* eol)
{
    out.AppendFormat("m_ID3Ds=%d", ids[0]);
    for (int i = 1; i < 16 && ids[i - 1] != 0; ++i)
        out.AppendFormat(",%d", ids[i]);
    out += eol;
}

void AppendTable(QanZStringEx2& out, const char* label, const QanBRawReadTable2D& table, const char* eol)
{
    out += label;
    out += eol;
    if (table.GetCount() > 0) {
        QanZString text;
        table.ToString(text);
        out += text.GetText();
    }
}

void AppendSensorRange(QanZStringEx2& out, const QanZBuffer<QanBRawReadParam::_SensorRangeData>& data,
                       const char* eol)
{
    const int32_t count = data.GetValidCount();
    out.AppendFormat("m_SensorRangeData%sNum=%d%s", eol, count, eol);
    for (int32_t i = 0; i < count; ++i) {
        const QanBRawReadParam::_SensorRangeData& range = data.m_Data[i];
        const int32_t held = range.m_Sizes.GetValidCount();
        const int32_t points = range.m_PointNum < 0 ? 0 : range.m_PointNum < held ? range.m_PointNum : held;
        out.AppendFormat("[%d]%s", i, eol);
        out.AppendFormat("  [%lf,%lf] [%d]%s", range.m_Range[0], range.m_Range[1], points, eol);
        for (int32_t j = 0; j < points; ++j)
            out.AppendFormat("    [%d] [%d,%d]%s", j, range.m_Sizes.m_Data[j].cx, range.m_Sizes.m_Data[j].cy, eol);
    }
}

// --- Reading --------------------------------------------------------------------------------

// The text split into lines at CR, LF and CR LF; empty lines are dropped.
std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
            if (i > start)
                lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return lines;
}

bool StartsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// A whole-token number: the token must be consumed entirely.
bool ParseInt(std::string_view s, int64_t* out)
{
    s = TrimBlanks(s);
    const auto r = std::from_chars(s.data(), s.data() + s.size(), *out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool ParseReal(std::string_view s, double* out)
{
    s = TrimBlanks(s);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    const auto r = std::from_chars(s.data(), s.data() + s.size(), *out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Numbers separated by sep (blanks around them allowed); exactly n of them.
template <class T, class F>
bool ParseList(std::string_view s, char sep, size_t n, T* out, F parse)
{
    size_t count = 0;
    while (true) {
        const size_t end = s.find(sep);
        if (count == n || !parse(s.substr(0, end), &out[count]))
            return false;
        ++count;
        if (end == std::string_view::npos)
            break;
        s.remove_prefix(end + 1);
    }
    return count == n;
}

bool StoreScalar(const FieldPtr& field, std::string_view value)
{
    if (auto* p = std::get_if<double*>(&field))
        return ParseReal(value, *p);
    int64_t v = 0;
    if (!ParseInt(value, &v))
        return false;
    return std::visit(
        [v](auto* p) {
            using T = std::remove_pointer_t<decltype(p)>;
            if constexpr (std::is_same_v<T, bool>) {
                if (v != 0 && v != 1)
                    return false;
                *p = v != 0;
            } else {
                if (v < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
                    v > static_cast<int64_t>(std::numeric_limits<T>::max()))
                    return false;
                *p = static_cast<T>(v);
            }
            return true;
        },
        field);
}

// "| a b c |" of a matrix line: the three reals between the bars.
bool ParseMatrixRow(std::string_view s, double out[3])
{
    s = TrimBlanks(s);
    if (s.size() < 2 || s.front() != '|' || s.back() != '|')
        return false;
    s = s.substr(1, s.size() - 2);
    int found = 0;
    while (true) {
        s = TrimBlanks(s);
        if (s.empty())
            break;
        const size_t end = s.find_first_of(" \t");
        if (found == 3 || !ParseReal(s.substr(0, end), &out[found]))
            return false;
        ++found;
        if (end == std::string_view::npos)
            break;
        s.remove_prefix(end);
    }
    return found == 3;
}

class DumpReader {
public:
    DumpReader(QanBRawReadParam& record, std::vector<std::string_view> lines)
        : m_Record(record), m_Lines(std::move(lines))
    {
    }

    // 0, or -1 with the index of the failing line.
    int16_t Run(size_t* failedLine);

private:
    bool ReadLine(std::string_view line);
    bool ReadMatrix(QanZMatrix3& matrix, std::string_view first);
    bool ReadMapLine(std::string_view line);
    bool ReadMapPoint(std::string_view line);
    bool ReadID3Ds(std::string_view value);
    bool ReadTable(QanBRawReadTable2D& table);
    bool ReadSensorRange();
    bool FinishElement();
    bool FinishMaps();

    QanBRawReadParam& m_Record;
    std::vector<std::string_view> m_Lines;
    size_t m_Index = 0;
    bool m_SeenUSMMethod = false;

    // Colour maps being read back.
    struct PendingElement {
        double wb[2] = {0.0, 0.0};
        bool haveWB = false;
        int64_t points = 0;
        std::vector<QanZVector3> src;
        std::vector<QanZVector3> dst;
    };
    std::vector<std::vector<PendingElement>> m_Maps;
    bool m_InMaps = false;
};

int16_t DumpReader::Run(size_t* failedLine)
{
    for (m_Index = 0; m_Index < m_Lines.size(); ++m_Index) {
        if (!ReadLine(m_Lines[m_Index])) {
            *failedLine = m_Index;
            return -1;
        }
    }
    if (!FinishMaps()) {
        *failedLine = m_Lines.size();
        return -1;
    }
    return 0;
}

bool DumpReader::ReadLine(std::string_view line)
{
    if (StartsWith(line, "m_MapData["))
        return ReadMapLine(line);
    if (StartsWith(line, "  Map"))
        return ReadMapPoint(line);
    if (!FinishMaps())
        return false;
    if (line == kMultiAreaR)
        return ReadTable(m_Record.m_MultiAreaWBR);
    if (line == kMultiAreaB)
        return ReadTable(m_Record.m_MultiAreaWBB);
    if (line == "m_SensorRangeData")
        return ReadSensorRange();
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return false;
    const std::string_view label = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    if (label == "m_ID3Ds")
        return ReadID3Ds(value);
    if (label == "m_SensorSize")
        return ParseList(value, ',', 2, m_Record.m_SensorSize, ParseReal);
    if (label == "m_SensorPixelSize")
        return ParseList(value, ',', 2, m_Record.m_SensorPixelSize, ParseReal);
    auto& fields = static_cast<QanBRawReadParamFields&>(m_Record);
    for (size_t i = 0; i < QanBRawReadParamTable::kDumpCount; ++i) {
        const DumpItem& item = QanBRawReadParamTable::kDump[i];
        if (!item.label || label != item.label)
            continue;
        if (item.kind == DumpItem::Matrix)
            return ReadMatrix(fields.*item.matrix, value);
        if (item.kind != DumpItem::Scalar)
            return false;
        // Two blocks write "m_USMFactor": the sharpening block's comes first, the
        // unsharp-mask block's after m_USMMethod.
        if (label == "m_USMFactor" && m_SeenUSMMethod != (item.ref(fields) == FieldPtr(&fields.m_USMFactorUSM)))
            continue;
        if (label == "m_USMMethod")
            m_SeenUSMMethod = true;
        return StoreScalar(item.ref(fields), value);
    }
    return false;
}

bool DumpReader::ReadMatrix(QanZMatrix3& matrix, std::string_view first)
{
    double rows[3][3];
    if (!ParseMatrixRow(first, rows[0]))
        return false;
    for (int r = 1; r < 3; ++r) {
        if (m_Index + 1 >= m_Lines.size())
            return false;
        const std::string_view line = m_Lines[++m_Index];
        if (line.empty() || line.front() != ' ' || !ParseMatrixRow(line, rows[r]))
            return false;
    }
    // Line r shows elements r, r + 3 and r + 6.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            matrix.E(3 * c + r) = rows[r][c];
    }
    return true;
}

// "m_MapData[m][e] PointNum=n": a new element of map m (the current map or the
// next one), numbered in order.
bool DumpReader::ReadMapLine(std::string_view line)
{
    if (!FinishElement())
        return false;
    int64_t m = 0;
    int64_t e = 0;
    const size_t close1 = line.find(']');
    if (close1 == std::string_view::npos || !ParseInt(line.substr(10, close1 - 10), &m))
        return false;
    std::string_view rest = line.substr(close1 + 1);
    if (!StartsWith(rest, "["))
        return false;
    const size_t close2 = rest.find(']');
    if (close2 == std::string_view::npos || !ParseInt(rest.substr(1, close2 - 1), &e))
        return false;
    rest = rest.substr(close2 + 1);
    if (!StartsWith(rest, " PointNum="))
        return false;
    int64_t points = 0;
    if (!ParseInt(rest.substr(10), &points) || points < 0)
        return false;
    if (m == static_cast<int64_t>(m_Maps.size())) {
        if (m_Maps.size() >= kMaxListItems)
            return false;
        m_Maps.emplace_back();
    }
    if (m_Maps.empty() || m != static_cast<int64_t>(m_Maps.size()) - 1)
        return false;
    std::vector<PendingElement>& map = m_Maps.back();
    if (e != static_cast<int64_t>(map.size()) || map.size() >= kMaxListItems)
        return false;
    map.emplace_back();
    map.back().points = points;
    m_InMaps = true;
    return true;
}

bool DumpReader::ReadMapPoint(std::string_view line)
{
    if (m_Maps.empty() || m_Maps.back().empty())
        return false;
    PendingElement& element = m_Maps.back().back();
    if (StartsWith(line, "  MapWB=")) {
        if (element.haveWB || element.points == 0)
            return false;
        element.haveWB = true;
        return ParseList(line.substr(8), ',', 2, element.wb, ParseReal);
    }
    if (!StartsWith(line, "  MapSrcxyY=") || !element.haveWB ||
        static_cast<int64_t>(element.src.size()) >= element.points)
        return false;
    const size_t dst = line.find(" MapDstxyY=");
    if (dst == std::string_view::npos)
        return false;
    double s[3];
    double d[3];
    if (!ParseList(line.substr(12, dst - 12), ',', 3, s, ParseReal) ||
        !ParseList(line.substr(dst + 11), ',', 3, d, ParseReal))
        return false;
    element.src.emplace_back(s[0], s[1], s[2]);
    element.dst.emplace_back(d[0], d[1], d[2]);
    return true;
}

bool DumpReader::FinishElement()
{
    if (m_Maps.empty() || m_Maps.back().empty())
        return true;
    const PendingElement& element = m_Maps.back().back();
    return static_cast<int64_t>(element.src.size()) == element.points && (element.points == 0 || element.haveWB);
}

// Builds the colour maps once their lines are over.
bool DumpReader::FinishMaps()
{
    if (!m_InMaps)
        return true;
    m_InMaps = false;
    if (!FinishElement())
        return false;
    QanBRawReadParam::MapDataList list;
    for (const auto& pending : m_Maps) {
        QanBRawReadParam::MapData map;
        if (!map.Alloc(static_cast<int32_t>(pending.size()), true))
            return false;
        for (size_t e = 0; e < pending.size(); ++e) {
            QanBRawReadParam::MapDataElement& element = map.m_Data[e];
            element.MapWB[0] = pending[e].wb[0];
            element.MapWB[1] = pending[e].wb[1];
            const int32_t n = static_cast<int32_t>(pending[e].src.size());
            if (n > 0) {
                if (!element.m_Src.Alloc(n, true) || !element.m_Dst.Alloc(n, true))
                    return false;
                for (int32_t k = 0; k < n; ++k) {
                    element.m_Src.m_Data[k] = pending[e].src[static_cast<size_t>(k)];
                    element.m_Dst.m_Data[k] = pending[e].dst[static_cast<size_t>(k)];
                }
            }
        }
        if (!list.AddTail(map))
            return false;
    }
    m_Maps.clear();
    m_Record.SetMapData(&list);
    return true;
}

bool DumpReader::ReadID3Ds(std::string_view value)
{
    int32_t ids[16] = {};
    int count = 0;
    while (true) {
        const size_t comma = value.find(',');
        int64_t v = 0;
        if (count == 16 || !ParseInt(value.substr(0, comma), &v) || v < INT32_MIN || v > INT32_MAX)
            return false;
        ids[count++] = static_cast<int32_t>(v);
        if (comma == std::string_view::npos)
            break;
        // The list ends at its first 0.
        if (v == 0)
            return false;
        value.remove_prefix(comma + 1);
    }
    if (count < 16 && ids[count - 1] != 0)
        return false;
    std::memcpy(m_Record.m_ID3Ds, ids, sizeof ids);
    return true;
}

// The lines "|v0, v1, ...|" after a table header: line i holds value i of every
// row.
bool DumpReader::ReadTable(QanBRawReadTable2D& table)
{
    std::vector<std::vector<double>> lines;
    size_t rows = 0;
    while (m_Index + 1 < m_Lines.size() && StartsWith(m_Lines[m_Index + 1], "|")) {
        std::string_view line = m_Lines[++m_Index];
        if (line.size() < 2 || line.back() != '|' || lines.size() >= kMaxListItems)
            return false;
        line = line.substr(1, line.size() - 2);
        std::vector<double> values;
        while (true) {
            const size_t comma = line.find(',');
            double v = 0.0;
            if (values.size() >= kMaxListItems || !ParseReal(line.substr(0, comma), &v))
                return false;
            values.push_back(v);
            if (comma == std::string_view::npos)
                break;
            line.remove_prefix(comma + 1);
        }
        if (!lines.empty() && values.size() != rows)
            return false;
        rows = values.size();
        lines.push_back(std::move(values));
    }
    if (lines.empty()) {
        table.Alloc(0);
        return true;
    }
    if (table.Resize2D(static_cast<int32_t>(rows), static_cast<int32_t>(lines.size())) != 0)
        return false;
    for (size_t i = 0; i < lines.size(); ++i) {
        for (size_t r = 0; r < rows; ++r)
            table.m_Data[r].m_Data[i] = lines[i][r];
    }
    return true;
}

// "m_SensorRangeData", "Num=c", then per range "[i]", "  [a,b] [p]" and p lines
// "    [j] [x,y]".
bool DumpReader::ReadSensorRange()
{
    auto next = [this](std::string_view* line) {
        if (m_Index + 1 >= m_Lines.size())
            return false;
        *line = m_Lines[++m_Index];
        return true;
    };
    std::string_view line;
    int64_t count = 0;
    if (!next(&line) || !StartsWith(line, "Num=") || !ParseInt(line.substr(4), &count) || count < 0)
        return false;
    std::vector<QanBRawReadParam::_SensorRangeData> ranges;
    for (int64_t i = 0; i < count; ++i) {
        int64_t index = -1;
        if (!next(&line) || line.size() < 3 || line.front() != '[' || line.back() != ']' ||
            !ParseInt(line.substr(1, line.size() - 2), &index) || index != i || ranges.size() >= kMaxListItems)
            return false;
        if (!next(&line) || !StartsWith(line, "  ["))
            return false;
        const size_t close = line.find("] [");
        int64_t points = 0;
        double range[2];
        if (close == std::string_view::npos || line.back() != ']' ||
            !ParseList(line.substr(3, close - 3), ',', 2, range, ParseReal) ||
            !ParseInt(line.substr(close + 3, line.size() - close - 4), &points) || points < 0)
            return false;
        ranges.emplace_back();
        QanBRawReadParam::_SensorRangeData& data = ranges.back();
        data.m_Range[0] = range[0];
        data.m_Range[1] = range[1];
        std::vector<QanZSize> sizes;
        for (int64_t j = 0; j < points; ++j) {
            if (!next(&line) || !StartsWith(line, "    [") || sizes.size() >= kMaxListItems)
                return false;
            const size_t mid = line.find("] [");
            int64_t at = -1;
            int32_t size[2];
            if (mid == std::string_view::npos || line.back() != ']' || !ParseInt(line.substr(5, mid - 5), &at) ||
                at != j)
                return false;
            int64_t xy[2];
            if (!ParseList(line.substr(mid + 3, line.size() - mid - 4), ',', 2, xy, ParseInt))
                return false;
            for (int k = 0; k < 2; ++k) {
                if (xy[k] < INT32_MIN || xy[k] > INT32_MAX)
                    return false;
                size[k] = static_cast<int32_t>(xy[k]);
            }
            sizes.emplace_back(size[0], size[1]);
        }
        data.m_PointNum = static_cast<int32_t>(sizes.size());
        if (!sizes.empty()) {
            if (!data.m_Sizes.Alloc(data.m_PointNum, true))
                return false;
            for (size_t k = 0; k < sizes.size(); ++k)
                data.m_Sizes.m_Data[k] = sizes[k];
        }
    }
    QanZBuffer<QanBRawReadParam::_SensorRangeData> buffer;
    if (!ranges.empty()) {
        if (!buffer.Alloc(static_cast<int32_t>(ranges.size()), true))
            return false;
        for (size_t i = 0; i < ranges.size(); ++i)
            buffer.m_Data[i] = ranges[i];
    }
    return m_Record.SetSensorRangeData(&buffer) == 0;
}

} // namespace

int16_t QanBRawReadParam::Dump(QanZStringEx2& out, const char* eol) const
{
    if (!eol)
        eol = "";
    auto& fields = const_cast<QanBRawReadParamFields&>(static_cast<const QanBRawReadParamFields&>(*this));
    for (size_t i = 0; i < QanBRawReadParamTable::kDumpCount; ++i) {
        const DumpItem& item = QanBRawReadParamTable::kDump[i];
        switch (item.kind) {
        case DumpItem::Scalar:
            AppendScalar(out, item, item.ref(fields), eol);
            break;
        case DumpItem::Blank:
            out += eol;
            break;
        case DumpItem::Matrix:
            AppendMatrix(out, item.label, fields.*item.matrix, eol);
            break;
        case DumpItem::MapData:
            AppendMapData(out, m_MapData, eol);
            break;
        case DumpItem::ID3Ds:
            AppendID3Ds(out, m_ID3Ds, eol);
            break;
        case DumpItem::MultiArea:
            AppendTable(out, kMultiAreaR, m_MultiAreaWBR, eol);
            AppendTable(out, kMultiAreaB, m_MultiAreaWBB, eol);
            break;
        case DumpItem::SensorPairs:
            out.AppendFormat("m_SensorSize=%lg,%lg%s", m_SensorSize[0], m_SensorSize[1], eol);
            out.AppendFormat("m_SensorPixelSize=%lg,%lg%s", m_SensorPixelSize[0], m_SensorPixelSize[1], eol);
            break;
        case DumpItem::SensorRange:
            AppendSensorRange(out, m_SensorRangeData, eol);
            break;
        }
    }
    return 0;
}

int16_t QanBRawReadParam::ParseDump(const char* text, int32_t length, int32_t* errorLine)
{
    if (!text || length < 0)
        return -1;
    const std::string_view whole(text, static_cast<size_t>(length));
    // Line numbers count every line of the text, empty ones included.
    std::vector<std::string_view> lines = SplitLines(whole);
    QanBRawReadParam scratch(*this);
    DumpReader reader(scratch, lines);
    size_t failed = 0;
    if (reader.Run(&failed) != 0) {
        if (errorLine) {
            int32_t number = 1;
            const char* end = failed < lines.size() ? lines[failed].data() : whole.data() + whole.size();
            for (const char* p = whole.data(); p < end; ++p) {
                if (*p == '\n' || (*p == '\r' && (p + 1 == end || p[1] != '\n')))
                    ++number;
            }
            *errorLine = number;
        }
        return -1;
    }
    *this = scratch;
    return 0;
}
