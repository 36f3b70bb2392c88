// 3-D colour tables and mappings: the three payload codings (round trips, the
// variable-length integers, zero runs, refused payloads), trilinear and Gaussian
// mapping, composition and its keys.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "qanbasiclibs/qanz/colour3d/QanZColor3DLut.h"
#include "qanbasiclibs/qanz/colour3d/QanZColor3DMapping.h"
#include "qanbasiclibs/qanz/formats/QanZHuffman.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

namespace {

constexpr int32_t kN = QanZColor3DTypeDefine::kNodesPerAxis;

using Bytes = std::vector<uint8_t>;

// Node (a0, a1, a2) gets f(a0, a1, a2, channel).
template <class F>
void Fill(QanZColor3DLut& t, F f)
{
    for (int a2 = 0; a2 < kN; ++a2)
        for (int a1 = 0; a1 < kN; ++a1)
            for (int a0 = 0; a0 < kN; ++a0)
                t.SetNode(a2, a1, a0,
                          _QANZPIXEL48{static_cast<uint16_t>(f(a0, a1, a2, 0)), static_cast<uint16_t>(f(a0, a1, a2, 1)),
                                       static_cast<uint16_t>(f(a0, a1, a2, 2))});
}

void Identity(QanZColor3DLut& t)
{
    Fill(t, [](int a0, int a1, int a2, int c) { return 400 * (c == 0 ? a0 : (c == 1 ? a1 : a2)); });
}

Bytes Encode(QanZColor3DLut& t, int32_t type)
{
    QanZStorageMemoryWrite out;
    if (t.EncodeData(&out, type) != 0)
        return {};
    return Bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());
}

int16_t Decode(QanZColor3DLut& t, Bytes bytes, int32_t type, bool big = false)
{
    QanZStorageMemBrowse in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return t.DecodeData(&in, big, type);
}

bool SameNodes(const QanZColor3DLut& a, const QanZColor3DLut& b)
{
    for (int32_t i = 0; i < a.GetNodeCount(); ++i) {
        const _QANZPIXEL48 &p = a.GetNodes()[i], &q = b.GetNodes()[i];
        if (p.B != q.B || p.G != q.G || p.R != q.R)
            return false;
    }
    return true;
}

Bytes Header(int32_t n0, int32_t n1, int32_t n2)
{
    Bytes b;
    for (int32_t v : {n0, n1, n2})
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    return b;
}

} // namespace

TEST(QanZColor3DLut, RoundTripsEveryCoding)
{
    std::mt19937 gen(4);
    struct Case {
        const char* name;
        std::function<int(int, int, int, int)> f;
    };
    const Case cases[] = {
        {"smooth", [](int a0, int a1, int a2, int c) { return (a0 * 300 + a1 * 200 + a2 * 100 + c * 7) % 32768; }},
        {"curved", [](int a0, int a1, int a2, int c) { return (a0 * a0 * 9 + a1 * a2 * 5 + c) % 65536; }},
        {"random", [&gen](int, int, int, int) { return static_cast<int>(gen() % 65536); }},
        {"zero", [](int, int, int, int) { return 0; }},
    };
    for (const Case& c : cases) {
        QanZColor3DLut t;
        Fill(t, c.f);
        for (int32_t type : {0, 1, 2}) {
            const Bytes payload = Encode(t, type);
            ASSERT_GE(payload.size(), 13u) << c.name << type;
            QanZColor3DLut back;
            ASSERT_EQ(Decode(back, payload, type), 0) << c.name << " type " << type;
            EXPECT_TRUE(SameNodes(t, back)) << c.name << " type " << type;
        }
    }
    // An all-zero table in type 2 is one announcing zero whose run count the
    // end of the data supplies: far shorter than two bytes a node, and read.
    QanZColor3DLut zero;
    EXPECT_EQ(Encode(zero, 2).size(), 13u);
}

TEST(QanZColor3DLut, VariableLengthIntegersAndDeltas)
{
    // Type 1: the first residual of channel 0 predicts from base 0; the second
    // node along the inner axis (axis 2) predicts the first.
    QanZColor3DLut t;
    t.GetNode(0, 0, 0)->B = 127;
    Bytes p = Encode(t, 1);
    EXPECT_EQ(p[12], 0x7F);
    t.GetNode(0, 0, 0)->B = 40000;
    p = Encode(t, 1);
    EXPECT_EQ(Bytes(p.begin() + 12, p.begin() + 17), Bytes({0x81, 0x40, 0x9C, 0x00, 0x00}));
    t.GetNode(0, 0, 0)->B = 200;
    t.GetNode(1, 0, 0)->B = 73;
    p = Encode(t, 1);
    EXPECT_EQ(Bytes(p.begin() + 12, p.begin() + 18), Bytes({0x80, 200, 0, 0x80, 0x81, 0xFF}));

    // Type 0 deltas wrap modulo 65536; big-endian payloads read as such.
    Bytes big = {0, 0, 0, 52, 0, 0, 0, 52, 0, 0, 0, 52};
    const Bytes deltas = {0xFF, 0xF0, 0x00, 0x20}; // 65520, then +32 -> 16
    big.insert(big.end(), deltas.begin(), deltas.end());
    big.resize(12 + 6 * static_cast<size_t>(t.GetNodeCount()), 0);
    QanZColor3DLut w;
    ASSERT_EQ(Decode(w, big, 0, true), 0);
    EXPECT_EQ(w.GetNodes()[0].B, 65520);
    EXPECT_EQ(w.GetNodes()[1].B, 16);
    EXPECT_EQ(w.GetNodes()[2].B, 16);
}

TEST(QanZColor3DLut, RefusesBadPayloads)
{
    QanZColor3DLut t;
    Fill(t, [](int a0, int a1, int a2, int c) { return a0 * 100 + a1 * 10 + a2 + c; });
    const Bytes type1 = Encode(t, 1);
    const Bytes type0 = Encode(t, 0);
    struct Case {
        const char* name;
        Bytes bytes;
        int32_t type;
    };
    Bytes badHeader = type1;
    badHeader[8] = 33;
    Bytes negative = Header(52, 52, 52);
    negative.push_back(0xF0); // -16 from base 0
    const Case cases[] = {
        {"33 nodes", badHeader, 1},
        {"type 3", type1, 3},
        {"type 1 cut short", Bytes(type1.begin(), type1.end() - 1), 1},
        {"type 0 cut short", Bytes(type0.begin(), type0.end() - 1), 0},
        {"value below 0", negative, 1},
        {"header only", Header(52, 52, 52), 2},
        {"nothing", {}, 0},
    };
    for (const Case& c : cases) {
        QanZColor3DLut r;
        EXPECT_EQ(Decode(r, c.bytes, c.type), -1) << c.name;
    }
}

TEST(QanZColor3DLut, RunStateStartsAfreshForEachPayload)
{
    QanZColor3DLut zero;
    const Bytes zeros = Encode(zero, 2);
    QanZColor3DLut t;
    std::mt19937 gen(8);
    Fill(t, [&gen](int a0, int, int, int) { return a0 < 3 ? 0 : static_cast<int>(gen() % 1000); });
    const Bytes mixed = Encode(t, 2);
    QanZColor3DLut r;
    ASSERT_EQ(Decode(r, zeros, 2), 0);
    ASSERT_EQ(Decode(r, mixed, 2), 0);
    EXPECT_TRUE(SameNodes(r, t));
}

TEST(QanZColor3DLut, MapFilesOfEveryCoding)
{
    QanZColor3DLut source;
    Fill(source, [](int a0, int a1, int a2, int c) { return (a0 * 97 + a1 * 31 + a2 * 7 + c * 1000) % 20001; });
    source.m_Identifier = 17;
    for (int32_t type = 0; type < 3; ++type) {
        QanZStorageMemoryWrite file;
        ASSERT_EQ(source.Write(&file, type), 0) << type;
        ASSERT_EQ(file.Seek(0, 1), 0);
        // Read through a mapping; the chunk id tells the coding, tried in order.
        QanZColor3DMapping mapping(4095);
        ASSERT_EQ(mapping.ReadTable(&file), 0) << type;
        EXPECT_TRUE(SameNodes(*mapping.GetTable(), source)) << type;
        EXPECT_EQ(mapping.GetTable()->m_Identifier, 17) << type;
        QanZStorageMemoryWrite again;
        EXPECT_EQ(mapping.WriteTable(&again, type), 0);
    }
    QanZStorageMemoryWrite none;
    EXPECT_EQ(source.Write(&none, 3), -1);
    EXPECT_EQ(source.Read(nullptr), -1);
}

TEST(QanZColor3DLut, MapFilesThatAreRefused)
{
    // A chunk that expands beyond the longest payload is not taken in.
    std::vector<uint8_t> zeros(static_cast<size_t>(QanZColor3DLut::kMaxPayloadBytes) + 16, 0);
    QanZStorageMemBrowse payload(zeros.data(), static_cast<uint32_t>(zeros.size()));
    QanZStorageMemoryWrite file;
    ASSERT_EQ(QanZHuffmanWriteChunk(&payload, &file, true, 32767, 302, 5, true), 0);
    EXPECT_LT(file.GetSize(), 1 << 20);
    ASSERT_EQ(file.Seek(0, 1), 0);
    QanZColor3DLut t;
    t.m_Identifier = 9;
    EXPECT_NE(t.Read(&file), 0);
    EXPECT_EQ(t.m_Identifier, 9);

    // A chunk that expands but does not decode ends the read with its failure.
    Bytes bad = {1, 2, 3, 4};
    QanZStorageMemBrowse badPayload(bad.data(), static_cast<uint32_t>(bad.size()));
    QanZStorageMemoryWrite badFile;
    ASSERT_EQ(QanZHuffmanWriteChunk(&badPayload, &badFile, false, 32767, 304, 6, true), 0);
    ASSERT_EQ(badFile.Seek(0, 1), 0);
    EXPECT_EQ(t.Read(&badFile), -1);
    EXPECT_EQ(t.m_Identifier, 9);
}

TEST(QanZColor3DMapping, TrilinearMapping)
{
    QanZColor3DMapping m(4095);
    Identity(*m.GetTable());
    // Full scale and beyond: node (N, N, N) scaled to M.
    std::vector<_QANZPIXEL48> px = {{4095, 4095, 4095}, {65535, 5000, 4096}, {0, 0, 0}, {1000, 2000, 3000}};
    ASSERT_EQ(m.MapPixels(px.data(), px.data(), 4, false), 0);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(px[i].B + px[i].G + px[i].R, 3 * 4095) << i;
    EXPECT_EQ(px[2].B + px[2].G + px[2].R, 0);
    EXPECT_NEAR(px[3].B, 1000, 1);
    EXPECT_NEAR(px[3].G, 2000, 1);
    EXPECT_NEAR(px[3].R, 3000, 1);

    // A table linear along each axis is interpolated exactly (up to truncation).
    QanZColor3DMapping lin(65535);
    Fill(*lin.GetTable(), [](int a0, int a1, int a2, int c) { return 100 * a0 + 200 * a1 + 50 * a2 + c; });
    std::mt19937 gen(1);
    for (int i = 0; i < 200; ++i) {
        _QANZPIXEL48 p{static_cast<uint16_t>(gen()), static_cast<uint16_t>(gen()), static_cast<uint16_t>(gen())};
        _QANZPIXEL48 q;
        lin.MapPixels(&p, &q, 1, false);
        const double x = (100.0 * p.B + 200.0 * p.G + 50.0 * p.R) * 50 / 65535;
        // Fractions of 1/256 cell truncate: a few units low at most.
        EXPECT_NEAR(q.B, 65535 * x / 20000, 12);
    }

    // With the node scale every value from 20000 on maps as 20000.
    _QANZPIXEL48 a{20000, 30000, 65535}, b{20000, 20000, 20000};
    m.MapPixels(&a, &a, 1, true);
    m.MapPixels(&b, &b, 1, true);
    EXPECT_TRUE(a.B == b.B && a.G == b.G && a.R == b.R);

    // Node values past 32767 saturate instead of wrapping.
    QanZColor3DMapping hot(65535);
    Fill(*hot.GetTable(), [](int, int, int, int) { return 65535; });
    _QANZPIXEL48 h{30000, 30000, 30000};
    hot.MapPixels(&h, &h, 1, false);
    EXPECT_EQ(h.B, 65535);
}

TEST(QanZColor3DMapping, MaximumOfSharersAndZero)
{
    QanZColor3DMapping m(4095);
    Identity(*m.GetTable());
    QanZColor3DMapping shared(m);
    EXPECT_EQ(shared.GetTable(), m.GetTable());
    EXPECT_EQ(shared.GetMaximum(), 4095);
    _QANZPIXEL48 p{1000, 1000, 1000};
    EXPECT_EQ(shared.MapPixels(&p, &p, 1, false), 0);
    QanZColor3DMapping none(0);
    EXPECT_EQ(none.MapPixels(&p, &p, 1, false), -1);
    EXPECT_EQ(none.MapPixelsGaussian(&p, &p, 1, 0.5055), -1);
}

TEST(QanZColor3DMapping, GaussianPath)
{
    const double s = QanZColor3DMapping::kPreciseSigma;
    const std::pair<int, int> weights[] = {{0, 1024}, {128, 385}, {256, 145}, {512, 20}, {768, 3}, {997, 1}, {998, 0}, {1535, 0}};
    for (auto [i, w] : weights)
        EXPECT_EQ(QanZColor3DMapping::GetGaussianWeight(s, i), w) << i;

    QanZColor3DMapping m(4095);
    Identity(*m.GetTable());
    _QANZPIXEL48 black{0, 0, 0};
    ASSERT_EQ(m.MapPixelsGaussian(&black, &black, 1, s), 0);
    EXPECT_EQ(black.B + black.G + black.R, 0);
    // Mid-range pixels of an identity table come back shifted alike in every
    // channel (the black offset pulls them down by about 9 at M = 4095).
    for (uint16_t v : {1023, 1100, 1227, 2048, 3000}) {
        _QANZPIXEL48 p{v, static_cast<uint16_t>(v + 20), static_cast<uint16_t>(v + 40)}, q;
        m.MapPixelsGaussian(&p, &q, 1, s);
        EXPECT_NEAR(q.B, p.B - 9, 3) << v;
        EXPECT_NEAR(q.G - p.G, q.B - p.B, 3) << v;
        EXPECT_NEAR(q.R - p.R, q.B - p.B, 3) << v;
    }
    // The precise switch routes MapPixels here.
    _QANZPIXEL48 p{1500, 1600, 1700}, viaSwitch, direct;
    m.MapPixelsGaussian(&p, &direct, 1, s);
    g_QanZColor3DPrecise = true;
    m.MapPixels(&p, &viaSwitch, 1, false);
    g_QanZColor3DPrecise = false;
    EXPECT_TRUE(viaSwitch.B == direct.B && viaSwitch.G == direct.G && viaSwitch.R == direct.R);
}

TEST(QanZColor3DMapping, GaussianWidthsFromSeveralThreads)
{
    QanZColor3DMapping m(4095);
    Fill(*m.GetTable(), [](int a0, int a1, int a2, int c) { return 400 * a0 + (c ? 37 * a1 : 0) + 3 * a2 * a2; });
    std::vector<_QANZPIXEL48> in(300);
    std::mt19937 gen(3);
    for (auto& p : in)
        p = {static_cast<uint16_t>(gen() % 4096), static_cast<uint16_t>(gen() % 4096), static_cast<uint16_t>(gen() % 4096)};
    const double sigmas[2] = {0.5055, 0.6};
    std::vector<_QANZPIXEL48> expected[2];
    for (int k = 0; k < 2; ++k) {
        QanZColor3DMapping own(m);
        expected[k].resize(in.size());
        own.MapPixelsGaussian(in.data(), expected[k].data(), static_cast<int32_t>(in.size()), sigmas[k]);
    }
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            QanZColor3DMapping own(m);
            std::vector<_QANZPIXEL48> out(in.size());
            for (int round = 0; round < 20; ++round) {
                const int k = (t + round) % 2;
                own.MapPixelsGaussian(in.data(), out.data(), static_cast<int32_t>(in.size()), sigmas[k]);
                for (size_t i = 0; i < in.size(); ++i)
                    mismatches[t] += out[i].B != expected[k][i].B || out[i].G != expected[k][i].G ||
                                     out[i].R != expected[k][i].R;
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

TEST(QanZColor3DMapping, CompositionAndKeys)
{
    QanZColor3DMapping a(4095), b(4095);
    Identity(*a.GetTable());
    Fill(*b.GetTable(), [](int a0, int a1, int a2, int c) { return (a0 * 131 + a1 * 71 + a2 * 37 + c * 1000) % 20001; });
    a.GetTable()->m_Identifier = 10;
    b.GetTable()->m_Identifier = 20;
    QanZColor3DMapping* ab = a.Product(b);
    ASSERT_NE(ab, nullptr);
    // Identity first: the product's nodes are b's; the last layer (20400, past
    // full scale) takes b's nodes at full scale.
    int differ = 0;
    for (int a2 = 0; a2 < kN; ++a2)
        for (int a1 = 0; a1 < kN; ++a1)
            for (int a0 = 0; a0 < kN; ++a0) {
                const _QANZPIXEL48* p = ab->GetTable()->GetNode(a2, a1, a0);
                const _QANZPIXEL48* q = b.GetTable()->GetNode(std::min(a2, kN - 2), std::min(a1, kN - 2), std::min(a0, kN - 2));
                differ += p->B != q->B || p->G != q->G || p->R != q->R;
            }
    EXPECT_EQ(differ, 0);
    QanZColor3DMapping* ba = b.Product(a);
    ASSERT_NE(ba, nullptr);

    QanZCacheManKey expected;
    expected.AddInt(10);
    QanZCacheManKey kb;
    kb.AddInt(20);
    expected.AddInt(static_cast<int32_t>(kb.m_Low.m_State));
    expected.AddInt(static_cast<int32_t>(kb.m_High.m_State));
    QanZCacheManKey got;
    EXPECT_EQ(ab->GetCacheManKey(&got), 0);
    EXPECT_EQ(got, expected);
    QanZCacheManKey other;
    ba->GetCacheManKey(&other);
    EXPECT_FALSE(other == got);
    delete ab;
    delete ba;

    EXPECT_EQ(a.GetCacheManKey(nullptr), -1);
    QanZColor3DMapping fresh(4095);
    QanZCacheManKey zeroKey, key0;
    zeroKey.AddInt(0);
    fresh.GetCacheManKey(&key0);
    EXPECT_EQ(key0, zeroKey);
    fresh.SetCacheManKey(&expected);
    fresh.GetCacheManKey(&key0);
    EXPECT_EQ(key0, expected);
    fresh.SetCacheManKey(nullptr);
    fresh.GetCacheManKey(&key0);
    EXPECT_EQ(key0, zeroKey);

    QanZColor3DMapping copy(1);
    copy.CopyFrom(b);
    EXPECT_EQ(copy.GetTable(), b.GetTable());
    EXPECT_EQ(copy.GetMaximum(), 4095);
}

TEST(QanZColor3DMapping, MapIdentifiers)
{
    for (int32_t id : {0, 10, 34, 234, 1000, 1161, 2001})
        EXPECT_TRUE(QanZColor3DMapping::IsValidMapId(id)) << id;
    for (int32_t id : {35, 1002, -1, 1, 2002})
        EXPECT_FALSE(QanZColor3DMapping::IsValidMapId(id)) << id;
}
