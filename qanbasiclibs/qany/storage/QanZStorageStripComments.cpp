#include "qanbasiclibs/qany/storage/QanZStorageStripComments.h"

#include <cstring>
#include <new>
#include <string>

#include "platform/CodePage.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"
#include "qanbasiclibs/qany/storage/QanZStorageReader.h"

namespace {

constexpr int16_t kErrNoStorage = -10307;
constexpr char kStripOn[] = "/*$CommentStripOn$*/";
constexpr char kStripOff[] = "/*$CommentStripOff$*/";

class CommentStripper {
public:
    CommentStripper(const std::string& text, bool keepLines)
        : m_Text(text), m_KeepLines(keepLines), m_CodePage(platform::codepage::ansiCodePage())
    {
    }

    std::string Run()
    {
        const size_t n = m_Text.size();
        size_t i = 0;
        while (i < n) {
            const char c = m_Text[i];
            if (m_InBlock) {
                if (StartsWith(i, "*/")) {
                    m_InBlock = false;
                    if (!m_Removing)
                        m_Out += "*/";
                    i += 2;
                } else {
                    if (!m_Removing || (c == '\n' && m_KeepLines))
                        m_Out += c;
                    ++i;
                }
            } else if (c == '"' || c == '\'') {
                i = CopyLiteral(i);
            } else if (StartsWith(i, kStripOn)) {
                m_Removing = true;
                i += sizeof(kStripOn) - 1;
            } else if (StartsWith(i, kStripOff)) {
                m_Removing = false;
                i += sizeof(kStripOff) - 1;
            } else if (StartsWith(i, "/*")) {
                m_InBlock = true;
                if (!m_Removing)
                    m_Out += "/*";
                i += 2;
            } else if (m_Removing && StartsWith(i, "//")) {
                i = SkipLineComment(i + 2);
            } else {
                i = CopyCharacter(i);
            }
        }
        return std::move(m_Out);
    }

private:
    bool StartsWith(size_t i, const char* s) const { return m_Text.compare(i, std::strlen(s), s) == 0; }
    bool IsLead(size_t i) const
    {
        return i + 1 < m_Text.size() && platform::codepage::isLeadByte(m_CodePage, static_cast<uint8_t>(m_Text[i]));
    }
    // One character: a lead byte takes its trail byte along.
    size_t CopyCharacter(size_t i)
    {
        const size_t length = IsLead(i) ? 2 : 1;
        m_Out.append(m_Text, i, length);
        return i + length;
    }
    // A literal up to its closing quote; a line feed or the end of the text ends
    // an unterminated one.
    size_t CopyLiteral(size_t i)
    {
        const char quote = m_Text[i];
        m_Out += quote;
        ++i;
        while (i < m_Text.size()) {
            const char c = m_Text[i];
            if (c == '\n')
                break;
            if (c == '\\' && i + 1 < m_Text.size()) {
                m_Out.append(m_Text, i, 2); // an escaped quote does not end the literal
                i += 2;
                continue;
            }
            i = CopyCharacter(i);
            if (c == quote)
                break;
        }
        return i;
    }
    // Drops a line comment up to its line feed, which stays; a backslash before
    // the line feed carries the comment on to the next line.
    size_t SkipLineComment(size_t i)
    {
        bool backslash = false;
        while (i < m_Text.size()) {
            const char c = m_Text[i];
            if (c == '\n') {
                if (!backslash)
                    break;
                if (m_KeepLines)
                    m_Out += '\n';
                backslash = false;
                ++i;
                continue;
            }
            if (IsLead(i)) {
                backslash = false;
                i += 2;
                continue;
            }
            backslash = c == '\\';
            ++i;
        }
        return i;
    }

    const std::string& m_Text;
    const bool m_KeepLines;
    const int32_t m_CodePage;
    std::string m_Out;
    bool m_Removing = true;
    bool m_InBlock = false;
};

// The full-width space in the ANSI code page.
std::string WideSpace()
{
    std::string space;
    const char16_t ideographic = u'\u3000';
    if (!platform::codepage::fromUtf16(platform::codepage::ansiCodePage(), &ideographic, 1, &space, nullptr, 0))
        space.clear();
    return space;
}

std::string ArrangeLines(const std::string& text, bool keepLines, const char* lineEnd, bool trimWideSpaces)
{
    const std::string space = trimWideSpaces ? WideSpace() : std::string();
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && !space.empty()) {
            while (line.size() >= space.size() && line.compare(line.size() - space.size(), space.size(), space) == 0)
                line.resize(line.size() - space.size());
        }
        if (!line.empty()) {
            out += line;
            out += lineEnd;
        } else if (keepLines) {
            out += lineEnd;
        }
    }
    return out;
}

} // namespace

int16_t QanZStorageStripComments(QanZStorage* source, QanZStorage* destination, bool keepLines, int32_t lineEnd,
                                 bool trimWideSpaces)
{
    if (!source || !destination)
        return kErrNoStorage;
    const char* ending = lineEnd == 1 ? "\n" : lineEnd == 2 ? "\r" : "\r\n";
    std::string result;
    try {
        std::string text;
        {
            // The reader leaves the source behind what it read.
            QanZStorageReader reader(source);
            QanZString line;
            while (reader.ReadString(&line) == 0) {
                text.append(line.GetText(), static_cast<size_t>(line.GetLength()));
                text += '\n';
            }
        }
        result = ArrangeLines(CommentStripper(text, keepLines).Run(), keepLines, ending, trimWideSpaces);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return destination->WriteString(result.c_str());
}
