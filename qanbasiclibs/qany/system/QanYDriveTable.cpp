#include "qanbasiclibs/qany/system/QanYDriveTable.h"

#include <cstring>
#include <utility>

#include "platform/Mounts.h"

namespace {

// Does mount point (without a trailing '/') hold path?
size_t MatchLength(const std::string& mountPoint, const char* path, size_t pathLength)
{
    if (mountPoint == "/")
        return 1;
    const size_t n = mountPoint.size();
    if (pathLength < n || std::memcmp(path, mountPoint.data(), n) != 0)
        return 0;
    return pathLength == n || path[n] == '/' ? n : 0;
}

} // namespace

QanYDriveTable& QanYDriveTable::GetTable()
{
    static QanYDriveTable table;
    return table;
}

void QanYDriveTable::SetDescriber(QanYDriveTableDescriber* describer)
{
    QanZSemaphoreX::ScopedExLock guard(&m_Lock, QANZ_HERE);
    m_Describer = describer;
}

int16_t QanYDriveTable::Scan(bool force)
{
    {
        QanZSemaphoreX::ScopedExLock guard(&m_Lock, QANZ_HERE);
        if (m_Scanned && !force)
            return 0;
    }
    std::vector<platform::MountPoint> mounts;
    platform::mountTable(&mounts);
    std::vector<Drive> drives(mounts.size());
    for (size_t i = 0; i < mounts.size(); ++i) {
        const std::string& path = mounts[i].path;
        drives[i].root = (path == "/" ? path : path + "/").c_str();
        drives[i].kind = mounts[i].kind;
        if (drives[i].kind == platform::kMountCdRom)
            drives[i].prefix = DescribeDisc(drives[i].root.GetText());
    }
    QanZSemaphoreX::ScopedExLock guard(&m_Lock, QANZ_HERE);
    m_Drives.swap(drives);
    m_Scanned = true;
    return 0;
}

int32_t QanYDriveTable::GetDriveKind(const char* path, QanZString* prefix)
{
    if (!path || path[0] != '/')
        return 0;
    Scan(false);
    const size_t length = std::strlen(path);
    QanZSemaphoreX::ScopedExLock guard(&m_Lock, QANZ_HERE);
    const Drive* best = nullptr;
    size_t bestLength = 0;
    for (const Drive& d : m_Drives) {
        std::string mountPoint(d.root.GetText());
        if (mountPoint.size() > 1)
            mountPoint.pop_back();
        // Later mounts lie over earlier ones: on a tie the later one wins.
        const size_t n = MatchLength(mountPoint, path, length);
        if (n > 0 && n >= bestLength) {
            best = &d;
            bestLength = n;
        }
    }
    if (!best)
        return 0;
    if (prefix)
        *prefix = best->prefix;
    return best->kind;
}

int16_t QanYDriveTable::FindDrive(QanZString* root, int32_t index, int32_t kind)
{
    Scan(false);
    QanZSemaphoreX::ScopedExLock guard(&m_Lock, QANZ_HERE);
    int32_t seen = 0;
    for (const Drive& d : m_Drives) {
        if (d.kind != kind)
            continue;
        if (seen++ == index) {
            if (root)
                *root = d.root;
            return 0;
        }
    }
    return -1;
}

int32_t QanYDriveTable::CountDrives(int32_t kind)
{
    Scan(false);
    QanZSemaphoreX::ScopedExLock guard(&m_Lock, QANZ_HERE);
    int32_t count = 0;
    for (const Drive& d : m_Drives)
        count += d.kind == kind;
    return count;
}

QanZString QanYDriveTable::DescribeDisc(const char* root)
{
    QanZString text("");
    QanYDriveTableDescriber* describer;
    {
        QanZSemaphoreX::ScopedExLock guard(&m_Lock, QANZ_HERE);
        describer = m_Describer;
    }
    if (!describer || !root || describer->Check(root) != 0)
        return text;
    switch (describer->GetKind()) {
    case 1: text = "PCD"; break;
    case 2: text = "FPX"; break;
    case 3: text = "FCD"; break;
    default: return text;
    }
    if (const char* id = describer->GetText(0))
        text += id;
    // The disc prefix stands where the mount point stood in a path.
    text += ":/";
    return text;
}
