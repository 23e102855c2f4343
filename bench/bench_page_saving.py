"""Cost per call of dispatch entry 82 (IPageSavingCallback.page_saving), the
way .NET calls a Python implementation once per page of a fixed-page save,
beside a plain C-API call of the same Python method, in one run.

inkmere: the stand-in calls the dispatcher from a C loop, each time with a new
handle to one PageSavingArgs: the dispatcher wraps it (the only object it
makes), calls the method by its interned name and leaves the argument and the
result in the out-record, which is released (the wrapper frees the handle).
.NET side: the same loop making and freeing the handles only.
C-API: impl.page_saving(args) through PyObject_CallMethodObjArgs on one ready
argument (_bench_capi.call_method_ns).

Figures are medians over the rounds: ns per call, the ratio inkmere / C-API
and the bridge's own ratio (inkmere - .NET side) / C-API.

    . build/py3.12/env.sh && "$INKMERE_PYTHON" bench/bench_page_saving.py
"""
import argparse
import ctypes
import gc
import statistics
import sys

from bench_calls import assembly_path, import_baselines


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("-n", "--calls", type=int, default=200000, help="calls per round and side (default 200000)")
    p.add_argument("-r", "--rounds", type=int, default=9, help="rounds (default 9)")
    p.add_argument("--modules", help="directory of the baseline modules (default: beside $INKMERE_TREE)")
    args = p.parse_args()

    from ardvel.inkmere import saving

    capi, _ = import_baselines(args.modules)
    saving.PdfSaveOptions()  # the host loads the assembly with its first class
    lib = ctypes.PyDLL(assembly_path())
    lib.standin_live_handles.restype = ctypes.c_int64
    lib.standin_time_page_saving.restype = ctypes.c_int64
    lib.standin_time_page_saving.argtypes = [ctypes.py_object, ctypes.c_int64, ctypes.c_int32]

    class Callback(saving.IPageSavingCallback):
        def page_saving(self, args):
            pass

    impl = Callback()
    kept = []

    class Catch(saving.IPageSavingCallback):
        def page_saving(self, a):
            kept.append(a)

    gc.collect()
    handles = lib.standin_live_handles()
    lib.standin_time_page_saving(Catch(), 1, 1)
    arg = kept.pop()  # what the dispatcher hands the method

    ns = {"inkmere": [], "net": [], "capi": []}
    ratios, bridge = [], []
    for r in range(args.rounds):
        sides = ["inkmere", "net", "capi"]
        sides = sides[r % 3:] + sides[:r % 3]
        got = {}
        for side in sides:
            if side == "capi":
                total = capi.call_method_ns(impl, "page_saving", arg, args.calls)
            else:
                total = lib.standin_time_page_saving(impl, args.calls, 1 if side == "inkmere" else 0)
                if total < 0:
                    sys.exit("bench_page_saving: a dispatcher call failed")
            got[side] = total / args.calls
            ns[side].append(got[side])
        ratios.append(got["inkmere"] / got["capi"])
        bridge.append((got["inkmere"] - got["net"]) / got["capi"])
    del arg
    gc.collect()
    if lib.standin_live_handles() != handles:
        sys.exit("bench_page_saving: handles leaked")

    v = sys.version_info
    print(f"bench_page_saving: CPython {v.major}.{v.minor}.{v.micro}, {args.rounds} rounds of {args.calls} calls, medians")
    print(f"{'entry 82 page_saving':<28} {'inkmere':>9} {'.NET side':>10} {'C-API':>9} {'ink/C-API':>10} "
          f"{'bridge ink/C':>13}")
    print(f"{'ns per call':<28} {statistics.median(ns['inkmere']):9.1f} {statistics.median(ns['net']):10.1f} "
          f"{statistics.median(ns['capi']):9.1f} {statistics.median(ratios):10.2f} {statistics.median(bridge):13.2f}")


if __name__ == "__main__":
    main()
