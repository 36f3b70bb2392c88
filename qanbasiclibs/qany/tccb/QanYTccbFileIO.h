#pragma once
// The data file of a TCCB section's paged store. Create makes a temporary file
// that never takes a name: it goes with its handle, so neither a crash nor
// another program's clean-up can leave it behind or delete it under us (a store
// over such a file cannot be closed for reopening later: Close says so). Unlike
// the base class it also shrinks the file on request (the store's maintenance
// gives disk space back that way), and it reports a flush that fails instead of
// answering success. It keeps optional access statistics.
//
// The handle and the size are the base's; one object serves one store, which
// calls it under the store's lock. Expand alone takes the object's own lock.
#include <cstdint>

#include "qanbasiclibs/qanz/vm/QanZMemVirtualFileIO.h"

class QanYTccbFileIO : public QanZMemVirtualFileIO {
public:
    // Totals of one direction of access.
    struct AccessStatistics {
        int64_t bytes = 0;
        int64_t calls = 0;
        int64_t microseconds = 0;
        // Accesses at a position other than where the previous access ended.
        int64_t seekBytes = 0;
        int64_t seekCalls = 0;
        int64_t lastSeekMicroseconds = 0; // duration of the latest of them
    };

    QanYTccbFileIO() = default;
    ~QanYTccbFileIO() override;

    // A new temporary file of size bytes in the folder of path: -10308 when a
    // file is open, -10322 when a file of that name exists, -10310 when it cannot
    // be made; else Expand's code (the new file then stays open).
    int16_t Create(const char* path, uint64_t size) override;
    // An existing file: -10308 when a file is open, -10310 when it cannot be
    // opened; -1 when its size cannot be read and -10319 when expectedSize is not
    // kAnySize and differs from it (in both cases it is closed again, size 0).
    int16_t Open(const char* path, uint64_t expectedSize) override;
    // As the base, counted when the statistics are on.
    int16_t Read(void* buffer, uint32_t size, uint64_t offset) override;
    int16_t Write(const void* buffer, uint32_t size, uint64_t offset) override;
    // -10309 without a file. A file made by Create is gone once closed: 0 when
    // Delete of its name came first, else -10313 (whoever closes it meant to
    // keep the data, as a store that is closed to be opened again does).
    int16_t Close() override;
    // -10315 without a file; -10313 when the system reports that written data
    // did not reach the device.
    int16_t Flush() override;
    // Grows or shrinks the file: -10315 without a file, -10320 (size unchanged)
    // when the size cannot be set, or when Reopen left another size (reported
    // through the debug log).
    int16_t Expand(uint64_t newSize) override;
    // The handle stays open: 0.
    int16_t Reopen() override;

    AccessStatistics m_ReadStatistics;
    AccessStatistics m_WriteStatistics;
    uint64_t m_LastAccessEnd = 0; // end of the previous counted access
    bool m_StatisticsOn = false;

private:
    void Count(AccessStatistics* totals, uint64_t position, uint32_t size, int64_t startTicks);
    // Read and Write: the base's access, timed and counted into totals when the
    // statistics are on.
    template <typename Access>
    int16_t Counted(AccessStatistics* totals, uint32_t size, uint64_t offset, Access access);
};
