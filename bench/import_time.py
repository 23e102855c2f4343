"""Import time of ardvel.inkmere for the CPython running this script.

Every sample is a fresh child interpreter (same executable, same
environment: source a tree's env.sh first) that times one statement with
time.perf_counter:

  siblings  import ardvel.tolvane, ardvel.pravik, ardvel.sindle
  baseline  import enum, then make the package's enumerations by the
            functional form, as start-up does (each one's name, members and
            values in order, IntEnum or IntFlag, its module), keeping them
  inkmere   import ardvel.inkmere (siblings, host start, submodules and
            enumerations)

The enumerations come from one extra child that imports the package, so the
baseline follows the catalogue as built. It keeps the classes it makes, as
the package does: classes dropped as soon as made would be freed by the
collector while the loop runs, and the baseline would be the cost of making
and freeing them. Prints the median, min and max of
each in ms and the ratio inkmere / baseline (median over median); with
--line, one summary line only.

With --instructions, each statement runs once under valgrind's callgrind
instead, which counts the instructions executed inside the statement (the
same count on every run, however busy the machine): a ratio to compare
builds by, beside the times.

    python3 bench/import_time.py [-n SAMPLES] [--line] [--instructions]
"""
import argparse
import json
import platform
import re
import statistics
import subprocess
import sys

ENUMERATIONS = r"""
import enum, json, sys, types
import ardvel.inkmere as root
seen, rows = set(), []
def walk(module):
    for value in list(vars(module).values()):
        if isinstance(value, types.ModuleType) and value.__name__.startswith(root.__name__ + "."):
            if value.__name__ not in seen:
                seen.add(value.__name__)
                walk(value)
        elif isinstance(value, type) and issubclass(value, enum.Enum) and value.__module__.startswith(root.__name__):
            base = "IntFlag" if issubclass(value, enum.IntFlag) else "IntEnum"
            rows.append((value.__name__, base, value.__module__, [(k, int(v)) for k, v in value.__members__.items()]))
walk(root)
print(json.dumps(rows))
"""

TIMED = r"""
import time, sys
{setup}
t0 = time.perf_counter()
{statement}
t1 = time.perf_counter()
print(repr((t1 - t0) * 1000.0))
"""

SIBLINGS = "import ardvel.tolvane, ardvel.pravik, ardvel.sindle"
INKMERE = "import ardvel.inkmere"
BASELINE_SETUP = "rows = [(n, b, m, tuple(map(tuple, p))) for n, b, m, p in {rows!r}]"
BASELINE = "import enum\nkept = [getattr(enum, b)(n, p, module=m) for n, b, m, p in rows]"


def child(code):
    proc = subprocess.run([sys.executable, "-c", code], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          universal_newlines=True)
    if proc.returncode != 0:
        sys.exit("child failed (rc=%d):\n%s" % (proc.returncode, proc.stderr))
    return proc.stdout.strip().splitlines()[-1]


def sample(statement, setup=""):
    return float(child(TIMED.format(setup=setup, statement=statement)))


# The statement compiled first, so that only running it is counted.
COUNTED = r"""
{setup}
code = compile({statement!r}, "<statement>", "exec")
exec(code)
"""


def instructions(statement, setup=""):
    """Instructions executed inside the statement, in millions."""
    proc = subprocess.run(["valgrind", "--tool=callgrind", "--toggle-collect=builtin_exec",
                           "--callgrind-out-file=/dev/null", sys.executable, "-c",
                           COUNTED.format(setup=setup, statement=statement)],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True)
    found = re.search(r"Collected : (\d+)", proc.stderr)
    if proc.returncode != 0 or not found:
        sys.exit("callgrind child failed (rc=%d):\n%s" % (proc.returncode, proc.stderr))
    return int(found.group(1)) / 1e6


def count_instructions(counts, setup):
    version = "%s %s" % (platform.python_implementation(), platform.python_version())
    figures = {"siblings": instructions(SIBLINGS), "baseline": instructions(BASELINE, setup),
               "inkmere": instructions(INKMERE)}
    print("%-16s instructions: inkmere %7.1f M  siblings %5.1f M  baseline (%d enums, %d names) %7.1f M  "
          "ratio %.3f" % (version, figures["inkmere"], figures["siblings"], len(counts), sum(counts),
                          figures["baseline"], figures["inkmere"] / figures["baseline"]))


def summary(times):
    return statistics.median(times), min(times), max(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-n", "--samples", type=int, default=15)
    parser.add_argument("--line", action="store_true", help="print one summary line")
    parser.add_argument("--instructions", action="store_true", help="count instructions under callgrind")
    args = parser.parse_args()

    rows = json.loads(child(ENUMERATIONS))
    counts = [len(pairs) for _, _, _, pairs in rows]
    setup = BASELINE_SETUP.format(rows=rows)
    if args.instructions:
        count_instructions(counts, setup)
        return
    runs = {"siblings": [], "baseline": [], "inkmere": []}
    # Interleaved, so that drift of the machine hits all three alike.
    for _ in range(args.samples):
        runs["siblings"].append(sample(SIBLINGS))
        runs["baseline"].append(sample(BASELINE, setup))
        runs["inkmere"].append(sample(INKMERE))
    stats = {k: summary(v) for k, v in runs.items()}
    ratio = stats["inkmere"][0] / stats["baseline"][0]
    version = "%s %s" % (platform.python_implementation(), platform.python_version())
    if args.line:
        print("%-16s inkmere %7.1f ms [%6.1f..%6.1f]  siblings %5.1f ms  baseline (%d enums, %d names) "
              "%6.1f ms  ratio %.2f  (n=%d)" % (
                  version, stats["inkmere"][0], stats["inkmere"][1], stats["inkmere"][2],
                  stats["siblings"][0], len(counts), sum(counts), stats["baseline"][0], ratio, args.samples))
        return
    print("%s, %d samples each, %d enumerations with %d names" % (version, args.samples, len(counts), sum(counts)))
    for key in ("siblings", "baseline", "inkmere"):
        print("  %-9s median %7.2f ms  min %7.2f  max %7.2f" % ((key,) + stats[key]))
    print("  inkmere / baseline: %.2f" % ratio)


if __name__ == "__main__":
    main()
