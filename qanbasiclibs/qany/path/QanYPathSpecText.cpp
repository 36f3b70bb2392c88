#include "qanbasiclibs/qany/path/QanYPathSpecText.h"

#include <climits>
#include <cstring>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Folders.h"
#include "qanbasiclibs/qanz/core/QanZUnicode.h"

namespace {

constexpr int32_t kEncoded = QanZString::kCodePageEncoded;

// The code page that a conversion table is looked up with (-1 becomes UTF-8).
int32_t SystemCodePage(int32_t resolved)
{
    return resolved == QanZString::kCodePageAnsi ? platform::codepage::ansiCodePage() : resolved;
}

bool IsContinuation(char c)
{
    return (static_cast<uint8_t>(c) & 0xC0) == 0x80;
}

// Bytes of the character that starts at p in a code page walked from the start:
// four for a group of the encoded form, two for a double-byte character.
int32_t CharBytes(const char* p, int32_t resolved)
{
    const uint8_t b = static_cast<uint8_t>(*p);
    if (resolved == kEncoded)
        return b < 0x80 ? 1 : 4;
    if (platform::codepage::isLeadByte(SystemCodePage(resolved), b) && p[1] != '\0')
        return 2;
    return 1;
}

int32_t Length(const char* text)
{
    const size_t n = std::strlen(text);
    return n > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(n);
}

// A copy of bytes labelled codePage, made apart from out so that out may be the
// string the bytes come from.
void Store(QanZString* out, const char* bytes, int32_t codePage)
{
    QanZString result(bytes, INT32_MAX, codePage == QanZString::kCodePageDefault ? QanZString::kCodePageNotSet : codePage);
    result.SetCodePage(codePage);
    *out = result;
}

} // namespace

int32_t QanYPathSpecResolveCodePage(int32_t codePage)
{
    if (codePage == QanZString::kCodePageNotSet || codePage == QanZString::kCodePageDefault) {
        codePage = QanZDefaultCodePage.load(std::memory_order_relaxed);
        if (codePage == QanZString::kCodePageNotSet || codePage == QanZString::kCodePageDefault)
            codePage = QanZString::kCodePageAnsi;
    }
    return codePage;
}

bool QanYPathSpecIsByteCodePage(int32_t codePage)
{
    const int32_t resolved = QanYPathSpecResolveCodePage(codePage);
    return SystemCodePage(resolved) == platform::codepage::kUtf8;
}

int16_t QanYPathSpecTextToWide(const char* text, int32_t codePage, std::u16string* out)
{
    if (!out)
        return -1;
    if (!text || !*text) {
        out->clear();
        return 0;
    }
    const int32_t resolved = QanYPathSpecResolveCodePage(codePage);
    if (QanZUnicode::IsEncodedString(text) || resolved == kEncoded) {
        QanZUnicode wide;
        const int16_t rc = QanZUnicode::IsEncodedString(text) ? wide.SetEncodedString(text) : wide.DecodeEncodedBody(text);
        if (rc != 0)
            return -1;
        out->assign(wide.GetText() ? wide.GetText() : u"", static_cast<size_t>(wide.GetLength()));
        return 0;
    }
    std::u16string wide;
    if (!platform::codepage::toUtf16(SystemCodePage(resolved), text, std::strlen(text), &wide,
                                     platform::codepage::kFailOnInvalidInput))
        return -1;
    *out = std::move(wide);
    return 0;
}

int16_t QanYPathSpecWideToText(const std::u16string& text, int32_t codePage, QanZString* out)
{
    if (!out)
        return -1;
    const int32_t resolved = QanYPathSpecResolveCodePage(codePage);
    if (resolved == kEncoded) {
        QanZString result(static_cast<const char*>(nullptr), 0, QanZString::kCodePageNotSet);
        if (result.SetUnicodeEncoded(text.c_str()) != 0)
            return -1;
        result.SetCodePage(codePage);
        *out = result;
        return 0;
    }
    std::string bytes;
    bool usedDefault = false;
    if (!platform::codepage::fromUtf16(SystemCodePage(resolved), text.data(), text.size(), &bytes, &usedDefault,
                                       platform::codepage::kFailOnInvalidWide) ||
        usedDefault)
        return -1;
    Store(out, bytes.c_str(), codePage);
    return 0;
}

int16_t QanYPathSpecConvertText(const char* text, int32_t source, int32_t target, QanZString* out)
{
    if (!out)
        return -1;
    if (!text) {
        Store(out, "", target);
        return 0;
    }
    const int32_t from = QanYPathSpecResolveCodePage(source);
    const int32_t to = QanYPathSpecResolveCodePage(target);
    if (QanZUnicode::IsEncodedString(text)) {
        if (to == kEncoded) {
            if (QanZUnicode::CountEncodedChars(text + 1) < 0)
                return -1;
            Store(out, text + 1, target);
            return 0;
        }
    } else if (SystemCodePage(from) == SystemCodePage(to)) {
        Store(out, text, target);
        return 0;
    }
    std::u16string wide;
    if (QanYPathSpecTextToWide(text, source, &wide) != 0)
        return -1;
    return QanYPathSpecWideToText(wide, target, out);
}

int16_t QanYPathSpecToSystemPath(const char* text, int32_t codePage, std::string* out)
{
    if (!out)
        return -1;
    if (!text) {
        out->clear();
        return 0;
    }
    if (!QanZUnicode::IsEncodedString(text) && QanYPathSpecIsByteCodePage(codePage)) {
        *out = text;
        return 0;
    }
    std::u16string wide;
    if (QanYPathSpecTextToWide(text, codePage, &wide) != 0)
        return -1;
    std::string bytes;
    bool usedDefault = false;
    if (!platform::codepage::fromUtf16(platform::codepage::kUtf8, wide.data(), wide.size(), &bytes, &usedDefault,
                                       platform::codepage::kFailOnInvalidWide) ||
        usedDefault)
        return -1;
    *out = std::move(bytes);
    return 0;
}

int16_t QanYPathSpecFromSystemPath(const std::string& bytes, int32_t codePage, QanZString* out)
{
    if (!out)
        return -1;
    if (QanYPathSpecIsByteCodePage(codePage)) {
        Store(out, bytes.c_str(), codePage);
        return 0;
    }
    std::u16string wide;
    if (!platform::codepage::toUtf16(platform::codepage::kUtf8, bytes.data(), bytes.size(), &wide,
                                     platform::codepage::kFailOnInvalidInput))
        return -1;
    return QanYPathSpecWideToText(wide, codePage, out);
}

int16_t QanYPathSpecMakePathText(const char* text, int32_t codePage, QanZString* out)
{
    if (!out)
        return -1;
    if (!text || !*text) {
        Store(out, "", codePage);
        return 0;
    }
    if (QanZUnicode::IsEncodedString(text)) {
        if (QanZUnicode::CountEncodedChars(text + 1) < 0)
            return -1;
        Store(out, text, kEncoded);
        return 0;
    }
    if (QanYPathSpecIsByteCodePage(codePage)) {
        Store(out, text, codePage);
        return 0;
    }
    if (QanYPathSpecResolveCodePage(codePage) == kEncoded) {
        if (QanZUnicode::CountEncodedChars(text) < 0)
            return -1;
        QanZString marked(QanZUnicode::kMarker, 1, kEncoded);
        marked += text;
        *out = marked;
        return 0;
    }
    std::u16string wide;
    if (QanYPathSpecTextToWide(text, codePage, &wide) != 0)
        return -1;
    QanZString marked;
    if (QanZUnicode::MakeEncodedString(&marked, wide.c_str()) != 0)
        return -1;
    *out = marked;
    return 0;
}

int16_t QanYPathSpecFullPath(const std::string& path, std::string* out)
{
    if (!out || path.empty())
        return -1;
    std::string absolute;
    if (path[0] == '/') {
        absolute = path;
    } else {
        if (!platform::currentDirectory(&absolute))
            return -1;
        if (absolute != "/")
            absolute += '/';
        absolute += path;
    }
    std::vector<std::string> parts;
    bool trailing = false;
    size_t start = 0;
    while (start <= absolute.size()) {
        size_t end = absolute.find('/', start);
        if (end == std::string::npos)
            end = absolute.size();
        const std::string piece = absolute.substr(start, end - start);
        const bool last = end == absolute.size();
        if (piece == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!piece.empty() && piece != ".") {
            parts.push_back(piece);
        }
        if (last)
            trailing = piece.empty();
        start = end + 1;
    }
    std::string result = "/";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            result += '/';
        result += parts[i];
    }
    if (trailing && !parts.empty())
        result += '/';
    *out = std::move(result);
    return 0;
}

QanZString QanYPathSpecFromWindowsText(const QanZString& text)
{
    const QanZString copy(text);
    const int32_t codePage = copy.GetCodePage();
    std::string bytes = copy.GetText();
    const int32_t resolved = QanZUnicode::IsEncodedString(bytes.c_str()) ? kEncoded : QanYPathSpecResolveCodePage(codePage);
    for (size_t i = 0; i < bytes.size();) {
        const int32_t n = CharBytes(bytes.c_str() + i, resolved);
        if (n == 1 && bytes[i] == '\\')
            bytes[i] = '/';
        i += static_cast<size_t>(n);
    }
    QanZString result(copy);
    result = bytes.c_str();
    return result;
}

int32_t QanYPathSpecCutLength(const char* text, int32_t maxBytes, int32_t codePage)
{
    if (!text || maxBytes <= 0)
        return 0;
    const int32_t length = Length(text);
    if (maxBytes >= length)
        return length;
    const int32_t resolved = QanZUnicode::IsEncodedString(text) ? kEncoded : QanYPathSpecResolveCodePage(codePage);
    if (resolved != kEncoded && QanYPathSpecIsByteCodePage(resolved)) {
        // A UTF-8 character has at most three continuation bytes.
        int32_t n = maxBytes;
        for (int steps = 0; n > 0 && steps < 3 && IsContinuation(text[n]); ++steps)
            --n;
        return IsContinuation(text[n]) ? maxBytes : n;
    }
    int32_t i = 0;
    while (i < length) {
        const int32_t n = CharBytes(text + i, resolved);
        if (i + n > maxBytes)
            break;
        i += n;
    }
    return i;
}

int32_t QanYPathSpecTailStart(const char* text, int32_t from, int32_t codePage)
{
    if (!text || from <= 0)
        return 0;
    const int32_t length = Length(text);
    if (from >= length)
        return length;
    const int32_t resolved = QanZUnicode::IsEncodedString(text) ? kEncoded : QanYPathSpecResolveCodePage(codePage);
    if (resolved != kEncoded && QanYPathSpecIsByteCodePage(resolved)) {
        int32_t n = from;
        for (int steps = 0; n < length && steps < 3 && IsContinuation(text[n]); ++steps)
            ++n;
        return IsContinuation(text[n]) ? from : n;
    }
    int32_t i = 0;
    while (i < from)
        i += CharBytes(text + i, resolved);
    return i < length ? i : length;
}

bool QanYPathSpecIsSafeRelative(const char* text)
{
    if (!text || !*text || text[0] == '/')
        return false;
    const char* p = text;
    while (*p) {
        const char* slash = std::strchr(p, '/');
        const size_t n = slash ? static_cast<size_t>(slash - p) : std::strlen(p);
        if (n == 0 || (n == 2 && p[0] == '.' && p[1] == '.'))
            return false;
        if (!slash)
            break;
        p = slash + 1;
    }
    return true;
}

bool QanYPathSpecIsSafeFileName(const char* name)
{
    return name && *name && !std::strchr(name, '/') && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}
