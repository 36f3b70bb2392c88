#pragma once
// The bytes of one ICC profile, held in an owned memory storage: exactly as many
// as the profile's size field says. How profile bytes travel through the engine;
// a platform subclass may also describe them to the system's colour management.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZStDeleter.h"

class QanZStorage;
class QanZStorageMemory;

class QanZcmsProfileData {
public:
    QanZcmsProfileData() = default;
    // Reads a copy of the profile at bytes (the caller keeps its bytes); the
    // outcome of the read is not reported: the profile's own checks refuse short data.
    QanZcmsProfileData(const void* bytes, int32_t length);
    QanZcmsProfileData(const QanZcmsProfileData& other);
    QanZcmsProfileData& operator=(const QanZcmsProfileData&) = delete;
    virtual ~QanZcmsProfileData();

    // --- Virtual operations, in slot order --------------------------------------
    // No system description of the bytes here.
    virtual const void* GetPlatformProfile() { return nullptr; }
    virtual bool LoadStandardProfile() { return false; }
    virtual QanZcmsProfileData* Clone() const;

    bool HasData() const { return m_Storage.Get() != nullptr; }
    void CopyFrom(const QanZcmsProfileData& other);
    // Reads one profile from the storage's position; the storage is put back
    // where it was. True when the whole profile was read.
    bool ReadFrom(QanZStorage* storage);

    // The held storage, null when nothing is held.
    QanZStorageMemory* GetStorage() const { return m_Storage.Get(); }
    // The held bytes and their count (null and 0 when nothing is held).
    const uint8_t* GetBytes(uint32_t* size) const;

private:
    QanZStDeleter<QanZStorageMemory> m_Storage;
};
