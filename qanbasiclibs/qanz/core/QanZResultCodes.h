#pragma once
// Result codes of the foundation library. 0 is success and -1 a plain failure;
// the families below say more.
#include <cstdint>

// Lists: an insertion position with no element before it, and an index or end
// that names no element.
inline constexpr int16_t kErrListPosition = -10202;
inline constexpr int16_t kErrListNoElement = -10203;
// A caller's buffer is full.
inline constexpr int16_t kErrBufferFull = -10204;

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

// Memory that could not be allocated.
inline constexpr int16_t kErrNoMemory = -10003;

// Virtual-memory stores, their real-memory manager, the block pool and the
// spill-file I/O.
inline constexpr int16_t kErrVmSetup = -10301;          // pool or bit array cannot be set up
inline constexpr int16_t kErrVmBadBlock = -10302;       // index out of range, no references, wrong lock state
inline constexpr int16_t kErrVmNotDirty = -10303;       // WriteBlock of a block that is not dirty
inline constexpr int16_t kErrVmLocked = -10304;         // ReadBlock or WriteBlock of a locked block
inline constexpr int16_t kErrVmInitialized = -10305;    // Init of an initialised manager
inline constexpr int16_t kErrVmNotInitialized = -10306; // manager not initialised, pool without memory
inline constexpr int16_t kErrVmNotFound = -10307;       // store not in the list, address not a block start
inline constexpr int16_t kErrVmFileOpen = -10308;       // a file is open already
inline constexpr int16_t kErrVmCloseNotOpen = -10309;    // Close without an open file
inline constexpr int16_t kErrVmFileOpenFailed = -10310; // the file cannot be created or opened
inline constexpr int16_t kErrVmSeek = -10312;           // the offset cannot be reached
inline constexpr int16_t kErrVmWrite = -10313;          // a write failed or fell short
inline constexpr int16_t kErrVmRead = -10314;           // a read failed or fell short
inline constexpr int16_t kErrVmFileNotOpen = -10315;    // Read, Write, Flush, Expand, CopyTo without a file
inline constexpr int16_t kErrVmNoHandle = -10316;       // Alloc: no free handle and no growth
inline constexpr int16_t kErrVmNoMemory = -10317;       // block without memory, or read without a slot
inline constexpr int16_t kErrVmSizeMismatch = -10319;   // Open: the size differs from the expected one
inline constexpr int16_t kErrVmShrink = -10320;         // Expand below the current size
inline constexpr int16_t kErrVmBadTable = -10321;       // the table file is not a table of this store
inline constexpr int16_t kErrVmFileExists = -10322;     // Create: the file exists already
inline constexpr int16_t kErrVmBusy = -10323;           // a resident block is locked, or the pool cannot be resized
inline constexpr int16_t kErrVmDifferent = -10324;      // Merge: the blocks differ or cannot be compared

// Image containers (TCCBs), their sections and managers, and row access.
inline constexpr int16_t kErrTccbNotFound = -10401;     // the TCCB is not in the section, the section not in the manager
inline constexpr int16_t kErrTccbPixelSize = -10402;    // a pixel size the operation cannot take
inline constexpr int16_t kErrTccbNoMemory = -10403;     // the store gave no memory for a block
inline constexpr int16_t kErrTccbVersion = -10404;      // a directory file of another version, or not one at all
inline constexpr int16_t kErrTccbCannotMake = -10405;   // no TCCB could be made while loading a directory file
inline constexpr int16_t kErrTccbRectSize = -10406;     // the rectangles of a rectangle copy differ in size
inline constexpr int16_t kErrTccbNotWriter = -10407;    // a row written through a reader
inline constexpr int16_t kErrTccbNotLocked = -10408;    // an unlock of a record that holds no locked block
inline constexpr int16_t kErrTccbNoReader = -10409;     // no row reader for a stream's row type
