#!/usr/bin/env python3
"""Fails when an #include points up a layer or two folders include each other.

The layers, bottom up, are ARCHITECTURE.md's. A folder may include folders of
lower layers; folders of one layer (the sdk engines, the subsystems) may
include each other as long as no cycle forms. tools/, tests/ and bench/ use
every layer and nothing uses them. scripts/layers-allowed.txt lists include
lines that are let through while they wait to move ("file -> header" a line).
"""
import os
import re
import sys

LAYERS = [
    ["sys"],
    ["core"],
    ["sdk/*"],
    ["ui"],
    ["live", "haldenconfig"],
    ["devices", "platform", "recording", "playback", "alarms", "ptz", "wallmap", "settings"],
    ["app"],
    ["tools", "tests", "bench"],
]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(path):
    parts = path.split("/")
    if parts[0] == "sdk" and len(parts) > 2:
        return "sdk/" + parts[1]
    return parts[0]


def rank_of(folder):
    for rank, names in enumerate(LAYERS):
        if folder in names or (folder.startswith("sdk/") and "sdk/*" in names):
            return rank
    return None


def sources(top):
    for root, dirs, files in os.walk(top):
        rel_root = os.path.relpath(root, top)
        dirs[:] = [d for d in dirs if not d.startswith((".", "build"))]
        for name in files:
            if name.endswith((".h", ".cpp", ".hpp", ".cc")):
                rel = os.path.normpath(os.path.join(rel_root, name))
                if rank_of(folder_of(rel)) is not None:
                    yield rel


def read_allowed(path):
    allowed = set()
    if os.path.exists(path):
        for line in open(path, encoding="utf-8"):
            line = line.split("#", 1)[0].strip()
            if line:
                src, _, header = line.partition("->")
                allowed.add((src.strip(), header.strip()))
    return allowed


def includes(top, rel):
    with open(os.path.join(top, rel), encoding="utf-8", errors="replace") as f:
        for header in INCLUDE.findall(f.read()):
            if "/" in header and rank_of(folder_of(header)) is not None:
                yield header


def cycles(edges):
    """The strongly connected folder groups of more than one folder (Tarjan, iterative)."""
    index, low, on_stack, stack, groups, counter = {}, {}, set(), [], [], [0]
    for start in sorted(edges):
        if start in index:
            continue
        work = [(start, iter(sorted(edges.get(start, ()))))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is None:
                work.pop()
                if work:
                    low[work[-1][0]] = min(low[work[-1][0]], low[node])
                if low[node] == index[node]:
                    group = []
                    while True:
                        member = stack.pop()
                        on_stack.discard(member)
                        group.append(member)
                        if member == node:
                            break
                    if len(group) > 1:
                        groups.append(sorted(group))
            elif child not in index:
                index[child] = low[child] = counter[0]
                counter[0] += 1
                stack.append(child)
                on_stack.add(child)
                work.append((child, iter(sorted(edges.get(child, ())))))
            elif child in on_stack:
                low[node] = min(low[node], index[child])
    return groups


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    allowed = read_allowed(os.path.join(top, "scripts", "layers-allowed.txt"))
    problems, edges, used = [], {}, set()
    for rel in sorted(sources(top)):
        src = folder_of(rel)
        for header in includes(top, rel):
            dst = folder_of(header)
            if dst == src:
                continue
            if (rel, header) in allowed:
                used.add((rel, header))
                continue
            if rank_of(dst) > rank_of(src):
                problems.append(f"{rel}: includes {header}, a layer above {src}/")
            elif rank_of(dst) == rank_of(src):
                edges.setdefault(src, set()).add(dst)
    for group in cycles(edges):
        problems.append("folders include each other: " + ", ".join(group))
    for src, header in sorted(allowed - used):
        problems.append(f"scripts/layers-allowed.txt: {src} -> {header} is no longer needed; remove the line")
    for line in problems:
        print("layers:", line)
    if not problems:
        print("layers: every include points down a layer, no folders include each other")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
