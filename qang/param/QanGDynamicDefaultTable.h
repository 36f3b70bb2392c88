#pragma once
// Camera data of the dynamic defaults, in one place: the ISO tuning tables,
// the model lists of the per-maker variants and the rule catalogue of the newer
// noise-reduction generation. Camera names compare without regard to ASCII
// case over the whole text, trailing blanks included.
#include <cstdint>

namespace QanGDynamicDefaultTable {

// One row: an ISO key, then RawNRLevel, LPFLevel, SharpFactor, BandNRLevel,
// DemosaicPrecision and, for the tables that have them, SharpDetail and
// NoiseLevel.
struct Row {
    double key;
    double values[7];
};

struct Table {
    const Row* rows;
    int32_t count;
    // Columns after the key.
    int32_t columns;
};

// Hot-pixel rules of the rule catalogue (A..D) and of the Panasonic variant.
enum class HotPixelRule : int32_t { kNone, kA, kB, kC, kD, kPanasonicA, kPanasonicB };

// Dynamic-range expansion of a rule.
enum class ExpansionRule : int32_t {
    kNone,
    // (U - 1) x factor; 0 below log2 0.1 of the factor, else up to 6300.
    kStandard,
    // The same, 0 from ISO 16000 on.
    kStandardCut16000,
    // (U - 1) x factor, 0 from ISO 16000 on, else clamped (no log2 test).
    kPlainCut16000,
    // (U - 1) x 100; 0 below log2(U) 0.1 or with the camera's veto.
    kDefault,
};

// How a rule keys its table.
enum class KeyRule : int32_t { kISO, kEffectiveISO, kISOWithPitch };

// One entry of the rule catalogue, tried in order; null names match any camera.
struct Rule {
    const char* const* names;
    int32_t nameCount;
    const Table* table;
    KeyRule key;
    ExpansionRule expansion;
    // Expansion factor, and the models that take 5 instead.
    double expansionFactor;
    const char* const* factor5Names;
    int32_t factor5Count;
    HotPixelRule hotPixel;
};

// The catalogue of the newer generation after its special rules (three-layer
// sensor and the two FinePix rules); the last rule matches every camera.
const Rule* GetRules(int32_t* count);

// Tables of the per-maker variants.
extern const Table kOthers;
extern const Table kFujifilmA;
extern const Table kFujifilmB;
extern const Table kFujifilmC;
extern const Table kFujifilmX70;
extern const Table kPanasonicS;
extern const Table kPanasonicM;
extern const Table kPanasonicTZ;
extern const Table kLumia;
extern const Table kTorvex;
// The four-column three-layer-sensor table, also the ISO-only fit's table.
extern const Table kThreeLayer;

// A list of camera names.
struct NameList {
    const char* const* names;
    int32_t count;
};

// Models routed to the per-maker variants.
extern const NameList kFujifilmModels;
extern const NameList kTorvexModels;
extern const NameList kLumiaModels;
extern const NameList kOlympusModels;
extern const NameList kPanasonicModels;
// Groups inside the variants.
extern const NameList kFujifilmGroupA;
extern const NameList kFujifilmGroupB;
extern const NameList kFujifilmGroupC;
extern const NameList kFujifilmGroupX70;
extern const NameList kPanasonicGroupS;
extern const NameList kPanasonicGroupFZ;
extern const NameList kPanasonicGroupG;
extern const NameList kPanasonicGroupTZ;
// The newer generation's special rules.
extern const NameList kFinePixEXR;
extern const NameList kFinePixX100;

// Olympus high-resolution composites: an image at least that large has its
// pixel pitch from the given pixel counts.
struct HighResolution {
    const char* name;
    int32_t minWidth;
    int32_t minHeight;
    double pixelsX;
    double pixelsY;
};
extern const HighResolution kOlympusHighResolution[4];

// Legacy noise-reduction rules: RawNRLevel by the ISO ratio Z.
struct LegacyRule {
    NameList names;
    // RawNRLevel: high when Z >= highFrom, middle when Z >= middleFrom (0 for
    // none), else low.
    double highFrom;
    int32_t high;
    double middleFrom;
    int32_t middle;
    int32_t low;
    // SharpFactor (-1 none), with the half-resolution flag (-1: the same).
    int32_t sharpFactor;
    int32_t sharpFactorHalf;
    // NoiseLevel (-1 none), HighestFact (-1 none).
    double noiseLevel;
    int32_t highestFact;
};
extern const LegacyRule kLegacyRules[6];

// Whether name is in list.
bool Contains(const NameList& list, const char* name);
bool Contains(const char* const* names, int32_t count, const char* name);

} // namespace QanGDynamicDefaultTable
