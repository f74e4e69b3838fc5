#!/usr/bin/env python3
"""Writes Resources/a.pdf, the sample glyph of the 3D material previews: a
round-bowled "a" (a ring with a stem on its right) as filled vector paths,
outer contours counter-clockwise and the counter clockwise, in a plain
uncompressed PDF. Deterministic: the same file on every run.

Run from anywhere: scripts/sample-glyph/make-sample-glyph.py
"""
import os

KAPPA = 0.5522847498  # control-point distance of a quarter circle


def ellipse(cx, cy, rx, ry, clockwise):
    """Path operators of an ellipse from four cubic quarters."""
    k = KAPPA
    points = [(cx + rx, cy), (cx, cy + ry), (cx - rx, cy), (cx, cy - ry)]
    tangents = [(0, ry * k), (-rx * k, 0), (0, -ry * k), (rx * k, 0)]
    order = [0, 3, 2, 1] if clockwise else [0, 1, 2, 3]
    sign = -1 if clockwise else 1
    ops = ["%.2f %.2f m" % points[order[0]]]
    for i in range(4):
        a = order[i]
        b = order[(i + 1) % 4]
        c1 = (points[a][0] + sign * tangents[a][0], points[a][1] + sign * tangents[a][1])
        c2 = (points[b][0] - sign * tangents[b][0], points[b][1] - sign * tangents[b][1])
        ops.append("%.2f %.2f %.2f %.2f %.2f %.2f c" % (c1 + c2 + points[b]))
    ops.append("h")
    return ops


def rectangle(x0, y0, x1, y1):
    return ["%.2f %.2f m" % (x0, y0), "%.2f %.2f l" % (x1, y0), "%.2f %.2f l" % (x1, y1),
            "%.2f %.2f l" % (x0, y1), "h"]


def main():
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
    ops = ["0 0 0 rg"]
    ops += ellipse(230, 250, 190, 220, clockwise=False)
    ops += ellipse(230, 250, 100, 140, clockwise=True)
    ops += rectangle(350, 30, 440, 520)
    ops.append("f")
    content = ("\n".join(ops) + "\n").encode("ascii")

    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 480 560] /Contents 4 0 R /Resources << >> >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"endstream",
    ]
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(os.path.join(root, "Resources", "a.pdf"), "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
