#include "qanbasiclibs/qanz/formats/QanZFileFormat.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "qanbasiclibs/qanz/core/QanZByteOrder.h"
#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/core/QanZUnicode.h"
#include "qanbasiclibs/qany/storage/QanZOpenFileStream.h"
#include "qanbasiclibs/qany/storage/QanZStorageFile.h"

namespace {

constexpr char kSignature[] = "QAN Multi purpose file format.\x1A";

uint32_t Swap32(uint32_t v)
{
    return __builtin_bswap32(v);
}

// The path the system takes: an encoded wide path decoded to UTF-8, any other
// byte for byte.
std::string OsPath(const char* path)
{
    return QanZFile4html::GetOsPath(QanZString(path));
}

void ReadChunkHeader(const uint8_t* bytes, QanZFileFormat::ChunkHeader* chunk, bool bigEndian)
{
    uint32_t words[5];
    for (int32_t i = 0; i < 5; ++i) {
        words[i] = QanZGetLE32(bytes + 4 * i);
        if (bigEndian)
            words[i] = Swap32(words[i]);
    }
    chunk->length = words[0];
    chunk->one = words[1];
    chunk->id = words[2];
    chunk->secondId = words[3];
    chunk->headerSize = words[4];
}

} // namespace

QanZFileFormat::QanZFileFormat() = default;

QanZFileFormat::~QanZFileFormat()
{
    if (m_WriteMode && m_ChunkOpen)
        EndChunk();
    if (m_Stream) {
        std::fclose(m_Stream);
        m_Stream = nullptr;
    }
    SetFileName(nullptr);
}

void QanZFileFormat::MakeHeader(uint8_t header[kHeaderSize])
{
    std::memset(header, 0, kHeaderSize);
    std::memcpy(header, kSignature, sizeof kSignature - 1);
    QanZSetLE32(header + 64, 0);
    QanZSetLE32(header + 68, kVersion);
    QanZSetLE32(header + 72, kHeaderSize);
}

void QanZFileFormat::MakeChunkHeader(uint8_t bytes[kChunkHeaderSize], const ChunkHeader& chunk)
{
    QanZSetLE32(bytes, chunk.length);
    QanZSetLE32(bytes + 4, chunk.one);
    QanZSetLE32(bytes + 8, chunk.id);
    QanZSetLE32(bytes + 12, chunk.secondId);
    QanZSetLE32(bytes + 16, chunk.headerSize);
}

// --- File access ----------------------------------------------------------------------

int16_t QanZFileFormat::OpenStream(const char* path, int32_t kind, int16_t failure)
{
    FILE* stream = kind == 2 ? QanZCreateNewFileStream(path) : QanZOpenFileStream(path, kind == 0 ? 1 : 3);
    if (!stream)
        return failure;
    m_Stream = stream;
    m_StreamWrites = kind != 0;
    return SetFileName(path);
}

int16_t QanZFileFormat::CreateNewFile(const char* path)
{
    if (m_Stream)
        return kErrCreateNew;
    return OpenStream(path, 2, kErrCreateNew);
}

int16_t QanZFileFormat::OpenFile(const char* path)
{
    if (m_Stream)
        return kErrOpen;
    return OpenStream(path, 0, kErrOpen);
}

int16_t QanZFileFormat::CreateFile(const char* path)
{
    if (m_Stream)
        return kErrOpen;
    return OpenStream(path, 1, kErrOpen);
}

int16_t QanZFileFormat::CloseFile()
{
    if (!m_Stream)
        return kErrClose;
    bool written = true;
    if (m_StreamWrites)
        written = std::fflush(m_Stream) == 0 && ::fsync(fileno(m_Stream)) == 0;
    written = std::fclose(m_Stream) == 0 && written;
    m_Stream = nullptr;
    m_StreamWrites = false;
    SetFileName(nullptr);
    return written ? 0 : kErrWrite;
}

int16_t QanZFileFormat::Write(const void* bytes, size_t count)
{
    if (!m_Stream)
        return kErrWrite;
    if (count == 0)
        return 0;
    return bytes && std::fwrite(bytes, 1, count, m_Stream) == count ? 0 : kErrWrite;
}

int16_t QanZFileFormat::Read(void* bytes, size_t count)
{
    if (!m_Stream)
        return kErrRead;
    if (count == 0)
        return 0;
    if (!bytes || std::fread(bytes, 1, count, m_Stream) != count) {
        std::clearerr(m_Stream);
        return kErrRead;
    }
    return 0;
}

int16_t QanZFileFormat::DeleteFile(const char* path)
{
    if (!QanZUnicode::IsEncodedString(path))
        return kErrDelete;
    const std::string os = OsPath(path);
    return !os.empty() && ::unlink(os.c_str()) == 0 ? 0 : kErrDelete;
}

int16_t QanZFileFormat::RenameFile(const char* oldPath, const char* newPath)
{
    if (!QanZUnicode::IsEncodedString(oldPath) || !QanZUnicode::IsEncodedString(newPath))
        return kErrRename;
    const std::string from = OsPath(oldPath);
    const std::string to = OsPath(newPath);
    if (from.empty() || to.empty())
        return kErrRename;
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : kErrRename;
}

int16_t QanZFileFormat::SetFileName(const char* path)
{
    if (path)
        m_Path = path;
    else
        m_Path.clear();
    return 0;
}

int16_t QanZFileFormat::Tell(int64_t* position)
{
    if (!m_Stream)
        return kErrTell;
    const off_t at = ::ftello(m_Stream);
    if (at < 0)
        return kErrTell;
    if (position)
        *position = static_cast<int64_t>(at);
    return 0;
}

int16_t QanZFileFormat::Seek(int64_t position)
{
    if (!m_Stream || position < 0)
        return kErrSeek;
    return ::fseeko(m_Stream, static_cast<off_t>(position), SEEK_SET) == 0 ? 0 : kErrSeek;
}

const char* QanZFileFormat::GetFileName() const
{
    return m_Path.empty() ? nullptr : m_Path.c_str();
}

int64_t QanZFileFormat::GetFileSize()
{
    if (!m_Stream)
        return kErrRead;
    // Buffered bytes of a writer count.
    if (m_StreamWrites)
        std::fflush(m_Stream);
    struct stat st;
    if (::fstat(fileno(m_Stream), &st) != 0)
        return kErrRead;
    return static_cast<int64_t>(st.st_size);
}

// --- Files ------------------------------------------------------------------------------

int16_t QanZFileFormat::WriteFreshHeader()
{
    uint8_t bytes[kHeaderSize];
    MakeHeader(bytes);
    m_Header = Header();
    std::memcpy(m_Header.text, bytes, sizeof m_Header.text);
    m_Header.version = kVersion;
    m_Header.firstChunk = kHeaderSize;
    return Write(bytes, sizeof bytes);
}

void QanZFileFormat::MarkOpen()
{
    m_Open = true;
    m_ChunkOpen = false;
    m_ChunkPosition = 0;
    m_Chunk = ChunkHeader();
}

int16_t QanZFileFormat::BeginNewFile(int16_t created)
{
    if (created != 0)
        return created;
    const int16_t result = WriteFreshHeader();
    if (result != 0) {
        CloseFile();
        return result;
    }
    MarkOpen();
    return 0;
}

int16_t QanZFileFormat::CreateNew(const char* path)
{
    if (m_Open)
        return kErrCreateNew;
    // Not write mode: a chunk left open here keeps its length 0.
    return BeginNewFile(CreateNewFile(path));
}

int16_t QanZFileFormat::Create(const char* path)
{
    if (m_Open)
        return kErrOpen;
    const int16_t result = BeginNewFile(CreateFile(path));
    if (result == 0)
        m_WriteMode = true;
    return result;
}

int16_t QanZFileFormat::Open(const char* path)
{
    if (m_Open)
        return kErrOpen;
    int16_t result = OpenFile(path);
    if (result != 0)
        return result;
    uint8_t bytes[kHeaderSize];
    result = Read(bytes, sizeof bytes);
    if (result != 0) {
        CloseFile();
        return result;
    }
    Header header;
    std::memcpy(header.text, bytes, sizeof header.text);
    header.byteOrder = QanZGetLE32(bytes + 64);
    header.version = QanZGetLE32(bytes + 68);
    header.firstChunk = QanZGetLE32(bytes + 72);
    if (header.byteOrder != 0) {
        header.byteOrder = Swap32(header.byteOrder);
        header.version = Swap32(header.version);
        header.firstChunk = Swap32(header.firstChunk);
    }
    // A first chunk inside the header would be read as the header's own bytes,
    // and one at 0 would be found again after every chunk.
    if (header.version != kVersion || header.firstChunk < static_cast<uint32_t>(kHeaderSize)) {
        CloseFile();
        return kErrVersion;
    }
    m_Header = header;
    MarkOpen();
    m_WriteMode = false;
    return 0;
}

int16_t QanZFileFormat::Close()
{
    if (!m_Open)
        return kErrClose;
    const int16_t result = CloseFile();
    if (result == 0) {
        m_Open = false;
        m_WriteMode = false;
    }
    return result;
}

// --- Writing chunks ----------------------------------------------------------------------

int16_t QanZFileFormat::BeginChunk(uint32_t id, uint32_t secondId)
{
    if (!m_Open || m_ChunkOpen)
        return kErrChunkOpen;
    m_Chunk = ChunkHeader{0, 1, id, secondId, static_cast<uint32_t>(kChunkHeaderSize)};
    int64_t at = 0;
    int16_t result = Tell(&at);
    if (result != 0)
        return result;
    m_ChunkPosition = at;
    uint8_t bytes[kChunkHeaderSize];
    MakeChunkHeader(bytes, m_Chunk);
    result = Write(bytes, sizeof bytes);
    if (result == 0)
        m_ChunkOpen = true;
    return result;
}

int16_t QanZFileFormat::WriteChunkData(const void* bytes, size_t count)
{
    if (!m_Open || !m_ChunkOpen)
        return kErrWrite;
    return Write(bytes, count);
}

int16_t QanZFileFormat::EndChunk()
{
    if (!m_Open || !m_ChunkOpen)
        return kErrNoChunk;
    int64_t at = 0;
    int16_t result = Tell(&at);
    if (result != 0)
        return result;
    const int64_t length = at - m_ChunkPosition;
    // The length field holds 32 bits.
    if (length < kChunkHeaderSize || length > static_cast<int64_t>(std::numeric_limits<uint32_t>::max()))
        return kErrWrite;
    m_Chunk.length = static_cast<uint32_t>(length);
    result = Seek(m_ChunkPosition);
    if (result != 0)
        return result;
    uint8_t bytes[kChunkHeaderSize];
    MakeChunkHeader(bytes, m_Chunk);
    result = Write(bytes, sizeof bytes);
    if (result != 0)
        return result;
    result = Seek(at);
    if (result != 0)
        return result;
    m_ChunkOpen = false;
    return 0;
}

int16_t QanZFileFormat::CopyChunk(QanZFileFormat* source)
{
    if (!source || source->m_ChunkPosition == 0 || source->m_Chunk.length < static_cast<uint32_t>(kChunkHeaderSize))
        return kErrNoCurrent;
    const uint64_t dataLength = source->m_Chunk.length - static_cast<uint32_t>(kChunkHeaderSize);
    const size_t bufferSize = static_cast<size_t>(std::min<uint64_t>(dataLength, kCopyBufferSize));
    std::unique_ptr<uint8_t[]> buffer;
    if (bufferSize > 0) {
        buffer.reset(new (std::nothrow) uint8_t[bufferSize]);
        if (!buffer)
            return kErrNoMemory;
    }
    int64_t remembered = 0;
    int16_t result = source->Tell(&remembered);
    if (result != 0)
        return result;
    result = source->Seek(source->m_ChunkPosition + kChunkHeaderSize);
    if (result == 0)
        result = BeginChunk(source->m_Chunk.id, source->m_Chunk.secondId);
    for (uint64_t left = dataLength; result == 0 && left > 0;) {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(left, bufferSize));
        result = source->m_Open ? source->Read(buffer.get(), piece) : kErrRead;
        if (result == 0)
            result = WriteChunkData(buffer.get(), piece);
        left -= piece;
    }
    if (result == 0)
        result = EndChunk();
    source->Seek(remembered);
    return result;
}

// --- Reading chunks ----------------------------------------------------------------------

int16_t QanZFileFormat::NextChunk(uint32_t* id, uint32_t* secondId, uint32_t* dataLength)
{
    if (!m_Open)
        return kErrNoCurrent;
    const int64_t next =
        m_ChunkPosition == 0 ? static_cast<int64_t>(m_Header.firstChunk) : m_ChunkPosition + m_Chunk.length;
    m_ChunkPosition = next;
    // Until a sound header is read, the position holds no chunk: another call
    // reads the same place again instead of running on.
    m_Chunk = ChunkHeader();
    int16_t result = Seek(next);
    if (result != 0)
        return result;
    uint8_t bytes[kChunkHeaderSize];
    result = Read(bytes, sizeof bytes);
    if (result != 0)
        return result;
    ChunkHeader chunk;
    ReadChunkHeader(bytes, &chunk, IsBigEndian());
    // Each chunk moves the walk on by at least its header and ends inside the file.
    if (chunk.length < static_cast<uint32_t>(kChunkHeaderSize))
        return kErrRead;
    if (m_Stream) {
        const int64_t size = GetFileSize();
        if (size < 0 || next + static_cast<int64_t>(chunk.length) > size)
            return kErrRead;
    }
    m_Chunk = chunk;
    if (id)
        *id = chunk.id;
    if (secondId)
        *secondId = chunk.secondId;
    if (dataLength)
        *dataLength = chunk.length - static_cast<uint32_t>(kChunkHeaderSize);
    return 0;
}

int16_t QanZFileFormat::ReadData(void* bytes, size_t count)
{
    if (!m_Open)
        return kErrRead;
    return Read(bytes, count);
}

int16_t QanZFileFormat::UnreadChunk()
{
    if (m_Chunk.length == 0)
        return kErrUnread;
    m_Chunk.length = 0;
    return 0;
}
