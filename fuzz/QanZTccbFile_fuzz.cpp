// Fuzz target of the TCCB image file (".iif") loader: any bytes, loaded as a
// TCCB image file or read as a stream from the first chunk, must give a TCCB or
// null and never a crash, a hang or a read out of bounds. A TCCB that loads is
// read back row by row and deleted.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/formats/QanZFileFormat.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbBlockPosMap.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbManager.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSequential.h"

namespace {

// Small blocks keep the strip of a wide image small.
constexpr int32_t kBlockBytes = 1024;

std::string g_Folder;
std::string g_Input;
QanZTccbManager* g_Manager = nullptr;
QanZTccbSection* g_Section = nullptr;

int16_t SideWriter(QanZTccb*, void**, int64_t*, void*)
{
    return -1;
}

// Side data is taken as it is.
int16_t SideReader(QanZTccb*, const void*, int64_t, int32_t, int32_t, bool)
{
    return 0;
}

void Drain(QanZTccb* t)
{
    QanZRect r;
    t->GetImageRect(&r);
    if (r.right > r.left && r.bottom > r.top && r.bottom - r.top <= 4096) {
        if (QanZTccbSequential* reader = t->OpenSequential(r, false, 0, false, 17, nullptr, nullptr)) {
            for (int32_t y = r.top; y < r.bottom; ++y)
                if (!reader->ReadLine())
                    break;
            t->CloseSequential(reader);
        }
    }
    g_Section->DeleteTccb(t);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QanZSemaphoreX::InitLockSystem();
    char folder[] = "/tmp/qan_tccbfile_fuzz_XXXXXX";
    g_Folder = mkdtemp(folder) ? folder : "/tmp";
    g_Input = g_Folder + "/input.iif";
    g_Manager = new QanZTccbManager;
    g_Manager->InitMemory(int64_t{kBlockBytes} * 4096, nullptr, kBlockBytes);
    g_Section = g_Manager->AddSection(0, "fuzz", g_Folder.c_str(), nullptr, int64_t{kBlockBytes} * 65536);
    if (g_Section)
        g_Section->SetStreamCallbacks(SideReader, SideWriter);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Sizes that the file must hold bound what a reader allocates; small inputs
    // keep those allocations within the fuzzer's limits.
    if (!g_Section || size > 65536)
        return 0;
    FILE* f = std::fopen(g_Input.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    if (QanZTccb* t = g_Section->ReadTccbFile(g_Input.c_str(), 0, -1, 0, nullptr, nullptr))
        Drain(t);
    QanZRect r;
    g_Section->GetTccbFileRect(g_Input.c_str(), &r);

    // The first chunk's data as a stream of any chunk id, twice with one map.
    QanZFileFormat file;
    if (file.Open(g_Input.c_str()) == 0 && file.NextChunk(nullptr, nullptr, nullptr) == 0) {
        // The map names blocks of the first TCCB: both live until the end.
        QanZTccbBlockPosMap map;
        QanZTccb* first = g_Section->ReadTccb(&file, 0, -1, 0, nullptr, nullptr, &map);
        QanZTccb* second = first ? g_Section->ReadTccb(&file, 1, -1, 0, nullptr, nullptr, &map) : nullptr;
        if (second)
            Drain(second);
        if (first)
            Drain(first);
    }
    return 0;
}
