#include "qanbasiclibs/qanz/colour/QanZColorConverterCache.h"

#include "qanbasiclibs/qanz/colour/QanZColorCIE.h"

int16_t QanZConverterMatrices(const _QANZVECTOR2 primaries[3], const _QANZVECTOR2& white, const QanZMatrix3& current,
                              bool byCramer, QanZMatrix3* forward, QanZMatrix3* inverse)
{
    const double p[6] = {primaries[0].x, primaries[0].y, primaries[1].x, primaries[1].y, primaries[2].x, primaries[2].y};
    int16_t code = QanZColorCIE::Primaries2XYZMatrix(forward, p, white, 0);
    if (code != 0)
        return code;
    bool same = true;
    for (int i = 0; i < 3; ++i)
        same = same && QanZVector3::IsNear(_QANZVECTOR3{forward->m[i][0], forward->m[i][1], forward->m[i][2]},
                                           _QANZVECTOR3{current.m[i][0], current.m[i][1], current.m[i][2]});
    if (same)
        return 1;
    return byCramer ? forward->InverseEps(inverse) : forward->Inverse(inverse);
}
