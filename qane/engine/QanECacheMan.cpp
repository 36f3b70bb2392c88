#include "qane/engine/QanECacheMan.h"

#include <string>

#include "platform/FileOps.h"

namespace {

// The folder of a key's file and the file's own name.
std::string FolderText(const QanYPathSpecDirA& dir, const QanZString& keyText)
{
    std::string folder = dir.GetPathText() ? dir.GetPathText() : "";
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    const char* text = keyText.GetText();
    const size_t length = text ? std::char_traits<char>::length(text) : 0;
    if (length > 0)
        folder += text[length - 1];
    return folder;
}

} // namespace

void QanECacheMan::SetFilePrefix(const char* prefix)
{
    m_FilePrefix = prefix ? prefix : "";
}

QanYPathSpecA QanECacheMan::MakeCacheFilePath(const QanZCacheManKey& key) const
{
    const QanZString keyText = key.ToString();
    std::string file = FolderText(m_CacheDir, keyText) + '/';
    file += m_FilePrefix.GetText() ? m_FilePrefix.GetText() : "";
    file += keyText.GetText() ? keyText.GetText() : "";
    file += ".icf";
    QanYPathSpecA path;
    path.SetPath(file.c_str());
    return path;
}

void QanECacheMan::Touch(const QanYPathSpecA& path)
{
    const platform::FileTime now = platform::clockNow();
    platform::setFileTimes(path.GetPathText(), nullptr, &now);
}

int16_t QanECacheMan::LoadFromDisk(const QanZCacheManKey& key, const QanYPathSpecA& path)
{
    QanZObjContainer<QanEGlobalTccbCacheElement> loaded;
    int16_t result = QanEGlobalTccbCacheElement::Read(path, &loaded);
    if (result != 0)
        return result;
    return QanZCacheMan::Set(key, loaded);
}

int16_t QanECacheMan::Get(const QanZCacheManKey& key, QanZObjContainer<QanEGlobalTccbCacheElement>* container,
                          QanZObjContainerLock* handle, bool noWait, bool touch, int32_t* index)
{
    int16_t result = QanZCacheMan::Get(key, container, handle, noWait, touch, index);
    if (result == kFound || !m_bDiskEnabled)
        return result;
    const QanYPathSpecA path = MakeCacheFilePath(key);
    if (!container && !handle)
        return QanEGlobalTccbCacheElement::Read(path, nullptr);
    result = LoadFromDisk(key, path);
    if (result != 0)
        return result;
    result = QanZCacheMan::Get(key, container, handle, noWait, touch, index);
    if (result == kFound)
        Touch(path);
    return result;
}

int16_t QanECacheMan::Find(const QanZCacheManKey& key, QanZObjContainer<QanEGlobalTccbCacheElement>* container,
                           bool touch, int32_t* index)
{
    int16_t result = QanZCacheMan::Find(key, container, touch, index);
    if (result == kFound || !m_bDiskEnabled)
        return result;
    const QanYPathSpecA path = MakeCacheFilePath(key);
    if (!container)
        return QanEGlobalTccbCacheElement::Read(path, nullptr);
    result = LoadFromDisk(key, path);
    if (result != 0)
        return result;
    result = QanZCacheMan::Find(key, container, touch, index);
    if (result == kFound)
        Touch(path);
    return result;
}

int16_t QanECacheMan::StoreToDisk(const QanZObjContainerLock& held)
{
    auto* element = held.Get<QanEGlobalTccbCacheElement>();
    if (!m_bDiskEnabled || !element)
        return -1;
    QanZCacheManKey key;
    const int16_t found = FindObject(held, nullptr, &key, true);
    if (found != kFound)
        return found;
    const QanYPathSpecA path = MakeCacheFilePath(key);
    int16_t result = QanEGlobalTccbCacheElement::Write(path, element);
    if (result == 0)
        return 0;
    QanYPathSpecDirA folder;
    folder.SetPath(FolderText(m_CacheDir, key.ToString()).c_str());
    folder.MakeDirectory();
    result = QanEGlobalTccbCacheElement::Write(path, element);
    if (result != 0)
        platform::removeFile(path.GetPathText());
    return result;
}
