#!/usr/bin/env python3
"""Which of the project's folder libraries call which, read from the symbol
tables of a build tree, and whether any of them call each other in a loop.

    scripts/libgraph.py [--quiet] BUILD_DIR

Every libzep_<name>.a under BUILD_DIR is one node. A library A uses B when
a symbol A leaves undefined is defined (globally) by B. The edges are
printed as "a -> b(count), ..."; every set of libraries that reach each
other (a strongly connected component of more than one library, or a
library that needs itself through another) is printed as "loop: ..." with
one symbol for each edge inside it, so the call that runs the wrong way can
be found. The exit status is 0 when there is no loop, 1 when there is one,
2 when BUILD_DIR holds no library or nm cannot be run.
"""
import collections
import os
import subprocess
import sys

PREFIX, SUFFIX = "libzep_", ".a"


def libraries(build_dir):
    found = {}
    for root, dirs, files in os.walk(build_dir):
        dirs[:] = [d for d in dirs if d not in ("CMakeFiles", "Testing")]
        for f in files:
            if f.startswith(PREFIX) and f.endswith(SUFFIX):
                found.setdefault(f[len(PREFIX):-len(SUFFIX)], os.path.join(root, f))
    return found


def symbols(path):
    """(defined, undefined) global symbol names of one archive, mangled."""
    out = subprocess.run(["nm", "-g", "-P", path], capture_output=True, text=True, check=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        parts = line.split()
        # "-P": "name type [value size]"; archive member headers end in ':'.
        if len(parts) < 2 or parts[0].endswith(":"):
            continue
        name, kind = parts[0], parts[1]
        if kind == "U":
            undefined.add(name)
        elif kind in "TDBRVWGSi" or kind == "u":
            defined.add(name)
    return defined, undefined - defined


def graph(libs):
    owner, needs = {}, {}
    for name in sorted(libs):
        defined, undefined = symbols(libs[name])
        needs[name] = undefined
        for s in defined:
            owner.setdefault(s, name)
    edges = {a: collections.defaultdict(list) for a in needs}
    for a, wanted in needs.items():
        for s in sorted(wanted):
            b = owner.get(s)
            if b is not None and b != a:
                edges[a][b].append(s)
    return edges


def loops(edges):
    """Strongly connected components of more than one node (Tarjan)."""
    index, low, on_stack, stack, out = {}, {}, set(), [], []
    counter = [0]

    def visit(v):
        # An explicit stack: the graph is small, but recursion limits are not
        # worth the risk in a check that must never crash.
        work = [(v, iter(sorted(edges[v])))]
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        while work:
            node, it = work[-1]
            advanced = False
            for w in it:
                if w not in index:
                    index[w] = low[w] = counter[0]
                    counter[0] += 1
                    stack.append(w)
                    on_stack.add(w)
                    work.append((w, iter(sorted(edges[w]))))
                    advanced = True
                    break
                if w in on_stack:
                    low[node] = min(low[node], index[w])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    w = stack.pop()
                    on_stack.discard(w)
                    component.append(w)
                    if w == node:
                        break
                if len(component) > 1:
                    out.append(sorted(component))

    for v in sorted(edges):
        if v not in index:
            visit(v)
    return out


def demangle(name):
    try:
        return subprocess.run(["c++filt", name], capture_output=True, text=True).stdout.strip() or name
    except OSError:
        return name


def main(argv):
    quiet = "--quiet" in argv
    args = [a for a in argv if a != "--quiet"]
    if len(args) != 1:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    libs = libraries(args[0])
    if not libs:
        print(f"libgraph: no {PREFIX}*{SUFFIX} under {args[0]}", file=sys.stderr)
        return 2
    try:
        edges = graph(libs)
    except (OSError, subprocess.CalledProcessError) as e:
        print(f"libgraph: nm failed: {e}", file=sys.stderr)
        return 2
    if not quiet:
        for a in sorted(edges):
            if edges[a]:
                print(a, "->", ", ".join(f"{b}({len(s)})" for b, s in sorted(edges[a].items())))
    found = loops(edges)
    for component in found:
        print("loop:", " <-> ".join(component))
        members = set(component)
        for a in component:
            for b, syms in sorted(edges[a].items()):
                if b in members:
                    print(f"  {a} -> {b}: {demangle(syms[0])}" + (f" (+{len(syms) - 1} more)" if len(syms) > 1 else ""))
    if not found:
        print(f"libgraph: {len(libs)} libraries, no loop")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
