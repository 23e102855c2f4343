"""Times ReportBuilder.build_report resolved by its twentieth overload (two
file names, a list of data and a list of names: the attempts before it fail
on their converters) against a C-API function that converts the same four
arguments and calls the same member, and the member alone from C, in one run.

The template and the output are small files in a temporary folder (on
/dev/shm when there is one); the stand-in reads the one and writes the other
on every call, which the ".NET side" line shows. The bridge's own ratio is
(inkmere - .NET side) / (C-API - .NET side): the twenty failed attempts cost
their converters' type tests and the parser's arity checks, and make no
exception object until every overload has failed.

    . build/py3.12/env.sh && taskset -c 3 "$INKMERE_PYTHON" bench/bench_report.py [-n CALLS] [-r ROUNDS]
"""
import argparse
import ctypes
import gc
import os
import statistics
import sys
import tempfile
import time
from pathlib import Path


def baseline():
    tree = os.environ.get("INKMERE_TREE")
    if not tree:
        sys.exit("bench_report: source a tree's env.sh first (INKMERE_TREE is not set)")
    sys.path.insert(0, str(Path(tree).parent / "bench" / Path(tree).name))
    import _bench_capi
    return _bench_capi


def assembly_path():
    root = os.environ.get("INKMERE_STANDIN_ROOT")
    if root:
        return str(Path(root) / "assemblies" / "inkmere" / "WrpInterop.Ardvel.Inkmere.so")
    assemblies = os.environ.get("NETCORE_WRAPPER_ASSEMBLY_DIR_ardvel")
    if assemblies:
        return str(Path(assemblies) / "inkmere" / "WrpInterop.Ardvel.Inkmere.so")
    sys.exit("bench_report: source a tree's env.sh first (INKMERE_STANDIN_ROOT is not set)")


def per_call(fn, args, n):
    start = time.perf_counter_ns()
    for _ in range(n):
        fn(*args)
    return (time.perf_counter_ns() - start) / n


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("-n", "--calls", type=int, default=20000, help="calls per round and side (default 20000)")
    p.add_argument("-r", "--rounds", type=int, default=9, help="rounds (default 9)")
    args = p.parse_args()
    import ardvel.inkmere as ik
    from ardvel.inkmere.lowcode import ReportBuilder

    capi = baseline()
    assembly = assembly_path()
    ik.Document()  # the host loads the assembly with its first class
    capi.setup(assembly, ik.Document, ik.DocumentBuilderOptions)
    lib = ctypes.PyDLL(assembly)
    lib.standin_live_handles.restype = ctypes.c_int64
    lib.standin_last_member.restype = ctypes.c_char_p
    folder = tempfile.TemporaryDirectory(dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    template, output = os.path.join(folder.name, "t.txt"), os.path.join(folder.name, "o.txt")
    with open(template, "w") as f:
        f.write("report")
    data, names = [1, "two"], ["a", "b"]
    ReportBuilder.build_report(template, output, data, names)
    assert lib.standin_last_member().decode() == "ReportBuilder::call_020_BuildReport"
    gc.collect()
    live = lib.standin_live_handles()
    n = args.calls
    rows = {"inkmere": [], "capi": [], "net": []}
    call = (template, output, data, names)
    gc.disable()
    for _ in range(args.rounds):
        rows["inkmere"].append(per_call(ReportBuilder.build_report, call, n))
        rows["capi"].append(per_call(capi.build_report, call, n))
        rows["net"].append(capi.build_report_ns(template, output, data, names, n) / n)
    gc.enable()
    med = {k: statistics.median(v) for k, v in rows.items()}
    ratios = [i / c for i, c in zip(rows["inkmere"], rows["capi"])]
    own = [(i - s) / max(c - s, 1e-9) for i, c, s in zip(rows["inkmere"], rows["capi"], rows["net"])]
    print("CPython %d.%d, %d calls x %d rounds" % (sys.version_info[0], sys.version_info[1], n, args.rounds))
    print("  build_report, overload 20            %9.1f ns/call" % med["inkmere"])
    print("  C-API, the same conversion           %9.1f ns/call" % med["capi"])
    print("  .NET side (the member from C)        %9.1f ns/call" % med["net"])
    print("  inkmere / C-API                      %9.2f  (%.2f .. %.2f)" % (statistics.median(ratios), min(ratios),
                                                                            max(ratios)))
    print("  (inkmere - .NET) / (C-API - .NET)    %9.2f" % statistics.median(own))
    print("  bridge cost of the 20 failed attempts %8.1f ns/call" % (med["inkmere"] - med["capi"]))
    folder.cleanup()
    gc.collect()
    if lib.standin_live_handles() != live:
        print("bench_report: handles left alive", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
