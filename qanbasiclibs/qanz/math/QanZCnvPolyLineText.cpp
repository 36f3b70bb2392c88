// Text forms of conversion curves. Numbers go through to_chars/from_chars, so the
// text is the same whatever locale the process runs in.
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"
#include "qanbasiclibs/qany/storage/QanZIniFileIO.h"
#include "qanbasiclibs/qany/storage/QanZStorageCache.h"
#include "qanbasiclibs/qany/storage/QanZStorageFile.h"

namespace {

constexpr const char* kDefaultLabel = "QanZCnvPolyLine";
constexpr int32_t kMaxTextPoints = 32767;
constexpr int32_t kTextReadKiB = 10;

// printf's "%f": six decimals.
void AppendFixed(std::string* out, double v)
{
    char buffer[512];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), v, std::chars_format::fixed, 6);
    out->append(buffer, result.ptr);
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// "%lf": blanks, then a real (C locale); p advances past it.
bool ScanReal(const char** p, const char* end, double* v)
{
    const char* q = *p;
    while (q < end && IsSpace(*q))
        ++q;
    if (q < end && *q == '+')
        ++q;
    const auto result = std::from_chars(q, end, *v);
    if (result.ec != std::errc() && result.ec != std::errc::result_out_of_range)
        return false;
    if (result.ptr == q)
        return false;
    *p = result.ptr;
    return true;
}

// "%d": blanks, sign, digits.
bool ScanInt(const char* p, const char* end, int64_t* v)
{
    while (p < end && IsSpace(*p))
        ++p;
    if (p < end && *p == '+')
        ++p;
    const auto result = std::from_chars(p, end, *v);
    return result.ec == std::errc() && result.ptr != p;
}

// The text block from a source of non-empty lines: nextLine(&line) is false when
// the lines end. The curve changes only through SetPoints or Reset at the end.
template <class NextLine>
int16_t ReadTextLines(QanZCnvPolyLine* curve, const char* label, NextLine nextLine)
{
    const char* expected = label ? label : "QanZCnvPolyLine=";
    std::string line;
    if (!nextLine(&line))
        return -1;
    int32_t prefix = 0;
    if (QanZString::StrNICmpPrefix(line.c_str(), expected, &prefix) != 0)
        return -1;
    int64_t count = 0;
    if (!ScanInt(line.c_str() + prefix, line.c_str() + line.size(), &count))
        return -1;
    if (count > kMaxTextPoints)
        return -1;
    if (count < 2)
        return curve->Reset();
    std::unique_ptr<_QANZVECTOR2[]> work(new (std::nothrow) _QANZVECTOR2[static_cast<size_t>(count)]);
    if (!work)
        return -1;
    for (int64_t i = 0; i < count; ++i) {
        if (!nextLine(&line))
            return -1;
        const char* q = line.c_str();
        const char* end = q + line.size();
        double x = 0.0;
        double y = 0.0;
        if (!ScanReal(&q, end, &x))
            return -1;
        // One or more commas, blanks or tabs between x and y.
        const char* separator = q;
        while (q < end && (*q == ',' || *q == ' ' || *q == '\t'))
            ++q;
        if (q == separator || !ScanReal(&q, end, &y))
            return -1;
        work[i] = {x, y};
    }
    return curve->SetPoints(work.get(), static_cast<int32_t>(count), true);
}

} // namespace


QanZString QanZCnvPolyLine::ToString(const char* label) const
{
    std::string text = label ? label : kDefaultLabel;
    text += "=\n";
    for (int32_t i = 0; i < m_Count; ++i) {
        char index[16];
        std::snprintf(index, sizeof(index), "\t%2d)\t", static_cast<int>(i));
        text += index;
        AppendFixed(&text, m_Points[i].x);
        text += '\t';
        AppendFixed(&text, m_Points[i].y);
        text += '\n';
    }
    return QanZString(text.c_str());
}

QanZString QanZCnvPolyLine::MakeTextBlock(const char* label) const
{
    std::string text = label ? label : "QanZCnvPolyLine=";
    text += '\t';
    text += std::to_string(m_Count);
    text += "\r\n";
    for (int32_t i = 0; i < m_Count; ++i) {
        AppendFixed(&text, m_Points[i].x);
        text += '\t';
        AppendFixed(&text, m_Points[i].y);
        text += "\r\n";
    }
    return QanZString(text.c_str());
}

int16_t QanZCnvPolyLine::ReadTextBlock(const char* text, const char* label)
{
    if (!text)
        return -1;
    // The non-empty lines, as the storage line reader hands them out.
    const char* p = text;
    return ReadTextLines(this, label, [&p](std::string* line) {
        for (;;) {
            if (!*p)
                return false;
            const char* b = p;
            while (*p && *p != '\n' && *p != '\r')
                ++p;
            const char* e = p;
            while (*p == '\n' || *p == '\r')
                ++p;
            if (e > b) {
                line->assign(b, e);
                return true;
            }
        }
    });
}

int16_t QanZCnvPolyLine::ReadText(QanZStorage* storage, const char* label)
{
    if (!storage)
        return -1;
    // The reader lets the storage go at the end of the last line it handed out,
    // so lines after the block stay unread.
    QanZStorageStrIO reader(storage, kTextReadKiB, false);
    QanZString scratch;
    return ReadTextLines(this, label, [&reader, &scratch](std::string* line) {
        if (!reader.GetString(scratch))
            return false;
        line->assign(scratch.GetText(), static_cast<size_t>(scratch.GetLength()));
        return true;
    });
}

int16_t QanZCnvPolyLine::WriteText(QanZStorage* storage, const char* label) const
{
    if (!storage)
        return -1;
    const int16_t result = storage->WriteString(MakeTextBlock(label).GetText());
    if (result != 0)
        QanZDebug::TracePrintf("QanZCnvPolyLine::WriteText() : %s(%d) : the storage took not all of the text (%d).\n",
                               __FILE__, __LINE__, static_cast<int>(result));
    return result;
}

int16_t QanZCnvPolyLine::WriteTextFile(const char* path, const char* label) const
{
    if (!path)
        return -1;
    std::unique_ptr<QanZStorageFile> file(QanZCreateStorageFile(path));
    if (!file)
        return -1;
    int16_t result = file->CreateOpen(QanZFile4html::kModeWrite);
    if (result != 0)
        return result;
    result = WriteText(file.get(), label);
    // Only Close puts the new bytes in place; a failed text is dropped with the
    // file object and the old file stays.
    if (result == 0)
        result = file->Close();
    if (result != 0)
        QanZDebug::TracePrintf("QanZCnvPolyLine::WriteTextFile() : %s(%d) : \"%s\" was not written (%d).\n", __FILE__,
                               __LINE__, path, static_cast<int>(result));
    return result;
}

int16_t QanZCnvPolyLine::ReadIni(QanZIniFileIOSection* section, const char* countKey, const char* pointsKey)
{
    if (!section || !countKey || !pointsKey)
        return -1;
    int32_t count = 0;
    if (section->GetIntArray(countKey, &count, 1) != 1)
        return -1;
    if (count <= 0 || count > INT32_MAX / 2)
        return -1;
    const size_t values = static_cast<size_t>(count) * 2;
    std::unique_ptr<double[]> work(new (std::nothrow) double[values]);
    if (!work)
        return -1;
    if (section->GetDoubleArray(pointsKey, work.get(), static_cast<int32_t>(values)) != static_cast<int32_t>(values))
        return -1;
    std::unique_ptr<_QANZVECTOR2[]> points(new (std::nothrow) _QANZVECTOR2[static_cast<size_t>(count)]);
    if (!points)
        return -1;
    for (int32_t i = 0; i < count; ++i)
        points[i] = {work[2 * static_cast<size_t>(i)], work[2 * static_cast<size_t>(i) + 1]};
    return SetPoints(points.get(), count, true);
}

int16_t QanZCnvPolyLine::ReadIni(QanZIniFileIO* document, const char* sectionName, const char* countKey,
                                 const char* pointsKey)
{
    if (!document || !sectionName || !countKey || !pointsKey)
        return -1;
    QanZIniFileIOSection* section = document->GetSection(sectionName, nullptr, false, true);
    if (!section)
        return -1;
    return ReadIni(section, countKey, pointsKey);
}

int16_t QanZCnvPolyLine::WriteIni(QanZIniFileIOSection* section, const char* countKey, const char* pointsKey) const
{
    if (!section || !countKey || !pointsKey || m_Count > INT32_MAX / 2)
        return -1;
    // The values are made before anything is stored, and a refused points entry
    // takes the count entry back to what it was: the section never holds a count
    // that its points do not match.
    const size_t values = static_cast<size_t>(m_Count) * 2;
    std::unique_ptr<double[]> work(new (std::nothrow) double[values > 0 ? values : 1]);
    if (!work)
        return -1;
    for (int32_t i = 0; i < m_Count; ++i) {
        work[2 * static_cast<size_t>(i)] = m_Points[i].x;
        work[2 * static_cast<size_t>(i) + 1] = m_Points[i].y;
    }
    QanZString oldCount;
    int32_t oldIndex = -1;
    const bool hadCount = section->FindKey(countKey, &oldCount, &oldIndex) == 0;
    int16_t result = section->SetInt(countKey, m_Count, -1);
    if (result != 0)
        return result;
    result = section->SetDoubleArray(pointsKey, work.get(), static_cast<int32_t>(values), -1);
    if (result != 0) {
        int32_t index = -1;
        if (hadCount)
            section->SetValue(countKey, oldCount.GetText(), oldIndex, false, QanZIniFileIOSection::kCodePageNone);
        else if (section->FindKey(countKey, nullptr, &index) == 0)
            section->RemoveAt(index);
        QanZDebug::TracePrintf("QanZCnvPolyLine::WriteIni() : %s(%d) : \"%s\" was not stored (%d).\n", __FILE__,
                               __LINE__, pointsKey, static_cast<int>(result));
    }
    return result;
}

int16_t QanZCnvPolyLine::WriteIni(QanZIniFileIO* document, const char* sectionName, const char* countKey,
                                  const char* pointsKey) const
{
    if (!document || !sectionName || !countKey || !pointsKey)
        return -1;
    QanZIniFileIOSection* section = nullptr;
    const int16_t result = document->GetOrCreateSection(sectionName, &section);
    if (result != 0)
        return result;
    return WriteIni(section, countKey, pointsKey);
}
