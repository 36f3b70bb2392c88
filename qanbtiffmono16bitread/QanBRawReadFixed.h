#pragma once
// Readers of headerless sensor dumps of fixed geometry: each knows where the data
// starts, the frame size, the bytes of a stored line and how a stored line turns
// into samples. They accept no crop region and do not check the file size: a
// short file shows up as a failing ReadLine.
#include <cstdint>
#include <vector>

#include "qanbtiffmono16bitread/QanBRawReadBase.h"
#include "qanf/develop/QanFDevelopParam.h"
#include "qanf/develop/QanFGamma.h"

// The shared open, read and skip of the fixed-geometry readers.
class QanBRawReadFixed : public QanBRawReadBase {
public:
    int16_t Open(QanZStorage* storage, int32_t* width, int32_t* height, const QanZRect* region, int32_t* left,
                 int32_t* top) override;
    int16_t Close() override;
    const uint16_t* ReadLine() override;
    // Decides and reports the geometry; -1 without storage.
    int16_t GetValidSize(int32_t* width, int32_t* height) override;

protected:
    // Before the geometry is set: positions the storage at the data (nothing by
    // default); 0 or a code.
    virtual int16_t SeekData() { return 0; }
    // The frame size.
    virtual void Geometry(int32_t* width, int32_t* height) = 0;
    virtual int32_t LineBytes() const = 0;
    // The stored line n into the line buffer.
    virtual void Convert(const uint8_t* raw, uint16_t* line) = 0;
    // Before a line is read; 0 or a code (positions bottom-up dumps).
    virtual int16_t BeforeLine(int32_t) { return 0; }

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_LineCounter = 0;
};

class QanBRawReadNikonD1 : public QanBRawReadFixed {
protected:
    int16_t SeekData() override;
    void Geometry(int32_t* width, int32_t* height) override;
    int32_t LineBytes() const override { return m_Width * 3 / 2; }
    void Convert(const uint8_t* raw, uint16_t* line) override;
};

class QanBRawReadFuji : public QanBRawReadFixed {
protected:
    void Geometry(int32_t* width, int32_t* height) override;
    int32_t LineBytes() const override { return m_Width * 2; }
    void Convert(const uint8_t* raw, uint16_t* line) override;
};

// The reader of the maker's first 16-bit dumps, whose reading was never made:
// Open, Close and ReadLine fail.
class QanBTiffMono16BitRead : public QanBRawReadBase {
public:
    int16_t Open(QanZStorage* storage, int32_t* width, int32_t* height, const QanZRect* region, int32_t* left,
                 int32_t* top) override;
    int16_t Close() override;
    const uint16_t* ReadLine() override;
};

class QanBRawReadTorvex : public QanBTiffMono16BitRead {
public:
    // Each sample of the base line times 16 (the base delivers none).
    const uint16_t* ReadLine() override;

private:
};

class QanBRawReadTorvex1 : public QanBRawReadFixed {
protected:
    int16_t SeekData() override;
    void Geometry(int32_t* width, int32_t* height) override;
    int32_t LineBytes() const override { return m_Width * 2; }
    void Convert(const uint8_t* raw, uint16_t* line) override;
};

class QanBRawReadMamiya : public QanBRawReadFixed {
protected:
    int16_t SeekData() override;
    void Geometry(int32_t* width, int32_t* height) override;
    int32_t LineBytes() const override { return m_Width * 2; }
    void Convert(const uint8_t* raw, uint16_t* line) override;
};

class QanBRawReadOlympus : public QanBRawReadFixed {
protected:
    void Geometry(int32_t* width, int32_t* height) override;
    int32_t LineBytes() const override { return m_Width * 2; }
    void Convert(const uint8_t* raw, uint16_t* line) override;
};

// The camera's 2048-byte header is kept for the shot record.
class QanBRawReadKyocera : public QanBRawReadFixed {
public:
    static constexpr int32_t kHeaderBytes = 2048;

    int32_t GetMakerCode() override { return 70; }
    // Seeks forward n lines.
    int16_t SkipLines(int32_t n) override;
    // The shot record of the header kept from the last Open; 0.
    int16_t GetShotInfo(_QanFShotInfo* info) const;
    // The shot record of a 2048-byte header.
    static void ParseShotInfo(const uint8_t* header, _QanFShotInfo* info);

protected:
    int16_t SeekData() override;
    void Geometry(int32_t* width, int32_t* height) override;
    int32_t LineBytes() const override { return m_Width * 3 / 2; }
    void Convert(const uint8_t* raw, uint16_t* line) override;

    uint8_t m_Header[kHeaderBytes] = {};
};

class QanBRawReadKyocera16 : public QanBRawReadFixed {
protected:
    int16_t SeekData() override;
    void Geometry(int32_t* width, int32_t* height) override;
    int32_t LineBytes() const override { return m_Width * 2; }
    void Convert(const uint8_t* raw, uint16_t* line) override;
};

class QanBRawReadSanyo : public QanBRawReadFixed {
protected:
    int16_t SeekData() override;
    void Geometry(int32_t* width, int32_t* height) override;
    int32_t LineBytes() const override { return m_Width * 2; }
    void Convert(const uint8_t* raw, uint16_t* line) override;
};

// Lines stored bottom-up; the frame size follows the file size.
class QanBRawReadCheez : public QanBRawReadFixed {
protected:
    void Geometry(int32_t* width, int32_t* height) override;
    int32_t LineBytes() const override { return m_Width + 4; }
    void Convert(const uint8_t* raw, uint16_t* line) override;
    int16_t BeforeLine(int32_t n) override;
};

class QanBRawReadChinon : public QanBRawReadFixed {
protected:
    int16_t SeekData() override;
    void Geometry(int32_t* width, int32_t* height) override;
    int32_t LineBytes() const override { return m_Width * 2 + 4; }
    void Convert(const uint8_t* raw, uint16_t* line) override;
};

class QanBRawReadPanasonic0 : public QanBRawReadFixed {
protected:
    int16_t SeekData() override;
    void Geometry(int32_t* width, int32_t* height) override;
    int32_t LineBytes() const override { return m_Width * 2; }
    void Convert(const uint8_t* raw, uint16_t* line) override;
};

// Three bytes per pixel; the first byte through a gamma table.
class QanBRawReadRGB : public QanBRawReadFixed {
public:
    int32_t GetMakerCode() override { return 1000; }
    int16_t Open(QanZStorage* storage, int32_t* width, int32_t* height, const QanZRect* region, int32_t* left,
                 int32_t* top) override;
    virtual int16_t SetGamma(double gamma);
    virtual int16_t SetSize(int32_t width, int32_t height);

protected:
    void Geometry(int32_t* width, int32_t* height) override;
    int32_t LineBytes() const override { return m_Width * 3; }
    void Convert(const uint8_t* raw, uint16_t* line) override;

    double m_Gamma = 1.0;
    int32_t m_SizeWidth = 0;
    int32_t m_SizeHeight = 0;
    QanFGammaDecode8 m_Table;
};
