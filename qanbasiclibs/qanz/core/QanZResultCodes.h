#pragma once
// Result codes of the foundation library. 0 is success and -1 a plain failure;
// the families below say more.
#include <cstdint>

// Lists: an insertion position with no element before it, and an index or end
// that names no element.
inline constexpr int16_t kErrListPosition = -10202;
inline constexpr int16_t kErrListNoElement = -10203;

// Text conversions: a text that lacks the 0x01 marker where one is required.
inline constexpr int16_t kErrNotMarked = -10001;

// Storages. Positions out of range (growable memory) or a file error without a
// closer code; a forwarding or buffered storage without a source; a storage that
// cannot read or write at all.
inline constexpr int16_t kErrStoragePosition = -10001;
inline constexpr int16_t kErrStorageNoSource = -10004;
inline constexpr int16_t kErrStorageNotSupported = -10006;
// Storage errors; the file storages translate their -105xx file codes into these.
inline constexpr int16_t kErrStorageWrite = -10601;
inline constexpr int16_t kErrStorageRead = -10602;
inline constexpr int16_t kErrStorageSetSize = -10603;
inline constexpr int16_t kErrStorageSeek = -10604;
inline constexpr int16_t kErrStorageEndOfData = -10605;
inline constexpr int16_t kErrStorageFault = -10606;
