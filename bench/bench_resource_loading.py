"""Cost per call of dispatch entry 41 (IResourceLoadingCallback.resource_loading),
the way .NET calls a Python implementation during a load, beside a plain
C-API call of the same Python method, in one run.

inkmere: the stand-in calls the dispatcher from a C loop, each time with a new
handle to one ResourceLoadingArgs: the dispatcher wraps it, calls the method
by its interned name, checks that the result is a ResourceLoadingAction and
writes its value; the out-record is released (the wrapper frees the handle).
.NET side: the same loop making and freeing the handles only.
C-API: impl.resource_loading(args) through PyObject_CallMethodObjArgs on one
ready argument, the result type-tested and read as a C long (_bench_capi).

Figures are medians over the rounds: ns per call, the ratio inkmere / C-API
and the bridge's own ratio (inkmere - .NET side) / C-API.

    . build/py3.11/env.sh && "$INKMERE_PYTHON" bench/bench_resource_loading.py
"""
import ctypes
import gc
import sys

import dispatch_rounds
from bench_calls import assembly_path, import_baselines


def main():
    args = dispatch_rounds.arguments(__doc__)

    import ardvel.inkmere as ik
    from ardvel.inkmere import loading

    capi, _ = import_baselines(args.modules)
    loading.LoadOptions()  # the host loads the assembly with its first class
    lib = ctypes.PyDLL(assembly_path())
    lib.standin_live_handles.restype = ctypes.c_int64
    lib.standin_time_resource_loading.restype = ctypes.c_int64
    lib.standin_time_resource_loading.argtypes = [ctypes.py_object, ctypes.c_int64, ctypes.c_int32]

    class Callback(loading.IResourceLoadingCallback):
        def resource_loading(self, args):
            return loading.ResourceLoadingAction.SKIP

    impl = Callback()
    # A ready argument for the C-API side: what the dispatcher hands the method.
    kept = []

    class Catch(loading.IResourceLoadingCallback):
        def resource_loading(self, a):
            kept.append(a)
            return loading.ResourceLoadingAction.SKIP

    gc.collect()
    handles = lib.standin_live_handles()
    lib.standin_time_resource_loading(Catch(), 1, 1)
    arg = kept.pop()

    loop = lambda calls, dispatch: lib.standin_time_resource_loading(impl, calls, dispatch)
    ns, ratios, bridge = dispatch_rounds.run(
        "bench_resource_loading", args.rounds, args.calls, loop,
        lambda calls: capi.method_ns(impl, "resource_loading", arg, loading.ResourceLoadingAction, calls))
    del arg
    gc.collect()
    if lib.standin_live_handles() != handles:
        sys.exit("bench_resource_loading: handles leaked")

    dispatch_rounds.report("bench_resource_loading", "entry 41 resource_loading", args.rounds, args.calls, ns, ratios,
                           bridge)


if __name__ == "__main__":
    main()
