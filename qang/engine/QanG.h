#pragma once
// The engine facade's process-wide state that the develop parameters read: the
// develop-parameter version code, the engine compatibility level, the language
// of generated texts, the switch that resolves string-table keys in texts read
// from parameter files, and the version text expected in parameter containers.
//
// One instance at most; the version tests answer false while there is none.
// Only the facade's initialisation and termination create and end it.
#include <atomic>
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qang/env/QanGEnvironment.h"

class QanG {
public:
    // Develop-parameter version code and compatibility level of a new instance.
    static constexpr int32_t kDefaultVersionCode = 10;
    static constexpr int32_t kDefaultCompatibility = 10;
    // Languages of generated texts: 0 Japanese, 1 English, 2 German, 3 English,
    // 4 localisation tokens.
    static constexpr int32_t kMaxLanguage = 4;

    QanG() = default;
    QanG(const QanG&) = delete;
    QanG& operator=(const QanG&) = delete;

    // The instance, null before Init and after End.
    static QanG* GetInstance();
    // Creates the instance when there is none and stores the version code and the
    // compatibility level; an existing instance is kept and only takes the two
    // codes. 0, -1 when no memory.
    static int16_t Init(int32_t versionCode = kDefaultVersionCode, int32_t compatibility = kDefaultCompatibility);
    // Deletes the instance.
    static void End();

    // Version code of the instance, 10 without one.
    static int32_t GetVersionCode();
    // Compatibility level of the instance, 10 without one.
    static int32_t GetCompatibility();
    // Version code / 10 above 2 (3.0 and later); false without an instance.
    static bool IsDevelopParamVersion3OrLater();
    // Version code / 10 above 4 (5.0 and later); false without an instance.
    static bool IsDevelopParamVersion5OrLater();
    // Version code 15, or 3.0 and later; false without an instance.
    static bool IsNewParamVersion();
    // Version code / 10 (toward zero); 0 without an instance.
    static int32_t GetDevelopParamVersionMajor();
    // Major version 3 or more; false without an instance.
    static bool IsVersion30OrLater() { return GetDevelopParamVersionMajor() >= 3; }
    // The version code; -1 without an instance.
    static int32_t GetVersionLevel();
    // The environment settings of the instance; null without an instance.
    static QanGEnvironment* GetEnvironment();

    // Language of generated texts, 0 to 4 (0 at start).
    static int32_t GetLanguage();
    // 0, or -1 with no change for an index outside 0..4.
    static int16_t SetLanguage(int32_t index);

    // Whether texts beginning "KRS_G_" are looked up in the string table (off
    // at start).
    static bool IsStringTableKeyResolving();
    static void SetStringTableKeyResolving(bool on);

    // The container version text of the instance; null without an instance or
    // when the text is empty.
    static const char* GetContainerVersionText();
    static void SetContainerVersionText(const char* text);

    int32_t m_VersionCode = kDefaultVersionCode;
    int32_t m_Compatibility = kDefaultCompatibility;
    QanZString m_ContainerVersionText;
    QanGEnvironment m_Environment;
};
