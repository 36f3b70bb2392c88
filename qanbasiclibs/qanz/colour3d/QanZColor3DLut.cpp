#include "qanbasiclibs/qanz/colour3d/QanZColor3DLut.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "qanbasiclibs/qany/storage/QanZStorage.h"

namespace {

// The loops of one channel's pass: the axis each of outer, middle and inner
// runs along.
constexpr int kPassAxes[3][3] = {{0, 1, 2}, {1, 0, 2}, {2, 1, 0}};

uint16_t& Channel(_QANZPIXEL48& p, int c)
{
    return c == 0 ? p.B : (c == 1 ? p.G : p.R);
}

uint16_t Get(const _QANZPIXEL48& p, int c)
{
    return c == 0 ? p.B : (c == 1 ? p.G : p.R);
}

class PayloadReader {
public:
    PayloadReader(const uint8_t* data, int64_t size, bool big) : m_Data(data), m_Size(size), m_Big(big) {}

    bool Bytes(int n, uint32_t* v)
    {
        if (m_Size - m_Pos < n)
            return false;
        uint32_t x = 0;
        for (int i = 0; i < n; ++i) {
            const uint32_t b = m_Data[m_Pos + (m_Big ? i : n - 1 - i)];
            x = (x << 8) | b;
        }
        m_Pos += n;
        *v = x;
        return true;
    }
    bool Int32(int32_t* v)
    {
        uint32_t x = 0;
        if (!Bytes(4, &x))
            return false;
        *v = static_cast<int32_t>(x);
        return true;
    }
    // One byte; 0x80: a 16-bit value follows; 0x81: a 32-bit value follows.
    bool VarInt(int32_t* v)
    {
        uint32_t b = 0;
        if (!Bytes(1, &b))
            return false;
        const int32_t s = static_cast<int8_t>(b);
        if (s == -128) {
            if (!Bytes(2, &b))
                return false;
            *v = static_cast<int16_t>(b);
        } else if (s == -127) {
            return Int32(v);
        } else {
            *v = s;
        }
        return true;
    }

private:
    const uint8_t* m_Data;
    int64_t m_Size;
    int64_t m_Pos = 0;
    bool m_Big;
};

class PayloadWriter {
public:
    void Put(uint32_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            m_Bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void VarInt(int32_t v)
    {
        if (v >= -126 && v <= 127) {
            Put(static_cast<uint32_t>(v), 1);
        } else if (v >= -32768 && v <= 32767) {
            Put(0x80, 1);
            Put(static_cast<uint32_t>(v), 2);
        } else {
            Put(0x81, 1);
            Put(static_cast<uint32_t>(v), 4);
        }
    }
    std::vector<uint8_t> m_Bytes;
};

// Type-1 prediction along one channel's pass: each line starts from a base (the
// first value of the line before in the same outer step, or of the first line
// of the outer step before) and extrapolates quadratically along the line.
class LinePredictor {
public:
    explicit LinePredictor(int32_t n) : m_N(n) {}
    int64_t Predict(int32_t middle, int32_t inner)
    {
        if (inner == 0) {
            if (middle == 0)
                m_LineBase = m_OuterBase;
            m_Previous = m_LineBase;
            m_D = m_S = 0;
        }
        return m_Previous + m_D + m_S;
    }
    void Update(int32_t middle, int32_t inner, int64_t v)
    {
        if (inner >= 1) {
            const int64_t d = v - m_Previous;
            if (inner >= 2)
                m_S = d - m_D;
            m_D = d;
        } else {
            m_First = v;
            if (middle == 0)
                m_FirstOfOuter = v;
        }
        m_Previous = v;
        if (inner == m_N - 1) {
            m_LineBase = m_First;
            if (middle == m_N - 1)
                m_OuterBase = m_FirstOfOuter;
        }
    }

private:
    int32_t m_N;
    int64_t m_OuterBase = 0, m_LineBase = 0, m_FirstOfOuter = 0, m_First = 0;
    int64_t m_Previous = 0, m_D = 0, m_S = 0;
};

// Calls f(node index, outer, middle, inner) for every node of channel c's pass.
template <class F>
bool ForPass(int32_t n, int c, F&& f)
{
    const int* axes = kPassAxes[c];
    int32_t a[3] = {0, 0, 0};
    for (a[axes[0]] = 0; a[axes[0]] < n; ++a[axes[0]])
        for (a[axes[1]] = 0; a[axes[1]] < n; ++a[axes[1]])
            for (a[axes[2]] = 0; a[axes[2]] < n; ++a[axes[2]])
                if (!f(a[0] + n * (a[1] + n * a[2]), a))
                    return false;
    return true;
}

// Type-2 predictions of the node at a along each axis from the channel's
// values already known.
void AxisPredictions(const _QANZPIXEL48* nodes, int32_t n, int c, const int32_t a[3], int32_t index, int64_t pred[3])
{
    const int32_t step[3] = {1, n, n * n};
    for (int axis = 0; axis < 3; ++axis) {
        const int64_t u1 = a[axis] >= 1 ? Get(nodes[index - step[axis]], c) : 0;
        const int64_t u2 = a[axis] >= 2 ? Get(nodes[index - 2 * step[axis]], c) : 0;
        pred[axis] = std::max<int64_t>(2 * u1 - u2, 0);
    }
}

int NextAxis(int64_t value, const int64_t pred[3])
{
    const int64_t e0 = std::llabs(value - pred[0]), e1 = std::llabs(value - pred[1]), e2 = std::llabs(value - pred[2]);
    if (e0 < e1)
        return e0 < e2 ? 0 : 2;
    return e1 < e2 ? 1 : 2;
}

} // namespace

QanZColor3DLut::QanZColor3DLut()
{
    m_Nodes.Alloc(kNodeCount, true);
    if (m_Nodes.GetData())
        std::fill(m_Nodes.GetData(), m_Nodes.GetData() + kNodeCount, _QANZPIXEL48{0, 0, 0});
}

QanZColor3DLut::~QanZColor3DLut()
{
    m_Nodes.DeleteFunc();
}

int16_t QanZColor3DLut::DecodeData(QanZStorage* storage, bool bigEndian, int32_t type)
{
    if (!storage || type < 0 || type > 2)
        return -1;
    // The payload, never more than the longest a table can need.
    std::vector<uint8_t> bytes;
    constexpr int32_t kBlock = 65536;
    while (static_cast<int64_t>(bytes.size()) < kMaxPayloadBytes) {
        const size_t at = bytes.size();
        const int32_t want = static_cast<int32_t>(std::min<int64_t>(kBlock, kMaxPayloadBytes - static_cast<int64_t>(at)));
        bytes.resize(at + static_cast<size_t>(want));
        int32_t count = want;
        const int16_t code = storage->Read(bytes.data() + at, &count);
        bytes.resize(at + static_cast<size_t>(std::clamp(count, 0, want)));
        if (code != 0 || count < want)
            break;
    }
    return DecodeBytes(bytes.data(), static_cast<int64_t>(bytes.size()), bigEndian, type);
}

int16_t QanZColor3DLut::DecodeBytes(const uint8_t* data, int64_t size, bool bigEndian, int32_t type)
{
    const int32_t n = m_Cells + 2;
    const int32_t count = GetNodeCount();
    if (!m_Nodes.GetData() || m_Nodes.GetCount() < count)
        return -1;
    // Type 0 has a fixed size; the others may be shorter (zero runs) or longer.
    if (type == 0 && size < 12 + 6 * static_cast<int64_t>(count))
        return -1;
    PayloadReader in(data, size, bigEndian);
    for (int i = 0; i < 3; ++i) {
        int32_t v = 0;
        if (!in.Int32(&v) || v != n)
            return -1;
    }
    _QANZPIXEL48* nodes = m_Nodes.GetData();
    m_PendingRun = 0;
    m_LastResidual = 0;

    if (type == 0) {
        for (int c = 0; c < 3; ++c) {
            uint32_t s = 0;
            for (int32_t k = 0; k < count; ++k) {
                uint32_t d = 0;
                if (!in.Bytes(2, &d))
                    return -1;
                s = (s + d) & 0xFFFF;
                Channel(nodes[k], c) = static_cast<uint16_t>(s);
            }
        }
        return 0;
    }

    if (type == 1) {
        for (int c = 0; c < 3; ++c) {
            LinePredictor line(n);
            const bool ok = ForPass(n, c, [&](int32_t index, const int32_t* a) {
                const int32_t middle = a[kPassAxes[c][1]], inner = a[kPassAxes[c][2]];
                int32_t r = 0;
                if (!in.VarInt(&r))
                    return false;
                const int64_t v = line.Predict(middle, inner) + r;
                if (v < 0 || v > 65535)
                    return false;
                line.Update(middle, inner, v);
                Channel(nodes[index], c) = static_cast<uint16_t>(v);
                return true;
            });
            if (!ok)
                return -1;
        }
        return 0;
    }

    int axisChoice = 0;
    for (int c = 0; c < 3; ++c) {
        const bool ok = ForPass(n, c, [&](int32_t index, const int32_t* a) {
            int32_t r = 0;
            if (m_PendingRun > 0) {
                r = m_LastResidual;
                --m_PendingRun;
            } else {
                if (!in.VarInt(&r))
                    return false;
                if (r == 0 && m_LastResidual == 0) {
                    int32_t run = 0;
                    m_PendingRun = in.VarInt(&run) ? std::max(run, 0) : INT32_MAX;
                }
                m_LastResidual = r;
            }
            int64_t pred[3];
            AxisPredictions(nodes, n, c, a, index, pred);
            const int64_t v = pred[axisChoice] + r;
            if (v < 0 || v > 65535)
                return false;
            Channel(nodes[index], c) = static_cast<uint16_t>(v);
            axisChoice = NextAxis(v, pred);
            return true;
        });
        if (!ok)
            return -1;
    }
    return 0;
}

int16_t QanZColor3DLut::EncodeData(QanZStorage* storage, int32_t type)
{
    if (!storage || type < 0 || type > 2 || !m_Nodes.GetData())
        return -1;
    const int32_t n = m_Cells + 2;
    const int32_t count = GetNodeCount();
    _QANZPIXEL48* nodes = m_Nodes.GetData();
    PayloadWriter out;
    for (int i = 0; i < 3; ++i)
        out.Put(static_cast<uint32_t>(n), 4);

    if (type == 0) {
        for (int c = 0; c < 3; ++c) {
            uint32_t previous = 0;
            for (int32_t k = 0; k < count; ++k) {
                const uint32_t v = Get(nodes[k], c);
                out.Put((v - previous) & 0xFFFF, 2);
                previous = v;
            }
        }
    } else if (type == 1) {
        for (int c = 0; c < 3; ++c) {
            LinePredictor line(n);
            ForPass(n, c, [&](int32_t index, const int32_t* a) {
                const int32_t middle = a[kPassAxes[c][1]], inner = a[kPassAxes[c][2]];
                const int64_t v = Get(nodes[index], c);
                out.VarInt(static_cast<int32_t>(v - line.Predict(middle, inner)));
                line.Update(middle, inner, v);
                return true;
            });
        }
    } else {
        int axisChoice = 0;
        int32_t pending = 0, last = 0;
        for (int c = 0; c < 3; ++c) {
            ForPass(n, c, [&](int32_t index, const int32_t* a) {
                int64_t pred[3];
                AxisPredictions(nodes, n, c, a, index, pred);
                const int64_t v = Get(nodes[index], c);
                const int32_t r = static_cast<int32_t>(v - pred[axisChoice]);
                if (r == 0 && last == 0) {
                    if (pending == 0) {
                        out.VarInt(r);
                        pending = 1;
                    } else {
                        ++pending;
                    }
                } else {
                    if (pending > 0) {
                        out.VarInt(pending - 1);
                        pending = 0;
                    }
                    out.VarInt(r);
                }
                last = r;
                axisChoice = NextAxis(v, pred);
                return true;
            });
        }
    }
    int32_t written = static_cast<int32_t>(out.m_Bytes.size());
    const int16_t code = storage->Write(out.m_Bytes.data(), &written);
    if (code != 0)
        return code;
    return written == static_cast<int32_t>(out.m_Bytes.size()) ? 0 : -1;
}
