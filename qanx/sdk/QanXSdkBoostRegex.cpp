#include "qanx/sdk/QanXSdkBoostRegex.h"

#include <boost/regex.hpp>

#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/formats/QanZStringList.h"

void QanXSdkBoostRegex::Register()
{
    QanZRegex::SetCreator(&QanXSdkBoostRegex::CreateInstance);
}

QanZRegex* QanXSdkBoostRegex::CreateInstance()
{
    return new (std::nothrow) QanXSdkBoostRegex;
}

void QanXSdkBoostRegex::SetPattern(const QanZString& pattern)
{
    m_Pattern = pattern;
}

bool QanXSdkBoostRegex::Search(const QanZString& text, bool ignoreCase, int32_t* position, QanZStringList* results)
{
    if (!position)
        return false;
    const std::string pattern(m_Pattern.GetText());
    const char* base = text.GetText();
    const int32_t length = static_cast<int32_t>(std::strlen(base));
    const int32_t start = *position;
    // A start one past the end follows a match of length 0 at the end: the
    // caller's loop is over. A negative start is the caller's fault.
    if (start < 0) {
        QanZDebug::TracePrintf("QanXSdkBoostRegex::Search() : negative start %d.\n", start);
        return false;
    }
    if (start > length)
        return false;
    try {
        boost::regex::flag_type flags = boost::regex::perl;
        if (ignoreCase)
            flags |= boost::regex::icase;
        const boost::regex expression(pattern, flags);
        boost::cmatch match;
        // The bytes before the start stay visible to anchors, word boundaries and
        // look-behinds: the search starts inside the text, not at a new one.
        const auto context = start > 0 ? boost::match_default | boost::match_prev_avail : boost::match_default;
        if (!boost::regex_search(base + start, base + length, match, expression, context, base))
            return false;
        if (results) {
            for (size_t i = 0; i < match.size(); ++i)
                results->AddTail(match[i].matched ? match[i].str().c_str() : "");
        }
        const auto end = static_cast<int32_t>(match[0].second - base);
        *position = match[0].first == match[0].second ? end + 1 : end;
        return true;
    } catch (const std::exception& e) {
        QanZDebug::TracePrintf("QanXSdkBoostRegex::Search() : pattern \"%s\" : %s\n", pattern.c_str(), e.what());
        return false;
    }
}
