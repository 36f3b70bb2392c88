#pragma once
// The line developer: develops camera sensor lines (one 48-bit pixel per sensor
// site, the site's value in all three samples, an RGGB mosaic starting with red)
// into finished image lines in one top-to-bottom pass. Its own steps are the
// input linearisation tables, binning, the gamma tables, the colour-matrix step,
// highlight reconstruction, the tone tables and the output conversion; between
// them it runs the defect and RS stages and a demosaic.
//
// The stages of the image-functions library that are not built yet (TMC, listed
// defects, ST shading, sharpening, direction-guided demosaics, refinement, noise
// reduction, noise cuts, CC, density correction) are skipped: their blocks in the
// parameter record are carried but have no effect, and every demosaic method but
// nearest-neighbour (3) develops through the bilinear demosaic.
#include <cstdint>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZTypes.h"
#include "qanf/develop/QanFBase.h"
#include "qanf/develop/QanFDevelopDefect.h"
#include "qanf/develop/QanFDevelopParam.h"
#include "qanf/develop/QanFGamma.h"
#include "qanf/develop/QanFLineRing.h"

class QanFDevelop : public QanFBase {
public:
    QanFDevelop();
    ~QanFDevelop() override;
    QanFDevelop(const QanFDevelop&) = delete;
    QanFDevelop& operator=(const QanFDevelop&) = delete;

    // info receives 1 and the size of the parameter block; forgets the
    // calibration record.
    int16_t Initialize(int32_t* info) override;
    // The RS pre-pass: measures the red and blue magnification factors of the
    // frame and writes them into the block's RowFactorA and RowFactorB.
    int16_t Scan(const _QanFImageInfo* source, QanFLineSource input, void* user, void* param,
                 int32_t option) override;
    int16_t GetDefaultParam(void* param) override;
    int16_t Open(const _QanFImageInfo* source, _QanFImageInfo* output, QanFLineSource input,
                 const void* param) override;
    // One 8-bit BGRA line (alpha 255) of width pixels.
    int16_t GetLine(void* context, void* line) override;
    int16_t Close() override;
    int16_t End() override;
    int16_t CheckBitsPerPixel(int32_t bitsPerPixel) override;

    // Open with a defect calibration record (not owned; may be null) and the
    // shot's record (copied; may be null).
    int16_t Open(const _QanFImageInfo* source, _QanFImageInfo* output, QanFLineSource input,
                 const _QanFDevelopParam* param, _QanFDevelopDefectParam* calibration, const _QanFShotInfo* shot);
    // One measuring pass of the defect stage.
    int16_t ScanDefects(const _QanFImageInfo* source, QanFLineSource input, void* user,
                        _QanFDevelopDefectParam* calibration, int32_t pass, const _QanFShotInfo* shot);
    // One 16-bit four-sample line (the fourth 65535).
    int16_t GetLine16(void* context, void* line);

    const _QanFDevelopParam& GetParam() const { return m_Param; }

private:
    bool BuildInputTables();
    // The pull chain; each fills a line of the developer's width.
    int16_t ReadSource(_QANZPIXEL48* line);
    int16_t ReadDefectSource(_QANZPIXEL48* line);
    int16_t ReadTables(_QANZPIXEL48* line);
    int16_t ReadRSSource(_QANZPIXEL48* line);
    int16_t ReadDirection(_QANZPIXEL48* line);
    int16_t ReadDemosaic(_QANZPIXEL64* line);
    int16_t ReadColour(_QANZPIXEL64* line);
    int16_t ReadDensity(_QANZPIXEL64* line);
    int16_t ReadBinned(_QANZPIXEL48* line);
    // The RS stage's horizontal pass on a line of parity n.
    void ResampleRow(const _QANZPIXEL48* src, _QANZPIXEL48* dst, int32_t n) const;
    // Mode 0 line in 12-bit units after highlights and tone; false with code.
    int16_t PullFinal(bool* highlightRan);

    _QanFDevelopParam m_Param;
    _QanFImageInfo m_SrcInfo;
    QanFLineSource m_pLineSource = nullptr;
    void* m_pContext = nullptr;
    _QanFDevelopDefectParam* m_pCalibration = nullptr;
    _QanFShotInfo m_ShotInfo;
    bool m_HaveShot = false;
    QanFGammaEncode8 m_Encode8;
    // Output curves, 12-bit linear to 16-bit.
    std::vector<uint16_t> m_OutCurve[3];
    std::vector<uint16_t> m_InTable[3];
    bool m_bGammaA = false;
    QanFGammaEncode12 m_GammaA;
    bool m_bGammaB = false;
    QanFGammaEncode12 m_GammaB;
    bool m_bYCC = false;
    bool m_Open = false;
    int32_t m_nLine = 0;
    // Stages.
    QanFDevelopDefect* m_pDefect = nullptr;
    bool m_RS = false;
    int32_t m_RSSourceCount = 0;
    int32_t m_RSLineCount = 0;
    QanFLineRing<_QANZPIXEL48> m_RSRing;
    bool m_NearestNeighbour = false;
    QanFLineRing<_QANZPIXEL48> m_DemosaicRing;
    int32_t m_DemosaicLine = 0;
    // Working lines.
    std::vector<_QANZPIXEL48> m_Line48;
    std::vector<_QANZPIXEL48> m_LineBin;
    std::vector<_QANZPIXEL64> m_Line64;
};
