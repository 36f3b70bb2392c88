#pragma once
// The engine's general container file: a 76-byte file header, then chunks, each
// a 20-byte header (total length, 1, id, second id, 20) followed by its data.
// Writers open a chunk, stream data into it and close it, and the total length
// is written back into the chunk header; readers walk the chunks in order and
// read those they know. TCCB image files, layer and surface files and other
// engine data are kept this way.
//
// File header (words 32-bit in the writer's byte order, little-endian here):
//   0  "QAN", a space, "Multi purpose file format.", 0x1A, 0x00, 32 zero bytes
//   64 byte-order word: 0 as written here; non-zero marks a big-endian file
//   68 version: 1
//   72 offset of the first chunk: 76
// The class never swaps chunk data: readers of a big-endian file (IsBigEndian)
// swap their own values.
//
// Every file access goes through the virtual operations in the first block, so
// a subclass can keep the container elsewhere. The base works on a binary C
// stream; a stream open for writing keeps other writers and readers of the same
// file out, one open for reading keeps writers out (advisory locks). Positions
// are 64-bit in memory; a chunk's total length must fit its 32-bit field.
//
// One object is used by one thread at a time.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class QanZFileFormat {
public:
    static constexpr int32_t kHeaderSize = 76;
    static constexpr int32_t kChunkHeaderSize = 20;
    static constexpr uint32_t kVersion = 1;
    // Transfer buffer of CopyChunk.
    static constexpr size_t kCopyBufferSize = 1048576;

    static constexpr int16_t kErrCreateNew = -10701;   // create-new failed, or the file exists
    static constexpr int16_t kErrOpen = -10702;        // open or create failed, or already open
    static constexpr int16_t kErrClose = -10703;       // close without a file
    static constexpr int16_t kErrTell = -10704;        // tell without a file
    static constexpr int16_t kErrSeek = -10705;        // seek failed
    static constexpr int16_t kErrWrite = -10706;       // write failed, or no open chunk
    static constexpr int16_t kErrRead = -10707;        // read failed or not open; a damaged chunk
    static constexpr int16_t kErrVersion = -10708;     // a header this reader does not know
    static constexpr int16_t kErrChunkOpen = -10709;   // a chunk is open already, or the file is not
    static constexpr int16_t kErrNoChunk = -10710;     // no open chunk
    static constexpr int16_t kErrNoCurrent = -10711;   // not open, or no current chunk
    static constexpr int16_t kErrDelete = -10712;      // delete failed
    static constexpr int16_t kErrUnread = -10713;      // no chunk to unread
    static constexpr int16_t kErrRename = -10714;      // rename failed

    // The header's fields once read (the words in this machine's order).
    struct Header {
        uint8_t text[64] = {};
        uint32_t byteOrder = 0;
        uint32_t version = 0;
        uint32_t firstChunk = 0;
    };
    struct ChunkHeader {
        uint32_t length = 0; // header included
        uint32_t one = 0;
        uint32_t id = 0;
        uint32_t secondId = 0;
        uint32_t headerSize = 0;
    };

    // Closed: no stream, no path, all flags clear.
    QanZFileFormat();
    QanZFileFormat(const QanZFileFormat&) = delete;
    QanZFileFormat& operator=(const QanZFileFormat&) = delete;

    // --- File access, in slot order -------------------------------------------
    // Creates a file that must not exist yet.
    virtual int16_t CreateNewFile(const char* path);
    virtual int16_t OpenFile(const char* path);
    // Creates the file or empties an existing one.
    virtual int16_t CreateFile(const char* path);
    // A stream that wrote is flushed to the disk first; kErrWrite when its bytes
    // did not all get there.
    virtual int16_t CloseFile();
    virtual int16_t Write(const void* bytes, size_t count);
    virtual int16_t Read(void* bytes, size_t count);
    // Both accept only paths in the engine's encoded wide form (first byte 0x01).
    virtual int16_t DeleteFile(const char* path);
    // Never replaces an existing file.
    virtual int16_t RenameFile(const char* oldPath, const char* newPath);
    // Null or empty clears the stored path.
    virtual int16_t SetFileName(const char* path);
    virtual int16_t Tell(int64_t* position);
    // Absolute position from the start.
    virtual int16_t Seek(int64_t position);
    // Finishes a chunk left open in write mode, closes the stream.
    virtual ~QanZFileFormat();

    // --- Files ----------------------------------------------------------------
    // A new file with a fresh header; open, but not in write mode.
    int16_t CreateNew(const char* path);
    // Creates (or empties) the file and writes a fresh header; write mode.
    int16_t Create(const char* path);
    // Opens for reading and reads the header. A big-endian header has its three
    // words reversed; a version other than 1, or a first chunk inside the
    // header, closes the file again with kErrVersion.
    int16_t Open(const char* path);
    // An open chunk is not finished by it.
    int16_t Close();

    // --- Writing chunks -------------------------------------------------------
    int16_t BeginChunk(uint32_t id, uint32_t secondId);
    int16_t WriteChunkData(const void* bytes, size_t count);
    // Writes the total length back into the chunk header.
    int16_t EndChunk();
    // Copies the source's current chunk (its last NextChunk) as a new chunk with
    // the same ids; the source keeps its position. kErrNoMemory (-10003) and
    // nothing written when the transfer buffer cannot be had.
    int16_t CopyChunk(QanZFileFormat* source);

    // --- Reading chunks -------------------------------------------------------
    // Moves to the next chunk and reads its header; the file is left at its data.
    // Each output may be null; dataLength is the total length less 20. At the end
    // of the file, and for a chunk whose length is below its header or runs past
    // the end of the file, kErrRead: the walk never stands still or leaves the
    // file.
    int16_t NextChunk(uint32_t* id, uint32_t* secondId, uint32_t* dataLength);
    int16_t ReadData(void* bytes, size_t count);
    // The next NextChunk returns the current chunk again.
    int16_t UnreadChunk();

    // --- State ----------------------------------------------------------------
    bool IsOpen() const { return m_Open; }
    bool IsBigEndian() const { return m_Header.byteOrder != 0; }
    // The stored path, or null.
    const char* GetFileName() const;
    // The size of the open file, or kErrRead.
    int64_t GetFileSize();
    const Header& GetHeader() const { return m_Header; }
    const ChunkHeader& GetChunkHeader() const { return m_Chunk; }
    int64_t GetChunkPosition() const { return m_ChunkPosition; }

    int16_t Delete(const char* path) { return DeleteFile(path); }
    int16_t Rename(const char* oldPath, const char* newPath) { return RenameFile(oldPath, newPath); }

    // A fresh file header.
    static void MakeHeader(uint8_t header[kHeaderSize]);
    // A chunk header in this machine's (little-endian) order.
    static void MakeChunkHeader(uint8_t bytes[kChunkHeaderSize], const ChunkHeader& chunk);

protected:
    bool m_Open = false;
    bool m_WriteMode = false;
    bool m_ChunkOpen = false;
    Header m_Header;
    ChunkHeader m_Chunk;
    // File offset of the chunk being written or last read; 0 before the first.
    int64_t m_ChunkPosition = 0;
    FILE* m_Stream = nullptr;
    std::string m_Path;
    // The stream was opened for writing: closing it must get its bytes to disk.
    bool m_StreamWrites = false;

private:
    // Opens the stream: kind 0 read, 1 create or empty, 2 create new.
    int16_t OpenStream(const char* path, int32_t kind, int16_t failure);
    int16_t WriteFreshHeader();
    // After the stream is made (created = its result): the header, closing again on failure.
    int16_t BeginNewFile(int16_t created);
    // Open with no chunk yet; the caller sets the write mode.
    void MarkOpen();
};
