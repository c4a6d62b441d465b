#!/usr/bin/env python3
"""Checks the includes of every C and C++ file in git against the table of
layers and arrows in tools/include-layers.txt: each quoted include names its
file from a root (include/, src/, tests/ or the top of the tree), exactly one
root holds it, and the arrow from the including file's layer to the included
file's is allowed. Prints each fault and exits 1 when there is any.

    python3 tools/check-includes.py [FILE...]
"""

import os
import re
import subprocess
import sys

TOP = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
ROOTS = ("include", "src", "tests", ".")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_table(path):
    table = {}
    for number, line in enumerate(open(path), 1):
        line = line.split("#", 1)[0].split()
        if not line:
            continue
        layer, arrows = line[0], [a for a in line[1:] if a != "-"]
        if layer in table:
            sys.exit(f"{path}:{number}: layer {layer} listed twice")
        table[layer] = arrows
    return table


def layer_of(path, table):
    parts = path.split("/")
    for n in range(len(parts) - 1, 0, -1):
        folder = "/".join(parts[:n])
        if folder in table:
            return folder
    return None


def allowed(source, target, table):
    if source == target:
        return True
    for arrow in table[source]:
        if arrow == target or (arrow.endswith("/*") and target.startswith(arrow[:-1])):
            return True
    return False


def main(argv):
    os.chdir(TOP)
    table = read_table("tools/include-layers.txt")
    files = argv or subprocess.run(["git", "ls-files", "*.c", "*.cpp", "*.h", "*.hpp"], check=True,
                                   capture_output=True, text=True).stdout.split()
    faults = []
    for path in files:
        source = layer_of(path, table)
        if source is None:
            faults.append(f"{path}: in no layer of tools/include-layers.txt (add a row for its folder)")
            continue
        for number, line in enumerate(open(path, errors="replace"), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            name = m.group(1)
            where = f"{path}:{number}: \"{name}\""
            if ".." in name.split("/") or name.startswith("/"):
                faults.append(f"{where}: names its file relative to the including file; name it from a root")
                continue
            found = [os.path.normpath(os.path.join(root, name)) for root in ROOTS
                     if os.path.isfile(os.path.join(root, name))]
            if not found:
                beside = os.path.normpath(os.path.join(os.path.dirname(path), name))
                hint = f" (name it \"{beside}\")" if os.path.isfile(beside) else ""
                faults.append(f"{where}: no root (include/, src/, tests/, the top) holds it{hint}")
                continue
            if len(found) > 1:
                faults.append(f"{where}: more than one root holds it: {', '.join(found)}")
                continue
            target = layer_of(found[0], table)
            if target is None:
                faults.append(f"{where}: {found[0]} is in no layer of tools/include-layers.txt")
            elif not allowed(source, target, table):
                faults.append(f"{where}: {source} may not include {target} ({found[0]})")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include fault(s); the layers and arrows are in tools/include-layers.txt")
        return 1
    print(f"includes: {len(files)} files follow tools/include-layers.txt")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
