// The file on disk behind a file path: queries, creation, renames and moves,
// companion files, free names and batch copies and moves.
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/DirectoryList.h"
#include "platform/FileInfo.h"
#include "platform/FileOps.h"
#include "platform/Thread.h"
#include "qanbasiclibs/qanz/core/QanZStDeleter.h"
#include "qanbasiclibs/qany/path/QanYPathSpecA.h"
#include "qanbasiclibs/qany/path/QanYPathSpecList.h"
#include "qanbasiclibs/qany/path/QanYPathSpecText.h"
#include "qanbasiclibs/qany/path/QanYPathSpecUtil.h"
#include "qanbasiclibs/qany/storage/QanZStorageFile.h"

namespace {

// Wait before MoveTo tries a failed move once more.
constexpr uint32_t kMoveRetryMs = 10;

bool StatusOf(const QanYPathSpecA& spec, bool followLinks, platform::FileStatus* out)
{
    const std::string& path = spec.GetSystemPath();
    return !path.empty() && platform::fileStatus(path.c_str(), followLinks, out);
}

bool DispositionOf(int32_t disposition, platform::CreateDisposition* out)
{
    switch (disposition) {
    case QanYPathSpecUtil::kCreateNew:
        *out = platform::CreateDisposition::CreateNew;
        return true;
    case QanYPathSpecUtil::kCreateAlways:
        *out = platform::CreateDisposition::CreateAlways;
        return true;
    case QanYPathSpecUtil::kOpenAlways:
        *out = platform::CreateDisposition::OpenAlways;
        return true;
    default:
        return false;
    }
}

// A base name a file may take: not empty, no '/', not "." or "..".
bool IsPlainBaseName(const char* name)
{
    return name && *name && !std::strchr(name, '/') && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

// Copies or moves one file, folder or link; replace lets a file replace an
// existing file. 0 or -1.
int16_t CopyOrMoveOne(const std::string& from, const std::string& to, bool copy, bool replace)
{
    platform::FileStatus status;
    if (!platform::fileStatus(from.c_str(), false, &status))
        return -1;
    int rc = 0;
    if (status.isDirectory)
        rc = copy ? platform::copyTree(from.c_str(), to.c_str()) : platform::moveFile(from.c_str(), to.c_str());
    else if (copy)
        rc = platform::copyFile(from.c_str(), to.c_str(), replace);
    else
        rc = replace ? platform::moveFileReplacing(from.c_str(), to.c_str())
                     : platform::moveFile(from.c_str(), to.c_str());
    return rc == 0 ? 0 : -1;
}

} // namespace

// ---------------------------------------------------------------------------
// QanYPathSpecA

bool QanYPathSpecA::IsFileExist() const
{
    platform::FileStatus status;
    return StatusOf(*this, false, &status);
}

bool QanYPathSpecA::IsExist() const
{
    platform::FileStatus status;
    return StatusOf(*this, true, &status);
}

int32_t QanYPathSpecA::GetAttributes() const
{
    const std::string& path = GetSystemPath();
    const uint32_t bits = path.empty() ? platform::kFileAttributeInvalid : platform::fileAttributes(path.c_str());
    if (bits == platform::kFileAttributeInvalid)
        return 0;
    int32_t result = 0;
    if (bits & platform::kFileAttributeReadOnly)
        result |= QanYPathSpecDirA::kAttributeReadOnly;
    if (bits & platform::kFileAttributeHidden)
        result |= QanYPathSpecDirA::kAttributeHidden;
    if (bits & platform::kFileAttributeDirectory)
        result |= QanYPathSpecDirA::kAttributeDirectory;
    return result;
}

bool QanYPathSpecA::IsDirectory() const
{
    return (GetAttributes() & QanYPathSpecDirA::kAttributeDirectory) != 0;
}

bool QanYPathSpecA::SetAttributes(const int32_t& add, const int32_t& remove)
{
    if (!IsFileExist() || !IsExist())
        return false;
    const int32_t current = GetAttributes();
    const int32_t wanted = (current | add) & ~remove;
    const int32_t changed = (wanted ^ current) & ~static_cast<int32_t>(QanYPathSpecDirA::kAttributeDirectory);
    if (changed & static_cast<int32_t>(QanYPathSpecDirA::kAttributeHidden | QanYPathSpecDirA::kAttributeSystem))
        return false;
    if (!(changed & static_cast<int32_t>(QanYPathSpecDirA::kAttributeReadOnly)))
        return true;
    const uint32_t bits = (wanted & static_cast<int32_t>(QanYPathSpecDirA::kAttributeReadOnly))
                              ? platform::kFileAttributeReadOnly
                              : 0;
    return platform::setFileAttributes(GetSystemPath().c_str(), bits);
}

int64_t QanYPathSpecA::GetLastWriteTime() const
{
    if (!IsSet())
        return -1;
    return QanYPathSpecUtil::GetLastWriteTime(*this);
}

int32_t QanYPathSpecA::GetFileSize() const
{
    const int64_t size = QanYPathSpecUtil::GetFileSize64(*this);
    return size >= 0 && size <= INT32_MAX ? static_cast<int32_t>(size) : -1;
}

int16_t QanYPathSpecA::Rename(const QanYPathSpecA& to) const
{
    const std::string& from = GetSystemPath();
    const std::string& target = to.GetSystemPath();
    if (from.empty() || target.empty())
        return -1;
    return platform::moveFile(from.c_str(), target.c_str()) == 0 ? 0 : -1;
}

int16_t QanYPathSpecA::MoveTo(const QanYPathSpecA& to, int32_t timeMode, bool retry) const
{
    platform::FileTime accessed;
    platform::FileTime modified;
    if (timeMode == kMoveKeepTimes) {
        platform::FileStatus status;
        const std::string& from = GetSystemPath();
        if (!from.empty() && platform::readableFileStatus(from.c_str(), &status)) {
            accessed = status.accessed;
            modified = status.modified;
        } else {
            timeMode = 0;
        }
    } else if (timeMode == kMoveTimesNow) {
        accessed = modified = platform::clockNow();
    }
    if (Rename(to) != 0) {
        if (!retry)
            return -1;
        platform::sleepMs(kMoveRetryMs);
        if (Rename(to) != 0)
            return -1;
    }
    if (timeMode == kMoveKeepTimes || timeMode == kMoveTimesNow)
        platform::setFileTimes(to.GetSystemPath().c_str(), &accessed, &modified);
    return 0;
}

int16_t QanYPathSpecA::CopyOrMoveTo(const QanYPathSpecA& to, bool copy) const
{
    if (!copy)
        return Rename(to);
    const std::string& from = GetSystemPath();
    const std::string& target = to.GetSystemPath();
    if (from.empty() || target.empty())
        return -1;
    return platform::copyFile(from.c_str(), target.c_str(), true) == 0 ? 0 : -1;
}

bool QanYPathSpecA::GetParentDirectory(QanYPathSpecDirA& out) const
{
    out = GetDirectory();
    return true;
}

int16_t QanYPathSpecA::FindSameBaseNameFiles(QanZListTemplate<QanYPathSpecA>& list) const
{
    const QanZString base = m_file.GetBaseName();
    std::string baseBytes;
    if (QanYPathSpecToSystemPath(base.GetText(), base.GetCodePage(), &baseBytes) != 0 || baseBytes.empty())
        return -1;
    const std::string& folder = m_dir.GetSystemPath();
    std::vector<platform::DirectoryEntry> entries;
    if (folder.empty() || !platform::listDirectory(folder.c_str(), &entries))
        return -1;
    bool matched = false;
    for (const platform::DirectoryEntry& entry : entries) {
        const std::string& name = entry.name;
        // The pattern "base.*": the base name, alone or followed by a dot.
        if (name.compare(0, baseBytes.size(), baseBytes) != 0 ||
            (name.size() > baseBytes.size() && name[baseBytes.size()] != '.'))
            continue;
        matched = true;
        // One extension at most: base.tar.gz has the base name base.tar.
        if (name.size() != baseBytes.size() && name.rfind('.') != baseBytes.size())
            continue;
        if (!entry.hasStatus || entry.status.isDirectory)
            continue;
        QanYPathSpecFile file;
        QanZString text;
        if (QanYPathSpecFromSystemPath(name, file.GetCodePage(), &text) != 0 || file.SetFileName(text) != 0)
            continue;
        const QanYPathSpecA found(m_dir, file);
        if (found.IsSet())
            list.AddTail(found);
    }
    return matched ? 0 : -1;
}

void QanYPathSpecA::SetRecordedCreationTime(const QanYDateTime& time)
{
    if (m_creationTime.Get())
        m_creationTime.Get()->Assign(time);
    else
        m_creationTime.Reset(new (std::nothrow) QanYDateTime(time));
}

void QanYPathSpecA::SetRecordedLastWriteTime(const QanYDateTime& time)
{
    if (m_lastWriteTime.Get())
        m_lastWriteTime.Get()->Assign(time);
    else
        m_lastWriteTime.Reset(new (std::nothrow) QanYDateTime(time));
}

void QanYPathSpecA::SetRecordedLastAccessTime(const QanYDateTime& time)
{
    if (m_lastAccessTime.Get())
        m_lastAccessTime.Get()->Assign(time);
    else
        m_lastAccessTime.Reset(new (std::nothrow) QanYDateTime(time));
}

// ---------------------------------------------------------------------------
// QanYPathSpecUtil: queries and creation

int64_t QanYPathSpecUtil::GetLastWriteTime(const QanYPathSpecA& spec)
{
    platform::FileStatus status;
    return StatusOf(spec, true, &status) ? status.modified.seconds : -1;
}

int64_t QanYPathSpecUtil::GetCreationTime(const QanYPathSpecA& spec)
{
    platform::FileStatus status;
    return StatusOf(spec, true, &status) ? status.created.seconds : -1;
}

int64_t QanYPathSpecUtil::GetFileSize64(const QanYPathSpecA& spec)
{
    platform::FileStatus status;
    return StatusOf(spec, true, &status) ? status.size : -1;
}

bool QanYPathSpecUtil::IsPathLengthValid(const QanYPathSpecA& spec)
{
    return spec.GetSystemPath().size() < static_cast<size_t>(PATH_MAX);
}

int16_t QanYPathSpecUtil::CreateEmptyFile(const QanYPathSpecA& spec, int32_t disposition)
{
    int32_t fd = -1;
    const int16_t rc = CreateFileHandle(spec, disposition, 0, 0, fd);
    platform::closeFile(fd);
    return rc == 0 ? 0 : -1;
}

int16_t QanYPathSpecUtil::CreateFileHandle(const QanYPathSpecA& spec, int32_t disposition, int32_t, int32_t flags,
                                           int32_t& out)
{
    out = -1;
    platform::CreateDisposition how;
    const std::string& path = spec.GetSystemPath();
    if (path.empty() || !DispositionOf(disposition, &how))
        return -1;
    int error = 0;
    const int fd = platform::openFileForCreate(path.c_str(), how, &error);
    if (fd < 0) {
        if (error == EEXIST)
            return kErrFileExists;
        if (error == EBUSY || error == ETXTBSY || error == EAGAIN)
            return kErrFileInUse;
        return -1;
    }
    if (flags & kFlagDeleteOnClose)
        platform::removeFile(path.c_str());
    out = fd;
    return 0;
}

int16_t QanYPathSpecUtil::WriteText(const QanYPathSpecA& spec, const char* text)
{
    if (!text)
        return -1;
    const std::string& path = spec.GetSystemPath();
    if (path.empty())
        return -1;
    QanZStDeleter<QanZStorageFile> storage(QanZCreateStorageFile(path.c_str()));
    if (!storage.Get())
        return -1;
    int16_t rc = storage->CreateOpen(QanZFile4html::kModeWrite);
    if (rc != 0)
        return rc;
    rc = storage->WriteString(text);
    // Bytes that cannot be flushed at the close are a failed write as well.
    const int16_t closed = storage->Close();
    return rc != 0 ? rc : closed;
}

// ---------------------------------------------------------------------------
// QanYPathSpecUtil: companions, free names and batches

QanYPathSpecA QanYPathSpecUtil::MakeThumbnailPath(const QanYPathSpecA& source)
{
    QanYPathSpecA thumbnail(source);
    thumbnail.SetFileKind(QanYPathSpecFileKind(".THM"));
    return thumbnail;
}

int16_t QanYPathSpecUtil::RenameWithCompanions(QanYPathSpecA file, const char* newBaseName, int32_t caseMode)
{
    if (!IsPlainBaseName(newBaseName))
        return -1;
    QanZListTemplate<QanYPathSpecA> list;
    int16_t rc = file.FindSameBaseNameFiles(list);
    if (rc != 0)
        return rc;

    bool taken = false;
    QanYPathSpecForEach(list, [&](const QanYPathSpecA& entry) {
        QanYPathSpecA target(entry);
        target.SetBaseName(newBaseName);
        if (target.IsFileExist())
            taken = true;
    });
    if (taken)
        return kTargetExists;

    std::vector<std::pair<QanYPathSpecA, QanYPathSpecA>> done;
    QanYPathSpecForEach(list, [&](const QanYPathSpecA& entry) {
        if (rc != 0)
            return;
        QanYPathSpecA target(entry);
        target.SetBaseName(newBaseName);
        if (caseMode == 1)
            target.MakeUpperFileKind();
        else if (caseMode == 2)
            target.MakeLowerFileKind();
        rc = entry.Rename(target);
        if (rc == 0)
            done.emplace_back(entry, target);
    });
    if (rc != 0) {
        // A picture and its companions keep one name: what was renamed goes back.
        for (auto it = done.rbegin(); it != done.rend(); ++it)
            it->second.Rename(it->first);
    }
    return rc;
}

QanZString QanYPathSpecUtil::MakeUniqueFileName(QanZString base, QanZString extension, int32_t maxTries,
                                                const int32_t& style)
{
    const int32_t codePage = base.GetCodePage();
    const QanZString none(static_cast<const char*>(nullptr), 0, codePage);
    QanZString ext(extension);
    if (!extension.IsEmpty() && extension.GetCodePage() != codePage) {
        int16_t error = 0;
        ext = extension.ConvertCodePage(codePage, QanZString::kCodePageNotSet, &error);
        if (error != 0)
            return none;
    }
    QanZString candidate(base);
    candidate += ext.GetText();
    int32_t tried = 0;
    int32_t counter = style == 1 ? 1 : 2;
    for (;;) {
        std::string path;
        if (QanYPathSpecToSystemPath(candidate.GetText(), codePage, &path) != 0 || path.empty())
            return none;
        // Made exclusively: a name that exists, whatever its length, is never
        // handed out, and no other caller gets the same one.
        int error = 0;
        const int fd = platform::openFileForCreate(path.c_str(), platform::CreateDisposition::CreateNew, &error);
        if (fd >= 0) {
            platform::closeFile(fd);
            return candidate;
        }
        if (error != EEXIST || (maxTries >= 0 && tried >= maxTries) || tried == INT32_MAX)
            return none;
        ++tried;
        if (style == 1)
            candidate.Format(counter > 100 ? "%s_%d%s" : "%s_%02d%s", base.GetText(), static_cast<int>(counter),
                             ext.GetText());
        else
            candidate.Format("%s (%d)%s", base.GetText(), static_cast<int>(counter), ext.GetText());
        if (counter < INT32_MAX)
            ++counter;
    }
}

QanYPathSpecA QanYPathSpecUtil::MakeUniquePath(const QanYPathSpecA& source, int32_t maxTries, const int32_t& style)
{
    QanYPathSpecA result;
    if (!source.IsSet())
        return result;
    QanZString base;
    source.GetBaseName(base, true);
    const QanZString name = MakeUniqueFileName(base, source.GetExtension(), maxTries, style);
    if (!name.IsEmpty() && result.SetPath(name) != 0)
        result.Clear();
    return result;
}

int16_t QanYPathSpecUtil::MakeMultiPathString(const QanZListTemplate<QanYPathSpecA>& list, QanZBuffer<char16_t>& out)
{
    if (list.GetCount() < 1)
        return -1;
    std::vector<std::u16string> paths;
    size_t total = 0;
    QanYPathSpecForEach(list, [&](const QanYPathSpecA& spec) {
        const std::u16string& wide = spec.GetPathW(true, false);
        if (!wide.empty()) {
            paths.push_back(wide);
            total += wide.size() + 1;
        }
    });
    if (total == 0 || total >= static_cast<size_t>(INT32_MAX))
        return -1;
    char16_t* p = out.Alloc(static_cast<int32_t>(total + 1), true);
    if (!p)
        return -1;
    for (const std::u16string& path : paths) {
        std::memcpy(p, path.data(), path.size() * sizeof(char16_t));
        p += path.size();
        *p++ = u'\0';
    }
    *p = u'\0';
    return 0;
}

int16_t QanYPathSpecUtil::ShellCopyOrMove(const QanZListTemplate<QanYPathSpecA>& sources,
                                          const QanZListTemplate<QanYPathSpecA>& targets, QanZProgress* progress,
                                          QanZString, bool copy, bool showProgress, bool confirm)
{
    const int32_t count = sources.GetCount();
    if (count < 1 || count != targets.GetCount())
        return -1;
    std::vector<std::pair<std::string, std::string>> items;
    bool unset = false;
    QanYPathSpecForEach(sources, [&](const QanYPathSpecA& spec) {
        items.emplace_back(spec.GetSystemPath(), std::string());
        unset = unset || items.back().first.empty();
    });
    size_t index = 0;
    QanYPathSpecForEach(targets, [&](const QanYPathSpecA& spec) {
        items[index].second = spec.GetSystemPath();
        unset = unset || items[index++].second.empty();
    });
    // Sources and targets pair by position, so an unset path fails the batch
    // rather than shift the pairs.
    if (unset)
        return -1;
    const bool report = showProgress && progress;
    if (report)
        progress->Begin(count);
    int16_t result = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        if (progress && progress->IsCancelled()) {
            result = kAborted;
            break;
        }
        if (CopyOrMoveOne(items[i].first, items[i].second, copy, !confirm) != 0) {
            result = -1;
            break;
        }
        if (report)
            progress->Set(static_cast<int32_t>(i + 1));
    }
    if (report)
        progress->End();
    return result;
}

int16_t QanYPathSpecUtil::CopyOrMoveFiles(const QanZListTemplate<QanYPathSpecA>& sources,
                                          const QanZListTemplate<QanYPathSpecA>& targets, bool copy)
{
    return ShellCopyOrMove(sources, targets, nullptr, QanZString(), copy, false, false);
}

int16_t QanYPathSpecUtil::ShellDeleteFiles(const QanZListTemplate<QanYPathSpecA>& files, QanZProgress* progress,
                                           QanZString, int32_t shellFlags)
{
    std::vector<std::string> paths;
    QanYPathSpecForEach(files, [&](const QanYPathSpecA& spec) {
        if (!spec.GetSystemPath().empty())
            paths.push_back(spec.GetSystemPath());
    });
    if (paths.empty())
        return -1;
    const int16_t flags = static_cast<int16_t>(shellFlags);
    bool failed = false;
    for (const std::string& path : paths) {
        if (progress && progress->IsCancelled())
            return kAborted;
        if (ShellDelete(path, flags) != 0)
            failed = true;
    }
    return failed ? -1 : 0;
}

int16_t QanYPathSpecUtil::CopyFiles(const QanZListTemplate<QanYPathSpecA>& files, const QanYPathSpecDirA& target,
                                    QanZProgress* progress, QanZString, bool copy)
{
    const std::string& folder = target.GetSystemPath();
    platform::FileStatus status;
    if (folder.empty() || !platform::fileStatus(folder.c_str(), true, &status) || !status.isDirectory)
        return -1;
    std::vector<std::pair<std::string, std::string>> items;
    QanYPathSpecForEach(files, [&](const QanYPathSpecA& spec) {
        const std::string& from = spec.GetSystemPath();
        if (from.empty())
            return;
        const std::string name = from.substr(from.rfind('/') + 1);
        items.emplace_back(from, folder == "/" ? "/" + name : folder + "/" + name);
    });
    if (items.empty())
        return -1;
    for (const auto& item : items) {
        if (progress && progress->IsCancelled())
            return kAborted;
        // Nobody can be asked whether a file may be replaced, so none is.
        if (CopyOrMoveOne(item.first, item.second, copy, false) != 0)
            return -1;
    }
    return 0;
}
