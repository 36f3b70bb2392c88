// Fuzz target of the per-maker raw readers: any bytes opened as an ORF, NEF, MRW,
// CRW (with a small code-table set, so that the Huffman decoder runs), Mamiya or
// maker's own file, or as a file with an embedded preview, must give a result
// code, and the first lines and the develop set-up must follow without a crash,
// a hang, a read out of bounds or an allocation beyond what the file holds.
#include <cstdint>
#include <memory>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/makernote/QanZDecompressorCanon.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "qanbtiffmono16bitread/QanBRawReadCanonCRW.h"
#include "qanbtiffmono16bitread/QanBRawReadFixed.h"
#include "qanbtiffmono16bitread/QanBRawReadMamiya.h"
#include "qanbtiffmono16bitread/QanBRawReadMinoltaMRW.h"
#include "qanbtiffmono16bitread/QanBRawReadNikonNEF.h"
#include "qanbtiffmono16bitread/QanBRawReadOlympusORF.h"
#include "qanbtiffmono16bitread/QanBRawReadParam.h"
#include "qanbtiffmono16bitread/QanBRawReadScreenNail.h"
#include "qanbtiffmono16bitread/QanBRawReadTorvexVXR.h"
#include "qanf/develop/QanFDevelopParam.h"

namespace {

// Code tables for every table number: 4-bit lengths first, then 8-bit codes of
// end-of-block, a 16-zero skip and every run and length.
struct FuzzTables {
    uint8_t firstCounts[16] = {};
    uint8_t firstSymbols[12];
    uint8_t secondCounts[16] = {};
    std::vector<uint8_t> secondSymbols;
    QanZDecompressorCanon::TableSet set;
    FuzzTables()
    {
        firstCounts[3] = 12;
        for (int i = 0; i < 12; ++i)
            firstSymbols[i] = uint8_t(i);
        secondSymbols = {0x00, 0xF0};
        for (int run = 0; run < 16; ++run)
            for (int length = 1; length <= 11; ++length)
                secondSymbols.push_back(uint8_t((run << 4) | length));
        secondCounts[7] = uint8_t(secondSymbols.size());
        set.first = {firstCounts, firstSymbols, 12};
        set.second = {secondCounts, secondSymbols.data(), static_cast<int32_t>(secondSymbols.size())};
    }
};

class FuzzDecompressor : public QanZDecompressorCanon {
protected:
    const TableSet* GetTables(int32_t) const override
    {
        static const FuzzTables tables;
        return &tables.set;
    }
};

class FuzzCRW : public QanBRawReadCanonCRW {
protected:
    std::unique_ptr<QanZDecompressorCanon> CreateDecompressor() override
    {
        return std::make_unique<FuzzDecompressor>();
    }
};

// The maker's own reader with camera data taken from the file's first bytes.
class FuzzVXR : public QanBRawReadTorvexVXR {
public:
    const uint8_t* m_Data = nullptr;
    size_t m_Size = 0;

protected:
    int16_t ReadCameraData(QanZTiffExif&, QanZStorage*, CameraData* data) override
    {
        if (m_Size >= 16) {
            data->gainR = m_Data[8] / 64.0;
            data->gainB = m_Data[9] / 64.0;
            data->level = m_Data[10] / 16.0;
            data->saturation = m_Data[11] % 9 - 1;
            data->contrast = m_Data[12] % 9 - 1;
            data->sharpness = m_Data[13] % 9 - 1;
            data->pictureMode[0] = static_cast<int8_t>(m_Data[14]);
            data->toneCurve.assign(m_Data[15] & 1 ? 4096 : 0, m_Data[7]);
        }
        return 0;
    }
};

void Exercise(QanBRawReadBase& reader, const uint8_t* data, size_t size, const QanZRect* region)
{
    QanZStorageMemBrowse storage(data, static_cast<uint32_t>(size));
    int32_t width = 0;
    int32_t height = 0;
    if (reader.Open(&storage, &width, &height, region, nullptr, nullptr) == 0) {
        for (int32_t y = 0; y < 16 && y < height; ++y) {
            if (!reader.ReadLine())
                break;
        }
        auto record = std::make_unique<_QanFDevelopParam>();
        QanBRawReadParam param;
        int32_t kind = 0;
        reader.MakeUpParam(record.get(), param, &kind);
    }
    reader.Close();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QanZSemaphoreX::InitLockSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 24))
        return 0;
    const QanZRect region(2, 2, 34, 18);
    {
        QanBRawReadOlympusORF orf;
        Exercise(orf, data, size, nullptr);
        QanBRawReadOlympusORF cropped;
        Exercise(cropped, data, size, &region);
    }
    {
        QanBRawReadNikonNEF nef;
        Exercise(nef, data, size, nullptr);
    }
    {
        QanBRawReadMinoltaMRW mrw;
        Exercise(mrw, data, size, nullptr);
    }
    {
        FuzzCRW crw;
        Exercise(crw, data, size, nullptr);
    }
    {
        QanBRawReadMamiya1 mamiya;
        Exercise(mamiya, data, size, nullptr);
        QanBRawReadMamiya2 dump;
        Exercise(dump, data, size, &region);
    }
    {
        FuzzVXR vxr;
        vxr.m_Data = data;
        vxr.m_Size = size;
        Exercise(vxr, data, size, &region);
    }
    {
        QanBRawReadCheez cheez;
        Exercise(cheez, data, size, nullptr);
    }
    {
        QanZStorageMemBrowse storage(data, static_cast<uint32_t>(size));
        QanBRawReadScreenNail preview;
        int32_t width = 0;
        int32_t height = 0;
        if (preview.Open(&storage, &width, &height) == 0) {
            for (int32_t y = 0; y < 16 && y < height; ++y) {
                if (!preview.ReadLine())
                    break;
            }
        }
        preview.Close();
    }
    return 0;
}
