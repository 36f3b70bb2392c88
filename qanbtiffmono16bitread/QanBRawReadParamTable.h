#pragma once
// The scalar members of the raw-read parameter record as a table: the record's
// comparison walks every entry, and the text dump writes (and its parser reads)
// the dumped ones in dump order. One table per use keeps each list in the order
// its use needs; both name the members through the same accessor form.
#include <cstddef>
#include <cstdint>
#include <variant>

#include "qanbtiffmono16bitread/QanBRawReadParam.h"

namespace QanBRawReadParamTable {

using FieldPtr = std::variant<int32_t*, int16_t*, uint16_t*, uint8_t*, bool*, double*>;
using FieldRef = FieldPtr (*)(QanBRawReadParamFields&);

// How a member compares.
enum class Compare : uint8_t {
    Exact,
    // QanZMath::IsNear with the library tolerance.
    Near,
    // QanZMath::IsNearScaled with the library tolerance.
    Scaled,
};

struct Field {
    const char* name;
    FieldRef ref;
    Compare compare;
};

// Every plain scalar member (array elements one by one); the matrices, the
// 2-vectors, m_ID3Ds and the structured members are compared apart.
extern const Field kCompared[];
extern const size_t kComparedCount;

// One line (or group of lines) of the text dump, in dump order.
struct DumpItem {
    enum Kind : uint8_t {
        Scalar,
        Blank,
        // Three lines of a matrix member.
        Matrix,
        MapData,
        ID3Ds,
        MultiArea,
        // The two "w,h" lines of m_SensorSize and m_SensorPixelSize.
        SensorPairs,
        SensorRange,
    };
    Kind kind;
    const char* label;
    FieldRef ref;
    // Scalars: 'd' integer, 'f' "%f", 'l' "%lf", 'g' "%lg", '7' "%7.4f".
    char conversion;
    QanZMatrix3 QanBRawReadParamFields::*matrix;
};

extern const DumpItem kDump[];
extern const size_t kDumpCount;

} // namespace QanBRawReadParamTable
