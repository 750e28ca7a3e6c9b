#!/usr/bin/env python3
"""Fails when a program file carries its own copy of the code of sys/ or core/.

The state of the platform layer and the core (the peer-call waits and their
stop, the logger, the language and string tables, the settings, the secret
store, the registries of message targets and timers) exists once in the
process: in libkavo_sys.so and libkavo_core.so, which the program and every
library it loads link. A library or program that has that code linked in
(a static copy) carries a second copy of the state, which the rest of the
process never sees: a wait the close cannot see, a log sink, a language or
a stop of its own.

The programs that ship (kavo, kavoctl) and every other shared object of the
program folder (the configuration libraries, the plug-ins) are read: with debug
information, the translation units of sys/ and core/ compiled into it fail
the check; without, each data object it defines that one of the two defines
too. The failure lists the objects copied.
Usage: check-shared-state.py [PROGRAM_FOLDER] (default build/bin).
"""
import os
import re
import subprocess
import sys

OWNERS = ["libkavo_sys.so", "libkavo_core.so"]
PROGRAMS = ["kavo", "kavoctl"]
DATA_TYPES = set("bBdDgGsSuV")
# Compiler, linker and library objects every file has, and what travels with
# a class (its vtable and typeinfo may stand in several files without harm).
NOT_STATE = re.compile(
    r"^(_|\.|completed\.|DW\.ref\.|__)|^(vtable|typeinfo|typeinfo name|construction vtable|VTT) for |"
    r"^guard variable for |::staticMetaObject$|^qt_|^(std|__gnu_cxx)::")
# Folders whose own sys/ or core/ sub-folders (tests/sys, ...) are no copy.
NOT_A_LAYER = {"tests", "tools", "bench"}


def data_objects(path):
    out = subprocess.run(["nm", "-C", "--defined-only", path], capture_output=True, text=True)
    names = set()
    for line in out.stdout.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in DATA_TYPES and not NOT_STATE.search(parts[2]):
            names.add(parts[2])
    return names


def compile_units(path):
    """The source files compiled into the file, or None without debug information."""
    out = subprocess.run(["readelf", "--debug-dump=info", "--dwarf-depth=1", path], capture_output=True,
                         text=True)
    units, unit = [], None
    for line in out.stdout.splitlines():
        if "DW_TAG_compile_unit" in line:
            unit = {}
            units.append(unit)
        elif unit is not None and ("DW_AT_name" in line or "DW_AT_comp_dir" in line):
            value = line.rsplit("): ", 1)[-1].strip()
            unit["comp_dir" if "comp_dir" in line else "name"] = value
    if not units:
        return None
    return [os.path.normpath(os.path.join(u.get("comp_dir", ""), u.get("name", ""))) for u in units]


def is_layer_source(path):
    parts = path.split("/")
    return len(parts) >= 3 and parts[-2] in ("sys", "core") and parts[-3] not in NOT_A_LAYER


def program_files(folder):
    libraries = sorted(e for e in os.listdir(folder) if e.endswith(".so") and e not in OWNERS)
    return [e for e in PROGRAMS + libraries if os.path.isfile(os.path.join(folder, e))]


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "build/bin"
    shared = {}
    for owner in OWNERS:
        path = os.path.join(folder, owner)
        if not os.path.exists(path):
            print(f"check-shared-state: {path} is missing (is the program built?)")
            return 1
        for name in data_objects(path):
            shared[name] = owner
    failures = 0
    for entry in program_files(folder):
        path = os.path.join(folder, entry)
        units = compile_units(path)
        copied_units = sorted(u for u in units if is_layer_source(u)) if units is not None else []
        copied = sorted(data_objects(path) & shared.keys())
        if units is not None and not copied_units:
            continue
        if units is None and not copied:
            continue
        failures += 1
        for unit in copied_units:
            print(f"{entry}: has {'/'.join(unit.split('/')[-2:])} compiled in")
        for name in copied:
            print(f"{entry}: its own copy of {name} (the process's is in {shared[name]})")
    if failures:
        print(f"check-shared-state: {failures} files carry their own copy of sys/ or core/; "
              "link kavo_sys and kavo_core (shared libraries) instead")
        return 1
    print("check-shared-state: the state of sys/ and core/ exists once")
    return 0


if __name__ == "__main__":
    sys.exit(main())
