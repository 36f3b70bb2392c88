// Fuzz target of the small records read from chunk data: the first byte picks
// the drawing area (with or without its header) or the QR Code record; the rest
// becomes the data of one chunk. Reads must give codes, never read past the
// chunk, and keep the QR text within its field.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/drawing/QanZQRCodeEncoder.h"
#include "qanbasiclibs/qanz/formats/QanZFileFormat.h"
#include "qanbasiclibs/qanz/math/QanZArea.h"

namespace {

std::string g_Path;
QanZQRCodeEncoder g_Encoder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QanZSemaphoreX::InitLockSystem();
    char folder[] = "/tmp/qan_records_fuzz_XXXXXX";
    g_Path = std::string(mkdtemp(folder) ? folder : "/tmp") + "/records";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 16))
        return 0;
    {
        QanZFileFormat writer;
        if (writer.Create(g_Path.c_str()) != 0 || writer.BeginChunk(7, 0) != 0)
            return 0;
        writer.WriteChunkData(data + 1, size - 1);
        writer.EndChunk();
        writer.Close();
    }
    QanZFileFormat file;
    if (file.Open(g_Path.c_str()) != 0 || file.NextChunk(nullptr, nullptr, nullptr) != 0)
        return 0;
    for (int i = 0; i < 4; ++i) {
        switch (data[0] % 3) {
        case 0: {
            QanZArea area;
            area.Read(&file, true);
            break;
        }
        case 1: {
            QanZArea area;
            area.Read(&file, false);
            break;
        }
        default: {
            g_Encoder.Init();
            g_Encoder.Read(&file);
            QanZString text;
            if (g_Encoder.GetText(&text) == 0 && text.GetLength() > QanZQRCodeEncoder::kMaxText)
                abort();
            break;
        }
        }
    }
    return 0;
}
