// Fuzz target of the chunked-file reader: any bytes, opened as a chunked file,
// must give result codes and never a crash, a hang or a read out of bounds. The
// walk reads every chunk's data, gives some chunks back and reads them again,
// and copies each chunk into a second file.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/formats/QanZFileFormat.h"

namespace {

std::string g_Input;
std::string g_Copy;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QanZSemaphoreX::InitLockSystem();
    char folder[] = "/tmp/qan_fileformat_fuzz_XXXXXX";
    const std::string made = mkdtemp(folder) ? folder : "/tmp";
    g_Input = made + "/input";
    g_Copy = made + "/copy";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    FILE* f = std::fopen(g_Input.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    QanZFileFormat file;
    if (file.Open(g_Input.c_str()) != 0)
        return 0;
    QanZFileFormat copy;
    const bool copying = copy.Create(g_Copy.c_str()) == 0;
    std::vector<uint8_t> buffer;
    int unread = 0;
    for (int guard = 0; guard < 100000; ++guard) {
        uint32_t id = 0, second = 0, length = 0;
        if (file.NextChunk(&id, &second, &length) != 0)
            break;
        // NextChunk has checked the length against the file.
        buffer.resize(length);
        file.ReadData(buffer.data(), length);
        if ((id & 1) && unread++ < 4)
            file.UnreadChunk();
        else if (copying)
            copy.CopyChunk(&file);
    }
    file.Close();
    if (copying)
        copy.Close();
    return 0;
}
