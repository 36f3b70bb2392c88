#include "qanbasiclibs/qanz/core/QanZSystemCall.h"

#include <string>

#include "platform/CodePage.h"
#include "platform/NamedSemaphore.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/core/QanZUnicode.h"

namespace {

// The bytes the system takes for a path or name: a marked text decoded and
// written as UTF-8 (an unpaired surrogate fails), any other text as it is.
bool SystemPath(const QanZString& path, std::string* out)
{
    const QanZString copy(path);
    const char* text = copy.GetText();
    if (!QanZUnicode::IsEncodedString(text)) {
        *out = text;
        return true;
    }
    QanZUnicode wide;
    if (wide.SetEncodedString(text) != 0)
        return false;
    out->clear();
    return platform::codepage::fromUtf16(platform::codepage::kUtf8, wide.GetText(),
                                         static_cast<size_t>(wide.GetLength()), out, nullptr,
                                         platform::codepage::kFailOnInvalidWide);
}

} // namespace

int16_t QanZTextToWide(QanZUnicode* wide, const QanZString& path)
{
    if (!wide)
        return -1;
    const QanZString copy(path);
    const char* text = copy.GetText();
    if (QanZUnicode::IsEncodedString(text))
        return wide->SetEncodedString(text);
    return wide->SetString(text, QanZString::kCodePageUtf8);
}

int16_t QanZGetFileSizeEx(int fd, int64_t* size, int32_t* error)
{
    int32_t code = 0;
    const bool ok = platform::fileSizeOf(fd, size, &code);
    if (error)
        *error = code;
    return ok && code == 0 ? 0 : -1;
}

uint32_t QanZGetFileAttributes(const QanZString& path)
{
    std::string bytes;
    if (!SystemPath(path, &bytes))
        return platform::kFileAttributeInvalid;
    return platform::fileAttributes(bytes.c_str());
}

bool QanZSetFileAttributes(const QanZString& path, uint32_t attributes)
{
    std::string bytes;
    return SystemPath(path, &bytes) && platform::setFileAttributes(bytes.c_str(), attributes);
}

void* QanZCreateSemaphore(const void*, int32_t initialCount, int32_t maximumCount, const QanZString& name)
{
    std::string bytes;
    if (!SystemPath(name, &bytes))
        return nullptr;
    return platform::openNamedSemaphore(bytes.c_str(), initialCount, maximumCount);
}

int32_t QanZGetFullPathName(const QanZString& path, QanZString* result)
{
    std::string bytes;
    std::string full;
    if (!result || !SystemPath(path, &bytes) || !platform::fullPathName(bytes.c_str(), &full))
        return 0;
    if (full.size() > static_cast<size_t>(INT32_MAX))
        return 0;
    *result = full.c_str();
    result->SetCodePage(QanZString::kCodePageUtf8);
    return static_cast<int32_t>(full.size());
}

int32_t QanZGetProgramDirectory(QanZString* out)
{
    std::string argument;
    if (!out || !platform::programArgument0(&argument))
        return 0;
    const size_t slash = argument.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : argument.substr(0, slash + 1);
    // The argument is UTF-8; SetConverted keeps the bytes when out is UTF-8 too.
    out->SetConverted(out->GetCodePage(), folder.c_str(), QanZString::kCodePageUtf8, true);
    return out->GetLength();
}
