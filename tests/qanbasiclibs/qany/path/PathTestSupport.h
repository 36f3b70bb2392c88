#pragma once
// Shared fixtures of the path tests: the process-wide code pages, the current
// folder, and the marked form of a UTF-8 text. Temporary folders come from
// tests/support/FileTreeSupport.h.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/core/QanZUnicode.h"
#include "qanbasiclibs/qany/path/QanYPathSpec.h"
#include "tests/support/FileTreeSupport.h"

namespace pathtest {

// Sets the library and path default code pages for one scope.
class ScopedCodePages {
public:
    ScopedCodePages(int32_t strings, int32_t paths)
        : m_Strings(QanZDefaultCodePage.exchange(strings)), m_Paths(QanYPathSpecDefaultCodePage.exchange(paths))
    {
    }
    ~ScopedCodePages()
    {
        QanZDefaultCodePage.store(m_Strings);
        QanYPathSpecDefaultCodePage.store(m_Paths);
    }

private:
    int32_t m_Strings;
    int32_t m_Paths;
};

// Changes the current folder for one scope.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::string& path)
    {
        char* old = getcwd(nullptr, 0);
        m_Old = old ? old : "/";
        std::free(old);
        m_Ok = chdir(path.c_str()) == 0;
    }
    ~ScopedCwd() { (void)!chdir(m_Old.c_str()); }
    bool ok() const { return m_Ok; }

private:
    std::string m_Old;
    bool m_Ok = false;
};

// The encoded form (65530, no marker) of a UTF-8 text.
inline std::string Encoded(const std::string& utf8)
{
    QanZUnicode wide;
    if (wide.SetString(utf8.c_str(), QanZString::kCodePageUtf8) != 0)
        return "?";
    QanZString encoded;
    encoded.SetUnicodeEncoded(wide.GetText());
    return encoded.GetText();
}

// The marked form of a UTF-8 text.
inline std::string Marked(const std::string& utf8)
{
    return std::string(1, QanZUnicode::kMarker) + Encoded(utf8);
}

// A text of the given UTF-8 bytes in the path code page under test.
inline std::string InCodePage(const std::string& utf8, int32_t codePage)
{
    return codePage == QanZString::kCodePageEncoded ? Encoded(utf8) : utf8;
}

// Output of a shell command, without its last line break.
inline std::string Run(const std::string& command)
{
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    if (!pipe)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        out.append(buffer, n);
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// The text in single quotes for a POSIX shell.
inline std::string ShellQuote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

} // namespace pathtest
