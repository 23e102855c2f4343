"""Cost of .NET calling a Python method through the dispatch table (entry 18,
IWarningCallback.warning), beside a C-API call of the same Python method
(PyObject_CallMethodObjArgs with an interned name, _bench_capi), in one run.

Each round times n dispatches from the stand-in's side (a new handle to one
WarningInfo per call, which the dispatcher wraps; the out-record released
after each), n C-API calls, and n handles made and freed on the stand-in's
side (".NET side", what a dispatch spends there). Figures are medians over
the rounds: ns per call, dispatch / C-API, and the bridge's own ratio
(dispatch - .NET side) / C-API.

    . build/py3.12/env.sh && "$INKMERE_PYTHON" bench/bench_dispatch.py [-n CALLS] [-r ROUNDS]
"""

import argparse
import ctypes
import gc
import os
import statistics
import sys
from pathlib import Path

import ardvel.inkmere as inkmere


def interop():
    root = os.environ.get("INKMERE_STANDIN_ROOT")
    if not root:
        sys.exit("bench_dispatch: source a tree's env.sh first (INKMERE_STANDIN_ROOT is not set)")
    lib = ctypes.PyDLL(str(Path(root) / "assemblies" / "inkmere" / "WrpInterop.Ardvel.Inkmere.so"))
    lib.standin_dispatch_warning_ns.restype = ctypes.c_double
    lib.standin_dispatch_warning_ns.argtypes = [ctypes.py_object, ctypes.c_int64]
    lib.standin_handle_cycle_ns.restype = ctypes.c_double
    lib.standin_handle_cycle_ns.argtypes = [ctypes.c_int64]
    lib.standin_live_handles.restype = ctypes.c_int64
    return lib


def baseline():
    tree = os.environ.get("INKMERE_TREE")
    if not tree:
        sys.exit("bench_dispatch: source a tree's env.sh first (INKMERE_TREE is not set)")
    sys.path.insert(0, str(Path(tree).parent / "bench" / Path(tree).name))
    import _bench_capi
    return _bench_capi


class Warnings(inkmere.IWarningCallback):
    def warning(self, info):
        pass


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("-n", "--calls", type=int, default=200000, help="calls per round and side (default 200000)")
    p.add_argument("-r", "--rounds", type=int, default=9, help="rounds (default 9)")
    args = p.parse_args()
    lib, capi = interop(), baseline()
    impl, arg = Warnings(), object()
    live = lib.standin_live_handles()
    n = args.calls
    rows = {"dispatch": [], "capi": [], "net": []}
    gc.disable()
    for _ in range(args.rounds):
        rows["dispatch"].append(lib.standin_dispatch_warning_ns(impl, n) / n)
        rows["capi"].append(capi.call_method_ns(impl, "warning", arg, n) / n)
        rows["net"].append(lib.standin_handle_cycle_ns(n) / n)
    gc.enable()
    med = {k: statistics.median(v) for k, v in rows.items()}
    ratios = [d / c for d, c in zip(rows["dispatch"], rows["capi"])]
    own = [(d - h) / c for d, h, c in zip(rows["dispatch"], rows["net"], rows["capi"])]
    print("CPython %d.%d, %d calls x %d rounds" % (sys.version_info[0], sys.version_info[1], n, args.rounds))
    print("  .NET -> warning(info), entry 18   %8.1f ns/call" % med["dispatch"])
    print("  C-API impl.warning(arg)           %8.1f ns/call" % med["capi"])
    print("  .NET side (handle made and freed) %8.1f ns/call" % med["net"])
    print("  dispatch / C-API                  %8.2f  (%.2f .. %.2f)" % (statistics.median(ratios), min(ratios),
                                                                         max(ratios)))
    print("  (dispatch - .NET side) / C-API    %8.2f" % statistics.median(own))
    gc.collect()
    if lib.standin_live_handles() != live:
        print("bench_dispatch: handles left alive", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
