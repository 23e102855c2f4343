"""Cost per call of the bound classes' call paths, beside the same call
shapes written with the plain C-API (_bench_capi) and with pybind11
(_bench_pybind), in one run. Every baseline converts its arguments as the
bound entry point does and calls the same interop member (the function
pointer the binding table holds), so the ratios measure the bridge.

Each shape is timed in rounds; in every round the three sides run back to
back (their order rotating) and the interop members alone are timed from a
C loop (".NET side"). Figures are medians over the rounds: ns per call with
the loop's own cost taken off, the ratios of each round, and the bridge's
own ratio, (inkmere - .NET side) / (C-API - .NET side).

Run it with a tree's environment (see README.md):
    . build/py3.11/env.sh && "$INKMERE_PYTHON" bench/bench_calls.py
"""

import argparse
import ctypes
import gc
import json
import os
import statistics
import sys
import timeit
from pathlib import Path

SIDES = ("inkmere", "capi", "pybind")
ITEMS = 1000  # paragraphs of the iterated body


class Shape:
    def __init__(self, key, label, stmt, stub, per=1, sides=SIDES):
        self.key = key
        self.sides = sides  # the baselines that have the shape
        self.label = label
        self.stmt = stmt  # over the names b, f, c, s, t, doc, Builder
        self.stub = stub  # the stub_ns shape, and which capi fixture it runs on
        self.per = per  # calls per statement (iteration: the items)


SHAPES = (
    Shape("noargs", "no-argument method", "b.pop_font()", ("noargs", "b")),
    Shape("str", "method, one str", "b.write(s)", ("str", "b")),
    Shape("get_bool", "get bool", "b.bold", ("get_bool", "b")),
    Shape("get_str", "get str", "f.name", ("get_str", "f")),
    Shape("get_class", "get class", "b.document", ("get_class", "b")),
    Shape("set", "set bool", "b.bold = t", ("set", "b")),
    Shape("ctor", "3rd overload: ctor(doc)", "Builder(doc)", ("ctor", "doc")),
    Shape("iter", "iterate, per node", "for p in c: pass", ("iter", "c"), per=ITEMS),
    Shape("pdf_get", "PdfSaveOptions get bool", "o.embed_full_fonts", ("pdf_get", "o"), sides=("inkmere", "capi")),
    Shape("pdf_set", "PdfSaveOptions set bool", "o.embed_full_fonts = t", ("pdf_set", "o"),
          sides=("inkmere", "capi")),
)
SINGLE_OVERLOAD = ("noargs", "str", "get_bool", "get_str", "get_class", "set", "pdf_get", "pdf_set")


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("-n", "--calls", type=int, default=200000, help="calls per round and side (default 200000)")
    p.add_argument("-r", "--rounds", type=int, default=9, help="rounds (default 9)")
    p.add_argument("--modules", help="directory of the baseline modules (default: beside $INKMERE_TREE)")
    p.add_argument("--only", help="comma-separated shapes: " + ",".join(s.key for s in SHAPES))
    p.add_argument("--no-explain", action="store_true", help="skip the steps of the failed overload attempts")
    p.add_argument("--json", help="also append the medians to this file, one JSON line per run")
    return p.parse_args()


def assembly_path():
    root = os.environ.get("INKMERE_STANDIN_ROOT")
    if root:
        return str(Path(root) / "assemblies" / "inkmere" / "WrpInterop.Ardvel.Inkmere.so")
    assemblies = os.environ.get("NETCORE_WRAPPER_ASSEMBLY_DIR_ardvel")
    if assemblies:
        return str(Path(assemblies) / "inkmere" / "WrpInterop.Ardvel.Inkmere.so")
    sys.exit("bench_calls: source a tree's env.sh first (INKMERE_STANDIN_ROOT is not set)")


def import_baselines(directory):
    if directory is None:
        tree = os.environ.get("INKMERE_TREE")
        if not tree:
            sys.exit("bench_calls: give --modules or source a tree's env.sh (INKMERE_TREE is not set)")
        tree = Path(tree)
        directory = tree.parent / "bench" / tree.name
    sys.path.insert(0, str(directory))
    try:
        import _bench_capi as capi
    except ImportError as e:
        sys.exit(f"bench_calls: no C-API baseline in {directory} ({e}); build the target bench_calls")
    try:
        import _bench_pybind as pybind
    except ImportError:
        pybind = None
    return capi, pybind


class Fixtures:
    """The objects each side's statements run on."""

    def __init__(self, ik, modules):
        self.doc = ik.Document()  # small: the builders' document
        big = ik.Document()
        builder = ik.DocumentBuilder(big)
        for _ in range(ITEMS - 1):
            builder.writeln("p")
        self.paragraphs = big.first_section.body.paragraphs
        self.big = big
        count = sum(1 for _ in self.paragraphs)
        if count != ITEMS:
            sys.exit(f"bench_calls: the body has {count} paragraphs, not {ITEMS}")
        self.sides = {}
        for side, module in modules.items():
            if module is None:
                continue
            if side == "inkmere":
                from ardvel.inkmere import saving
                make, iterable, pdf = ik.DocumentBuilder, lambda c: c, saving.PdfSaveOptions
            else:
                make, iterable, pdf = module.Builder, module.Iterable, getattr(module, "PdfOptions", None)
            b = make(self.doc)
            self.sides[side] = {"b": b, "f": b.font, "c": iterable(self.paragraphs), "s": "", "t": True,
                                "doc": self.doc, "Builder": make}
            if pdf is not None:
                self.sides[side]["o"] = pdf()


def time_statement(stmt, names, number):
    """Seconds for `number` runs of stmt, the names bound as locals."""
    setup = "; ".join(f"{k} = _{k}" for k in names)
    env = {f"_{k}": v for k, v in names.items()}
    return timeit.Timer(stmt, setup=setup, globals=env).timeit(number)


def median(values):
    values = [v for v in values if v == v]  # drop NaN
    return statistics.median(values) if values else float("nan")


def run_shape(shape, fixtures, capi, calls, rounds):
    number = max(1, calls // shape.per)
    sides = [s for s in SIDES if s in fixtures.sides and s in shape.sides]
    stub_kind, stub_target = shape.stub
    stub_on = fixtures.sides["capi"][stub_target]
    per_side = {s: [] for s in sides}
    stub = []
    ratio = {s: [] for s in sides if s != "inkmere"}
    bridge = []
    for side in sides:  # warm up: caches, lazily built tables
        time_statement(shape.stmt, fixtures.sides[side], max(1, number // 20))
    for r in range(rounds):
        order = sides[r % len(sides):] + sides[:r % len(sides)]
        ns = {}
        empty = time_statement("pass", fixtures.sides["capi"], number)
        for side in order:
            took = time_statement(shape.stmt, fixtures.sides[side], number)
            ns[side] = (took - empty) * 1e9 / (number * shape.per)
        alone = capi.stub_ns(stub_kind, stub_on, number, fixtures.sides["capi"]["s"]) / (number * shape.per)
        stub.append(alone)
        for side in sides:
            per_side[side].append(ns[side])
            if side != "inkmere":
                ratio[side].append(ns["inkmere"] / ns[side])
        over = ns["capi"] - alone
        bridge.append((ns["inkmere"] - alone) / over if over > 0 else float("nan"))
    return {
        "ns": {s: median(v) for s, v in per_side.items()},
        "stub_ns": median(stub),
        "ratio": {s: median(v) for s, v in ratio.items()},
        "bridge_ratio": median(bridge),
        "ratio_range": (min(ratio["capi"]), max(ratio["capi"])),
    }


def explain(fixtures, capi, calls, rounds):
    """The steps of the two failed attempts before the third constructor,
    and C-API variants that do one thing as the bound entry points do."""
    number = max(1, calls // 4)
    steps = {
        "arity": "attempt 1, (): the parser's arity TypeError, fetched and normalised",
        "class": "attempt 2, (options): Document refused (probes, .NET is-a, TypeError)",
        "is_assignable": "  of which the .NET is-a question (btp_IsAssignable)",
        "raise": "  of which making and keeping the TypeError",
        "tuple": "the argument tuple of a METH_VARARGS call",
    }
    names = dict(fixtures.sides["capi"])
    node_type = type(next(iter(fixtures.paragraphs)))
    names["cb"] = capi.Iterable(fixtures.paragraphs, node_type)
    variants = {
        "varargs": ("write(s) through METH_VARARGS | METH_KEYWORDS, over METH_O", "b.write_varargs(s)",
                    "b.write(s)", 1),
        "fastcall": ("write(s) through METH_FASTCALL | METH_KEYWORDS, over METH_O", "b.write_fastcall(s)",
                     "b.write(s)", 1),
        "bound_result": ("get class: the result made through the bound type's tp_new", "b.document_bound",
                         "b.document", 1),
        "bound_items": ("iterate: the items made through the bound Node's tp_new, per item", "for p in cb: pass",
                        "for p in c: pass", ITEMS),
    }
    found = {k: [] for k in list(steps) + list(variants)}
    for _ in range(rounds):
        for k in steps:
            found[k].append(capi.step_ns(k, fixtures.doc, number) / number)
        for k, (_, stmt, base, per) in variants.items():
            n = max(1, number // per)
            found[k].append((time_statement(stmt, names, n) - time_statement(base, names, n)) * 1e9 / (n * per))
    labels = dict(steps)
    labels.update({k: v[0] for k, v in variants.items()})
    return labels, {k: median(v) for k, v in found.items()}


def fmt(x, width=9, digits=1):
    return f"{x:{width}.{digits}f}" if x == x else f"{'-':>{width}}"


def main():
    args = parse_args()
    import ardvel.inkmere as ik

    capi, pybind = import_baselines(args.modules)
    path = assembly_path()
    ik.Document()  # the host loads the assembly with its first class
    live = ctypes.PyDLL(path).standin_live_handles
    live.restype = ctypes.c_int64
    for module in (capi, pybind):
        if module is not None:
            module.setup(path, ik.Document, ik.DocumentBuilderOptions)
    gc.collect()
    handles_before = live()

    shapes = SHAPES
    if args.only:
        wanted = set(args.only.split(","))
        shapes = [s for s in SHAPES if s.key in wanted]
    fixtures = Fixtures(ik, {"inkmere": ik, "capi": capi, "pybind": pybind})
    results = {s.key: run_shape(s, fixtures, capi, args.calls, args.rounds) for s in shapes}
    steps = None
    if not args.no_explain and any(s.key == "ctor" for s in shapes):
        labels, steps = explain(fixtures, capi, args.calls, args.rounds)

    v = sys.version_info
    print(f"bench_calls: CPython {v.major}.{v.minor}.{v.micro}, {args.rounds} rounds of {args.calls} calls, "
          f"medians; ns per call, loop taken off" + ("" if pybind else "; no pybind11 baseline"))
    print(f"{'shape':<24} {'inkmere':>9} {'C-API':>9} {'pybind11':>9} {'ink/C-API':>10} {'(range)':>13} "
          f"{'ink/pb11':>9} {'.NET side':>10} {'bridge ink/C':>13}")
    for s in shapes:
        r = results[s.key]
        lo, hi = r["ratio_range"]
        print(f"{s.label:<24} {fmt(r['ns']['inkmere'])} {fmt(r['ns']['capi'])} "
              f"{fmt(r['ns'].get('pybind', float('nan')))} {fmt(r['ratio']['capi'], 10, 2)} "
              f"{f'{lo:.2f}..{hi:.2f}':>13} {fmt(r['ratio'].get('pybind', float('nan')), 9, 2)} "
              f"{fmt(r['stub_ns'], 10)} {fmt(r['bridge_ratio'], 13, 2)}")
    single = [results[k]["ratio"]["capi"] for k in SINGLE_OVERLOAD if k in results]
    if single:
        print(f"single-overload shapes, ink/C-API: worst {max(single):.2f} (aim: at most 1.30)")
    if steps is not None:
        print("where the time goes, ns per call (C loops, and C-API variants less the plain C-API):")
        for k, label in labels.items():
            print(f"  {label:<74} {fmt(steps[k], 8)}")
        if "ctor" in results:
            ctor = results["ctor"]["ns"]
            print(f"  {'the two failed attempts together':<74} {fmt(steps['arity'] + steps['class'], 8)}")
            print(f"  {'ctor(doc): inkmere less C-API, for comparison':<74} {fmt(ctor['inkmere'] - ctor['capi'], 8)}")

    del fixtures
    gc.collect()
    handles_after = live()
    if handles_after != handles_before:
        print(f"bench_calls: {handles_after - handles_before} handles leaked", file=sys.stderr)
    if args.json:
        with open(args.json, "a") as out:
            out.write(json.dumps({"python": f"{v.major}.{v.minor}", "shapes": results, "steps": steps}) + "\n")
    return 1 if handles_after != handles_before else 0


if __name__ == "__main__":
    sys.exit(main())
