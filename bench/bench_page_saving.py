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
import ctypes
import gc
import sys

import dispatch_rounds
from bench_calls import assembly_path, import_baselines


def main():
    args = dispatch_rounds.arguments(__doc__)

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

    loop = lambda calls, dispatch: lib.standin_time_page_saving(impl, calls, dispatch)
    ns, ratios, bridge = dispatch_rounds.run(
        "bench_page_saving", args.rounds, args.calls, loop,
        lambda calls: capi.call_method_ns(impl, "page_saving", arg, calls))
    del arg
    gc.collect()
    if lib.standin_live_handles() != handles:
        sys.exit("bench_page_saving: handles leaked")

    dispatch_rounds.report("bench_page_saving", "entry 82 page_saving", args.rounds, args.calls, ns, ratios, bridge)


if __name__ == "__main__":
    main()
