#pragma once
// The process-wide table of drives: here the visible mount points, each with the
// kind of storage behind it (platform::MountKind: 0 none or a pseudo file system,
// 1 removable, 2 fixed, 3 remote, 4 CD-ROM, 5 RAM disk), filled on first use.
// CD-ROM mounts carry a disc prefix that names the disc instead of its mount
// point: "PCD", "FPX" or "FCD", the disc's identification and ":/" — for a disc
// the optional describer recognises, else empty.
//
// A drive's root is its mount point with a trailing '/' ("/" for the root).
#include <cstdint>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/core/QanZString.h"

// Recognises picture discs; installed by the glue that reads them.
class QanYDriveTableDescriber {
public:
    virtual ~QanYDriveTableDescriber() = default;
    // 0 when the disc under root is one it knows.
    virtual int16_t Check(const char* root) = 0;
    // 1, 2 or 3: the picture-disc kind of the disc last checked.
    virtual int32_t GetKind() = 0;
    // Narrow text identifying the disc last checked (index 0).
    virtual const char* GetText(int32_t index) = 0;
};

class QanYDriveTable {
public:
    QanYDriveTable() = default;
    QanYDriveTable(const QanYDriveTable&) = delete;
    QanYDriveTable& operator=(const QanYDriveTable&) = delete;

    // The process's table, made on first use and destroyed at exit.
    static QanYDriveTable& GetTable();

    // Not owned; null removes it. Takes effect at the next scan.
    void SetDescriber(QanYDriveTableDescriber* describer);

    // Fills the table when it has not been filled or force is set; 0.
    int16_t Scan(bool force);
    int16_t Rescan() { return Scan(true); }

    // The kind of the drive holding path (an absolute path; the mount point with
    // the longest match). 0 without scanning for a null or relative path. prefix
    // (may be null) receives the drive's disc prefix.
    int32_t GetDriveKind(const char* path, QanZString* prefix);
    // The root of the index-th drive (from 0, in mount order) of the kind into
    // root: 0; -1, root untouched, when there is none.
    int16_t FindDrive(QanZString* root, int32_t index, int32_t kind);
    int32_t CountDrives(int32_t kind);
    // The disc prefix for a CD-ROM root: empty unless the describer knows the disc.
    QanZString DescribeDisc(const char* root);

private:
    struct Drive {
        QanZString root;
        int32_t kind = 0;
        QanZString prefix;
    };

    QanZSemaphoreX m_Lock; // the fields below; a scan builds its drives outside it
    QanYDriveTableDescriber* m_Describer = nullptr;
    bool m_Scanned = false;
    std::vector<Drive> m_Drives;
};
