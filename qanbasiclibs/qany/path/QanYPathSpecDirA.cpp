#include "qanbasiclibs/qany/path/QanYPathSpecDirA.h"

#include <cstring>

#include "platform/FileInfo.h"
#include "platform/Folders.h"
#include "qanbasiclibs/qany/path/QanYPathFunctions.h"
#include "qanbasiclibs/qany/path/QanYPathSpecA.h"
#include "qanbasiclibs/qany/path/QanYPathSpecText.h"

QanYPathSpecDirA::QanYPathSpecDirA(const QanYPathSpecDirA& other) : QanYPathSpecString(other)
{
}

void QanYPathSpecDirA::ClearCaches()
{
    QanZSemaphoreX::ScopedLock guard(&m_CacheLock, QANZ_HERE);
    m_PathText.Empty();
    m_SlashText.Empty();
    m_Path.Empty();
    m_PathW.clear();
    m_SystemPath.clear();
}

QanZString QanYPathSpecDirA::NativeText() const
{
    QanZString native(static_cast<const char*>(nullptr), 0, QanZString::kCodePageNotSet);
    native.SetCodePage(GetCodePage());
    const QanZString stored(m_Text);
    QanYPathSpecNativeSet(native, stored.GetText());
    return native;
}

bool QanYPathSpecDirA::IsEqual(const QanYPathSpecString& other) const
{
    if (IsSet() || other.IsSet())
        return QanYPathSpecString::IsEqual(other);
    return true;
}

bool QanYPathSpecDirA::IsNotEqual(const QanYPathSpecString& other) const
{
    return !IsEqual(other);
}

bool QanYPathSpecDirA::IsSet() const
{
    return !m_Text.IsEmpty();
}

QanZString QanYPathSpecDirA::GetString(int32_t maxLen) const
{
    const int32_t codePage = GetCodePage();
    const QanZString native = QanYPathSpecString::GetString(-1);
    if (maxLen < 0)
        return native;
    QanZString result(static_cast<const char*>(nullptr), 0, QanZString::kCodePageNotSet);
    result.SetCodePage(codePage);
    if (maxLen < 3)
        return result;
    const int32_t length = native.GetLength();
    if (length <= maxLen)
        return native;
    const int32_t start = QanYPathSpecTailStart(native.GetText(), length - (maxLen - 3), codePage);
    result = "...";
    result += native.GetText() + start;
    return result;
}

int16_t QanYPathSpecDirA::SetString(const char* text)
{
    Clear();
    if (!text || !*text)
        return -1;
    const size_t size = std::strlen(text);
    if (size > static_cast<size_t>(INT32_MAX))
        return -1;
    const int32_t length = static_cast<int32_t>(size);
    int32_t position = 0;
    while (position < length) {
        char type = 0;
        std::string payload;
        if (QanYPathSpecReadRecord(text, length, &position, &type, &payload) != 0) {
            Clear();
            return -1;
        }
        if (type != '0')
            continue; // a Windows shell item: no counterpart here
        QanZString path(QanYPathSpecUnquote(payload).c_str(), INT32_MAX, QanZString::kCodePageNotSet);
        path.SetCodePage(GetCodePage());
        if (SetPath(path) != 0) {
            Clear();
            return -1;
        }
    }
    return 0;
}

int16_t QanYPathSpecDirA::GetText(QanZString& out) const
{
    QanZString record(static_cast<const char*>(nullptr), 0, QanZString::kCodePageNotSet);
    record.SetCodePage(GetCodePage());
    std::string payload = "\"";
    payload += QanZString(m_Text).GetText();
    payload += '"';
    const int16_t rc = QanYPathSpecMakeRecord(record, '0', payload.c_str());
    out = record;
    return rc;
}

void QanYPathSpecDirA::Assign(const QanYPathSpecDirA& other)
{
    if (&other == this)
        return;
    ClearCaches();
    QanYPathSpecString::Assign(other);
}

bool QanYPathSpecDirA::IsNotEqual(const QanYPathSpecDirA& other) const
{
    return !IsEqual(other);
}

bool QanYPathSpecDirA::IsEqual(const QanYPathSpecDirA& other) const
{
    const bool set = IsSet();
    if (set != other.IsSet())
        return false;
    if (!set)
        return true;
    const std::string& a = GetSystemPath();
    const std::string& b = other.GetSystemPath();
    if (!a.empty() && !b.empty())
        return a == b;
    // A text that cannot reach the system compares by its stored form.
    return GetCodePage() == other.GetCodePage() && QanYPathSpecString::IsEqual(other);
}

int32_t QanYPathSpecDirA::GetDriveNumber() const
{
    return -1;
}

int16_t QanYPathSpecDirA::SetPathW(const std::u16string& path)
{
    QanZString text;
    const int16_t rc = QanYPathSpecWideToText(path, GetCodePage(), &text);
    if (rc != 0)
        return rc;
    return SetPath(text);
}

int16_t QanYPathSpecDirA::SetPath(const char* text)
{
    QanZString string(text, INT32_MAX, QanZString::kCodePageNotSet);
    string.SetCodePage(GetCodePage());
    return SetPath(string);
}

int16_t QanYPathSpecDirA::SetPathText(const char* text)
{
    QanZString converted;
    const int16_t rc = QanYPathSpecConvertText(text, QanZString::kCodePageAnsi, GetCodePage(), &converted);
    if (rc != 0)
        return rc;
    return SetPath(converted);
}

int16_t QanYPathSpecDirA::SetPathA(const char* text)
{
    return SetPathText(text);
}

int16_t QanYPathSpecDirA::Clear()
{
    ClearCaches();
    m_Text.Empty();
    m_Text.SetCodePage(GetCodePage());
    return 0;
}

QanYPathSpecA QanYPathSpecDirA::MakeFilePath(const QanYPathSpecR& relative) const
{
    return QanYPathSpecA(*this, relative);
}

QanYPathSpecA QanYPathSpecDirA::MakeFilePath(const QanYPathSpecFile& file) const
{
    return QanYPathSpecA(*this, file);
}

QanYPathSpecDirA QanYPathSpecDirA::MakeSubDir(const QanYPathSpecDirR& relative) const
{
    QanYPathSpecDirA result;
    result.CopyCodePage(*this);
    if (!IsSet())
        return result;
    const int32_t codePage = GetCodePage();
    const QanZString tail(relative.m_Text);
    QanZString converted;
    if (QanYPathSpecConvertText(tail.GetText(), tail.GetCodePage(), codePage, &converted) != 0 ||
        !QanYPathSpecIsSafeRelative(converted.GetText()))
        return result;
    QanZString joined = QanYPathSpecWithTrailingSlash(QanZString(m_Text));
    joined += converted.GetText();
    joined.SetCodePage(codePage);
    result.SetPath(joined);
    return result;
}

int16_t QanYPathSpecDirA::MakeRelative(const QanYPathSpecDirA& base, QanYPathSpecDirR& out) const
{
    if (base.IsEqual(*this))
        return 1;
    const int32_t codePage = GetCodePage();
    QanYPathSpecDirA current(*this);
    if (!current.IsSet() || current.IsRoot())
        return -1;
    std::string accumulated;
    // Each step drops one component of a normalised absolute path, so the walk
    // ends at the root at the latest.
    for (;;) {
        QanYPathSpecA asFile;
        if (current.AsFilePath(asFile) != 0)
            return -1;
        QanZString name;
        if (QanYPathSpecConvertText(asFile.GetFileName().GetText(), asFile.m_file.GetCodePage(), codePage, &name) != 0 ||
            name.IsEmpty())
            return -1;
        accumulated.insert(0, std::string(name.GetText()) + "/");
        current = asFile.GetDirectory();
        if (current.IsEqual(base)) {
            out.FixCodePage(codePage);
            QanZString text(accumulated.c_str(), INT32_MAX, QanZString::kCodePageNotSet);
            text.SetCodePage(codePage);
            out.m_Text = text;
            return 0;
        }
        if (!current.IsSet() || current.IsRoot())
            return -1;
    }
}

QanYPathSpecFolder QanYPathSpecDirA::GetLastFolder() const
{
    QanYPathSpecFolder folder;
    QanYPathSpecA asFile;
    if (IsSet() && AsFilePath(asFile) == 0)
        folder.SetFolderName(asFile.GetFileName());
    return folder;
}

const char* QanYPathSpecDirA::GetPathText() const
{
    QanZSemaphoreX::ScopedLock guard(&m_CacheLock, QANZ_HERE);
    if (m_PathText.IsEmpty() && IsSet()) {
        QanZString text;
        if (QanYPathSpecMakePathText(NativeText().GetText(), GetCodePage(), &text) == 0)
            m_PathText = text;
    }
    return m_PathText.GetText();
}

const char* QanYPathSpecDirA::GetSlashText() const
{
    QanZSemaphoreX::ScopedLock guard(&m_CacheLock, QANZ_HERE);
    if (m_SlashText.IsEmpty())
        m_SlashText = m_Text;
    return m_SlashText.GetText();
}

bool QanYPathSpecDirA::MakeDirectory() const
{
    const std::string& path = GetSystemPath();
    return !path.empty() && QanYCreateDirectoryTree(path.c_str());
}

bool QanYPathSpecDirA::RemoveDirectory() const
{
    if (!IsEmpty())
        return false;
    const std::string& path = GetSystemPath();
    return !path.empty() && platform::removeDirectory(path.c_str());
}

bool QanYPathSpecDirA::IsEmpty() const
{
    return platform::isDirectoryEmpty(GetSystemPath().c_str());
}

int16_t QanYPathSpecDirA::SetPath(const QanZString& text)
{
    const int32_t codePage = GetCodePage();
    const QanZString source(text);
    QanZString converted;
    const int16_t rc = QanYPathSpecConvertText(source.GetText(), source.GetCodePage(), codePage, &converted);
    if (rc != 0)
        return rc;
    ClearCaches();
    if (converted.IsEmpty())
        return Clear();
    m_Text.SetCodePage(codePage);
    SetDirString(converted.GetText());
    return 0;
}

const QanZString& QanYPathSpecDirA::GetPath(bool, bool rebuild) const
{
    QanZSemaphoreX::ScopedLock guard(&m_CacheLock, QANZ_HERE);
    if (m_Path.IsEmpty() || rebuild)
        m_Path = NativeText();
    return m_Path;
}

const std::u16string& QanYPathSpecDirA::GetPathW(bool, bool rebuild) const
{
    QanZSemaphoreX::ScopedLock guard(&m_CacheLock, QANZ_HERE);
    if (m_PathW.empty() || rebuild) {
        if (QanYPathSpecTextToWide(NativeText().GetText(), GetCodePage(), &m_PathW) != 0)
            m_PathW.clear();
    }
    return m_PathW;
}

const std::string& QanYPathSpecDirA::GetSystemPath() const
{
    QanZSemaphoreX::ScopedLock guard(&m_CacheLock, QANZ_HERE);
    if (m_SystemPath.empty() && IsSet()) {
        if (QanYPathSpecToSystemPath(NativeText().GetText(), GetCodePage(), &m_SystemPath) != 0)
            m_SystemPath.clear();
    }
    return m_SystemPath;
}

int16_t QanYPathSpecDirA::AsFilePath(QanYPathSpecA& out) const
{
    return out.SetPath(GetPath(true, false));
}

int16_t QanYPathSpecDirA::GetParent(QanYPathSpecDirA& out) const
{
    QanYPathSpecA asFile;
    const int16_t rc = AsFilePath(asFile);
    if (rc == 0)
        out.Assign(asFile.m_dir);
    return rc;
}

int16_t QanYPathSpecDirA::GetName(QanZString& out) const
{
    QanYPathSpecA asFile;
    const int16_t rc = AsFilePath(asFile);
    if (rc == 0)
        out = asFile.GetFileName();
    return rc;
}

QanYPathSpecDirA& QanYPathSpecDirA::AppendSubDir(const QanYPathSpecDirR& relative)
{
    const QanYPathSpecDirA joined = MakeSubDir(relative);
    Assign(joined);
    return *this;
}

void QanYPathSpecDirA::GetRoot(QanZString& out, bool) const
{
    QanZString root(QanYPathSpecIsAbsolutePath(QanZString(m_Text).GetText()) ? "/" : "", INT32_MAX,
                    QanZString::kCodePageNotSet);
    root.SetCodePage(GetCodePage());
    out = root;
}

bool QanYPathSpecDirA::IsRoot() const
{
    return GetSystemPath() == "/";
}

int64_t QanYPathSpecDirA::GetFreeSpace() const
{
    return platform::freeBytes(GetSystemPath().c_str());
}

uint32_t QanYPathSpecDirA::GetAttributes() const
{
    const std::string& path = GetSystemPath();
    const uint32_t bits = path.empty() ? platform::kFileAttributeInvalid : platform::fileAttributes(path.c_str());
    if (bits == platform::kFileAttributeInvalid)
        return 0;
    uint32_t result = 0;
    if (bits & platform::kFileAttributeReadOnly)
        result |= kAttributeReadOnly;
    if (bits & platform::kFileAttributeHidden)
        result |= kAttributeHidden;
    if (bits & platform::kFileAttributeDirectory)
        result |= kAttributeDirectory;
    return result;
}

bool QanYPathSpecDirA::HasFileStatus() const
{
    const std::string& path = GetSystemPath();
    return !path.empty() && platform::fileAttributes(path.c_str()) != platform::kFileAttributeInvalid;
}

void QanYPathSpecDirA::GetDisplayName(QanZString& out) const
{
    out = NativeText();
}

std::u16string& QanYPathSpecDirA::GetDisplayNameW(std::u16string& out) const
{
    out = GetPathW(true, false);
    return out;
}

std::u16string& QanYPathSpecDirA::GetDisplayPathW(std::u16string& out) const
{
    out = GetPathW(true, false);
    return out;
}

// ---------------------------------------------------------------------------
// Records

char QanYPathSpecDigit36(int32_t value)
{
    if (value >= 0 && value <= 9)
        return static_cast<char>('0' + value);
    if (value >= 10 && value <= 35)
        return static_cast<char>('A' + value - 10);
    return '?';
}

int16_t QanYPathSpecMakeRecord(QanZString& out, char type, const char* payload)
{
    const size_t length = payload ? std::strlen(payload) : 0;
    if (length < 1 || length > static_cast<size_t>(QanYPathSpecDirA::kMaxRecordPayload))
        return -1;
    static const char kHex[] = "0123456789ABCDEF";
    const char header[5] = {type, QanYPathSpecDigit36(static_cast<int32_t>(length >> 8)), kHex[(length >> 4) & 15],
                            kHex[length & 15], '\0'};
    out += header;
    out += payload;
    return 0;
}

int16_t QanYPathSpecReadRecord(const char* text, int32_t length, int32_t* position, char* type, std::string* payload)
{
    const int32_t at = *position;
    if (at >= length || (text[at] != '0' && text[at] != '1'))
        return -1;
    if (length - at < 4)
        return -4;
    const int64_t size = (static_cast<int64_t>(QanYPathSpecHexDigitValue(text + at + 1)) * 16 +
                          QanYPathSpecHexDigitValue(text + at + 2)) * 16 +
                         QanYPathSpecHexDigitValue(text + at + 3);
    if (size > static_cast<int64_t>(length - at) - 4)
        return -4;
    *type = text[at];
    payload->assign(text + at + 4, static_cast<size_t>(size));
    *position = at + 4 + static_cast<int32_t>(size);
    return 0;
}

std::string QanYPathSpecUnquote(const std::string& payload)
{
    if (payload.size() >= 2 && payload.front() == '"' && payload.back() == '"')
        return payload.substr(1, payload.size() - 2);
    return payload;
}
