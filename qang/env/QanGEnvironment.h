#pragma once
// The engine's environment settings, as far as the develop parameters read
// them: the user's lens list (which lens name a lens identifier of a file
// stands for) and the calibrated subject distances of the lens-correction list.
#include <cstdint>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZString.h"

class QanGEnvironment {
public:
    // One entry of the lens list.
    class QanGEnvLensInfo {
    public:
        QanZString m_LensName;
        QanZString m_LensID;
        bool m_bEnable = false;
        bool m_bAuto = false;
    };
    // A lens of the lens-correction list with its calibrated subject distances
    // in millimetres, ascending.
    struct LensObjectDistance {
        QanZString m_LensName;
        std::vector<double> m_DistancesMM;
    };

    // A copy of the lens list into out (emptied first); 0, -1 without out.
    int16_t GetLensInfoList(QanZListTemplate<QanGEnvLensInfo>* out) const;
    // The distances of the first lens named name, or null.
    const LensObjectDistance* FindLensObjectDistance(const char* name) const;

    QanZListTemplate<QanGEnvLensInfo> m_LensInfoList;
    std::vector<LensObjectDistance> m_LensObjectDistances;
};
