#!/usr/bin/env python3
"""Fails when a file includes a header of a layer above its own, or code
outside the platform layers and the Windows services calls the system.

Production code may include its own folder and the layers below it. Test
code (tests, test programs, test-only headers, benches) may also include the
test helpers' own places: testsupport/ and the sample generator. Usage:
scripts/check-layers.py [source-root]
"""
import os
import re
import sys

# Each folder with the folders it may include (besides its own).
BELOW = {}
def layer(name, *below):
    allowed = set(below)
    for b in below:
        allowed |= BELOW[b]
    BELOW[name] = allowed

layer("platform/rt")
layer("platform/table", "platform/rt")
layer("platform/gui", "platform/rt")
layer("platform/zip", "platform/rt")
layer("storage", "platform/table", "platform/zip")
layer("domain", "platform/table", "platform/zip")
layer("dialogs", "platform/gui", "storage", "domain")
layer("winsvc", "platform/gui", "storage", "domain")
layer("steps", "dialogs", "winsvc")
layer("engine", "steps")
layer("setup", "engine")
layer("stage2", "engine")
# Test helpers: what runs the programs from outside, the generator of sample
# installations, the roads walked on them, the benches.
layer("testsupport/harness", "platform/rt")
layer("sample", "engine")
layer("testsupport", "testsupport/harness")
layer("testsupport/roads", "testsupport", "sample")
layer("bench", "testsupport", "sample", "setup", "stage2")

TEST_PLACES = {"testsupport", "testsupport/harness", "testsupport/roads", "sample"}
# The harness's own test programs put up the dialogs' windows it is tested on.
EXTRA = {"testsupport/harness/testprogs/": {"dialogs", "platform/gui"}}
FOLDERS = sorted(BELOW, key=len, reverse=True)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
# Only the platform layers and the Windows services call the system; the
# programs' entry files name WinMain and nothing more.
SYSTEM = re.compile(r'^\s*#\s*include\s+<(windows|winbase|winuser|shlobj|shellapi|tlhelp32|psapi|winnetwk|shlwapi)\.h>',
                    re.MULTILINE | re.IGNORECASE)
SYSTEM_PLACES = ("platform/", "winsvc/", "testsupport/")


def folder_of(path):
    for f in FOLDERS:
        if path.startswith(f + "/"):
            return f
    return None


def is_test_code(path):
    name = os.path.basename(path)
    return (name.endswith(("_test.cpp", "_bench.cpp", "_fuzz.cpp")) or "/testprogs/" in path
            or name == "testing.h" or name.endswith("_testing.h"))


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    faults = []
    for top in sorted(set(f.split("/")[0] for f in BELOW)):
        for dirpath, _, files in os.walk(os.path.join(root, top)):
            for f in files:
                if not f.endswith((".cpp", ".h")):
                    continue
                path = os.path.relpath(os.path.join(dirpath, f), root).replace(os.sep, "/")
                src = folder_of(path)
                allowed = BELOW[src] | {src}
                if is_test_code(path):
                    allowed = allowed | TEST_PLACES
                for prefix, more in EXTRA.items():
                    if path.startswith(prefix):
                        allowed = allowed | more
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
                    source = text.read()
                if (SYSTEM.search(source) and not is_test_code(path) and not path.startswith(SYSTEM_PLACES)
                        and not f.endswith("_main.cpp")):
                    faults.append(f"{path}: calls the system outside platform/ and winsvc/")
                for m in INCLUDE.finditer(source):
                    target = folder_of(m.group(1))
                    if target and target not in allowed:
                        faults.append(f"{path}: includes {m.group(1)} ({target} is not below {src})")
    for line in faults:
        print(line)
    if faults:
        print(f"{len(faults)} fault(s) against the layer order")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
