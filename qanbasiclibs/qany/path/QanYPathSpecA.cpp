#include "qanbasiclibs/qany/path/QanYPathSpecA.h"

#include <climits>
#include <cstring>

#include "platform/FileInfo.h"
#include "qanbasiclibs/qanz/core/QanZUnicode.h"
#include "qanbasiclibs/qany/path/QanYPathSpecText.h"

QanYPathSpecA::QanYPathSpecA() = default;

QanYPathSpecA::QanYPathSpecA(const QanYPathSpecA& other)
    : QanYPathSpecBase(other), QanZPathSpecA(other), m_dir(other.m_dir), m_file(other.m_file),
      m_creationTime(other.m_creationTime), m_lastWriteTime(other.m_lastWriteTime),
      m_lastAccessTime(other.m_lastAccessTime), m_fileSize(other.m_fileSize)
{
}

QanYPathSpecA::QanYPathSpecA(const QanYPathSpecDirA& base, const QanYPathSpecR& relative)
{
    const QanZString name = relative.m_File.GetFileName();
    if (!QanYPathSpecIsSafeFileName(name.GetText()))
        return;
    if (relative.m_Dir.IsSet())
        m_dir.Assign(base.MakeSubDir(relative.m_Dir));
    else
        m_dir.Assign(base);
    if (m_dir.IsSet())
        m_file.AssignFile(relative.m_File);
}

QanYPathSpecA::QanYPathSpecA(const QanYPathSpecDirA& dir, const QanYPathSpecFile& file)
{
    if (!QanYPathSpecIsSafeFileName(file.GetFileName().GetText()))
        return;
    m_dir.Assign(dir);
    m_file.AssignFile(file);
}

QanYPathSpecA::QanYPathSpecA(const QanYPathSpecDirA& dir)
{
    SetPath(dir.GetPath(true, false));
}

void QanYPathSpecA::ClearCaches()
{
    QanZSemaphoreX::ScopedLock guard(&m_CacheLock, QANZ_HERE);
    m_pathText.Empty();
    m_slashPath.Empty();
    m_pathW.clear();
    m_systemPath.clear();
}

void QanYPathSpecA::Assign(const QanYPathSpecA& other)
{
    if (&other == this)
        return;
    CopyCodePage(other);
    ClearCaches();
    m_dir.Assign(other.m_dir);
    m_file.AssignFile(other.m_file);
    m_creationTime = other.m_creationTime;
    m_lastWriteTime = other.m_lastWriteTime;
    m_lastAccessTime = other.m_lastAccessTime;
    m_fileSize = other.m_fileSize;
}

bool QanYPathSpecA::IsEqual(const QanYPathSpecA& other) const
{
    if (!IsSet() && !other.IsSet())
        return true;
    return m_file.IsEqualFile(other.m_file) && m_dir.IsEqual(other.m_dir);
}

bool QanYPathSpecA::IsNotEqual(const QanYPathSpecA& other) const
{
    return !IsEqual(other);
}

int32_t QanYPathSpecA::CompareWithoutExtension(const QanYPathSpecA& other) const
{
    QanZString a;
    QanZString b;
    GetBaseName(a, true);
    other.GetBaseName(b, true);
    std::string x;
    std::string y;
    if (a.GetCodePage() != b.GetCodePage() && QanYPathSpecToSystemPath(a.GetText(), a.GetCodePage(), &x) == 0 &&
        QanYPathSpecToSystemPath(b.GetText(), b.GetCodePage(), &y) == 0)
        return std::strcmp(x.c_str(), y.c_str());
    return std::strcmp(a.GetText(), b.GetText());
}

bool QanYPathSpecA::IsSet() const
{
    return m_file.IsSet() && m_dir.IsSet();
}

QanZString& QanYPathSpecA::GetPathString(QanZString& out, int32_t maxLength) const
{
    QanZString result(static_cast<const char*>(nullptr), 0, QanZString::kCodePageNotSet);
    result.SetCodePage(GetCodePage());
    if (maxLength < 0) {
        result = m_dir.GetString(-1);
        if (result.GetLength() > 0 && result.GetAt(result.GetLength() - 1) != '/')
            result += '/';
        result += m_file.GetString(-1).GetText();
        out = result;
        return out;
    }
    const QanZString name = m_file.GetString(maxLength);
    const int32_t rest = maxLength - name.GetLength();
    if (rest > 1 && m_dir.IsSet()) {
        result = m_dir.GetString(rest - 1);
        if (result.GetLength() > 0 && result.GetAt(result.GetLength() - 1) != '/')
            result += '/';
    }
    result += name.GetText();
    out = result;
    return out;
}

int16_t QanYPathSpecA::SetString(const char* text, bool serialised)
{
    // A text that cannot be read leaves no path behind, as the folder's reader
    // does: a caller restoring a remembered path must not go on with the old one.
    const int16_t rc = ReadString(text, serialised);
    if (rc != 0)
        Clear();
    return rc;
}

int16_t QanYPathSpecA::ReadString(const char* text, bool serialised)
{
    if (!serialised)
        return SetPath(text);
    QanYPathSpecA parsed(*this);
    parsed.Clear();
    if (!text || !*text) {
        Assign(parsed);
        return 0;
    }
    const size_t size = std::strlen(text);
    if (size > static_cast<size_t>(INT32_MAX))
        return -4;
    const int32_t length = static_cast<int32_t>(size);
    int32_t position = 0;
    while (position < length) {
        char type = 0;
        std::string payload;
        const int16_t rc = QanYPathSpecReadRecord(text, length, &position, &type, &payload);
        if (rc != 0)
            return rc;
        if (type != '0')
            continue; // a Windows shell item: no counterpart here
        const int16_t set = parsed.SetPath(QanYPathSpecUnquote(payload).c_str());
        if (set != 0)
            return set;
    }
    Assign(parsed);
    return 0;
}

int16_t QanYPathSpecA::GetText(QanZString& out, bool serialised) const
{
    QanZString plain = GetDirectoryText();
    plain += m_file.GetFileName().GetText();
    if (!serialised) {
        out = plain;
        return 0;
    }
    QanZString record(static_cast<const char*>(nullptr), 0, QanZString::kCodePageNotSet);
    record.SetCodePage(m_dir.GetCodePage());
    std::string payload = "\"";
    payload += plain.GetText();
    payload += '"';
    const int16_t rc = QanYPathSpecMakeRecord(record, '0', payload.c_str());
    out = record;
    return rc;
}

int16_t QanYPathSpecA::SetPath(const char16_t* text)
{
    return SetPathW(text ? std::u16string(text) : std::u16string());
}

int16_t QanYPathSpecA::SetPathW(const std::u16string& text)
{
    if (text.empty()) {
        Clear();
        return 0;
    }
    QanZString narrow;
    const int16_t rc = QanYPathSpecWideToText(text, GetCodePage(), &narrow);
    if (rc != 0) {
        ClearCaches();
        return rc;
    }
    return SetPath(narrow.GetText());
}

int16_t QanYPathSpecA::SetPath(const char* text)
{
    ClearCaches();
    if (!text || !*text) {
        Clear();
        return 0;
    }
    std::string system;
    const int16_t rc = QanYPathSpecToSystemPath(text, GetCodePage(), &system);
    if (rc != 0)
        return rc;
    std::string full;
    if (QanYPathSpecFullPath(system, &full) != 0 || full.size() >= PATH_MAX)
        return -1;
    return SetFullSystemPath(full);
}

int16_t QanYPathSpecA::SetPath(const QanZString& text)
{
    const QanZString source(text);
    if (!source.IsCodePageSet())
        return -1;
    QanZString converted;
    const int16_t rc = QanYPathSpecConvertText(source.GetText(), source.GetCodePage(), GetCodePage(), &converted);
    if (rc != 0) {
        ClearCaches();
        return rc;
    }
    return SetPath(converted.GetText());
}

int16_t QanYPathSpecA::SetFullSystemPath(const std::string& full)
{
    const size_t slash = full.rfind('/');
    if (slash == std::string::npos)
        return -1;
    QanZString folderText;
    QanZString nameText;
    int16_t rc = QanYPathSpecFromSystemPath(full.substr(0, slash + 1), m_dir.GetCodePage(), &folderText);
    if (rc == 0)
        rc = QanYPathSpecFromSystemPath(full.substr(slash + 1), m_file.GetCodePage(), &nameText);
    if (rc != 0)
        return rc;
    QanYPathSpecFile file(m_file);
    QanYPathSpecDirA folder(m_dir);
    if ((rc = file.SetFileName(nameText)) != 0 || (rc = folder.SetPath(folderText)) != 0)
        return rc;
    // Both parts are made; only now does the path change.
    m_file.AssignFile(file);
    m_dir.Assign(folder);
    return 0;
}

void QanYPathSpecA::Clear()
{
    ClearCaches();
    m_dir.Clear();
    m_file.Clear();
}

int16_t QanYPathSpecA::SetFileName(const char* name)
{
    ClearCaches();
    return m_file.SetFileName(name);
}

QanZString QanYPathSpecA::GetFileName() const
{
    return m_file.GetFileName();
}

QanZString QanYPathSpecA::GetName() const
{
    return GetFileName();
}

int16_t QanYPathSpecA::SetBaseName(const QanZString& name)
{
    ClearCaches();
    return m_file.SetBaseName(name);
}

int16_t QanYPathSpecA::SetBaseName(const char* name)
{
    ClearCaches();
    return m_file.SetBaseName(name);
}

void QanYPathSpecA::GetBaseName(QanZString& out, bool withDirectory) const
{
    const int32_t codePage = GetCodePage();
    QanZString result(static_cast<const char*>(nullptr), 0, QanZString::kCodePageNotSet);
    result.SetCodePage(codePage);
    const QanZString base = m_file.GetBaseName();
    if (withDirectory && m_dir.IsSet()) {
        const QanZString& folder = m_dir.GetPath(true, false);
        QanZString converted;
        if (QanYPathSpecConvertText(folder.GetText(), folder.GetCodePage(), codePage, &converted) == 0)
            result = QanYPathSpecWithTrailingSlash(converted);
        result.SetCodePage(codePage);
    }
    QanZString name;
    if (QanYPathSpecConvertText(base.GetText(), base.GetCodePage(), codePage, &name) == 0)
        result += name.GetText();
    out = result;
}

int16_t QanYPathSpecA::SetFileKind(const QanYPathSpecFileKind& kind)
{
    ClearCaches();
    return m_file.SetFileKind(kind);
}

QanYPathSpecFileKind QanYPathSpecA::GetFileKind() const
{
    return m_file.GetFileKind();
}

int16_t QanYPathSpecA::SetFileKindId(int32_t id)
{
    return m_file.SetFileKindId(id);
}

int32_t QanYPathSpecA::GetFileKindId() const
{
    return m_file.GetFileKindId();
}

void QanYPathSpecA::MakeUpperFileKind()
{
    ClearCaches();
    m_file.MakeUpperFileKind();
}

void QanYPathSpecA::MakeLowerFileKind()
{
    ClearCaches();
    m_file.MakeLowerFileKind();
}

bool QanYPathSpecA::ToDirectory(QanYPathSpecDirA& out) const
{
    if (!IsDirectory())
        return false;
    out.SetPath(GetPath(true, false));
    return true;
}

QanYPathSpecFile QanYPathSpecA::GetFilePart() const
{
    return m_file;
}

QanYPathSpecDirA QanYPathSpecA::GetDirectory() const
{
    return m_dir;
}

const char* QanYPathSpecA::GetPathText() const
{
    QanZSemaphoreX::ScopedLock guard(&m_CacheLock, QANZ_HERE);
    if (m_pathText.IsEmpty() && m_dir.IsSet()) {
        const QanZString path = BuildNativePath();
        QanZString text;
        if (QanYPathSpecMakePathText(path.GetText(), GetCodePage(), &text) == 0)
            m_pathText = text;
    }
    return m_pathText.GetText();
}

int32_t QanYPathSpecA::GetDriveNumber() const
{
    return m_dir.GetDriveNumber();
}

QanZString QanYPathSpecA::BuildPath() const
{
    const int32_t codePage = GetCodePage();
    QanZString path(static_cast<const char*>(nullptr), 0, QanZString::kCodePageNotSet);
    path.SetCodePage(codePage);
    if (m_dir.IsSet()) {
        const QanZString& folder = m_dir.GetPath(true, false);
        QanZString converted;
        if (QanYPathSpecConvertText(folder.GetText(), folder.GetCodePage(), codePage, &converted) != 0)
            return path;
        path = QanYPathSpecWithTrailingSlash(converted);
        path.SetCodePage(codePage);
    }
    const QanZString name = m_file.GetFileName();
    QanZString converted;
    if (QanYPathSpecConvertText(name.GetText(), name.GetCodePage(), codePage, &converted) != 0)
        return QanZString(static_cast<const char*>(nullptr), 0, codePage);
    path += converted.GetText();
    return path;
}

QanZString QanYPathSpecA::BuildNativePath() const
{
    QanZString native(static_cast<const char*>(nullptr), 0, QanZString::kCodePageNotSet);
    native.SetCodePage(GetCodePage());
    QanYPathSpecNativeSet(native, BuildPath().GetText());
    return native;
}

const QanZString& QanYPathSpecA::GetPath(bool, bool rebuild) const
{
    QanZSemaphoreX::ScopedLock guard(&m_CacheLock, QANZ_HERE);
    if (m_slashPath.IsEmpty() || rebuild)
        m_slashPath = BuildPath();
    return m_slashPath;
}

const std::u16string& QanYPathSpecA::GetPathW(bool, bool rebuild) const
{
    QanZSemaphoreX::ScopedLock guard(&m_CacheLock, QANZ_HERE);
    if (m_pathW.empty() || rebuild) {
        m_pathW.clear();
        if (m_dir.IsSet() && QanYPathSpecTextToWide(BuildNativePath().GetText(), GetCodePage(), &m_pathW) != 0)
            m_pathW.clear();
    }
    return m_pathW;
}

const std::string& QanYPathSpecA::GetSystemPath() const
{
    QanZSemaphoreX::ScopedLock guard(&m_CacheLock, QANZ_HERE);
    if (m_systemPath.empty() && m_dir.IsSet()) {
        if (QanYPathSpecToSystemPath(BuildNativePath().GetText(), GetCodePage(), &m_systemPath) != 0)
            m_systemPath.clear();
    }
    return m_systemPath;
}

QanZString QanYPathSpecA::GetDirectoryText() const
{
    return QanYPathSpecWithTrailingSlash(m_dir.GetPath(true, false));
}

int16_t QanYPathSpecA::SetDirectory(const QanYPathSpecDirA& dir)
{
    if (!dir.IsSet())
        return -1;
    ClearCaches();
    m_dir.Assign(dir);
    return 0;
}

void QanYPathSpecA::GetRoot(QanZString& out, const bool& withSeparator) const
{
    m_dir.GetRoot(out, withSeparator);
}

int16_t QanYPathSpecA::SetExtension(const char* text)
{
    QanYPathSpecFileKind kind;
    const int16_t rc = kind.SetExtension(text);
    if (rc != 0)
        return rc;
    return SetFileKind(kind);
}

QanZString QanYPathSpecA::GetExtension() const
{
    return GetFileKind().GetTextCopy();
}

std::u16string QanYPathSpecA::GetFileNameW() const
{
    std::u16string out;
    return m_file.GetFileNameW(out);
}

std::u16string& QanYPathSpecA::GetBaseNameW(std::u16string& out, bool withDirectory) const
{
    QanZString text;
    GetBaseName(text, withDirectory);
    if (QanYPathSpecTextToWide(text.GetText(), text.GetCodePage(), &out) != 0)
        out.clear();
    return out;
}

const uint64_t* QanYPathSpecA::GetRecordedFileSize() const
{
    return m_fileSize.GetCount() > 0 ? m_fileSize.GetData() : nullptr;
}

int16_t QanYPathSpecA::SetRecordedFileSize(uint64_t size)
{
    if (m_fileSize.GetCount() < 1 && !m_fileSize.Alloc(1, true))
        return -1;
    m_fileSize.GetData()[0] = size;
    return 0;
}

QanZCacheManKey QanYPathSpecA::GetCacheManKey() const
{
    QanZCacheManKey key;
    key.AddString(GetPathText());
    platform::FileIdentity identity;
    const std::string& path = GetSystemPath();
    if (!path.empty() && platform::fileIdentity(path.c_str(), &identity)) {
        key.AddInt64(static_cast<int64_t>(identity.device));
        key.AddInt64(static_cast<int64_t>(identity.inode));
        key.AddInt64(identity.size);
        key.AddInt64(identity.modifiedSeconds);
        key.AddInt64(identity.modifiedNanoseconds);
    }
    return key;
}
