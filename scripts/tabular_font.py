#!/usr/bin/python3
"""Makes the tabular faces of the bundled typeface: each Persian and
Arabic-Indic digit is drawn with the font's own `.tnum` glyph (the one its
`tnum` feature would pick), under a family name of its own, so a figure that
counts keeps its width without asking the text engine for a feature.

    tabular_font.py SOURCE.ttf... --out DIR

Writes DIR/VazirmatnTabular-<style>.ttf for each Vazirmatn-<style>.ttf; an
output newer than its source and this script is left as it is."""

import argparse
import os
import sys

from fontTools.ttLib import TTFont

FAMILY = "Vazirmatn"
TABULAR = "Vazirmatn Tabular"
DIGITS = [0x0660 + i for i in range(10)] + [0x06F0 + i for i in range(10)]


def make(source, target):
    font = TTFont(source)
    order = set(font.getGlyphOrder())
    for table in font["cmap"].tables:
        if not table.isUnicode():
            continue
        for code in DIGITS:
            name = table.cmap.get(code)
            if name is None or name.endswith(".tnum"):
                continue  # absent, or a table sharing its map with one done
            tabular = name + ".tnum"
            if tabular not in order:
                sys.exit(f"tabular_font: {source} has no {tabular}")
            table.cmap[code] = tabular
    for record in font["name"].names:
        text = record.toUnicode()
        if record.nameID == 6:
            text = text.replace(FAMILY, TABULAR.replace(" ", ""), 1)
        elif record.nameID in (1, 3, 4, 16, 18, 21):
            text = text.replace(FAMILY, TABULAR, 1)
        else:
            continue
        record.string = text
    advances = {font["hmtx"][font.getBestCmap()[c]][0] for c in range(0x06F0, 0x06FA)}
    if len(advances) != 1:
        sys.exit(f"tabular_font: {source}: Persian digits still differ in width {sorted(advances)}")
    tmp = target + ".tmp"
    font.save(tmp)
    os.replace(tmp, target)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("sources", nargs="+")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    script_time = os.path.getmtime(__file__)
    for source in args.sources:
        base = os.path.basename(source)
        if not base.startswith(FAMILY + "-"):
            sys.exit(f"tabular_font: {base} is not a {FAMILY} face")
        target = os.path.join(args.out, base.replace(FAMILY + "-", TABULAR.replace(" ", "") + "-", 1))
        if os.path.exists(target) and os.path.getmtime(target) >= max(os.path.getmtime(source), script_time):
            continue
        make(source, target)


if __name__ == "__main__":
    main()
