#pragma once
// Byte streams of the JPEG codec: the codec reads and writes through these, not
// through QanZStorage. A file stream, a stream over the caller's memory, a
// whole-file reader that serves the file from memory, and the reader facade
// that picks one of the two file readers. Counts and positions are 32-bit.
//
// Seek origins: 0 from the start, 2 from the end (size + offset), any other
// value from the current position.
//
// The whole-file reader holds a copy of the file read at Open, not a mapping of
// it: a file that another program cuts while it is being decoded must not take
// the process down.
#include <cstdint>
#include <string>

class QanZBGFioBase {
public:
    virtual ~QanZBGFioBase() = default;
    // Up to count bytes from the position; the number delivered. With a null
    // buffer the bytes are handed out without copying: their address goes to *out.
    virtual int Read(void* buffer, unsigned count, void** out) = 0;
    // The number of bytes written.
    virtual int Write(const void* data, unsigned count) = 0;
    // 0, or -1.
    virtual int Seek(int offset, int origin) = 0;
    virtual int GetSize() = 0;
    virtual bool IsMemory() = 0;
    virtual int GetPos() = 0;
};

// A file. A file opened for writing is written beside itself and put in place
// by Close; destroying the stream without Close leaves the old file.
class QanZBGFio : public QanZBGFioBase {
public:
    QanZBGFio() = default;
    ~QanZBGFio() override;
    QanZBGFio(const QanZBGFio&) = delete;
    QanZBGFio& operator=(const QanZBGFio&) = delete;

    // An existing file for reading; 0 or -1.
    int OpenRead(const char* path);
    // A new file, or one that replaces an existing file; 0 or -1.
    int OpenWrite(const char* path);
    // 0; -1 when written bytes could not be put in place.
    int Close();
    bool IsOpen() const { return m_hFile >= 0; }

    // With a null buffer the bytes go to a scratch buffer of the stream, which
    // the next such read or the destructor frees.
    int Read(void* buffer, unsigned count, void** out) override;
    int Write(const void* data, unsigned count) override;
    int Seek(int offset, int origin) override;
    // 0 when the size cannot be read or does not fit 32 bits.
    int GetSize() override;
    bool IsMemory() override { return false; }
    int GetPos() override;

    int m_hFile = -1;
    uint8_t* m_pScratch = nullptr;

private:
    std::string m_TemporaryPath;
    std::string m_TargetPath;
    bool m_CommitNoReplace = false;
    bool m_WriteFailed = false;
};

// The caller's memory; never grows.
class QanZBGFioMem : public QanZBGFioBase {
public:
    QanZBGFioMem(void* data, int size);
    ~QanZBGFioMem() override = default;

    int Read(void* buffer, unsigned count, void** out) override;
    int Write(const void* data, unsigned count) override;
    // A target at or past the end stops at the end and answers -1.
    int Seek(int offset, int origin) override;
    int GetSize() override { return static_cast<int>(m_Size); }
    bool IsMemory() override { return true; }
    int GetPos() override { return static_cast<int>(m_Position); }

    uint8_t* m_pData;
    uint32_t m_Size;
    uint32_t m_Position = 0;
};

// A whole file served from memory; read-only.
class QanZBGFioMemMap1 : public QanZBGFioMem {
public:
    QanZBGFioMemMap1();
    ~QanZBGFioMemMap1() override;

    // Reads the whole file; -1 for a missing, empty or unreadable file, or one of
    // 4 GiB or more.
    int Open(const char* path);
    int Close();
    bool IsOpen() const { return m_bOpen; }
    // Nothing is written into a file's copy.
    int Write(const void* data, unsigned count) override;

    bool m_bOpen = false;
    bool m_bMapped = false;
};

// The codec's file reader: the whole-file reader while the process-wide switch
// is on (always), else the plain file stream.
class QanZBGFioMemMap : public QanZBGFioBase {
public:
    QanZBGFioMemMap() = default;
    ~QanZBGFioMemMap() override;
    QanZBGFioMemMap(const QanZBGFioMemMap&) = delete;
    QanZBGFioMemMap& operator=(const QanZBGFioMemMap&) = delete;

    // -1 when a reader is set already, or the inner open's code.
    int Open(const char* path);
    // -1 without a reader.
    int Close();
    bool IsOpen() const;

    int Read(void* buffer, unsigned count, void** out) override;
    int Write(const void* data, unsigned count) override;
    int Seek(int offset, int origin) override;
    int GetSize() override;
    // Not passed on: false.
    bool IsMemory() override { return false; }
    int GetPos() override;

    // The process-wide switch of whole-file reading.
    static bool IsMemMapMode();

    QanZBGFio* m_pPlain = nullptr;
    QanZBGFioMemMap1* m_pMapped = nullptr;
};
