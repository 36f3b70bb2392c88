#pragma once
// Texts that parameter files carry besides the groups: the producing
// software's identification (section [SOFTWARE]) and the two marker values of
// the section reader and writer.
#include "qanbasiclibs/qanz/core/QanZString.h"

// A value equal to this marks its key for deletion.
inline constexpr const char* kQanGDPDeleteMarker = "!!!DELETETHISDATA!!!";
// A value equal to this stands for the default value.
inline constexpr const char* kQanGDPDefaultMarker = "!!!DEFAULTDATA!!!";

// The four identification texts; null when empty (nothing is then written).
const char* QanGDPGetSoftwareVersion();
const char* QanGDPGetSoftwareSerial();
const char* QanGDPGetSoftwareProductName();
const char* QanGDPGetSoftwareComment();
// Filled by the engine's initialisation; a null text empties its string.
void QanGDPSetSoftwareTexts(const char* version, const char* serial, const char* productName, const char* comment);
