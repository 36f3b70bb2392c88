#pragma once
// A global TCCB cache with a second level on disk: QanZCacheMan of cache
// elements whose complete elements a producer stores as ".icf" files named after
// their keys, and whose memory misses load the file back. A disk hit renews the
// file's last-write time, so that an upkeep that deletes the oldest files first
// keeps the ones in use. While the disk switch is off it is the memory cache.
//
// File of a key: <cache directory>/<last character of the key text>/<prefix><key
// text>.icf, the key text being QanZCacheManKey::ToString.
#include <cstdint>

#include "qane/server/QanEGlobalTccbCacheElement.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/math/QanZCacheMan.h"
#include "qanbasiclibs/qany/path/QanYPathSpecA.h"
#include "qanbasiclibs/qany/path/QanYPathSpecDirA.h"

class QanECacheMan : public QanZCacheMan<QanEGlobalTccbCacheElement> {
public:
    QanECacheMan() = default;
    ~QanECacheMan() override = default;

    // The memory look-up; on a miss with the disk switch on, the key's file: with
    // neither output only whether it exists, otherwise read, registered under the
    // key and looked up again (the file's time renewed on a hit).
    int16_t Get(const QanZCacheManKey& key, QanZObjContainer<QanEGlobalTccbCacheElement>* container,
                QanZObjContainerLock* handle, bool noWait, bool touch, int32_t* index) override;
    int16_t Find(const QanZCacheManKey& key, QanZObjContainer<QanEGlobalTccbCacheElement>* container, bool touch,
                 int32_t* index) override;
    // Writes the element the handle holds to its key's file (creating the folder
    // and trying once more when the first write fails); -1 with the switch off or
    // when the element is not in the cache.
    int16_t StoreToDisk(const QanZObjContainerLock& held);

    QanYPathSpecA MakeCacheFilePath(const QanZCacheManKey& key) const;
    // null clears the prefix.
    void SetFilePrefix(const char* prefix);

    QanZString m_FilePrefix;
    QanYPathSpecDirA m_CacheDir;
    bool m_bDiskEnabled = false;

private:
    // Reads the key's file into the memory cache: 0, or the read's or Set's code.
    int16_t LoadFromDisk(const QanZCacheManKey& key, const QanYPathSpecA& path);
    static void Touch(const QanYPathSpecA& path);
};
