"""Per-item cost of iterating a row of 1,000 cells beside a body of 1,000
paragraphs (the node-collection figure), and per-call cost of dispatch
entry 84 (ITextShaperFactory.get_text_shaper by font path) beside a plain
C-API call of the same Python method, in one run.

Iteration: `for n in row` (the row's nodes through the node enumerable) and
`for p in body.paragraphs` (a node collection), ns per item.
Entry 84: the stand-in calls the dispatcher from a C loop with a new font
path str and face 0; the dispatcher makes the int, calls the method by its
interned name and converts its None into a null shaper; the out-record is
released. .NET side: the loop making and releasing the strs only. C-API:
impl.get_text_shaper(path, 0) through PyObject_CallMethodObjArgs
(_bench_capi.call_method2_ns).

Figures are medians over the rounds, with the ratios row / collection,
inkmere / C-API and the bridge's own (inkmere - .NET side) / C-API.

    . build/py3.12/env.sh && "$INKMERE_PYTHON" bench/bench_tables_shaping.py
"""
import argparse
import ctypes
import gc
import statistics
import sys
import time

from bench_calls import assembly_path, import_baselines

ITEMS = 1000


def per_item(iterable, rounds):
    start = time.perf_counter_ns()
    for _ in range(rounds):
        for _ in iterable:
            pass
    return (time.perf_counter_ns() - start) / (rounds * ITEMS)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("-n", "--calls", type=int, default=200000, help="dispatcher calls per round and side (default 200000)")
    p.add_argument("-i", "--iterations", type=int, default=50, help="iterations per round (default 50)")
    p.add_argument("-r", "--rounds", type=int, default=9, help="rounds (default 9)")
    p.add_argument("--modules", help="directory of the baseline modules (default: beside $INKMERE_TREE)")
    args = p.parse_args()

    import ardvel.inkmere as ik
    from ardvel.inkmere import shaping

    capi, _ = import_baselines(args.modules)
    doc = ik.Document()
    builder = ik.DocumentBuilder(doc)
    builder.start_table()
    for _ in range(ITEMS):
        builder.insert_cell()
    row = builder.end_row()
    builder.end_table()
    big = ik.Document()
    b = ik.DocumentBuilder(big)
    for _ in range(ITEMS - 1):
        b.writeln("x")
    paragraphs = big.first_section.body.paragraphs
    if sum(1 for _ in row) != ITEMS or sum(1 for _ in paragraphs) != ITEMS:
        sys.exit("bench_tables_shaping: the fixtures do not hold %d items" % ITEMS)

    lib = ctypes.PyDLL(assembly_path())
    lib.standin_live_handles.restype = ctypes.c_int64
    lib.standin_time_text_shaper.restype = ctypes.c_int64
    lib.standin_time_text_shaper.argtypes = [ctypes.py_object, ctypes.c_int64, ctypes.c_int32]

    class Factory(shaping.ITextShaperFactory):
        def get_text_shaper(self, *face):
            return None

    impl = Factory()
    gc.collect()
    handles = lib.standin_live_handles()

    ns = {"row": [], "collection": [], "inkmere": [], "net": [], "capi": []}
    iteration, ratios, bridge = [], [], []
    for r in range(args.rounds):
        got = {}
        for side in (["row", "collection"] if r % 2 == 0 else ["collection", "row"]):
            got[side] = per_item(row if side == "row" else paragraphs, args.iterations)
        sides = ["inkmere", "net", "capi"]
        for side in sides[r % 3:] + sides[:r % 3]:
            if side == "capi":
                total = capi.call_method2_ns(impl, "get_text_shaper", "font.ttf", 0, args.calls)
            else:
                total = lib.standin_time_text_shaper(impl, args.calls, 1 if side == "inkmere" else 0)
                if total < 0:
                    sys.exit("bench_tables_shaping: a dispatcher call failed")
            got[side] = total / args.calls
        for side, value in got.items():
            ns[side].append(value)
        iteration.append(got["row"] / got["collection"])
        ratios.append(got["inkmere"] / got["capi"])
        bridge.append((got["inkmere"] - got["net"]) / got["capi"])
    gc.collect()
    if lib.standin_live_handles() != handles:
        sys.exit("bench_tables_shaping: handles leaked")

    med = {k: statistics.median(v) for k, v in ns.items()}
    v = sys.version_info
    print(f"bench_tables_shaping: CPython {v.major}.{v.minor}.{v.micro}, {args.rounds} rounds, medians")
    print(f"{'iteration, ns per item':<28} {'row':>9} {'paragraphs':>11} {'row/coll':>9}")
    print(f"{'':<28} {med['row']:9.1f} {med['collection']:11.1f} {statistics.median(iteration):9.2f}")
    print(f"{'entry 84 get_text_shaper':<28} {'inkmere':>9} {'.NET side':>10} {'C-API':>9} {'ink/C-API':>10} "
          f"{'bridge ink/C':>13}")
    print(f"{'ns per call':<28} {med['inkmere']:9.1f} {med['net']:10.1f} {med['capi']:9.1f} "
          f"{statistics.median(ratios):10.2f} {statistics.median(bridge):13.2f}")


if __name__ == "__main__":
    main()
