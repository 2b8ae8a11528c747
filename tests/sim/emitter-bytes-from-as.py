#!/usr/bin/env python3
"""Checks or fills in the expected bytes of EmitterBytesTest.cpp from the GNU assembler.

Each row of the test's table holds a description, the instruction in the assembler's Intel
syntax and the bytes it stands for. This script assembles every row's text with `as`, takes
the bytes from the object file with `objcopy`, and either lists the rows whose bytes differ
(the default; exit status 1 when any does) or writes the assembler's bytes into the table
(--write), after which `git diff` shows what changed.

    tests/sim/emitter-bytes-from-as.py [--write] [path/to/EmitterBytesTest.cpp]

Needs binutils (as, nm, objcopy), which every machine with g++ has.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

# {"description", "assembly", "bytes", ...: the first three fields of a row.
ROW = re.compile(r'\{\s*"((?:[^"\\]|\\.)*)",\s*"((?:[^"\\]|\\.)*)",\s*"([0-9a-f ]*)"')


def assemble(texts):
    """The bytes of each text, assembled one after another in one section."""
    with tempfile.TemporaryDirectory() as tmp:
        source, obj, raw = (os.path.join(tmp, n) for n in ("rows.s", "rows.o", "rows.bin"))
        with open(source, "w") as out:
            out.write(".intel_syntax noprefix\n.text\n")
            for i, text in enumerate(texts):
                out.write(f"row_{i}:\n{text}\n")
            out.write(f"row_{len(texts)}:\n")
        subprocess.run(["as", "-o", obj, source], check=True)
        subprocess.run(["objcopy", "-O", "binary", "-j", ".text", obj, raw], check=True)
        symbols = subprocess.run(["nm", obj], check=True, capture_output=True, text=True).stdout
        offsets = {}
        for line in symbols.splitlines():
            value, _, name = line.split()
            if name.startswith("row_"):
                offsets[int(name[4:])] = int(value, 16)
        with open(raw, "rb") as f:
            code = f.read()
    return [code[offsets[i]:offsets[i + 1]] for i in range(len(texts))]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--write", action="store_true", help="write the assembler's bytes")
    parser.add_argument("table", nargs="?", default=os.path.join(here, "EmitterBytesTest.cpp"))
    args = parser.parse_args()

    with open(args.table) as f:
        source = f.read()
    rows = list(ROW.finditer(source))
    if not rows:
        sys.exit(f"{args.table}: no rows found")
    assembled = [" ".join(f"{b:02x}" for b in code)
                 for code in assemble([m.group(2).replace('\\"', '"') for m in rows])]

    differing = [(m, want) for m, want in zip(rows, assembled) if m.group(3) != want]
    if args.write:
        pieces, last = [], 0
        for m, want in zip(rows, assembled):
            pieces += [source[last:m.start(3)], want]
            last = m.end(3)
        pieces.append(source[last:])
        with open(args.table, "w") as f:
            f.write("".join(pieces))
        print(f"{len(rows)} rows, {len(differing)} written")
        return
    for m, want in differing:
        print(f"{m.group(2)}: table has '{m.group(3)}', as gives '{want}'")
    print(f"{len(rows)} rows, {len(differing)} differ")
    sys.exit(1 if differing else 0)


if __name__ == "__main__":
    main()
