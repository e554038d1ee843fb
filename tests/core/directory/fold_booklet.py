#!/usr/bin/env python3
"""Folds a printed booklet the way a person does and reads its pages in order.

Renders the imposed sheets of BOOKLET.pdf with pdftoppm (grey, 72 dpi: one pixel per point), takes
the sides two by two as the front and back of one sheet, printed double-sided and flipped on the
short edge, stacks the sheets with the first outermost, folds the stack in the middle and turns the
leaves. Each page read is identified by the mark it carries: a row of squares at ORIGIN_X, ORIGIN_Y
(points from the top-left corner of its half of the sheet), STEP points apart, the first always
black and the next ones the bits of the page's number, lowest first. Prints the numbers in reading
order, one per line, 0 for a page without a mark (a blank page).

usage: fold_booklet.py BOOKLET.pdf ORIGIN_X ORIGIN_Y STEP BITS
"""

import glob
import os
import subprocess
import sys
import tempfile


def read_pgm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos : pos + 1].isspace():
            pos += 1
        if data[pos : pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end : end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b"P5", "not a binary grey map"
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1 :]
    return width, height, pixels


class Side:
    """One printed side of a sheet as the printer made it (as seen from that side)."""

    def __init__(self, path):
        self.width, self.height, self.pixels = read_pgm(path)

    def dark(self, x, y):
        x, y = int(round(x)), int(round(y))
        return self.pixels[y * self.width + x] < 96


class Page:
    """A page as a reader sees it: one half of one side, seen from that side, unmirrored."""

    def __init__(self, side, left_half):
        self.side = side
        self.x0 = 0 if left_half else side.width / 2

    def number(self, origin_x, origin_y, step, bits):
        def square(i):
            # The middle of the square (its side is half the step).
            return self.side.dark(self.x0 + origin_x + i * step + step / 4, origin_y + step / 4)

        if not square(0):
            return 0
        return sum(1 << (i - 1) for i in range(1, bits + 1) if square(i))


def reading_order(sides):
    """The pages of the folded booklet from the cover to the back cover."""
    assert len(sides) % 2 == 0, "a sheet has two sides"
    sheets = [(sides[i], sides[i + 1]) for i in range(0, len(sides), 2)]
    # Flipped on the short edge, a point of the back lies behind the point of the front mirrored
    # across the sheet: the back's left half is behind the front's right half. Folded with the
    # fronts outside, each sheet makes two leaves: its right half (in front of the fold, outer sheets
    # first) and its left half (behind the fold, inner sheets first). A leaf in front of the fold
    # shows the front's right half and, turned over, the back's left half; a leaf behind the fold
    # shows the back's right half and, turned over, the front's left half.
    leaves = []
    for front, back in sheets:
        leaves.append((Page(front, left_half=False), Page(back, left_half=True)))
    for front, back in reversed(sheets):
        leaves.append((Page(back, left_half=False), Page(front, left_half=True)))
    pages = []
    for recto, verso in leaves:
        pages.extend([recto, verso])
    return pages


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    pdf = sys.argv[1]
    origin_x, origin_y, step = (float(v) for v in sys.argv[2:5])
    bits = int(sys.argv[5])
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run(["pdftoppm", "-gray", "-r", "72", pdf, os.path.join(folder, "side")], check=True)
        paths = sorted(glob.glob(os.path.join(folder, "side-*.pgm")), key=lambda p: int(p.rsplit("-", 1)[1][:-4]))
        sides = [Side(p) for p in paths]
        for page in reading_order(sides):
            print(page.number(origin_x, origin_y, step, bits))


if __name__ == "__main__":
    main()
