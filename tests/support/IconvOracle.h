#pragma once
// The iconv command as an outside oracle for code-page conversions: Debian's
// glibc tool, run on a temporary file.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// Converts bytes with `iconv -f from -t to`; false when iconv refuses the input
// or cannot be run.
inline bool RunIconv(const std::string& from, const std::string& to, const std::string& in, std::string* out)
{
    char path[] = "/tmp/qan_iconv_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return false;
    const bool written = write(fd, in.data(), in.size()) == static_cast<ssize_t>(in.size());
    close(fd);
    bool ok = false;
    if (written) {
        const std::string command = "iconv -f " + from + " -t " + to + " " + path + " 2>/dev/null";
        if (FILE* pipe = popen(command.c_str(), "r")) {
            out->clear();
            char buffer[4096];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
                out->append(buffer, n);
            const int status = pclose(pipe);
            ok = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
    }
    unlink(path);
    return ok;
}

// UTF-16 units from little-endian bytes.
inline std::u16string FromUtf16Le(const std::string& bytes)
{
    std::u16string units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        units.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
    return units;
}

inline std::string ToUtf16Le(const std::u16string& units)
{
    std::string bytes;
    for (char16_t u : units) {
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    return bytes;
}

} // namespace testsupport
