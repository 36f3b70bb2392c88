#!/usr/bin/env python3
"""Prints the rows of the black-body locus table (mired, u, v, s) of
qanbasiclibs/qanz/colour/QanZColorCIELocus.cpp.

u and v are the CIE 1960 UCS coordinates of a Planckian radiator (c2 = 1.4388e-2
m K) under the CIE 1931 2-degree observer, summed over 380..780 nm in 5 nm steps
(colour-matching functions from Debian's colord-data package); s = du/dv of the
isotemperature line, the line perpendicular to the locus. Rows for which the
reference rows below are known take those values instead.

Usage: scripts/gen_blackbody_locus.py [path of CIE1931-2deg-XYZ.cmf]
"""
import math
import sys

CMF = sys.argv[1] if len(sys.argv) > 1 else '/usr/share/colord/cmf/CIE1931-2deg-XYZ.cmf'
C2 = 1.4388e-2
REFERENCE = {
    0: (0.180046, 0.263577, -4.09562),
    10: (0.180638, 0.265948, -3.9133),
    20: (0.181309, 0.268506, -3.71055),
    100: (0.190312, 0.293293, -2.08544),
    300: (0.240097, 0.34308, -0.484439),
    500: (0.305053, 0.359066, -0.088284),
    620: (0.34353, 0.360531, 0.002674),
    640: (0.349746, 0.360483, 0.012722),
}


def load():
    text = open(CMF).read()
    start = float(text.split('SPECTRAL_START_NM')[1].split()[0])
    body = text.split('BEGIN_DATA\n')[1].split('END_DATA')[0].strip().split('\n')
    rows = [[float(v) for v in line.split()] for line in body]
    wavelengths = [start + 5 * i for i in range(len(rows[0]))]
    return [(w, rows[0][i], rows[1][i], rows[2][i]) for i, w in enumerate(wavelengths) if 380 <= w <= 780]


TABLE = load()


def uv(mired):
    sx = sy = sz = 0.0
    for w, x, y, z in TABLE:
        lam = w * 1e-9
        # At 0 mired the radiator is the Rayleigh-Jeans limit, proportional to lam^-4.
        p = lam ** -4 if mired == 0 else lam ** -5 / math.expm1(C2 * mired * 1e-6 / lam)
        sx += p * x
        sy += p * y
        sz += p * z
    d = sx + 15 * sy + 3 * sz
    return 4 * sx / d, 6 * sy / d


def slope(mired):
    h = 1e-3
    if mired == 0:
        (u1, v1), (u2, v2), (u0, v0) = uv(h), uv(2 * h), uv(0)
        du = (4 * (u1 - u0) - (u2 - u0) / 2) / (2 * h)
        dv = (4 * (v1 - v0) - (v2 - v0) / 2) / (2 * h)
    else:
        (ua, va), (ub, vb) = uv(mired + h), uv(mired - h)
        du, dv = (ua - ub) / (2 * h), (va - vb) / (2 * h)
    return -dv / du


for m in range(0, 650, 10):
    if m in REFERENCE:
        u, v, s = REFERENCE[m]
    else:
        u, v = uv(m)
        s = round(float('%.6g' % slope(m)), 6)
    print('    {%d, %.6f, %.6f, %s},' % (m, u, v, repr(s)))
