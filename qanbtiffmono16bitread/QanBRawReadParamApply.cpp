// The user's develop settings put on top of a line-developer block that a camera
// family's set-up (or a reader) filled.
#include <algorithm>
#include <cmath>

#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbtiffmono16bitread/QanBRawReadParam.h"
#include "qanf/develop/QanFDevelopParam.h"

namespace {

constexpr int32_t kFull = 4087;

// floor(x + 0.5) limited to the int32 range; a NaN gives 0.
int32_t RoundInt(double x)
{
    if (std::isnan(x))
        return 0;
    return QanZMath::SaturateToInt32(std::floor(x + 0.5));
}

int32_t RoundTone(double x)
{
    return std::clamp(RoundInt(x), 0, kFull);
}

bool IsUnitMatrix(const QanZMatrix3& m)
{
    const QanZMatrix3& unit = QanZMatrix3::Unit();
    for (int r = 0; r < 3; ++r) {
        // Each row within 1e-10 times its own length of the identity row.
        const _QANZVECTOR3 row{m.E(r), m.E(3 + r), m.E(6 + r)};
        const _QANZVECTOR3 id{unit.E(r), unit.E(3 + r), unit.E(6 + r)};
        if (!QanZVector3::IsNear(row, id))
            return false;
    }
    return true;
}

} // namespace

int16_t QanBRawReadParam::ApplyToDevelopParam(const QanBRawReadParam& param, _QanFDevelopParam& record)
{
    // 1. TMC.
    if (param.m_TMCMethod == 0) {
        record.TMC = {2, 0, 0, 0};
    } else if (param.m_TMCMethod == 2) {
        record.TMC.TMCDir = param.m_TMCDir;
        record.TMC.TMCFact = param.m_TMCFact;
        record.TMC.TMCFact2 = param.m_TMCFact;
        record.TMC.TMCFactGb = param.m_TMCFactGb;
    }

    // 2. Shading: curves of (position, gain), the record holding 64 pairs each.
    if (param.m_ShadingMethod == 2) {
        const QanZCnvPolyLine* curves[3] = {&param.m_ShadingCnvR, &param.m_ShadingCnvG, &param.m_ShadingCnvB};
        for (int k = 0; k < 3; ++k) {
            const int32_t n = curves[k]->GetCount();
            if (n > _QanFDevelopSTParam::kMaxPairs) {
                QanZDebug::Assert(0, __FILE__, __LINE__, "shading curve longer than the shading table", false, 0,
                                  nullptr, "QanBRawReadParam::ApplyToDevelopParam");
                return -1;
            }
            for (int32_t i = 0; i < n; ++i) {
                if (curves[k]->GetPoints()[i].y == 0.0) {
                    QanZDebug::Assert(0, __FILE__, __LINE__, "shading curve with a zero gain", false, 0, nullptr,
                                      "QanBRawReadParam::ApplyToDevelopParam");
                    return -1;
                }
            }
        }
        for (int k = 0; k < 3; ++k) {
            const int32_t n = curves[k]->GetCount();
            record.ST.Count[k] = n;
            for (int32_t i = 0; i < n; ++i) {
                record.ST.Pairs[k][i][0] = curves[k]->GetPoints()[i].x;
                record.ST.Pairs[k][i][1] = 1.0 / curves[k]->GetPoints()[i].y;
            }
        }
    }
    if (param.m_ShadingMethod == 1 || param.m_ShadingMethod == 2) {
        if (param.m_ShadingFactor != 1.0) {
            for (int k = 0; k < 3; ++k) {
                const int32_t n = std::clamp(record.ST.Count[k], 0, _QanFDevelopSTParam::kMaxPairs);
                for (int32_t i = 0; i < n; ++i) {
                    double& g = record.ST.Pairs[k][i][1];
                    g = (g - 1.0) * param.m_ShadingFactor + 1.0;
                }
            }
        }
    } else {
        record.ST.Count[0] = record.ST.Count[1] = record.ST.Count[2] = 0;
    }

    // 3. Demosaic.
    const int32_t develop = param.m_DevelopMethod;
    if (develop >= 0 && develop <= 5) {
        record.DevelopMethod = 2;
        record.RefineCount = develop;
    } else if (develop == 10) {
        record.DevelopMethod = 3;
    } else if (develop == 100 || develop == 101) {
        if (develop == 101) {
            record.DevelopFactor = param.m_RDUseLevel;
            record.DevelopOption = param.m_bColorDiffScale ? 1 : 0;
        }
        record.DevelopMethod = 0;
        record.RefineCount = 0;
    } else if (develop == 200 || develop == 201) {
        if (develop == 201) {
            record.DevelopFactor = param.m_RDUseLevel;
            record.DirectionFactor = param.m_AvgUseLevel;
            record.DevelopFactor2 = param.m_DevelopNRLevel;
        }
        record.DevelopMethod = 4;
        record.RefineCount = 0;
    }
    if (param.m_DCMethod >= 0 && param.m_DCMethod <= 3)
        record.NRLevel = param.m_DCMethod;

    // 4. White balance: channel 0 is blue, channel 2 red.
    if (param.m_WBMethod == 2) {
        record.GainSample2 = 1.0;
        record.GainSample0 = 1.0;
    }
    // Method 7 scales the gains here as well.
    if (param.m_WBMethod == 7 || IsWBRatioMethod(param.m_WBMethod)) {
        record.WhiteLevel[0] = RoundInt(record.WhiteLevel[0] / param.m_WBB);
        record.WhiteLevel[2] = RoundInt(record.WhiteLevel[2] / param.m_WBR);
        record.GainSample0 *= param.m_WBB;
        record.GainSample2 *= param.m_WBR;
    }

    // 5. Brightness.
    if (param.m_BrightnessMethod == 2 || param.m_BrightnessMethod == 3) {
        if (param.m_BrightnessMethod == 2)
            record.Gain = 1.0;
        for (int c = 0; c < 3; ++c)
            record.WhiteLevel[c] = QanZMath::ClampToWord(record.WhiteLevel[c] / param.m_Brightness);
        record.Gain *= param.m_Brightness;
    }

    // 6. Saturation matrix.
    QanZMatrix3 s = QanZMatrix3::Unit();
    if (param.m_SatMethod == 2 && param.m_Saturation != 100) {
        const double j = (100.0 - param.m_Saturation) / 300.0;
        for (int k = 0; k < 9; ++k)
            s.E(k) = k % 4 == 0 ? 1.0 - 2.0 * j : j;
    } else if (param.m_SatMethod == 3) {
        s = param.m_SatMatrix;
    }

    // 7. Colour space.
    const int32_t space = param.m_ColorSpace;
    auto setGammas = [&record, &param] {
        for (double& g : record.OutputGamma)
            g = param.m_Gamma;
    };
    if (space == 2) {
        record.MatrixCount = 1;
        record.Matrix[0] = s * param.m_Matrix;
        setGammas();
    } else if (space >= 100 && space <= 199) {
        const QanZMatrix3 sm = s * param.m_Matrix;
        if (record.MatrixCount >= 1) {
            for (int32_t i = 0; i < std::min(record.MatrixCount, 16); ++i)
                record.Matrix[i] = sm * record.Matrix[i];
        } else {
            record.MatrixCount = 1;
            record.Matrix[0] = sm;
        }
        setGammas();
    } else if (space == 0) {
        if (IsUnitMatrix(s)) {
            record.MatrixCount = 0;
        } else {
            record.MatrixCount = 1;
            record.Matrix[0] = s;
        }
        setGammas();
    } else {
        if (record.MatrixCount >= 1) {
            for (int32_t i = 0; i < std::min(record.MatrixCount, 16); ++i)
                record.Matrix[i] = s * record.Matrix[i];
        } else {
            record.MatrixCount = 1;
            record.Matrix[0] = s;
        }
    }

    // 8. Sharpening.
    const int32_t sharp = param.m_SharpMethod;
    if (sharp == 0) {
        record.SharpLevel2 = 0;
    } else if (sharp == 2 || sharp == 3) {
        record.SmartSharp = -1;
        record.SharpLevel2 = param.m_SharpFactor;
        record.SharpSize2 = param.m_SharpFilterSize;
        record.SharpInYCC = sharp == 2 ? 1 : 0;
    } else if (sharp == 10 || sharp == 11) {
        record.SmartSharp = RoundInt(param.m_SharpMinLevel);
        record.SmartSharpValues[0] = param.m_SharpMaxLevel;
        record.SharpLevel2 = param.m_SharpFactor;
        record.SharpSize2 = param.m_SharpFilterSize;
        record.SmartSharpValues[1] = param.m_Factor_NR;
        record.SmartSharpValues[2] = param.m_Factor_High;
        record.SmartSharpValues[3] = param.m_DotRemoveLevel;
        record.SmartSharpValues[4] = param.m_SharpFactorForMinus;
        record.SmartSharpValues[5] = param.m_SharpAntiCromaLevel;
        record.SharpInYCC = sharp == 10 ? 1 : 0;
    }

    // 9. The Olympus noise cut.
    record.OLNoiseCut = param.m_bOlympusNoiseCut ? 1 : 0;

    // 10. Noise: the noise cut carries NR (factor, level, unsharp) and ICR.
    if (param.m_NRMethod == 0) {
        record.NoiseCutLevel = 0;
    } else if (param.m_NRMethod == 2) {
        record.NoiseCutLevel = param.m_NRFactor;
        record.NoiseCutValues[0] = param.m_NRLevel;
        record.NoiseCutValues[1] = param.m_NRUnsharpFact;
    }
    if (param.m_ICRMethod == 0) {
        record.NoiseCutValues[2] = 0;
    } else if (param.m_ICRMethod == 2) {
        record.NoiseCutValues[2] = param.m_ICRFactor;
        record.NoiseCutValues[3] = param.m_ICRLevel;
    }
    if (param.m_AVGCMethod == 0) {
        record.DensityCorrect = 0;
    } else if (param.m_AVGCMethod == 2) {
        record.DensityLevel = param.m_AVGCDotGain;
        record.DensityCorrect = param.m_AVGCDotGain != 0 ? 1 : 0;
    }

    // 11. Diagnostic views.
    record.OutputMode = param.m_DiagMode >= 1 && param.m_DiagMode <= 3 ? param.m_DiagMode : 0;

    // 12. Tone tables (entries 0 .. 4087).
    const uint16_t* tables[3] = {param.m_ToneTableR.m_Data, param.m_ToneTableG.m_Data, param.m_ToneTableB.m_Data};
    const int32_t tone = param.m_ToneMethod;
    auto copyTables = [&record, &tables] {
        for (int k = 0; k < 3; ++k) {
            for (int32_t i = 0; i <= kFull; ++i)
                record.ToneTable[k][i] = std::min<uint16_t>(tables[k][i], kFull);
        }
        record.UseToneTable = 1;
    };
    // The parameter curve applied in gamma space.
    auto gammaSpace = [&record, &tables] {
        record.UseToneTable = 1;
        for (int k = 0; k < 3; ++k) {
            const double g = record.OutputGamma[k];
            for (int32_t i = 0; i <= kFull; ++i) {
                const int32_t at = RoundTone(std::pow(i / 4087.0, 1.0 / g) * kFull);
                const double p = tables[k][at];
                record.ToneTable[k][i] = static_cast<uint16_t>(RoundTone(std::pow(p / kFull, g) * kFull));
            }
        }
    };
    if (tables[0] && tables[1] && tables[2]) {
        if (tone == 20001) {
            copyTables();
        } else if (tone >= 10000 && tone <= 10999) {
            if (record.UseToneTable) {
                for (int k = 0; k < 3; ++k) {
                    for (int32_t i = 0; i <= kFull; ++i) {
                        const int32_t t = std::clamp<int32_t>(record.ToneTable[k][i] * kFull / 4095, 0, kFull);
                        record.ToneTable[k][i] = std::min<uint16_t>(tables[k][t], kFull);
                    }
                }
            } else {
                copyTables();
            }
        } else if (tone == 20002) {
            gammaSpace();
        } else if (tone >= 11000 && tone <= 11999) {
            if (record.UseToneTable) {
                for (int k = 0; k < 3; ++k) {
                    const double g = record.OutputGamma[k];
                    for (int32_t i = 0; i <= kFull; ++i) {
                        const double t = record.ToneTable[k][i];
                        const int32_t j = RoundTone(std::pow(t / 4095.0, 1.0 / g) * kFull);
                        const double p = tables[k][j];
                        record.ToneTable[k][i] = static_cast<uint16_t>(RoundTone(std::pow(p / kFull, g) * kFull));
                    }
                }
            } else {
                gammaSpace();
            }
        } else if (tone == 20000) {
            record.UseToneTable = 0;
        }
    }

    // 13. Colour clip; 14. reduced develop.
    if (param.m_ColorClip == 1)
        record.ClipRecover = 0;
    else if (param.m_ColorClip == 2)
        record.ClipRecover = 1;
    record.BinFactor = param.m_HalfResolutionFact;

    // 15. A nonlinear set of the user's replaces the set-up's input curves.
    const QanZColorNonlinear& nl = param.m_NonLinear;
    if (nl.CnvB.GetCount() > 1 || nl.CnvG.GetCount() > 1 || nl.CnvR.GetCount() > 1) {
        record.Nonlinear = nl;
        record.GainSample2 = param.m_WBR;
        record.GainSample0 = param.m_WBB;
        record.Gain = param.m_Brightness;
    }
    return 0;
}
