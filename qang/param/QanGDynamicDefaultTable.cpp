#include "qang/param/QanGDynamicDefaultTable.h"

#include <strings.h>

namespace QanGDynamicDefaultTable {

namespace {

template <int32_t N>
constexpr Table Make(const Row (&rows)[N], int32_t columns)
{
    return Table{rows, N, columns};
}

template <int32_t N>
constexpr NameList List(const char* const (&names)[N])
{
    return NameList{names, N};
}

// --- Tables of the per-maker variants --------------------------------------------------

const Row kOthersRows[] = {
    {200, {0, 51, 1024, 0, 850}},      {400, {40, 51, 1024, 0, 820}},    {800, {60, 77, 1024, 0, 700}},
    {1600, {80, 102, 820, 0, 500}},    {3200, {100, 128, 650, 0, 400}},  {6400, {120, 154, 530, 0, 150}},
    {12800, {150, 192, 410, 0, 0}},    {25600, {160, 230, 287, 0, 0}},
};
const Row kFujifilmARows[] = {
    {200, {3, 51, 630, 0, 900}},    {400, {41, 53, 630, 0, 850}},    {800, {61, 79, 630, 0, 750}},
    {1600, {81, 104, 630, 0, 550}}, {3200, {100, 141, 588, 0, 300}}, {6400, {100, 154, 346, 0, 50}},
};
const Row kFujifilmBRows[] = {
    {200, {0, 51, 630, 0, 850}},      {400, {40, 51, 630, 0, 820}},    {800, {60, 77, 630, 0, 700}},
    {1600, {80, 102, 630, 0, 500}},   {3200, {100, 128, 630, 0, 400}}, {6400, {120, 154, 530, 0, 150}},
    {12800, {150, 192, 410, 0, 0}},   {25600, {160, 230, 287, 0, 0}},
};
const Row kFujifilmCRows[] = {
    {100, {4, 51, 819, 0, 800, 768, 2}},      {200, {12, 51, 819, 0, 800, 768, 2}},
    {400, {30, 61, 819, 0, 800, 768, 3}},     {800, {50, 77, 819, 0, 700, 768, 4}},
    {1600, {70, 110, 737, 0, 600, 768, 4}},   {3200, {90, 128, 573, 0, 400, 768, 4}},
    {6400, {120, 154, 451, 0, 250, 768, 5}},  {12800, {130, 179, 328, 0, 150, 768, 5}},
    {25600, {140, 192, 287, 0, 100, 768, 5}},
};
const Row kFujifilmX70Rows[] = {
    {200, {5, 51, 819, 0, 800, 768}},     {400, {20, 77, 819, 0, 800, 768}},   {800, {40, 102, 819, 0, 700, 768}},
    {1600, {60, 115, 630, 0, 500, 768}},  {3200, {80, 128, 532, 0, 400, 768}}, {6400, {100, 141, 328, 0, 150, 768}},
    {12800, {120, 154, 205, 0, 0, 768}},  {25600, {140, 192, 205, 0, 0, 768}},
};
const Row kPanasonicSRows[] = {
    {200, {0, 90, 1024, 0, 800}},      {400, {10, 90, 1024, 0, 800}},   {800, {20, 100, 1024, 0, 700}},
    {1600, {40, 100, 1024, 0, 600}},   {3200, {60, 110, 900, 0, 500}},  {6400, {80, 110, 800, 0, 400}},
    {12800, {100, 120, 700, 0, 300}},  {25600, {120, 120, 600, 0, 200}},
};
const Row kPanasonicMRows[] = {
    {200, {0, 51, 1024, 0, 800}},     {400, {40, 51, 1024, 0, 800}},   {800, {60, 77, 1024, 0, 700}},
    {1600, {80, 102, 820, 0, 500}},   {3200, {100, 128, 650, 0, 400}}, {6400, {120, 154, 530, 0, 150}},
    {12800, {150, 192, 410, 0, 0}},   {25600, {160, 230, 287, 0, 0}},
};
const Row kPanasonicTZRows[] = {
    {80, {56, 71, 1024, 0, 800}},    {100, {60, 76, 1024, 0, 800}},   {200, {80, 102, 1024, 0, 700}},
    {400, {100, 128, 820, 0, 500}},  {800, {120, 153, 650, 0, 400}},  {1600, {150, 192, 530, 0, 150}},
    {3200, {160, 230, 410, 0, 0}},   {6400, {170, 243, 205, 0, 0}},
};
const Row kLumiaRows[] = {
    {100, {24, 75, 1024, 0, 800}}, {200, {44, 92, 820, 0, 700}},   {400, {52, 140, 650, 0, 500}},
    {800, {60, 179, 530, 0, 400}}, {1600, {74, 209, 410, 0, 150}}, {3200, {120, 240, 287, 0, 0}},
};
const Row kTorvexRows[] = {
    {200, {0, 77, 1024, 0, 800}},    {400, {40, 102, 1024, 0, 800}},  {800, {60, 128, 1024, 0, 700}},
    {1600, {100, 148, 820, 0, 500}}, {3200, {116, 192, 650, 0, 400}}, {6400, {150, 230, 530, 0, 150}},
};
const Row kThreeLayerRows[] = {
    {100, {0, 51, 1024}}, {200, {0, 77, 1024}},  {400, {50, 128, 1024}},
    {800, {70, 192, 820}}, {1600, {90, 256, 410}}, {3200, {110, 256, 0}},
};

// --- Tables of the rule catalogue ------------------------------------------------------

const Row kJRows[] = {
    {200, {0, 51, 1024, 0, 800}},     {400, {40, 51, 1024, 0, 800}},   {800, {60, 77, 1024, 0, 700}},
    {1600, {80, 102, 820, 0, 500}},   {3200, {100, 128, 650, 0, 400}}, {6400, {120, 154, 530, 0, 150}},
    {12800, {150, 192, 410, 0, 0}},   {25600, {160, 230, 287, 0, 0}},
};
const Row kXRows[] = {
    {200, {0, 51, 1024, 0, 800}},     {400, {40, 51, 1024, 0, 800}},   {800, {60, 77, 1024, 0, 700}},
    {1600, {80, 102, 820, 0, 500}},   {3200, {100, 128, 650, 0, 400}}, {6400, {100, 154, 530, 0, 150}},
    {12800, {100, 192, 410, 0, 0}},   {25600, {100, 230, 287, 0, 0}},
};
const Row kKRows[] = {
    {200, {0, 51, 1024, 0, 800}},     {400, {40, 51, 1024, 0, 800}},   {800, {60, 77, 1024, 0, 700}},
    {1600, {80, 102, 820, 0, 600}},   {3200, {100, 128, 650, 0, 500}}, {6400, {120, 154, 530, 0, 300}},
    {12800, {150, 192, 410, 0, 100}}, {25600, {160, 230, 380, 0, 0}},
};
const Row kGF8Rows[] = {
    {200, {0, 51, 820, 0, 800}},      {400, {40, 51, 820, 0, 800}},    {800, {60, 77, 820, 0, 700}},
    {1600, {80, 102, 820, 0, 500}},   {3200, {100, 128, 650, 0, 400}}, {6400, {120, 154, 530, 0, 150}},
    {12800, {150, 192, 410, 0, 0}},   {25600, {160, 230, 287, 0, 0}},
};
const Row kG9Rows[] = {
    {200, {0, 51, 1024, 0, 950}},     {400, {40, 51, 1024, 0, 800}},   {800, {60, 77, 1024, 0, 700}},
    {1600, {80, 102, 820, 0, 500}},   {3200, {100, 128, 650, 0, 400}}, {6400, {120, 154, 530, 0, 150}},
    {12800, {150, 192, 410, 0, 0}},   {25600, {160, 230, 287, 0, 0}},
};
const Row kQRows[] = {
    {200, {0, 77, 1024, 0, 800}},     {400, {40, 102, 1024, 0, 800}},  {800, {60, 128, 1024, 0, 700}},
    {1600, {80, 154, 820, 0, 500}},   {3200, {100, 192, 650, 0, 400}}, {6400, {120, 230, 530, 0, 150}},
    {12800, {150, 230, 410, 0, 0}},   {25600, {160, 230, 287, 0, 0}},
};
const Row kLRows[] = {
    {100, {44, 54, 1433, 0, 790}},   {200, {50, 64, 1228, 0, 760}},   {400, {70, 87, 1024, 0, 610}},
    {1600, {110, 141, 942, 0, 290}}, {6400, {154, 210, 614, 0, 0}},   {25600, {170, 240, 204, 0, 0}},
};
const Row kMRows[] = {
    {125, {44, 54, 1280, 0, 790}},   {200, {50, 64, 1024, 0, 760}},   {400, {70, 87, 1024, 0, 610}},
    {1600, {110, 141, 942, 0, 290}}, {6400, {154, 210, 614, 0, 0}},   {25600, {170, 240, 204, 0, 0}},
};
const Row kEXRows[] = {
    {80, {44, 54, 1024, 0, 790}},    {100, {50, 64, 1024, 0, 760}},   {200, {70, 87, 942, 0, 610}},
    {400, {90, 115, 737, 0, 460}},   {800, {110, 141, 614, 0, 290}},  {1600, {134, 172, 410, 0, 80}},
    {3200, {154, 210, 205, 0, 0}},   {6400, {160, 230, 205, 0, 0}},   {12800, {170, 240, 0, 0, 0}},
};

const Table kJ = Make(kJRows, 5);
const Table kX = Make(kXRows, 5);
const Table kK = Make(kKRows, 5);
const Table kGF8 = Make(kGF8Rows, 5);
const Table kG9 = Make(kG9Rows, 5);
const Table kQ = Make(kQRows, 5);
const Table kL = Make(kLRows, 5);
const Table kM = Make(kMRows, 5);
const Table kEX = Make(kEXRows, 5);

// --- Model lists ------------------------------------------------------------------------

const char* const kFujifilmNames[] = {"X-Pro1", "X-E1", "X-M1", "X20",   "XQ1",    "X30", "X100S",
                                      "X-E2",   "X-T1", "X100T", "X-Pro2", "X70", "X-T2"};
const char* const kTorvexNames[] = {"TORVEX Lunet       ", "TORVEX Marrow      "};
const char* const kLumiaNames[] = {"Lumia 1020", "Lumia 1520", "Lumia 930"};
const char* const kOlympusNames[] = {"E-M5MarkII      ", "PEN-F           ", "E-M1MarkII      ", "E-M1X           "};
const char* const kPanasonicNames[] = {"DC-S1R",  "DC-S1",   "DC-FZ1000M2", "DC-FZ10002", "DC-TZ95",
                                       "DC-TZ96", "DC-TZ97", "DC-ZS80",     "DC-G90",     "DC-G90D",
                                       "DC-G91",  "DC-G91D", "DC-G95",      "DC-G99"};
const char* const kFujiA[] = {"X-Pro1", "X-E1", "X-M1"};
const char* const kFujiB[] = {"X20", "XQ1", "X30", "X100S", "X-E2", "X-T1", "X100T"};
const char* const kFujiC[] = {"X-Pro2", "X-T2"};
const char* const kFujiX70[] = {"X70"};
const char* const kPanaS[] = {"DC-S1R", "DC-S1"};
const char* const kPanaFZ[] = {"DC-FZ1000M2", "DC-FZ10002"};
const char* const kPanaG[] = {"DC-G90", "DC-G90D", "DC-G91", "DC-G91D", "DC-G95", "DC-G99"};
const char* const kPanaTZ[] = {"DC-TZ95", "DC-TZ96", "DC-TZ97", "DC-ZS80"};
const char* const kExrNames[] = {"FinePix F550EXR", "FinePix HS20EXR", "FinePix HS30EXR", "FinePix F770EXR"};
const char* const kX100Names[] = {"FinePix X100"};
const char* const kX10Names[] = {"X10"};
const char* const kXS1Names[] = {"X-S1"};
const char* const kHaldenNames[] = {"TORVEX Halden      "};

// Rule catalogue names.
const char* const kRuleLunet[] = {"TORVEX Lunet       "};
const char* const kRuleJ[] = {"DMC-GM1",  "DMC-LX100", "DMC-GM5",  "DMC-GM1S", "DMC-GF7",   "DMC-G7",
                              "DMC-G70",  "DMC-GX8",   "DMC-GX80", "DMC-GX85", "DMC-GX7MK2", "DMC-G8",
                              "DMC-G80",  "DMC-G81",   "DMC-G85",  "DC-GF9",   "DC-GX800",  "DC-GX850",
                              "DC-GH5",   "DC-GX9",    "DC-GX7MK3", "DC-LX100M2", "D-Lux 7"};
const char* const kRuleJTimes5[] = {"DC-GX9", "DC-GX7MK3", "DC-LX100M2"};
const char* const kRuleGF8[] = {"DMC-GF8"};
const char* const kRuleEX10[] = {"EX-10      "};
const char* const kRuleEX100[] = {"EX-100     "};
const char* const kRuleK[] = {"DMC-GH4", "AG-GH4", "DMC-FZ1000"};
const char* const kRuleL[] = {"DMC-CM1", "DMC-CM10"};
const char* const kRuleM[] = {"DMC-TZ100", "DMC-TX1",    "DMC-TZ101",  "DMC-TZ110", "DMC-ZS100", "DMC-ZS110", "DMC-LX9",
                              "DMC-LX10",  "DMC-LX15",   "DMC-FZH1",   "DMC-FZ2000", "DMC-FZ2500", "DC-TX2",   "DC-TZ200",
                              "DC-TZ202",  "DC-TZ220",   "DC-ZS200",   "DC-ZS220",  "C-Lux"};
const char* const kRuleMTimes5[] = {"DC-TX2", "DC-TZ200", "DC-TZ202", "DC-TZ220", "DC-ZS200", "DC-ZS220", "C-Lux"};
const char* const kRuleG9[] = {"DC-G9"};

template <int32_t N>
constexpr Rule Named(const char* const (&names)[N], const Table* table, KeyRule key, ExpansionRule expansion,
                     HotPixelRule hot)
{
    return Rule{names, N, table, key, expansion, 100.0, nullptr, 0, hot};
}

const Rule kRules[] = {
    Named(kRuleLunet, &kQ, KeyRule::kISO, ExpansionRule::kStandard, HotPixelRule::kNone),
    Named(kFujiA, &kX, KeyRule::kEffectiveISO, ExpansionRule::kStandard, HotPixelRule::kNone),
    Rule{kRuleJ, 23, &kJ, KeyRule::kEffectiveISO, ExpansionRule::kStandard, 100.0, kRuleJTimes5, 3, HotPixelRule::kA},
    Named(kRuleGF8, &kGF8, KeyRule::kEffectiveISO, ExpansionRule::kStandard, HotPixelRule::kA),
    Named(kRuleEX10, &kEX, KeyRule::kISO, ExpansionRule::kStandard, HotPixelRule::kB),
    Named(kRuleEX100, &kEX, KeyRule::kISO, ExpansionRule::kStandard, HotPixelRule::kD),
    Named(kRuleK, &kK, KeyRule::kEffectiveISO, ExpansionRule::kStandardCut16000, HotPixelRule::kA),
    Named(kRuleL, &kL, KeyRule::kEffectiveISO, ExpansionRule::kStandardCut16000, HotPixelRule::kA),
    Rule{kRuleM, 19, &kM, KeyRule::kISO, ExpansionRule::kStandardCut16000, 100.0, kRuleMTimes5, 7, HotPixelRule::kC},
    Named(kRuleG9, &kG9, KeyRule::kISOWithPitch, ExpansionRule::kNone, HotPixelRule::kNone),
    Rule{nullptr, 0, &kJ, KeyRule::kEffectiveISO, ExpansionRule::kDefault, 100.0, nullptr, 0, HotPixelRule::kNone},
};

} // namespace

const Table kOthers = Make(kOthersRows, 5);
const Table kFujifilmA = Make(kFujifilmARows, 5);
const Table kFujifilmB = Make(kFujifilmBRows, 5);
const Table kFujifilmC = Make(kFujifilmCRows, 7);
const Table kFujifilmX70 = Make(kFujifilmX70Rows, 6);
const Table kPanasonicS = Make(kPanasonicSRows, 5);
const Table kPanasonicM = Make(kPanasonicMRows, 5);
const Table kPanasonicTZ = Make(kPanasonicTZRows, 5);
const Table kLumia = Make(kLumiaRows, 5);
const Table kTorvex = Make(kTorvexRows, 5);
const Table kThreeLayer = Make(kThreeLayerRows, 3);

const NameList kFujifilmModels = List(kFujifilmNames);
const NameList kTorvexModels = List(kTorvexNames);
const NameList kLumiaModels = List(kLumiaNames);
const NameList kOlympusModels = List(kOlympusNames);
const NameList kPanasonicModels = List(kPanasonicNames);
const NameList kFujifilmGroupA = List(kFujiA);
const NameList kFujifilmGroupB = List(kFujiB);
const NameList kFujifilmGroupC = List(kFujiC);
const NameList kFujifilmGroupX70 = List(kFujiX70);
const NameList kPanasonicGroupS = List(kPanaS);
const NameList kPanasonicGroupFZ = List(kPanaFZ);
const NameList kPanasonicGroupG = List(kPanaG);
const NameList kPanasonicGroupTZ = List(kPanaTZ);
const NameList kFinePixEXR = List(kExrNames);
const NameList kFinePixX100 = List(kX100Names);

const HighResolution kOlympusHighResolution[4] = {
    {"E-M5MarkII      ", 9270, 6920, 4640, 3472},
    {"PEN-F           ", 10000, 7700, 5200, 3904},
    {"E-M1MarkII      ", 10000, 7700, 5240, 3912},
    {"E-M1X           ", 10000, 7700, 5240, 3912},
};

const LegacyRule kLegacyRules[6] = {
    {List(kExrNames), 8, 40, 0, 0, 24, 1638, 2457, 10.0, 23},
    {List(kX100Names), 16, 24, 0, 0, 0, 819, -1, -1.0, 23},
    {List(kX10Names), 16, 60, 8, 24, 0, 819, -1, -1.0, 23},
    {List(kXS1Names), 16, 60, 8, 24, 0, 1638, -1, -1.0, 23},
    {List(kFujiA), 16, 40, 0, 0, 0, -1, -1, -1.0, 23},
    {List(kHaldenNames), 128, 100, 0, 0, 0, -1, -1, -1.0, -1},
};

const Rule* GetRules(int32_t* count)
{
    if (count)
        *count = static_cast<int32_t>(sizeof kRules / sizeof kRules[0]);
    return kRules;
}

bool Contains(const char* const* names, int32_t count, const char* name)
{
    if (!names || !name)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        if (strcasecmp(names[i], name) == 0)
            return true;
    }
    return false;
}

bool Contains(const NameList& list, const char* name)
{
    return Contains(list.names, list.count, name);
}

} // namespace QanGDynamicDefaultTable
