#pragma once
// The maker note of the maker's compact cameras (two models): "Kestu" and three
// zero bytes, then an IFD whose value offsets count from the file's TIFF header.
// Typed readers of its tags, the model type, the image setting as a mode
// number, the colour matrices and the white-balance calibration of the models.
// The two model names are settings (SetModelNames).
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvex.h"
#include "qanbasiclibs/qanz/math/QanZMatrix.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifWithMakerNote.h"

class QanZWBCalc;

class QanZTiffExifKestu : public QanZTiffExifWithMakerNote {
public:
    static constexpr int32_t kKindKestu = 180;

    QanZTiffExifKestu();
    explicit QanZTiffExifKestu(const QanZTiffExif& source);
    QanZTiffExifKestu(const QanZTiffExifKestu& other);
    ~QanZTiffExifKestu() override;

    QanZTiffExif* Clone() const override;
    int32_t GetKind() override;
    virtual int16_t CopyFrom(const QanZTiffExifWithMakerNote& other);

    // --- Header ---------------------------------------------------------------------
    static int32_t CheckMakerNoteHeader(const uint8_t* bytes, int32_t length);
    int32_t IsMakerNoteHeader(const uint8_t* bytes, int32_t length) override;
    int32_t GetMakerNoteHeaderSize() override;
    int16_t WriteMakerNoteHeader(uint8_t* destination) override;
    // The MakerNote tag of this maker note, offsets shifted by the TIFF header's
    // position.
    int16_t BuildMakerNoteTag(QanZTiffExifTag& tag);

    // --- Creation and identification ----------------------------------------------------
    // A new model (owned by the caller) with the source's IFDs and its parsed
    // maker note, read inside the MakerNote bytes in the source's byte order;
    // null when there is none or it cannot be read.
    static QanZTiffExifKestu* CreateFromMakerNote(QanZTiffExif* source);
    // The names of the first and the second model (compared after trimming,
    // case-sensitively); set at start-up.
    static void SetModelNames(const char* first, const char* second);
    // 1 or 2 from UniqueCameraModel, else Model, of IFD 0; *modelTag (optional)
    // receives 1 when Model was used. -1 for neither model.
    int16_t GetModelType(int32_t* type, uint8_t* modelTag);
    int16_t GetCameraType(int32_t* type);
    int32_t GetCameraTypeValue();

    // --- Tag readers (exact counts; -1 with the outputs untouched otherwise) -----------
    int16_t GetTag1001(uint32_t* value);
    int16_t GetTag1003(int32_t* value);
    int16_t GetTag1004(int32_t* value0, int32_t* value1);
    int16_t GetTag1006(uint32_t* value);
    int16_t GetTag1007(int32_t* value);
    int16_t GetTag100A(int32_t* value);
    int16_t GetTag100B(double* value);
    int16_t GetTag100C(double* value);
    int16_t GetTag100E(int32_t* value);
    int16_t GetTag100F(int32_t* value);
    int16_t GetTag1010(int32_t* value);
    int16_t GetTag1012(uint32_t* value);
    int16_t GetTag1013(uint32_t* value);
    int16_t GetTag1014(uint32_t* value);
    int16_t GetTag1015(int32_t* value);
    int16_t GetTag1016(int32_t* value);
    int16_t GetTag1019(uint8_t* flag);
    int16_t GetTag1021(int32_t* value);
    int16_t GetTag1022(int32_t* value);
    int16_t GetTag1307(uint32_t* kelvin);
    int16_t GetTag1705(uint8_t* flag);
    int16_t GetTag1806(int32_t* value);

    // White-balance gain pairs (two LONG tags / 1024).
    int16_t GetWBGains1300(double* red, double* blue);
    // Optional outputs; the failing lookup's own code.
    int16_t GetWBGains1304(double* red, double* blue);
    int16_t GetWBGains1309(double* red, double* blue);
    int16_t GetWBGains130B(double* red, double* blue);
    int16_t GetWBGains130D(double* red, double* blue);
    int16_t GetWBGains130F(double* red, double* blue);
    int16_t GetWBGains1311(double* red, double* blue);
    int16_t GetWBGains1313(double* red, double* blue);
    int16_t GetWBGains1315(double* red, double* blue);
    int16_t GetWBGains1317(double* red, double* blue);
    int16_t GetWBGains1319(double* red, double* blue);
    int16_t GetWBGains131B(double* red, double* blue);
    int16_t GetWBGains131D(double* red, double* blue);
    // The gain pair with the preset's fixed target; -1 (gains written) for a model
    // type other than 1 and 2.
    int16_t GetWBPreset1309(double* red, double* blue, double* temperature, double* offset, int32_t modelType);
    int16_t GetWBPreset130B(double* red, double* blue, double* temperature, double* offset, int32_t modelType);
    int16_t GetWBPreset130D(double* red, double* blue, double* temperature, double* offset, int32_t modelType);
    int16_t GetWBPreset130F(double* red, double* blue, double* temperature, double* offset, int32_t modelType);
    int16_t GetWBPreset1311(double* red, double* blue, double* temperature, double* offset, int32_t modelType);
    int16_t GetWBPreset1313(double* red, double* blue, double* temperature, double* offset, int32_t modelType);
    int16_t GetWBPreset1315(double* red, double* blue, double* temperature, double* offset, int32_t modelType);
    int16_t GetWBPreset1317(double* red, double* blue, double* temperature, double* offset, int32_t modelType);
    int16_t GetWBPreset131B(double* red, double* blue, double* temperature, double* offset, int32_t modelType);

    // --- Derived values -------------------------------------------------------------------
    // The image setting (tag 0x1010) as a mode number.
    int16_t GetModePrmNo(uint32_t* mode);
    // The colour matrix of a mode; the converted output is F × M with the
    // camera's sRGB-to-Adobe-RGB factor F. Mode 19 takes the filter effect (0 to
    // 8; another gives -10002).
    int16_t GetColorMatrix(int32_t mode, int32_t filterEffect, int32_t flag, QanZMatrix3* matrix,
                           QanZMatrix3* converted);
    // The calibration the white-balance calculator of these cameras is set up
    // with: the fixed primaries, the reference (point 2) and three points, those
    // of the second model replaced by its gain pairs. -10007 without an output,
    // -10002 without a source of camera type 30 or 31.
    static int16_t GetWBCalibration(QanZTiffExifKestu* source, QanZTiffExifTorvex::WBCalibration* out);
    // Gives calc that calibration: the calculator's result; -10007 without a
    // calculator, -10002 without a usable source.
    static int16_t SetUpWBCalc(QanZTiffExifKestu* source, QanZWBCalc* calc);

    uint8_t m_bModelTypeKnown = 0;
    int32_t m_nModelType = 0;

private:
    template <class T>
    int16_t ReadShort(uint16_t id, T* value);
    template <class T>
    int16_t ReadLong(uint16_t id, T* value);
    int16_t ReadRational(uint16_t id, double* value);
    int16_t ReadGainPair(uint16_t red, uint16_t blue, double* r, double* b);
    int16_t ReadPreset(uint16_t red, uint16_t blue, double temperature, double offset, double* r, double* b,
                       double* t, double* o, int32_t modelType);
};
