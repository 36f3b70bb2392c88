// Text forms of conversion curves. Numbers go through to_chars/from_chars, so the
// text is the same whatever locale the process runs in.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"

namespace {

constexpr const char* kDefaultLabel = "QanZCnvPolyLine";
constexpr int32_t kMaxTextPoints = 32767;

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
    const char* expected = label ? label : "QanZCnvPolyLine=";
    // The non-empty lines, as the line reader hands them out.
    const char* p = text;
    auto nextLine = [&p](const char** begin, const char** end) {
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
                *begin = b;
                *end = e;
                return true;
            }
        }
    };
    const char* begin = nullptr;
    const char* end = nullptr;
    if (!nextLine(&begin, &end))
        return -1;
    const std::string header(begin, end);
    int32_t prefix = 0;
    if (QanZString::StrNICmpPrefix(header.c_str(), expected, &prefix) != 0)
        return -1;
    int64_t count = 0;
    if (!ScanInt(header.c_str() + prefix, header.c_str() + header.size(), &count))
        return -1;
    if (count > kMaxTextPoints)
        return -1;
    if (count < 2)
        return Reset();
    std::unique_ptr<_QANZVECTOR2[]> work(new (std::nothrow) _QANZVECTOR2[static_cast<size_t>(count)]);
    if (!work)
        return -1;
    for (int64_t i = 0; i < count; ++i) {
        if (!nextLine(&begin, &end))
            return -1;
        const char* q = begin;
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
    return SetPoints(work.get(), static_cast<int32_t>(count), true);
}
