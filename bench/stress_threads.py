"""Threads whose calls interleave, hard: some loop inserts whose arguments
carry their handles in safe handles made at every read, some replaces whose
callback runs Python code, some mail merges over sequences that make a new
bound object per item. The interpreter switches threads every microsecond.
Prints the calls made, the failures and the handles and model objects left
alive afterwards; exit status 1 when any call failed or anything was left.

Run it with a tree's environment (see README.md):
    . build/py3.12/env.sh && "$INKMERE_PYTHON" bench/stress_threads.py [-s SECONDS] [-t THREADS]
"""
import argparse
import collections
import collections.abc
import ctypes
import gc
import os
import sys
import threading
import time

import ardvel.inkmere as aw
from ardvel import sindle
from ardvel.inkmere import mailmerging as mm
from ardvel.inkmere import replacing as rp

LIB = ctypes.PyDLL(os.path.join(os.environ["INKMERE_STANDIN_ROOT"], "assemblies", "inkmere",
                                "WrpInterop.Ardvel.Inkmere.so"))
LIB.standin_new_handle_to.restype = ctypes.c_void_p
LIB.standin_new_handle_to.argtypes = [ctypes.c_void_p]
for counter in ("standin_live_handles", "standin_model_objects"):
    getattr(LIB, counter).restype = ctypes.c_int64


def inline_handle(wrapper):
    return ctypes.c_void_p.from_address(id(wrapper) + 2 * ctypes.sizeof(ctypes.c_void_p)).value


def counts():
    gc.collect()
    return LIB.standin_live_handles(), LIB.standin_model_objects()


class Computed:
    """A node's handle through `_mirvex_handle`, a new safe handle per read."""
    def __init__(self, node):
        self.node = node

    @property
    def _mirvex_handle(self):
        sum(range(50))  # some Python code to switch threads in
        return sindle.SafeHandle(LIB.standin_new_handle_to(inline_handle(self.node)))


class Busy(rp.IReplacingCallback):
    def replacing(self, args):
        sum(range(50))
        return rp.ReplaceAction.SKIP


class FreshRuns(collections.abc.Sequence):
    def __init__(self, doc, texts):
        self.doc, self.texts = doc, texts

    def __len__(self):
        return len(self.texts)

    def __getitem__(self, index):
        sum(range(50))
        return aw.Run(self.doc, self.texts[index])


def insert(doc):
    paragraph = doc.first_section.body.first_paragraph
    paragraph.insert_before(Computed(aw.Run(doc, "n")), Computed(paragraph.first_child))
    paragraph.first_child.remove()


def replace(doc):
    doc.range.replace("abc", "x", rp.FindReplaceOptions(Busy()))


def merge(_):
    doc = aw.Document()
    builder = aw.DocumentBuilder(doc)
    for name in ("A", "B"):
        builder.insert_field("MERGEFIELD %s" % name)
    doc.mail_merge.execute(["A", "B"], FreshRuns(doc, ["Ann", "Bob"]))


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("-s", "--seconds", type=float, default=1.0)
    p.add_argument("-t", "--threads", type=int, default=6, help="threads (default 6: two of each kind)")
    p.add_argument("--interval", type=float, default=1e-6, help="switch interval (default 1e-6 s)")
    args = p.parse_args()

    before = counts()
    calls, failures = collections.Counter(), collections.Counter()
    stop = time.monotonic() + args.seconds
    kinds = (insert, replace, merge)

    def loop(work):
        doc = aw.Document()  # each thread its own: the calls interleave, the edits do not meet
        aw.DocumentBuilder(doc).write("abc")
        while time.monotonic() < stop:
            try:
                work(doc)
                calls[work.__name__] += 1
            except Exception as error:  # counted, not fatal: the point is how many
                failures["%s: %s" % (work.__name__, error)] += 1

    sys.setswitchinterval(args.interval)
    threads = [threading.Thread(target=loop, args=(kinds[i % len(kinds)],)) for i in range(args.threads)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    sys.setswitchinterval(0.005)
    after = counts()
    print("calls:", dict(calls))
    print("failures:", dict(failures) or "none")
    print("handles and model objects: before %s, after %s" % (before, after))
    sys.exit(1 if failures or after != before else 0)


if __name__ == "__main__":
    main()
