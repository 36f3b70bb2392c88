#pragma once
// Fixtures for readers of records inside a chunked container file: stored
// field bytes and a file of one chunk opened for reading at its data.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "qanbasiclibs/qanz/core/QanZByteOrder.h"
#include "qanbasiclibs/qanz/formats/QanZFileFormat.h"
#include "tests/support/FileTreeSupport.h"

namespace chunkfile {

// A 32-bit field as stored (little-endian unless asked).
inline std::string Word(uint32_t v, bool bigEndian = false)
{
    std::string w(4, '\0');
    if (bigEndian)
        QanZSetBE32(w.data(), v);
    else
        QanZSetLE32(w.data(), v);
    return w;
}

// A double as stored: its eight bytes in this machine's order.
inline std::string Real(double v)
{
    std::string w(8, '\0');
    std::memcpy(w.data(), &v, 8);
    return w;
}

// A file of one chunk (of the given id) holding the given bytes, opened for
// reading at the data.
class ChunkFile {
public:
    explicit ChunkFile(const std::string& data, uint32_t id = 7)
    {
        QanZFileFormat writer;
        EXPECT_EQ(writer.Create(m_Path.c_str()), 0);
        EXPECT_EQ(writer.BeginChunk(id, 0), 0);
        EXPECT_EQ(writer.WriteChunkData(data.data(), data.size()), 0);
        EXPECT_EQ(writer.EndChunk(), 0);
        EXPECT_EQ(writer.Close(), 0);
        EXPECT_EQ(m_File.Open(m_Path.c_str()), 0);
        EXPECT_EQ(m_File.NextChunk(nullptr, nullptr, nullptr), 0);
    }
    QanZFileFormat& file() { return m_File; }
    int64_t Position()
    {
        int64_t p = -1;
        m_File.Tell(&p);
        return p;
    }

private:
    filetree::TempDir m_Dir;
    std::string m_Path = m_Dir / "chunk.qmf";
    QanZFileFormat m_File;
};

} // namespace chunkfile
