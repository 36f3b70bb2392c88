// Deleting files and folders named by path specifications, cleaning up a
// folder, and the writability probe of a folder.
#include <string>
#include <vector>

#include "platform/DirectoryList.h"
#include "platform/FileOps.h"
#include "platform/RemoveTree.h"
#include "platform/Trash.h"
#include "qanbasiclibs/qanz/core/QanZStDeleter.h"
#include "qanbasiclibs/qany/path/QanYPathSpecList.h"
#include "qanbasiclibs/qany/path/QanYPathSpecUtil.h"
#include "qanbasiclibs/qany/storage/QanZStorageFile.h"

namespace {

// The probe file: its two names and its 10 bytes.
const char kProbeName[] = "$$$QAN_WrChk00.$$$";
const char kProbeRenamedBase[] = "$$$QAN_WrChk01";
const char kProbeContent[] = "ABCDEFGHIJ";

} // namespace

int16_t QanYPathSpecUtil::DeleteFile(const QanYPathSpecA& file)
{
    // Write permission on the file does not matter to its removal here, so a
    // read-only file needs no change first.
    const std::string& path = file.GetSystemPath();
    return !path.empty() && platform::removeFile(path.c_str()) == 0 ? 0 : -1;
}

int16_t QanYPathSpecUtil::ShellDelete(const std::string& path, const int16_t& flags, bool contentsOnly)
{
    if (platform::isProtectedFolder(path.c_str()))
        return -1;
    platform::FileStatus status;
    // A link to a folder names that folder for its contents, itself otherwise.
    if (!platform::fileStatus(path.c_str(), contentsOnly, &status))
        return -1;
    const bool toTrash = (flags & kFileOpAllowUndo) != 0;
    if (!contentsOnly) {
        const bool done = toTrash ? platform::moveToTrash(path.c_str()) : platform::removeTree(path.c_str());
        return done ? 0 : -1;
    }
    if (!status.isDirectory)
        return -1;
    if (!toTrash)
        return platform::removeTreeContents(path.c_str()) ? 0 : -1;
    std::vector<platform::DirectoryEntry> entries;
    if (!platform::listDirectory(path.c_str(), &entries))
        return -1;
    bool all = true;
    for (const platform::DirectoryEntry& entry : entries) {
        if (!platform::moveToTrash((path + "/" + entry.name).c_str()))
            all = false;
    }
    return all ? 0 : -1;
}

int16_t QanYPathSpecDirA::DeleteByShell(const bool& permanently, const bool& folderItself) const
{
    const int16_t flags = permanently ? QanYPathSpecUtil::kDeletePermanently : QanYPathSpecUtil::kDeleteToTrash;
    return QanYPathSpecUtil::ShellDelete(GetSystemPath(), flags, !folderItself);
}

bool QanYPathSpecDirA::Delete(const bool& permanently, const bool& folderItself) const
{
    return DeleteByShell(permanently, folderItself) == 0;
}

int16_t QanYPathSpecUtil::CleanUpFolder(const QanYPathSpecDirA& folder, const QanZListTemplate<CleanUpKeep>& keep)
{
    if (!folder.IsSet() || platform::isProtectedFolder(folder.GetSystemPath().c_str()))
        return -1;

    QanZListTemplate<QanYPathSpecA> files;
    SearchFilesFast(files, folder, nullptr, 0, 0);
    QanYPathSpecForEach(files, [&](const QanYPathSpecA& file) {
        bool kept = false;
        QanYPathSpecForEach(keep, [&](const CleanUpKeep& entry) {
            if (kept || entry.m_IsFolder)
                return;
            QanYPathSpecFile name;
            if (name.SetFileName(entry.m_Name) == 0 && folder.MakeFilePath(name).IsEqual(file))
                kept = true;
        });
        if (!kept)
            DeleteFile(file);
    });

    // Visible sub-folders only: a hidden one is never taken.
    QanZListTemplate<QanYPathSpecA> ignored;
    QanZListTemplate<QanYPathSpecDirA> folders;
    const QanYPathSpecFileKind ini(".ini");
    int16_t result = SearchFiles(ignored, folder, &ini, 1, 1, &folders, nullptr, nullptr, nullptr, false, 0, nullptr,
                                 false);
    for (int32_t i = folders.GetCount() - 1; i >= 0; --i) {
        const QanYPathSpecDirA* sub = folders.GetAt(i);
        if (!sub)
            continue;
        bool kept = false;
        QanYPathSpecForEach(keep, [&](const CleanUpKeep& entry) {
            if (kept || !entry.m_IsFolder)
                return;
            QanYPathSpecDirR name;
            result = name.SetPath(entry.m_Name);
            if (result == 0 && folder.MakeSubDir(name).IsEqual(*sub))
                kept = true;
        });
        if (!kept)
            result = ShellDelete(sub->GetSystemPath(), kDeletePermanently);
    }
    return result;
}

int16_t QanYPathSpecDirA::CheckWritable() const
{
    QanYPathSpecFile probeName(kProbeName);
    const QanYPathSpecA probe = MakeFilePath(probeName);
    QanYPathSpecA renamed(probe);
    renamed.SetBaseName(kProbeRenamedBase);
    const std::string& first = probe.GetSystemPath();
    const std::string& second = renamed.GetSystemPath();
    if (first.empty() || second.empty())
        return kProbeNoStorage;

    // Leftovers of a probe that failed before.
    platform::removeFile(first.c_str());
    platform::removeFile(second.c_str());

    {
        QanZStDeleter<QanZStorageFile> storage(QanZCreateStorageFile(first.c_str()));
        if (!storage.Get())
            return kProbeNoStorage;
        // Created exclusively: the probe never writes into a file that exists.
        if (storage->Create(QanZFile4html::kModeReadWrite) != 0)
            return kProbeCreate;
        if (storage->WriteBytes(kProbeContent, 10) != 0)
            return kProbeWrite;
        storage->Close();
    }
    platform::FileStatus status;
    if (!platform::fileStatus(first.c_str(), true, &status))
        return kProbeStatus;
    if (!platform::fileStatus(first.c_str(), false, &status) || status.size != 10)
        return kProbeSize;
    if (probe.Rename(renamed) != 0)
        return kProbeRename;
    if (!platform::fileStatus(second.c_str(), true, &status))
        return kProbeRenamedStatus;
    if (platform::fileStatus(first.c_str(), true, &status))
        return kProbeOldNameRemains;
    if (QanYPathSpecUtil::DeleteFile(renamed) != 0)
        return kProbeDelete;
    return 0;
}
