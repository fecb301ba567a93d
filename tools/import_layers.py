#!/usr/bin/python3
"""The import graphs keep their shape: no file of either language is part of a circle of
includes or imports, and no arrow runs upward.
  C++: an area (a folder of src/) includes base and its own files, and of another area only the
       header that area publishes for the others; only the composition root (app/, main.cpp)
       reaches into every area.
  TypeScript: the back end's adapters import nothing of the interface above them; pages import
       neither the island, its markup nor the start.
Prints each offence and fails when there is one.  import_layers.py [REPO]"""
import glob
import os
import re
import sys

root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
os.chdir(root)
PUBLISHED = {"net/fetch.h", "shortcuts/shortcuts.h"}
problems = []


def cycles(graph):
    """Strongly connected components of more than one node (Tarjan, iterative)."""
    index, low, stack, on, out, counter = {}, {}, [], set(), [], [0]
    for start in graph:
        if start in index:
            continue
        work = [(start, iter(graph.get(start, ())))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on.add(start)
        while work:
            v, it = work[-1]
            for w in it:
                if w not in index:
                    index[w] = low[w] = counter[0]
                    counter[0] += 1
                    stack.append(w)
                    on.add(w)
                    work.append((w, iter(graph.get(w, ()))))
                    break
                if w in on:
                    low[v] = min(low[v], index[w])
            else:
                work.pop()
                if work:
                    low[work[-1][0]] = min(low[work[-1][0]], low[v])
                if low[v] == index[v]:
                    comp = []
                    while True:
                        w = stack.pop()
                        on.discard(w)
                        comp.append(w)
                        if w == v:
                            break
                    if len(comp) > 1:
                        out.append(sorted(comp))
    return out


cpp = {}
for f in glob.glob("src/**/*.cpp", recursive=True) + glob.glob("src/**/*.h", recursive=True):
    area = f.split("/")[1]
    deps = set()
    for inc in re.findall(r'#include "([^"]+)"', open(f).read()):
        if not os.path.isfile("src/" + inc):
            continue
        deps.add("src/" + inc)
        other = inc.split("/")[0]
        if area in ("app", "main.cpp") or other in ("base", area) or inc in PUBLISHED:
            continue
        problems.append(f"{f}: includes {inc}, which {other}/ does not publish")
    cpp[f] = deps
for c in cycles(cpp):
    problems.append("C++ include circle: " + " → ".join(c))

ts = {}
for f in glob.glob("ui/src/**/*.ts", recursive=True):
    deps = set()
    text = open(f).read()
    for spec in re.findall(r'(?:from|import)\s+["\'](\.[^"\']+)["\']', text):
        p = os.path.normpath(os.path.join(os.path.dirname(f), spec))
        target = p + ".ts" if os.path.isfile(p + ".ts") else p
        if not target.endswith(".ts"):
            continue
        deps.add(target)
        rel = os.path.relpath(target, "ui/src")
        if f.startswith("ui/src/backend/") and not rel.startswith("backend/"):
            problems.append(f"{f}: imports {rel}, above the back end")
        if f.startswith("ui/src/pages/") and rel in ("island.ts", "main.ts", "markup.ts"):
            problems.append(f"{f}: imports {rel}, above the pages")
    ts[f] = deps
for c in cycles(ts):
    problems.append("TypeScript import circle: " + " → ".join(c))

for p in problems:
    print("import-layers:", p, file=sys.stderr)
sys.exit(1 if problems else 0)
