// Fuzz target of the blending settings reader: any bytes, stored as the data of
// one chunk of a chunked file, are read as settings; a stream that is taken
// must blend without reading out of bounds and be written back unchanged in
// effect.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/formats/QanZFileFormat.h"
#include "qanbasiclibs/qanz/math/QanZTccbAccess.h"

namespace {

std::string g_Input;
std::string g_Copy;

bool WriteChunk(const std::string& path, const uint8_t* data, size_t size)
{
    QanZFileFormat file;
    return file.Create(path.c_str()) == 0 && file.BeginChunk(1, 1) == 0 && file.WriteChunkData(data, size) == 0 &&
           file.EndChunk() == 0 && file.Close() == 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QanZSemaphoreX::InitLockSystem();
    char folder[] = "/tmp/qan_tccbaccess_fuzz_XXXXXX";
    const std::string made = mkdtemp(folder) ? folder : "/tmp";
    g_Input = made + "/input";
    g_Copy = made + "/copy";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192 || !WriteChunk(g_Input, data, size))
        return 0;
    QanZFileFormat file;
    if (file.Open(g_Input.c_str()) != 0 || file.NextChunk(nullptr, nullptr, nullptr) != 0)
        return 0;
    QanZTccbAccess access;
    const int16_t code = access.Read(&file);
    file.Close();
    if (code != 0)
        return 0;
    uint32_t run[64];
    for (uint32_t i = 0; i < 64; ++i)
        run[i] = i * 0x01030507u;
    access.BlendRunTable(run + 32, run, run + 16, 16);
    access.BlendRunOver(run + 32, run, run + 16, 16);
    access.BlendPatternTable(run, (int64_t{5} << 32) | 0xFFFFFFF0u, run + 8, nullptr, 20);

    QanZFileFormat out;
    if (out.Create(g_Copy.c_str()) != 0 || out.BeginChunk(1, 1) != 0 || access.Write(&out) != 0 ||
        out.EndChunk() != 0 || out.Close() != 0)
        return 0;
    QanZFileFormat back;
    QanZTccbAccess again;
    if (back.Open(g_Copy.c_str()) != 0 || back.NextChunk(nullptr, nullptr, nullptr) != 0 || again.Read(&back) != 0)
        std::abort(); // our own settings must read back
    for (uint32_t i = 0; i < 64; ++i)
        if (again.BlendPixelTable(run[i], run[63 - i], run[(i * 7) % 64]) !=
            access.BlendPixelTable(run[i], run[63 - i], run[(i * 7) % 64]))
            std::abort();
    return 0;
}
