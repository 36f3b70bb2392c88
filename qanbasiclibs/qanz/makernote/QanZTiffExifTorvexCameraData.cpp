// Per-camera data of the maker's cameras, kept apart from the code that uses it.
//
// What is here is what the format documentation gives. Missing camera data (the
// model-id decades of the camera list, the lens names of the lens list and most
// built-in mode matrices) is supplied at start-up through SetModelIdTable,
// SetLensNameTable and SetModeMatrixTable; until then those lookups find nothing.
//
// The built-in tone, pre-tone and shadow tables are known by their shape and a
// few rows (each starts, rises or falls, and ends as stated, through the listed
// rows): they are built here by straight lines between those rows, so they keep
// size, range, monotony and every listed row exactly. Camera tables of full
// resolution replace them when they are supplied.
#include <atomic>
#include <cmath>
#include <iterator>

#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvex.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvexData.h"

namespace {

// --- Replaceable tables ------------------------------------------------------------------

template <class Row>
struct RowTable {
    RowTable() = default;
    RowTable(const Row* r, int32_t n) { Set(r, n); }

    std::atomic<const Row*> rows{nullptr};
    std::atomic<int32_t> count{0};

    void Set(const Row* r, int32_t n)
    {
        count.store(0);
        rows.store(r && n > 0 ? r : nullptr);
        count.store(r && n > 0 ? n : 0);
    }
};

RowTable<QanZTiffExifTorvex::ModelIdRow>& ModelIds()
{
    static RowTable<QanZTiffExifTorvex::ModelIdRow> table;
    return table;
}

RowTable<QanZTiffExifTorvex::LensNameRow>& LensNames()
{
    static RowTable<QanZTiffExifTorvex::LensNameRow> table;
    return table;
}

// The one mode matrix the documentation gives: matrix type 0 for every camera
// without a group of its own.
const QanZTiffExifTorvex::ModeMatrixRow kBuiltInModeMatrices[] = {
    {0, 0, {391, -145, 10, -36, 352, -60, -12, -50, 318}},
};

RowTable<QanZTiffExifTorvex::ModeMatrixRow>& ModeMatrices()
{
    static RowTable<QanZTiffExifTorvex::ModeMatrixRow> table(kBuiltInModeMatrices,
                                                            static_cast<int32_t>(std::size(kBuiltInModeMatrices)));
    return table;
}

// --- Curves given by rows ------------------------------------------------------------------

struct Anchor {
    int32_t x;
    int32_t y;
};

// Tone tables 1 to 7: 0 at input 0; v[64], v[256], v[1024], v[2048], v[3072];
// 255 from the first input that gives 255.
constexpr int32_t kToneRows[7][7] = {
    {9, 57, 179, 226, 246, 4072, 0},  {24, 118, 223, 246, 252, 4011, 0}, {22, 74, 165, 212, 238, 3982, 0},
    {40, 118, 205, 238, 250, 3840, 0}, {28, 87, 176, 219, 241, 4014, 0}, {28, 87, 184, 231, 250, 4005, 0},
    {12, 72, 195, 237, 249, 4042, 0},
};

constexpr Anchor kPreToneRows[] = {
    {0, 0}, {1024, 1493}, {2048, 2379}, {4096, 4229}, {8192, 8128}, {12288, 12197}, {16383, 16383},
};

constexpr Anchor kShadowRows[] = {
    {0, 255}, {64, 227}, {128, 201}, {256, 160}, {384, 137}, {508, 128}, {4095, 128},
};

// Straight lines between the anchors, rounded to the nearest integer.
double Between(const Anchor* anchors, int32_t n, int32_t x)
{
    for (int32_t i = 1; i < n; ++i) {
        if (x <= anchors[i].x) {
            const Anchor& a = anchors[i - 1];
            const Anchor& b = anchors[i];
            return a.y + static_cast<double>(b.y - a.y) * (x - a.x) / (b.x - a.x);
        }
    }
    return anchors[n - 1].y;
}

} // namespace

void QanZTiffExifTorvex::SetModelIdTable(const ModelIdRow* rows, int32_t count)
{
    ModelIds().Set(rows, count);
}

void QanZTiffExifTorvex::SetLensNameTable(const LensNameRow* rows, int32_t count)
{
    LensNames().Set(rows, count);
}

void QanZTiffExifTorvex::SetModeMatrixTable(const ModeMatrixRow* rows, int32_t count)
{
    ModeMatrices().Set(rows, count);
}

void QanZTiffExifTorvex::ResetCameraTables()
{
    ModelIds().Set(nullptr, 0);
    LensNames().Set(nullptr, 0);
    ModeMatrices().Set(kBuiltInModeMatrices, static_cast<int32_t>(std::size(kBuiltInModeMatrices)));
}

// Lookups used by the camera-type, lens and matrix code.
namespace QanZTiffExifTorvexData {

bool FindModelIdDecade(uint32_t decade, int32_t* type, bool (*accepts)(int32_t))
{
    RowTable<QanZTiffExifTorvex::ModelIdRow>& table = ModelIds();
    const int32_t n = table.count.load();
    const QanZTiffExifTorvex::ModelIdRow* rows = table.rows.load();
    for (int32_t i = 0; rows && i < n; ++i) {
        if (rows[i].Decade == decade && accepts(rows[i].CameraType)) {
            *type = rows[i].CameraType;
            return true;
        }
    }
    return false;
}

const char* FindLensName(int32_t series, uint16_t number)
{
    RowTable<QanZTiffExifTorvex::LensNameRow>& table = LensNames();
    const int32_t n = table.count.load();
    const QanZTiffExifTorvex::LensNameRow* rows = table.rows.load();
    for (int32_t i = 0; rows && i < n; ++i) {
        if (rows[i].Series == series && rows[i].Number == number)
            return rows[i].Name ? rows[i].Name : "";
    }
    return nullptr;
}

const int16_t* FindModeMatrix(int32_t group, int32_t index)
{
    RowTable<QanZTiffExifTorvex::ModeMatrixRow>& table = ModeMatrices();
    const int32_t n = table.count.load();
    const QanZTiffExifTorvex::ModeMatrixRow* rows = table.rows.load();
    for (int32_t i = 0; rows && i < n; ++i) {
        if (rows[i].Group == group && rows[i].Index == index)
            return rows[i].Stored;
    }
    return nullptr;
}

} // namespace QanZTiffExifTorvexData

bool QanZTiffExifTorvex::GetBuiltInToneTable(int32_t number, QanZBufferINT8U* table)
{
    if (!table || number < 1 || number > 7 || !table->Alloc(4096, true))
        return false;
    const int32_t* row = kToneRows[number - 1];
    const Anchor anchors[] = {{0, 0},       {64, row[0]},   {256, row[1]},   {1024, row[2]},
                              {2048, row[3]}, {3072, row[4]}, {row[5], 255}, {4095, 255}};
    for (int32_t i = 0; i < 4096; ++i) {
        long v = std::lround(Between(anchors, 8, i));
        // Nothing before the listed input reaches full scale.
        if (i < row[5] && v > 254)
            v = 254;
        table->GetData()[i] = static_cast<uint8_t>(v);
    }
    return true;
}

bool QanZTiffExifTorvex::GetPreToneTable(QanZBufferINT16U* table)
{
    if (!table || !table->Alloc(16385, true))
        return false;
    const int32_t n = static_cast<int32_t>(std::size(kPreToneRows));
    for (int32_t i = 0; i < 16384; ++i)
        table->GetData()[i] = static_cast<uint16_t>(std::lround(Between(kPreToneRows, n, i)));
    table->GetData()[16384] = 16383;
    return true;
}

bool QanZTiffExifTorvex::GetShadowTable(int32_t number, QanZBufferINT8U* table)
{
    if (!table || (number != 1 && number != 2) || !table->Alloc(4096, true))
        return false;
    const int32_t n = static_cast<int32_t>(std::size(kShadowRows));
    for (int32_t i = 0; i < 4096; ++i) {
        // Table 2 is table 1 at half the width: entry i is entry 2i of table 1.
        const int32_t x = number == 1 ? i : (i < 2048 ? 2 * i : 4095);
        long v = std::lround(Between(kShadowRows, n, x));
        // The floor of 128 is reached at input 508, not before.
        if (x < 508 && v < 129)
            v = 129;
        table->GetData()[i] = static_cast<uint8_t>(v);
    }
    return true;
}

bool QanZTiffExifTorvex::GetRangeGainTable(QanZBufferINT16U* table)
{
    if (!table || !table->Alloc(1024, true))
        return false;
    for (int32_t i = 0; i < 1024; ++i) {
        // 8192 - ceil((i - 127) * 64 / 13), held between 4096 and 8192 (1/4096 units).
        const int32_t num = (i - 127) * 64;
        const int32_t up = num >= 0 ? (num + 12) / 13 : -((-num) / 13);
        int32_t v = 8192 - up;
        v = v < 4096 ? 4096 : (v > 8192 ? 8192 : v);
        table->GetData()[i] = static_cast<uint16_t>(v);
    }
    return true;
}
