#pragma once
// Texts of values that no single tag gives: an exposure time as a shutter-speed
// fraction, focal lengths and F-numbers of a lens description, and the list of
// standard shutter speeds with their texts. The model's lens text and APEX
// values are members of QanZTiffExif.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifBasicFunctions.h"

// The exposure time as its standard fraction (ExposureTimeToRational with the
// table set, null for the built-in one): whole seconds "n"; "1/d", or the prefix
// and d with usePrefix; tenths "n<separator>t" with a comma for a null separator;
// "Bulb" for 1/0; empty for anything else (a time not above 0). Returns out.
QanZString& QanZFormatExposureFraction(QanZString& out, double seconds, const QanZTiffExifShutterSpeedTables* tables,
                                       bool usePrefix, const QanZString& prefix, const char* decimalSeparator);
// A focal length or F-number with one decimal, rounded at the second; above 12
// a whole number shows no decimal ("18", "18.4", "10.0", "12"). Returns out.
QanZString& QanZFormatLensValue(QanZString& out, double value);
// "18-55mm F/3.5-5.6", "50mm F/1.4", or the focal part alone when either
// F-number is not above 0; -1 with out unchanged when a focal length is not
// above 0.
int16_t QanZFormatLensSpec(QanZString& out, double minFocal, double maxFocal, double minF, double maxF);
// The 70 standard shutter speeds, from 1/16000 to 30 s, as rationals and texts;
// nothing happens when either buffer is null.
void QanZMakeShutterSpeedTable(QanZBuffer<QanZTiffExifRational>* rationals, QanZBuffer<QanZString>* texts);
