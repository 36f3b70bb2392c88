#pragma once
// The per-maker raw readers: each is handed an open storage, works out the sensor
// geometry and returns the sensor data one line at a time as 16-bit samples, one
// per photosite, every line starting with the red/green or green/blue pair of an
// RGGB mosaic. A reader may fill the line developer's block from the file's own
// camera data; otherwise the host does.
#include <cstdint>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/math/QanZMatrix.h"

class QanBRawReadParam;
class QanZStorage;
class QanZTiffExif;
struct _QanFDevelopParam;

class QanBRawReadBase {
public:
    // Result code of the storage operations without a storage.
    static constexpr int16_t kErrNoStorage = -10001;

    QanBRawReadBase() = default;
    // Returns the storage to its base offset; the storage stays the host's.
    virtual ~QanBRawReadBase();
    QanBRawReadBase(const QanBRawReadBase&) = delete;
    QanBRawReadBase& operator=(const QanBRawReadBase&) = delete;

    // Attaches storage and prepares reading from the first line. region (right
    // and bottom exclusive) asks for a crop; readers without crop refuse one with
    // -1. width and height receive the line size and count, left and top (may be
    // null) the crop origin.
    virtual int16_t Open(QanZStorage* storage, int32_t* width, int32_t* height, const QanZRect* region,
                         int32_t* left, int32_t* top);
    virtual int16_t Close();
    // The next line, valid until the next call; null on a read failure or
    // without storage.
    virtual const uint16_t* ReadLine();
    virtual int16_t SkipLines(int32_t n);
    virtual int16_t GetValidSize(int32_t* width, int32_t* height);
    // The full sensor size before cropping.
    virtual int16_t GetRawSize(int32_t* width, int32_t* height);
    virtual int32_t GetMakerCode();
    // Fills record from param (never changed) and the file's camera data: 0 when
    // complete; anything else lets the host set the record up. matrixKind
    // receives -1 or the camera matrix used (0, 1 or 2).
    virtual int16_t MakeUpParam(_QanFDevelopParam* record, const QanBRawReadParam& param, int32_t* matrixKind);

    // --- Storage helpers: positions count from the base offset --------------------------
    void SetStorage(QanZStorage* storage);
    void ReleaseStorage();
    bool HasStorage() const { return m_pStorage != nullptr; }
    // Origin 1 from the base offset, 2 back from the end, 3 from the position.
    int16_t Seek(int32_t offset, int32_t origin);
    // The storage's code, -1 when fewer than count bytes came; read (may be null)
    // receives the bytes delivered.
    int16_t Read(void* buffer, int32_t count, int32_t* read);
    int32_t GetPos();

    QanZStorage* m_pStorage = nullptr;
    int32_t m_BaseOffset = 0;

protected:
    // Attaches storage for an Open, closing what was open: -1 without storage.
    int16_t AttachStorage(QanZStorage* storage);
    // The same for readers of whole frames: a region is refused (-1), left and
    // top are 0.
    int16_t AttachWholeFrame(QanZStorage* storage, const QanZRect* region, int32_t* left, int32_t* top);
    // Frees the line buffers and hands the storage back; 0.
    int16_t CloseBuffers();
    // Writes a size to the out-pointers that are given.
    static void PutSize(int32_t* width, int32_t* height, int32_t w, int32_t h);

    // One line of samples, and the bytes it is made from.
    std::vector<uint16_t> m_Line;
    std::vector<uint8_t> m_Raw;
};

// The camera data that the basic develop set-up of the CRW, MRW and NEF readers
// starts from.
struct QanBRawReadCameraData {
    double GainR = 1.0;
    double GainB = 1.0;
    double Brightness = 1.0;
    QanZMatrix3 Matrix = QanZMatrix3::Unit();
    uint16_t BlackLevels[4] = {0, 0, 0, 0};
};

// The basic develop set-up: white balance, brightness and colour from param and
// the camera data, black-clip input curves up to 4095, the standard matrix and
// detail values, then the user's settings on top.
int16_t QanBRawReadMakeUpBasic(_QanFDevelopParam* record, const QanBRawReadParam& param, int32_t* matrixKind,
                               const QanBRawReadCameraData& camera, uint8_t colorDiffScale);
// Its white-balance and brightness steps on the work record: method 0 unit, 2
// the record's ratios, 3 the ratios times the camera's, others the camera's;
// stored back as method 2. r, b and f receive the gains and the factor.
void QanBRawReadTakeWBAndBrightness(QanBRawReadParam& work, double cameraR, double cameraB, double cameraBrightness,
                                    double* r, double* b, double* f);
// Its record step: white level, input curves (0, 0), (black, 0), (white, white)
// (sample 0 on black level 3, sample 1 on level 1, sample 2 on level 0), the
// factors, the standard matrix and detail values with matrix m, gammas g.
void QanBRawReadFillRecord(_QanFDevelopParam* record, const uint16_t black[4], int32_t white, double r, double b,
                           double f, const QanZMatrix3& m, double gamma, uint8_t colorDiffScale, int32_t rdUseLevel);

// The colour-filter phase of a file: 0 red-green/green-blue, 1 green-red/blue-
// green, 2 green-blue/red-green, 3 blue-green/green-red; 0 for any other pattern
// or none. Sub-IFD n's pattern when it has one, else the Exif pattern.
int32_t QanBRawReadGetCFAPhase(QanZTiffExif& exif, int32_t subIFD);

// Unpacks whole 12-bit big-endian pairs (bytes a, b, c give (a << 4) | (b >> 4)
// and ((b & 15) << 8) | c) of bytes into out: pairs = count / 2.
void QanBRawReadUnpack12(const uint8_t* bytes, uint16_t* out, int32_t count);
