// Fuzz target of the colour texts: any bytes, read as a profile's text form, as
// an illuminant name, as a chart definition and as a scan-result INI, must give
// result codes and never a crash, a hang or a read out of bounds. A chart that
// reads is also prepared for a scan and fed one line, so the geometry a text
// can ask for is exercised too.
#include <cstdint>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/colour/QanZColorCIE.h"
#include "qanbasiclibs/qanz/colour/QanZColorChart.h"
#include "qanbasiclibs/qanz/colour/QanZColorProfile.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QanZSemaphoreX::InitLockSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 18))
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);

    QanZColorProfile profile;
    QanZStorageMemBrowse profileText(data, static_cast<uint32_t>(size));
    profile.Parse(&profileText);

    double kelvin = 0, delta = 0;
    QanZColorCIE::ParseIlluminant(&kelvin, &delta, text.c_str());

    QanZColorChart chart;
    QanZStorageMemBrowse definition(data, static_cast<uint32_t>(size));
    if (chart.ReadDefinition(&definition) == 0) {
        const _QANZVECTOR2 corners[4] = {{0, 0}, {64, 0}, {64, 48}, {0, 48}};
        if (chart.PrepareScan(QanZColorRect{0, 0, 64, 48}, corners, 32, nullptr) == 0) {
            std::vector<uint8_t> line(64 * 4, 128);
            chart.ScanLine(line.data());
            chart.FinishScan();
        }
    }
    QanZStorageMemBrowse results(data, static_cast<uint32_t>(size));
    if (chart.ReadScanResult(&results, (size & 1) != 0) == 0 && chart.GetScanCount() > 0)
        chart.RecalcScanAreas();
    return 0;
}
