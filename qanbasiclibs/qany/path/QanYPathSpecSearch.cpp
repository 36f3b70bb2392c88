// Folder listings on path specifications: files of a folder tree, sub-folders
// and the mounted drives.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/DirectoryList.h"
#include "platform/FileOps.h"
#include "platform/Mounts.h"
#include "qanbasiclibs/qany/path/QanYPathSpecList.h"
#include "qanbasiclibs/qany/path/QanYPathSpecText.h"
#include "qanbasiclibs/qany/path/QanYPathSpecUtil.h"

namespace {

// The folders of the current walk, from its start down, by device and inode: a
// folder met again through a link would start an endless loop.
using FolderChain = std::vector<std::pair<uint64_t, uint64_t>>;

bool OnChain(const FolderChain& chain, const platform::FileStatus& status)
{
    for (const auto& folder : chain) {
        if (folder.first == status.device && folder.second == status.inode)
            return true;
    }
    return false;
}

// The file of that system name in the folder; false for a name the code page
// cannot hold. A name whose only dot leads (.profile) has no base name, so its
// path does not count as set, yet it names the file.
bool FileInFolder(const QanYPathSpecDirA& folder, const std::string& name, QanYPathSpecA* out)
{
    QanYPathSpecFile file;
    QanZString text;
    if (QanYPathSpecFromSystemPath(name, file.GetCodePage(), &text) != 0 || file.SetFileName(text) != 0)
        return false;
    *out = QanYPathSpecA(folder, file);
    return !out->GetSystemPath().empty();
}

// The sub-folder of that system name, with its relative form.
bool SubFolder(const QanYPathSpecDirA& folder, const std::string& name, QanYPathSpecDirR* relative,
               QanYPathSpecDirA* out)
{
    QanZString text;
    if (QanYPathSpecFromSystemPath(name, relative->GetCodePage(), &text) != 0 || relative->SetPath(text) != 0)
        return false;
    *out = folder.MakeSubDir(*relative);
    return out->IsSet();
}

void RecordFacts(QanYPathSpecA& path, const platform::FileStatus& status)
{
    QanYDateTime time;
    time.SetFromFileTime(status.created);
    path.SetRecordedCreationTime(time);
    time.SetFromFileTime(status.modified);
    path.SetRecordedLastWriteTime(time);
    time.SetFromFileTime(status.accessed);
    path.SetRecordedLastAccessTime(time);
    path.SetRecordedFileSize(static_cast<uint64_t>(status.size));
}

bool PassesKinds(const QanYPathSpecA& path, const QanYPathSpecFileKind* kinds, int32_t count)
{
    if (!kinds || count < 1)
        return true;
    const QanYPathSpecFileKind kind = path.GetFileKind();
    for (int32_t i = 0; i < count; ++i) {
        if (kind.IsEqual(kinds[i]))
            return true;
    }
    return false;
}

bool IsHiddenName(const std::string& name)
{
    return !name.empty() && name[0] == '.';
}

// The folder's own device and inode start the chain.
bool StartChain(const QanYPathSpecDirA& folder, FolderChain* chain)
{
    platform::FileStatus status;
    const std::string& path = folder.GetSystemPath();
    if (path.empty() || !platform::fileStatus(path.c_str(), true, &status))
        return false;
    chain->emplace_back(status.device, status.inode);
    return true;
}

int16_t SearchFast(QanZListTemplate<QanYPathSpecA>& list, const QanYPathSpecDirA& folder,
                   const QanYPathSpecFileKind* kinds, int32_t count, int32_t depth, FolderChain& chain)
{
    std::vector<platform::DirectoryEntry> entries;
    const std::string& path = folder.GetSystemPath();
    if (path.empty() || !platform::listDirectory(path.c_str(), &entries))
        return -1;
    int16_t result = -1;
    for (const platform::DirectoryEntry& entry : entries) {
        if (!entry.hasStatus)
            continue; // gone since the listing
        if (entry.status.isDirectory) {
            QanYPathSpecDirR relative;
            QanYPathSpecDirA sub;
            if (depth == 0 || OnChain(chain, entry.status) || !SubFolder(folder, entry.name, &relative, &sub))
                continue;
            chain.emplace_back(entry.status.device, entry.status.inode);
            if (SearchFast(list, sub, kinds, count, depth - 1, chain) == 0)
                result = 0;
            chain.pop_back();
            continue;
        }
        QanYPathSpecA file;
        if (!FileInFolder(folder, entry.name, &file) || !PassesKinds(file, kinds, count))
            continue;
        RecordFacts(file, entry.status);
        if (list.AddTail(file))
            result = 0;
    }
    return result;
}

struct SearchArguments {
    QanZListTemplate<QanYPathSpecA>& list;
    const QanYPathSpecFileKind* kinds;
    int32_t count;
    QanZListTemplate<QanYPathSpecDirA>* folders;
    QanZProgress* progress;
    QanYPathSpecUtil::SearchFilter filter;
    void* data;
    bool hidden;
    int32_t mode;
    const QanZListTemplate<QanYPathSpecDirR>* exclusions;
    bool times;
};

bool IsExcluded(const SearchArguments& a, const QanYPathSpecDirR& relative)
{
    if (!a.exclusions)
        return false;
    bool excluded = false;
    QanYPathSpecForEach(*a.exclusions, [&](const QanYPathSpecDirR& exclusion) {
        if (relative.IsEqual(exclusion))
            excluded = true;
    });
    return excluded;
}

bool Keeps(const SearchArguments& a, const QanYPathSpecA& path)
{
    return !a.filter || a.filter(path, a.data);
}

// The listing of one folder; false when it cannot be read.
bool SearchIn(const SearchArguments& a, const QanYPathSpecDirA& folder, int32_t depth, FolderChain& chain)
{
    std::vector<platform::DirectoryEntry> entries;
    const std::string& path = folder.GetSystemPath();
    if (path.empty() || !platform::listDirectory(path.c_str(), &entries))
        return false;
    const int32_t subDepth = depth > 0 ? depth - 1 : depth;
    int32_t appended = 0;
    for (const platform::DirectoryEntry& entry : entries) {
        if (a.progress && a.progress->IsCancelled())
            break;
        if (!entry.hasStatus || (!a.hidden && IsHiddenName(entry.name)))
            continue;
        const bool isFolder = entry.status.isDirectory;
        if (isFolder && depth == 0)
            continue; // a listing of the folder alone holds no folders
        if (!isFolder || depth == QanYPathSpecUtil::kDepthFoldersAsItems) {
            QanYPathSpecA file;
            if (!FileInFolder(folder, entry.name, &file))
                continue;
            if (!isFolder) {
                if (a.times)
                    RecordFacts(file, entry.status);
                if (!PassesKinds(file, a.kinds, a.count))
                    continue;
            }
            if (Keeps(a, file) && a.list.AddTail(file))
                ++appended;
            continue;
        }
        QanYPathSpecDirR relative;
        QanYPathSpecDirA sub;
        if (!SubFolder(folder, entry.name, &relative, &sub) || IsExcluded(a, relative) || OnChain(chain, entry.status))
            continue;
        if (a.folders && a.mode == 0)
            a.folders->AddTail(sub);
        chain.emplace_back(entry.status.device, entry.status.inode);
        SearchIn(a, sub, subDepth, chain);
        chain.pop_back();
    }
    if (a.folders && a.mode == 1 && appended > 0)
        a.folders->AddTail(folder);
    return true;
}

// Mask bit of a mount kind: bit 0 is the unreachable root, then removable,
// fixed, remote, CD-ROM and RAM disk, as the engine's drive types number them.
int32_t DriveBit(int32_t kind)
{
    return kind >= platform::kMountRemovable && kind <= platform::kMountRamDisk ? 1 << kind : 0;
}

} // namespace

int16_t QanYPathSpecUtil::SearchFilesFast(QanZListTemplate<QanYPathSpecA>& list, const QanYPathSpecDirA& folder,
                                          const QanYPathSpecFileKind* kinds, int32_t count, int32_t depth)
{
    FolderChain chain;
    if (!StartChain(folder, &chain))
        return -1;
    return SearchFast(list, folder, kinds, count, depth, chain);
}

int16_t QanYPathSpecUtil::SearchFiles(QanZListTemplate<QanYPathSpecA>& list, const QanYPathSpecDirA& folder,
                                      const QanYPathSpecFileKind* kinds, int32_t count, int32_t depth,
                                      QanZListTemplate<QanYPathSpecDirA>* folders, QanZProgress* progress,
                                      SearchFilter filter, void* data, bool hidden, int32_t mode,
                                      const QanZListTemplate<QanYPathSpecDirR>* exclusions, bool times)
{
    const SearchArguments arguments{list, kinds, count, folders, progress, filter, data, hidden, mode, exclusions, times};
    FolderChain chain;
    int16_t result = -1;
    if (StartChain(folder, &chain) && SearchIn(arguments, folder, depth, chain))
        result = list.GetCount() > 0 ? 0 : kNothingFound;
    if (progress && progress->IsCancelled())
        result = kCancelled;
    return result;
}

int16_t QanYPathSpecUtil::SearchFolders(QanZListTemplate<QanYPathSpecDirA>& folders, const QanYPathSpecDirA& folder,
                                        QanZProgress* progress, bool hidden)
{
    std::vector<platform::DirectoryEntry> entries;
    const std::string& path = folder.GetSystemPath();
    int16_t result = -1;
    if (!path.empty() && platform::listDirectory(path.c_str(), &entries)) {
        for (const platform::DirectoryEntry& entry : entries) {
            if (progress && progress->IsCancelled())
                break;
            if (!entry.hasStatus || !entry.status.isDirectory || (!hidden && IsHiddenName(entry.name)))
                continue;
            QanYPathSpecDirR relative;
            QanYPathSpecDirA sub;
            if (SubFolder(folder, entry.name, &relative, &sub))
                folders.AddTail(sub);
        }
        result = folders.GetCount() > 0 ? 0 : kNothingFound;
    }
    if (progress && progress->IsCancelled())
        result = kCancelled;
    return result;
}

int16_t QanYPathSpecUtil::GetDrives(QanZListTemplate<QanYPathSpecDirA>& folders, int32_t mask, bool needVolume)
{
    folders.DelAll();
    std::vector<platform::MountPoint> volumes;
    if (!platform::mountTable(&volumes))
        return -1;
    std::vector<std::string> listed;
    for (const platform::MountPoint& volume : volumes) {
        if (!(mask & DriveBit(volume.kind)) || (needVolume && !platform::isVolumeReady(volume.path.c_str())))
            continue;
        bool seen = false;
        for (const std::string& path : listed)
            seen = seen || path == volume.path;
        QanYPathSpecDirA drive;
        QanZString text;
        if (seen || QanYPathSpecFromSystemPath(volume.path, drive.GetCodePage(), &text) != 0 || drive.SetPath(text) != 0)
            continue;
        listed.push_back(volume.path);
        folders.AddTail(drive);
    }
    return 0;
}
