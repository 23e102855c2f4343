"""What the dispatch-entry benches share: their options; the timing rounds,
each timing the inkmere side (the stand-in's C loop calling the dispatcher),
the .NET side (the same loop making and freeing the handles only) and the
C-API side in an order that turns each round; the medians in one table."""
import argparse
import statistics
import sys


def arguments(doc):
    """The bench's options: -n calls, -r rounds, --modules."""
    p = argparse.ArgumentParser(description=doc.split("\n\n")[0])
    p.add_argument("-n", "--calls", type=int, default=200000, help="calls per round and side (default 200000)")
    p.add_argument("-r", "--rounds", type=int, default=9, help="rounds (default 9)")
    p.add_argument("--modules", help="directory of the baseline modules (default: beside $INKMERE_TREE)")
    return p.parse_args()


def run(name, rounds, calls, loop, capi):
    """`loop(calls, dispatch)` is the stand-in's timing export (total ns, < 0
    for a failed call), `capi(calls)` the C-API side's total ns. Returns
    ({side: [ns per call per round]}, ratios inkmere / C-API, bridge ratios
    (inkmere - .NET side) / C-API)."""
    ns = {"inkmere": [], "net": [], "capi": []}
    ratios, bridge = [], []
    for r in range(rounds):
        sides = ["inkmere", "net", "capi"]
        sides = sides[r % 3:] + sides[:r % 3]
        got = {}
        for side in sides:
            if side == "capi":
                total = capi(calls)
            else:
                total = loop(calls, 1 if side == "inkmere" else 0)
                if total < 0:
                    sys.exit("%s: a dispatcher call failed" % name)
            got[side] = total / calls
            ns[side].append(got[side])
        ratios.append(got["inkmere"] / got["capi"])
        bridge.append((got["inkmere"] - got["net"]) / got["capi"])
    return ns, ratios, bridge


def report(name, entry, rounds, calls, ns, ratios, bridge):
    v = sys.version_info
    print(f"{name}: CPython {v.major}.{v.minor}.{v.micro}, {rounds} rounds of {calls} calls, medians")
    print(f"{entry:<28} {'inkmere':>9} {'.NET side':>10} {'C-API':>9} {'ink/C-API':>10} "
          f"{'bridge ink/C':>13}")
    print(f"{'ns per call':<28} {statistics.median(ns['inkmere']):9.1f} {statistics.median(ns['net']):10.1f} "
          f"{statistics.median(ns['capi']):9.1f} {statistics.median(ratios):10.2f} {statistics.median(bridge):13.2f}")
