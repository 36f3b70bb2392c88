#pragma once
// The shooting facts a develop-parameter set was made for: camera name, ISO
// speed, exposure time, F number, focal length, subject distance, lens and
// camera texts, two rectangles and the file kind. The section "APPENDIX" of a
// parameter file stores the first few; the rest is filled for an opened image.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qang/param/QanGDPTypeDefine.h"

class QanZIniFileIO;

class QanGDevelopParamAppendix : public QanZObjContents, public QanGDPTypeDefine {
public:
    // File kind of the maker's own RAW format.
    static constexpr int32_t kFileKindMorvalexRaw = 111;

    QanGDevelopParamAppendix() = default;
    QanGDevelopParamAppendix(const QanGDevelopParamAppendix& other);
    QanGDevelopParamAppendix& operator=(const QanGDevelopParamAppendix& other);
    ~QanGDevelopParamAppendix() override = default;

    // A new copy, null when memory is short.
    QanGDevelopParamAppendix* Dup() const;
    // Texts equal, reals within the relative tolerance, flag, rectangles and
    // file kind equal.
    bool IsEqual(const QanGDevelopParamAppendix& other) const;
    bool IsNotEqual(const QanGDevelopParamAppendix& other) const { return !IsEqual(other); }
    // Empties the texts, zeroes ISO, exposure, F number, flag and rectangles;
    // focal length, subject distance and file kind stay. 0.
    int16_t Clear();

    // Getters of texts: -1 (out untouched) when the text is empty, else 0.
    int16_t GetCameraName(QanZString* out) const { return GetText(m_CameraName, out); }
    int16_t GetLensID(QanZString* out) const { return GetText(m_LensID, out); }
    int16_t GetMake(QanZString* out) const { return GetText(m_Make, out); }
    int16_t GetModel(QanZString* out) const { return GetText(m_Model, out); }
    int16_t GetLensMake(QanZString* out) const { return GetText(m_LensMake, out); }
    int16_t GetLensModel(QanZString* out) const { return GetText(m_LensModel, out); }
    // Setters of texts: null empties; 0.
    int16_t SetCameraName(const char* text) { return SetText(m_CameraName, text); }
    int16_t SetLensID(const char* text) { return SetText(m_LensID, text); }
    int16_t SetMake(const char* text) { return SetText(m_Make, text); }
    int16_t SetModel(const char* text) { return SetText(m_Model, text); }
    int16_t SetLensMake(const char* text) { return SetText(m_LensMake, text); }
    int16_t SetLensModel(const char* text) { return SetText(m_LensModel, text); }

    // Getters of reals: -1 (out untouched) when the value is not above 0 or out
    // is null, else 0. Setters store values above 0, anything else (NaN too) as 0.
    int16_t GetISO(double* out) const { return GetReal(m_ISO, out); }
    int16_t GetExposureTime(double* out) const { return GetReal(m_ExposureTime, out); }
    int16_t GetFNumber(double* out) const { return GetReal(m_FNumber, out); }
    int16_t GetFocalLength(double* out) const { return GetReal(m_FocalLength, out); }
    int16_t GetSubjectDistance(double* out) const { return GetReal(m_SubjectDistance, out); }
    int16_t SetISO(double v) { return SetReal(m_ISO, v); }
    int16_t SetExposureTime(double v) { return SetReal(m_ExposureTime, v); }
    int16_t SetFNumber(double v) { return SetReal(m_FNumber, v); }
    int16_t SetFocalLength(double v) { return SetReal(m_FocalLength, v); }
    int16_t SetSubjectDistance(double v) { return SetReal(m_SubjectDistance, v); }

    bool IsTiffJpegDevelop() const { return m_bTiffJpegDevelop; }
    int16_t SetTiffJpegDevelop(int32_t flag)
    {
        m_bTiffJpegDevelop = (flag & 0xFF) != 0;
        return 0;
    }
    // -1 when out is null or the rectangle is empty.
    int16_t GetImageRect(QanZRect* out) const;
    int16_t SetImageRect(const QanZRect* rect);
    int16_t GetCropRect(QanZRect* out) const;
    int16_t SetCropRect(const QanZRect* rect);

    // Section "APPENDIX": without it Clear; else the camera name, the four reals
    // (one number above 0, else 0), the flag and the file-kind word. 0.
    int16_t Read(QanZIniFileIO* file);
    // Section "APPENDIX" with the members set; 0 or the first failing code.
    int16_t Write(QanZIniFileIO* file) const;

    QanZString m_CameraName;
    double m_ISO = 0.0;
    double m_ExposureTime = 0.0;
    double m_FNumber = 0.0;
    double m_FocalLength = 0.0;
    bool m_bTiffJpegDevelop = false;
    double m_SubjectDistance = 0.0;
    QanZString m_LensID;
    QanZString m_Make;
    QanZString m_Model;
    QanZString m_LensMake;
    QanZString m_LensModel;
    QanZRect m_ImageRect;
    QanZRect m_CropRect;
    int32_t m_FileKindID = -1;

private:
    static int16_t GetText(const QanZString& text, QanZString* out);
    static int16_t SetText(QanZString& text, const char* value);
    static int16_t GetReal(double value, double* out);
    static int16_t SetReal(double& member, double value);
};
