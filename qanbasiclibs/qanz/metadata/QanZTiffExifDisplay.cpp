// Exif values as the short texts of the shooting-information panels: the number
// formatters and the text operations of the metadata object, in English and
// Japanese.
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"

namespace {

constexpr double kAbsent = QanZTiffExifBasicFunctions::kAbsentValue;

// "YYYY:MM:DD HH:MM:SS"
constexpr int32_t kExifDateLength = 19;

// Nominal F-numbers of whole, third and half stops: four columns per whole APEX
// step (whole, third, half, two thirds), the next step's whole stop closing each row.
constexpr double kApexFNumbers[37] = {1.0, 1.1, 1.2, 1.2, 1.4, 1.6, 1.7, 1.8, 2.0, 2.2, 2.4, 2.5, 2.8,
                                      3.2, 3.5, 3.5, 4.0, 4.5, 4.5, 5.0, 5.6, 6.3, 6.7, 7.1, 8.0, 9.0,
                                      9.5, 10,  11,  13,  13,  14,  16,  18,  19,  20,  22};

// A text of an enumerated value in both languages.
struct ValueText {
    int32_t value;
    const char* english;
    const char* japanese;
};

constexpr ValueText kProgramTexts[] = {
    {1, "Manual", "マニュアル"},
    {2, "Normal program", "ノーマルプログラム"},
    {3, "Aperture program", "絞り優先"},
    {4, "Shutter priority", "シャッター速度優先"},
    {5, "Creative program", "被写界深度優先プログラム"},
    {6, "Action program", "高速シャッター優先プログラム"},
    {7, "Portrait mode", "ポートレイトモード"},
    {8, "Landscape mode", "風景写真モード"},
};

constexpr ValueText kMeteringTexts[] = {
    {1, "Average", "平均測光"},
    {2, "Center weighted average", "中央重点平均測光"},
    {3, "Spot", "スポット測光"},
    {4, "Multi spot", "マルチスポット測光"},
    {5, "Pattern", "パターン測光"},
    {6, "Partial", "部分測光"},
    {255, "Other", "特殊測光"},
};

constexpr ValueText kFlashTexts[] = {
    {0, "Not fire", "非発光"},
    {1, "Fire", "発光"},
    {5, "Fire/No return", "発光(リターンなし)"},
    {7, "Fire/Retern", "発光(リターンあり)"},
};

// The status column: every Japanese text takes six columns.
constexpr ValueText kFlashStatusTexts[] = {
    {0, "Not fire", "非発光"},
    {1, "Fire", "発光  "},
    {5, "Fire/No return", "発光NG"},
    {7, "Fire/Return", "発光OK"},
};

struct ValueKey {
    int32_t value;
    const char* key;
};

// Keys that the user-interface string table resolves to texts.
constexpr ValueKey kFlashKeys[] = {
    {0, "<@KRS_QANZ_EXIF_FLASH_OFF@>"},
    {1, "<@KRS_QANZ_EXIF_FLASH_ON@>"},
    {5, "<@KRS_QANZ_EXIF_FLASH_ON_NODETECT@>"},
    {7, "<@KRS_QANZ_EXIF_FLASH_ON_DETECT@>"},
};
constexpr const char* kFlashUnknownKey = "<@KRS_QANZ_EXIF_FLASH_UNKNOWN@>";
// An absent flash keeps the status column's width.
constexpr const char* kFlashAbsentColumn = "      ";

// The column abbreviations of the exposure programs 1 to 8.
constexpr const char* kProgramAbbreviations[9] = {"   ", "Manual    ", "P  ", "Av ", "Tv ",
                                                  "Cre", "Act", "Por", "Lan"};

template <size_t N>
QanZString TableText(const ValueText (&table)[N], int32_t value, bool english, const char* unknownEnglish,
                     const char* unknownJapanese)
{
    for (const ValueText& row : table) {
        if (row.value == value)
            return QanZString(english ? row.english : row.japanese);
    }
    return QanZString(english ? unknownEnglish : unknownJapanese);
}

// Texts of an enumerated field: empty when absent (-1), "Unknown" for a value no
// row names.
template <size_t N>
QanZString EnumText(const ValueText (&table)[N], int32_t value, bool english)
{
    if (value == -1)
        return QanZString();
    return TableText(table, value, english, "Unknown", "不明");
}

} // namespace

// --- Number formatters --------------------------------------------------------------

double QanZTiffExifBasicFunctions::ApexToFNumber(const double* av)
{
    if (!av || *av == kAbsent)
        return kAbsent;
    const double v = *av;
    // Up to 9.001 every index stays inside the table.
    if (v < 0.0 || v > 9.001)
        return std::pow(2.0, v / 2.0);
    const int32_t whole = static_cast<int32_t>(std::floor(v));
    const double fraction = v - whole;
    int32_t column = -1;
    if (fraction >= 0.999)
        column = 4;
    else if (fraction <= 0.001)
        column = 0;
    else if (fraction >= 0.332 && fraction <= 0.376)
        column = 1;
    else if (fraction >= 0.475 && fraction <= 0.525)
        column = 2;
    else if (fraction >= 0.624 && fraction <= 0.667)
        column = 3;
    if (column < 0)
        return std::pow(2.0, v / 2.0);
    return kApexFNumbers[4 * whole + column];
}

QanZString QanZTiffExifBasicFunctions::FormatExposureTime(double x, int32_t style, bool oneDecimalForLong)
{
    const bool compact = style >= 1 && style <= 5;
    QanZString text;
    if (x < 0.334)
        text.Format(compact ? "1/%.0f" : "1/%-5.0f", 1.0 / x);
    else if (x < 0.999)
        text.Format(compact ? "1/%.1f  " : "1/%-3.1f  ", 1.0 / x);
    else if (x < 9.99)
        text.Format(compact ? "%.1fsec" : "%-3.1f sec", x);
    else if (oneDecimalForLong) // also a value that is not a number
        text.Format(compact ? "%.1fsec" : "%-3.1f sec", x);
    else
        text.Format(compact ? "%.0fsec" : "%-3.0f sec", x);
    return text;
}

QanZString QanZTiffExifBasicFunctions::FormatFNumber(double x, int32_t style)
{
    QanZString text;
    if (style != 0 && style != 1)
        return text;
    const bool padded = style == 0;
    if (x < 1.0)
        text.Format(padded ? "F%-4.2f" : "F%.2f", x);
    else if (x < 10.0)
        text.Format(padded ? "F%-4.1f" : "F%.1f", x);
    else
        text.Format(padded ? "F%-4.0f" : "F%.0f", x);
    return text;
}

QanZString QanZTiffExifBasicFunctions::FormatExposureBias(double x)
{
    QanZString text;
    if (x == 0.0)
        text = " 0.0EV";
    else if (x > 0.0)
        text.Format("+%3.1fEV", x);
    else
        text.Format("-%3.1fEV", -x);
    return text;
}

double QanZTiffExifBasicFunctions::ParseNumberAfterFirstChar(const QanZString& text)
{
    if (text.GetLength() < 2)
        return 0.0;
    const char* p = text.GetText() + 1;
    const char* end = text.GetText() + text.GetLength();
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    double value = 0.0;
    if (std::from_chars(p, end, value).ec != std::errc())
        return 0.0;
    return negative ? -value : value;
}

// --- Text operations of the metadata object ------------------------------------------------

QanZString QanZTiffExif::GetExposureTimeText(int32_t style)
{
    const double v = GetExposureTime();
    return v > 0.0 ? FormatExposureTime(v, style, false) : QanZString();
}

QanZString QanZTiffExif::GetFNumberText(bool, int32_t style)
{
    const double v = GetFNumber();
    return v > 0.0 ? FormatFNumber(v, style) : QanZString();
}

QanZString QanZTiffExif::GetExposureProgramText(bool english)
{
    return EnumText(kProgramTexts, GetExposureProgram(), english);
}

QanZString QanZTiffExif::GetISOSpeedText()
{
    const int32_t iso = GetISO();
    QanZString text;
    if (iso > 0)
        text.Format("ISO%-4.0f", static_cast<double>(iso));
    return text;
}

QanZString QanZTiffExif::DateText(const QanZString& date, bool original)
{
    if (date.GetLength() != kExifDateLength)
        return QanZString();
    std::string text(date.GetText(), kExifDateLength);
    if (text[4] == ':' && text[7] == ':') {
        text[4] = '/';
        text[7] = '/';
    }
    const QanZString subSeconds = original ? GetSubSecTimeOriginal() : GetSubSecTimeDigitized();
    if (!subSeconds.IsEmpty())
        text += std::string(".") + subSeconds.GetText();
    return QanZString(text.c_str());
}

QanZString QanZTiffExif::GetDateTimeOriginalText()
{
    return DateText(GetDateTimeOriginal(), true);
}

QanZString QanZTiffExif::GetDateTimeDigitizedText()
{
    return DateText(GetDateTimeDigitized(), false);
}

QanZString QanZTiffExif::GetShootingDateText()
{
    return GetDateTimeOriginalText();
}

QanZString QanZTiffExif::GetShutterSpeedText(int32_t style)
{
    const double v = GetShutterSpeedValue();
    if (v == kAbsent)
        return QanZString();
    // A value far outside any camera's (a saturated -2^31/1) has no time to show.
    const double seconds = std::pow(2.0, -v);
    return std::isfinite(seconds) && seconds > 0.0 ? FormatExposureTime(seconds, style, false) : QanZString();
}

QanZString QanZTiffExif::GetApertureValueText(bool, int32_t style)
{
    const double v = GetApertureValue();
    return v != kAbsent ? FormatFNumber(ApexToFNumber(&v), style) : QanZString();
}

QanZString QanZTiffExif::GetExposureBiasText(bool)
{
    const double v = GetExposureBiasValue();
    return v != kAbsent ? FormatExposureBias(v) : QanZString();
}

QanZString QanZTiffExif::GetSubjectDistText()
{
    const double v = GetSubjectDistance();
    QanZString text;
    if (v != kAbsent)
        text.Format(v < 10.0 ? "%4.2fm" : "%4.1fm", v);
    return text;
}

QanZString QanZTiffExif::GetMeteringModeText(bool english)
{
    return EnumText(kMeteringTexts, GetMeteringMode(), english);
}

QanZString QanZTiffExif::GetFlashText(bool english)
{
    return EnumText(kFlashTexts, GetFlash(), english);
}

QanZString QanZTiffExif::GetFocalLengthText()
{
    const double v = GetFocalLength();
    QanZString text;
    if (v > 0.0)
        text.Format(v < 10.0 ? "%-4.2fmm" : v < 100.0 ? "%-4.1fmm" : "%-4.0fmm", v);
    return text;
}

QanZString QanZTiffExif::GetExposureTimeSecondsText(int32_t style)
{
    const double v = GetExposureTimeSeconds();
    return v > 0.0 ? FormatExposureTime(v, style, false) : QanZString();
}

QanZString QanZTiffExif::GetFNumberValueText(bool, int32_t style)
{
    const double v = GetFNumberValue();
    return v > 0.0 ? FormatFNumber(v, style) : QanZString();
}

QanZString QanZTiffExif::GetExposureText(int32_t style)
{
    QanZString text;
    const QanZString fNumber = GetFNumberValueText(style != 0, 0);
    if (fNumber.IsEmpty())
        text += "      ";
    else
        text += fNumber + " ";
    const QanZString time = GetExposureTimeSecondsText(style);
    if (time.IsEmpty())
        text += "       ";
    else
        text += time + " ";
    return text;
}

QanZString QanZTiffExif::GetProgramAndBiasText(bool)
{
    const int32_t program = GetExposureProgram();
    QanZString text(kProgramAbbreviations[program >= 1 && program <= 8 ? program : 0]);
    if (program == 1)
        return text;
    const double bias = GetExposureBiasValue();
    if (bias != 0.0 && bias >= -9.9 && bias <= 9.9)
        text += FormatExposureBias(bias);
    else
        text += "       ";
    return text;
}

QanZString QanZTiffExif::GetCameraNameText()
{
    QanZString make;
    QanZString model;
    GetMake(make, 0);
    GetModel(model, 0);
    if (make.IsEmpty())
        return model;
    if (model.IsEmpty())
        return make;
    const int32_t makeLength = make.GetLength();
    if (model.GetLength() > makeLength && QanZString::StrNICmp(model.GetText(), make.GetText(), makeLength) == 0)
        return model;
    return make + " " + model;
}

QanZString QanZTiffExif::GetFlashStatusText(bool english)
{
    const int32_t flash = GetFlash();
    if (flash == -1)
        return QanZString(kFlashAbsentColumn);
    return TableText(kFlashStatusTexts, flash, english, "Unknown", "不明  ");
}

QanZString QanZTiffExif::GetFlashStatusKey()
{
    const int32_t flash = GetFlash();
    if (flash == -1)
        return QanZString(kFlashAbsentColumn);
    for (const ValueKey& row : kFlashKeys) {
        if (row.value == flash)
            return QanZString(row.key);
    }
    return QanZString(kFlashUnknownKey);
}

QanZString QanZTiffExif::GetFocalLengthDisplayText()
{
    return GetFocalLengthText();
}
