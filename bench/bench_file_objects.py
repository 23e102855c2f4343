"""Saving and loading a large document through Python file objects, beside
the same save and load through a .NET memory stream, in one run.

Every data chunk that crosses to a Python file object is copied once into
module-owned memory (so that what the file object keeps stays valid); this
prints what that costs as ratios to the .NET stream path (file-object path /
.NET path; 1.0 means no cost). Source a tree's env.sh first:

    . build/py3.11/env.sh && "$INKMERE_PYTHON" bench/bench_file_objects.py [MiB] [rounds]
"""
import ctypes
import io
import os
import statistics
import sys
import time

import ardvel.inkmere as inkmere
from ardvel.inkmere import Document, DocumentBuilder, SaveFormat

ASSEMBLY = os.path.join(os.environ["NETCORE_WRAPPER_ASSEMBLY_DIR_ardvel"], "inkmere", "WrpInterop.Ardvel.Inkmere.so")
LIB = ctypes.PyDLL(ASSEMBLY)
LIB.standin_new_memory_stream.argtypes = [ctypes.c_char_p, ctypes.c_int32, ctypes.c_int32]
LIB.standin_new_memory_stream.restype = ctypes.py_object
StreamWrapper = inkmere._wrpgen._interop._StreamWrapper


class RawFile(io.RawIOBase):
    """A raw file over a bytearray, as the io documentation writes one."""

    def __init__(self, data=b""):
        self.data = bytearray(data)
        self.position = 0

    def readable(self):
        return True

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)

    def readinto(self, b):
        n = min(len(b), len(self.data) - self.position)
        b[:n] = memoryview(self.data)[self.position:self.position + n]
        self.position += n
        return n


def net_stream(data=b""):
    return StreamWrapper._reinterpret_obj(LIB.standin_new_memory_stream(data, len(data), 0))


def timed(action):
    start = time.perf_counter()
    action()
    return time.perf_counter() - start


def main():
    mib = int(sys.argv[1]) if len(sys.argv) > 1 else 100
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    doc = Document()
    DocumentBuilder(doc).write("0123456789abcdef" * (mib * 65536))
    out = io.BytesIO()
    doc.save(out, SaveFormat.TEXT)
    data = out.getvalue()
    print("document of %.1f MiB, medians of %d rounds" % (len(data) / 2 ** 20, rounds))

    save = {
        ".NET stream": lambda: doc.save(net_stream(), SaveFormat.TEXT),
        "io.BytesIO": lambda: doc.save(io.BytesIO(), SaveFormat.TEXT),
        "raw file": lambda: doc.save(RawFile(), SaveFormat.TEXT),
    }
    load = {
        ".NET stream": lambda: Document(net_stream(data)),
        "io.BytesIO": lambda: Document(io.BytesIO(data)),
        "raw file": lambda: Document(RawFile(data)),
    }
    for what, actions in (("save", save), ("load", load)):
        times = {name: [] for name in actions}
        for _ in range(rounds):  # interleaved, so that drift hits every path alike
            for name, action in actions.items():
                times[name].append(timed(action))
        medians = {name: statistics.median(t) for name, t in times.items()}
        for name, median in medians.items():
            print("  %s %-12s %.2f" % (what, name, median / medians[".NET stream"]))


if __name__ == "__main__":
    main()
