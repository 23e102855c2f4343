"""Iteration and slice reads of the generic containers beside a Python list
of the same elements, in one run: a 1,000-element int array
(_ArrayWrapper_1C150A13) and node collection (a body of 1,000 paragraphs,
iterated through _IterWrapper_9F81C906), and a 1,000-element slice read of
the int array. Prints ns per element and the ratio to the list (median of
the rounds). Nothing is allocated per element but the element.

Run it with a tree's environment (see README.md):
    . build/py3.11/env.sh && "$INKMERE_PYTHON" bench/bench_containers.py
"""

import argparse
import ctypes
import gc
import os
import statistics
import timeit

import ardvel.inkmere as m
from ardvel.inkmere._wrpgen import _generic as g

N = 1000


def stand_in():
    lib = ctypes.PyDLL(os.path.join(os.environ["INKMERE_STANDIN_ROOT"], "assemblies", "inkmere",
                                    "WrpInterop.Ardvel.Inkmere.so"))
    lib.standin_new_generic.argtypes = [ctypes.py_object, ctypes.c_char_p, ctypes.c_char_p]
    lib.standin_new_generic.restype = ctypes.c_void_p
    lib.standin_box_handle.argtypes, lib.standin_box_handle.restype = [ctypes.c_void_p], ctypes.py_object
    return lib


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-r", "--rounds", type=int, default=15)
    parser.add_argument("-n", "--number", type=int, default=20, help="passes per round")
    args = parser.parse_args()
    lib = stand_in()
    ints = list(range(N))
    ok, array = g._ArrayWrapper_1C150A13._cast_to(
        lib.standin_box_handle(lib.standin_new_generic(ints, b"1C150A13", b"array")))
    assert ok and list(array) == ints
    doc = m.Document()
    builder = m.DocumentBuilder(doc)
    for _ in range(N - 1):
        builder.writeln("x")
    body = doc.first_section.body
    nodes = list(body)
    assert len(nodes) == N
    cases = (
        ("iterate int array", lambda: [x for x in array], lambda: [x for x in ints]),
        ("iterate node collection", lambda: [x for x in body], lambda: [x for x in nodes]),
        ("slice read int array", lambda: array[0:N], lambda: ints[0:N]),
    )
    gc.collect()
    print("%-26s %12s %12s %8s" % ("per element", "container ns", "list ns", "ratio"))
    for label, container, baseline in cases:
        ratios, times, bases = [], [], []
        for _ in range(args.rounds):
            t = timeit.timeit(container, number=args.number) / (args.number * N) * 1e9
            b = timeit.timeit(baseline, number=args.number) / (args.number * N) * 1e9
            times.append(t)
            bases.append(b)
            ratios.append(t / b)
        print("%-26s %12.1f %12.1f %8.1f" % (label, statistics.median(times), statistics.median(bases),
                                             statistics.median(ratios)))


if __name__ == "__main__":
    main()
