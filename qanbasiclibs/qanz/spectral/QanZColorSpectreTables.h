#pragma once
// Built-in spectral tables: the CIE 1931 standard observer, the CIE standard
// illuminants, the reflectances of the 24-patch colour checker and the "Hb
// Spectre" curve.
#include <cstdint>

inline constexpr int32_t kQanZCIE1931Rows = 95;   // 360 .. 830 nm
inline constexpr int32_t kQanZSpectreTableRows = 81; // 380 .. 780 nm
inline constexpr int32_t kQanZColorCheckerPatches = 24;
inline constexpr int32_t kQanZHbPoints = 20;

extern const double kQanZCIE1931[kQanZCIE1931Rows][3];
// Columns D65, C, A, D50, D55, D75 (relative power, 100 at 560 nm but C).
extern const double kQanZStandardIlluminants[kQanZSpectreTableRows][6];

// One patch of the colour checker: its name and its 81 reflectances (0..1), or
// null while the table lacks the patch's values.
struct QanZColorCheckerColumn {
    const char* name;
    const double* values;
};
extern const QanZColorCheckerColumn kQanZColorChecker[kQanZColorCheckerPatches];

// (wavelength nm, value) points of the "Hb Spectre" curve.
extern const double kQanZHbSpectre[kQanZHbPoints][2];
