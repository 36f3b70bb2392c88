#include "qanbasiclibs/qanz/math/QanZCnvPolarPolyLine.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbasiclibs/qanz/core/QanZStringEx2.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// One control pair in polar form: input (r, theta, z) and output (r, theta, z).
struct PolarPair {
    double rin, tin, zin;
    double rout, tout, zout;
};

// Pairs sorted by input angle (equal angles keep their order), with a wrap
// entry on each side so that interpolation runs across the seam.
std::vector<PolarPair> Wrapped(std::vector<PolarPair> pairs)
{
    const size_t n = pairs.size();
    for (size_t i = 0; i + 1 < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            if (pairs[i].tin > pairs[j].tin)
                std::swap(pairs[i], pairs[j]);
    std::vector<PolarPair> w;
    w.reserve(n + 2);
    w.push_back(pairs[n - 1]);
    w.back().tin -= 2.0 * kPi;
    w.insert(w.end(), pairs.begin(), pairs.end());
    w.push_back(pairs[0]);
    w.back().tin += 2.0 * kPi;
    return w;
}

double Offset(const PolarPair& p)
{
    double d = p.tout - p.tin;
    if (d <= -kPi)
        d += 2.0 * kPi;
    else if (d > kPi)
        d -= 2.0 * kPi;
    return d;
}

// Sets the gain and offset curves (and the height curve when given) from the
// wrapped pairs; the first failure is returned.
int16_t SetCurves(const std::vector<PolarPair>& w, QanZCnvPolyLine& gain, QanZCnvPolyLine& angle,
                  QanZCnvPolyLine* height)
{
    std::vector<_QANZVECTOR2> g, a, h;
    for (const PolarPair& p : w) {
        g.push_back({p.tin, p.rout / p.rin});
        a.push_back({p.tin, Offset(p)});
        h.push_back({p.tin, p.zin != 0.0 ? (p.zout / p.zin - 1.0) / p.rin + 1.0 : 1.0});
    }
    const int32_t n = static_cast<int32_t>(w.size());
    int16_t rc = gain.SetPoints(g.data(), n, true);
    if (rc != 0)
        return rc;
    rc = angle.SetPoints(a.data(), n, true);
    if (rc != 0)
        return rc;
    return height ? height->SetPoints(h.data(), n, true) : 0;
}

// Control pairs about center (inputs at the centre have no angle and a gain of
// x / 0: they are left out), then the curves; the centre is stored when all
// curves were set. No pair left empties the curves.
int16_t SetFromPairs(int32_t count, const _QANZVECTOR2& center, QanZVector2& storedCenter, QanZCnvPolyLine& gain,
                     QanZCnvPolyLine& angle, QanZCnvPolyLine* height,
                     const std::function<void(int32_t, PolarPair&)>& pairAt)
{
    std::vector<PolarPair> pairs;
    for (int32_t k = 0; k < count; ++k) {
        PolarPair p{};
        pairAt(k, p);
        if (!QanZMath::IsNearZero(p.rin))
            pairs.push_back(p);
    }
    if (pairs.empty()) {
        gain.Reset();
        angle.Reset();
        if (height)
            height->Reset();
        return 0;
    }
    const int16_t rc = SetCurves(Wrapped(std::move(pairs)), gain, angle, height);
    if (rc == 0) {
        storedCenter.x = center.x;
        storedCenter.y = center.y;
    }
    return rc;
}

} // namespace

void QanZCnvPolarPolyLine::ToPolar(const _QANZVECTOR2& p, const _QANZVECTOR2& c, double& r, double& theta)
{
    const double dx = p.x - c.x;
    const double dy = p.y - c.y;
    r = std::sqrt(dx * dx + dy * dy);
    theta = r != 0.0 ? std::atan2(dy, dx) : 0.0;
}

double QanZCnvPolarPolyLine::SineFromCosine(double phi, double cosine)
{
    if (phi >= -kPi && phi <= kPi) {
        const double s = std::sqrt(std::max(0.0, 1.0 - cosine * cosine));
        return phi < 0.0 ? -s : s;
    }
    return std::sin(phi);
}

int16_t QanZCnvPolarPolyLine::SetPoints(const QanZVector2& center, const QanZVector2* in, const QanZVector2* out,
                                        int32_t count)
{
    if (count < 0 || (count > 0 && (!in || !out)))
        return -1;
    return SetFromPairs(count, center, m_Center, m_CnvGain, m_CnvAngle, nullptr, [&](int32_t k, PolarPair& p) {
        ToPolar(in[k], center, p.rin, p.tin);
        ToPolar(out[k], center, p.rout, p.tout);
    });
}

void QanZCnvPolarPolyLine::Evaluate(double theta, double& offset, double& gain) const
{
    // Without a curve the quantity is neutral: no turn, no scaling.
    offset = m_CnvAngle.GetCount() >= 2 ? m_CnvAngle.Evaluate(theta, false) : 0.0;
    gain = m_CnvGain.GetCount() >= 2 ? m_CnvGain.Evaluate(theta, false) : 1.0;
}

int32_t QanZCnvPolarPolyLine::Convert(const QanZVector2& in, QanZVector2& out) const
{
    if (m_CnvGain.GetCount() < 2) {
        out = in;
        return 0;
    }
    double r = 0.0, theta = 0.0;
    ToPolar(in, m_Center, r, theta);
    double offset = 0.0, g = 1.0;
    Evaluate(theta, offset, g);
    const double phi = theta + offset;
    const double rho = g * r;
    const double c = std::cos(phi);
    out.x = m_Center.x + rho * c;
    out.y = m_Center.y + rho * SineFromCosine(phi, c);
    return 0;
}

void QanZCnvPolarPolyLine::SelfTest(double step)
{
    const auto start = std::chrono::steady_clock::now();
    bool failed = false;
    int32_t points = 0;
    const _QANZVECTOR2 origin{0.0, 0.0};
    for (double y = -100.0; y <= 100.0; y += step) {
        for (double x = -100.0; x <= 100.0; x += step) {
            double r = 0.0, theta = 0.0;
            ToPolar(_QANZVECTOR2{x, y}, origin, r, theta);
            const double c = std::cos(theta);
            const double s = SineFromCosine(theta, c);
            const double ex = x - r * c;
            const double ey = y - r * s;
            if (ex * ex + ey * ey > 1e-20 * r * r)
                failed = true;
            ++points;
        }
    }
    const double micros =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    if (failed)
        std::printf("ERROR\n");
    else
        std::printf("OK\tTotal=%dマイクロ秒(%d回) １回あたり=%7.4fマイクロ秒\n", static_cast<int32_t>(micros), points,
                    points > 0 ? micros / points : 0.0);
}

int16_t QanZCnvPolarPolyLine25D::SetPoints(const QanZVector2& center, const QanZVector3* in, const QanZVector3* out,
                                           int32_t count)
{
    if (count < 0 || (count > 0 && (!in || !out)))
        return -1;
    return SetFromPairs(count, center, m_Center, m_CnvGain, m_CnvAngle, &m_CnvHeight, [&](int32_t k, PolarPair& p) {
        ToPolar(_QANZVECTOR2{in[k].x, in[k].y}, center, p.rin, p.tin);
        ToPolar(_QANZVECTOR2{out[k].x, out[k].y}, center, p.rout, p.tout);
        p.zin = in[k].z;
        p.zout = out[k].z;
    });
}

int32_t QanZCnvPolarPolyLine25D::Convert(const QanZVector2& in, QanZVector2& out, double& heightGain) const
{
    heightGain = 1.0;
    if (m_CnvGain.GetCount() < 2) {
        out = in;
        return 0;
    }
    QanZCnvPolarPolyLine::Convert(in, out);
    double r = 0.0, theta = 0.0;
    ToPolar(in, m_Center, r, theta);
    const double h = m_CnvHeight.GetCount() >= 2 ? m_CnvHeight.Evaluate(theta, false) : 1.0;
    heightGain = (h - 1.0) * r + 1.0;
    return 0;
}

namespace {

int32_t SceneInt(double v)
{
    return QanZMath::Round(v);
}

// A point of the curve's space in scene order: x, height, y.
struct ScenePoint {
    int32_t a, b, c;
};

ScenePoint ToScene(double x, double y, double z)
{
    return {SceneInt(x), SceneInt(z), SceneInt(y)};
}

} // namespace

void QanZCnvPolarPolyLine25D::WriteTestScene()
{
    QanZVector3 in[8];
    QanZVector3 out[8];
    for (int32_t i = 0; i < 8; ++i) {
        const double a = i * 2.0 * kPi * 0.9 * 0.125;
        const double b = i * 2.0 * kPi * 0.125;
        const double ca = std::cos(a);
        const double cb = std::cos(b);
        const double r = 5.0 * i + 50.0;
        in[i] = QanZVector3(70.0 * ca, 70.0 * SineFromCosine(a, ca), 70.0);
        out[i] = QanZVector3(r * cb, r * SineFromCosine(b, cb), r);
    }
    QanZCnvPolarPolyLine25D curve;
    QanZVector2 centre;
    (void)curve.SetPoints(centre, in, out, 8);

    QanZStringEx2 text;
    text = "setup 10 0.5 1;";
    const int32_t d = SceneInt(150.0 * 1.5);
    text.AppendFormat("eye %d,%d,%d %d,%d,%d/%d,0,0 0,0,100 %d;\n", 0, 50, 0, -d, 50 - d, 0, 4, 2 * d / 4);
    text.AppendFormat("eye %d,%d,%d %d,%d,%d/0,%d,0 0,0,100 %d;\n", 0, 50, 0, d, 50 - d, 0, 4, 2 * d / 4);
    text.AppendFormat("eye %d,%d,%d %d,%d,%d/%d,0,0 0,0,100 %d;\n", 0, 50, 0, d, 50 + d, 0, -4, 2 * d / 4);
    text.AppendFormat("eye %d,%d,%d %d,%d,%d/0,%d,0 0,0,100 %d;\n", 0, 50, 0, -d, 50 + d, 0, -4, 2 * d / 4);
    text.AppendFormat("eye %d,%d,%d %d,%d,%d/0,0,%d 0,0,100 %d;\n", 0, 50, 0, -d, 50 - d, 0, -4, d / 4);
    text.AppendFormat("eye %d,%d,%d %d,%d,%d/%d,%d,%d 0,0,100 %d;\n", d, 50 + d, d, -d, 50 - d, -d, 4, 4, 4,
                      2 * d / 4);
    text += "light 118,118,118 180,180,180  75,75,75   -100,100,30   0,0,0  250  1;\n";
    text += "line \"x軸\" -1000, 0, 0:0 1000, 0, 0:0 1 255,255,255;\n";
    text += "line \"y軸\" 0, -1000, 0:0 0, 1000, 0:0 1 0,255,0;\n";
    text += "line \"z軸\" 0, 0, -1000:0 0, 0, 1000:0 1 0,0,255;\n";

    for (int32_t i = 0; i < 8; ++i) {
        const QanZVector3& s = in[i];
        const QanZVector3& e = out[i];
        const double vx = e.x - s.x, vy = e.y - s.y, vz = e.z - s.z;
        const double len = std::sqrt(vx * vx + vy * vy + vz * vz);
        if (len == 0.0 || len <= 1e-10)
            continue;
        const double h = len / 2.0;
        const double ux = vx / len, uy = vy / len, uz = vz / len;
        double wx = 0.0, wy = uz, wz = -uy;
        const double wl = std::sqrt(wy * wy + wz * wz);
        if (wl > 0.0) {
            wy /= wl;
            wz /= wl;
        }
        const ScenePoint a = ToScene(s.x, s.y, s.z);
        const ScenePoint b = ToScene(e.x, e.y, e.z);
        text.AppendFormat("line \"→\" %d, %d, %d:0 %d, %d, %d:0 1 0,0,0;\n", a.a, a.b, a.c, b.a, b.b, b.c);
        const ScenePoint c1 = ToScene(e.x + h * (wx - ux), e.y + h * (wy - uy), e.z + h * (wz - uz));
        const ScenePoint c2 = ToScene(e.x + h * (-wx - ux), e.y + h * (-wy - uy), e.z + h * (-wz - uz));
        text.AppendFormat("polygon \"-\" 0 0,0,0 20,20,20 0,0,0 0,0,0 0,0,0 - 3 %d,%d,%d:0 %d,%d,%d:0 %d,%d,%d:0;\n",
                          b.a, b.b, b.c, c1.a, c1.b, c1.c, c2.a, c2.b, c2.c);
    }

    auto point = [&](double radius, double theta, double height) {
        QanZVector2 p;
        const double c = std::cos(theta);
        p.x = radius * c;
        p.y = radius * SineFromCosine(theta, c);
        QanZVector2 q;
        double gain = 1.0;
        curve.Convert(p, q, gain);
        return ToScene(q.x, q.y, gain * height);
    };
    auto segment = [&](const ScenePoint& a, const ScenePoint& b, int32_t grey) {
        text.AppendFormat("line \"→\" %d, %d, %d:0 %d, %d, %d:0 1 %d,%d,%d;\n", a.a, a.b, a.c, b.a, b.b, b.c, grey,
                          grey, grey);
    };
    constexpr double kStep = 0.2617993877991494;
    for (double height = 0.0; height <= 100.0; height += 10.0) {
        const int32_t grey = SceneInt(2.5 * height);
        for (double radius = 10.0; radius <= 100.0; radius += 10.0) {
            ScenePoint previous{};
            for (double theta = 0.0; theta <= 2.0 * kPi; theta += kStep) {
                const ScenePoint current = point(radius, theta, height);
                if (theta != 0.0)
                    segment(current, previous, grey);
                previous = current;
            }
        }
    }
    for (double height = 0.0; height <= 100.0; height += 10.0) {
        const int32_t grey = SceneInt(2.5 * height);
        for (double theta = 0.0; theta <= 2.0 * kPi; theta += kStep) {
            ScenePoint previous{};
            for (double radius = 10.0; radius <= 100.0; radius += 10.0) {
                const ScenePoint current = point(radius, theta, height);
                if (radius != 10.0)
                    segment(current, previous, grey);
                previous = current;
            }
        }
    }
    std::puts(static_cast<const char*>(text));
}
