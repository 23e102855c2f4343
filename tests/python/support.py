"""Shared helpers of the Python suites.

The suites run with the environment of a built tree (env.sh): PYTHONPATH
points at the tree, the host's variables at the stand-in runtime. Anything
that can fail only once per process (the host start, binding) runs in a child
interpreter with its own environment.
"""
import ctypes
import gc
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import textwrap
import unittest
import zlib

TREE = os.environ["INKMERE_TREE"]
STANDIN_ROOT = os.environ["INKMERE_STANDIN_ROOT"]
NETCORE_DIR = os.path.join(STANDIN_ROOT, "netcore")
RUNTIME_DIR = os.path.join(NETCORE_DIR, "netcore8.0")
ASSEMBLY_DIR = os.path.join(STANDIN_ROOT, "assemblies")
WRAPPER_NAME = "libardvel.embed.coreclrwrap.so"
RUNTIME_NAME = "libcoreclr.so"
SANITIZED = bool(os.environ.get("INKMERE_SANITIZED"))

NETCORE_VAR = "NETCORE_WRAPPER_NETCORE_DIR_ardvel"
ASSEMBLY_VAR = "NETCORE_WRAPPER_ASSEMBLY_DIR_ardvel"
STANDIN_VARS = ("INKMERE_STANDIN_MISSING", "INKMERE_STANDIN_FAIL", "INKMERE_STANDIN_LOG",
                "INKMERE_STANDIN_SIBLINGS", "COREHOST_TRACE")


class Result:
    def __init__(self, proc):
        self.returncode = proc.returncode
        self.stdout = proc.stdout
        self.stderr = proc.stderr

    @property
    def trace(self):
        """The host's trace lines, in order, without their line ends. Trace
        lines end in "\r\n", the child's own prints in "\n" alone, and the two
        may follow each other in any order (the host's lines at exit come after
        Python has flushed its output)."""
        return [line[:-1] for line in self.stdout.split("\n") if line.endswith("\r")]

    def __repr__(self):
        return "<rc=%r stdout=%r stderr=%r>" % (self.returncode, self.stdout, self.stderr)


def child_env(**overrides):
    """The current environment without the stand-in's knobs, plus overrides.
    An override of None removes the variable."""
    env = {k: v for k, v in os.environ.items() if k not in STANDIN_VARS}
    for key, value in overrides.items():
        if value is None:
            env.pop(key, None)
        else:
            env[key] = value
    return env


def run_python(code, env=None, timeout=120):
    """Runs code in a child interpreter of the same version."""
    proc = subprocess.run([sys.executable, "-c", textwrap.dedent(code)],
                          env=env if env is not None else child_env(),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          universal_newlines=False, timeout=timeout)
    proc.stdout = proc.stdout.decode("utf-8", "replace")
    proc.stderr = proc.stderr.decode("utf-8", "replace")
    return Result(proc)


# Imports the package `attempts` times after a preamble; prints each outcome
# as "ATTEMPT n", then "OK" or the chain of causes, then the siblings loaded.
IMPORT_ATTEMPTS = """
import os, sys
{preamble}
def chain(e):
    while e is not None:
        print("ERR", type(e).__name__, str(e))
        e = e.__cause__
for n in range({attempts}):
    print("ATTEMPT", n)
    try:
        import ardvel.inkmere
        print("OK")
    except BaseException as e:
        chain(e)
    print("SIBLINGS", sorted(m for m in ("ardvel.tolvane", "ardvel.pravik", "ardvel.sindle") if sys.modules.get(m)))
    sys.modules.pop("ardvel.inkmere", None)
"""


class Attempt(list):
    """The chain of (type, text) of one import attempt, empty when it
    succeeded, with the sibling packages it left imported."""
    siblings = None


def import_attempts(env=None, attempts=1, preamble=""):
    """Imports the package in a child; returns (result, [Attempt, ...])."""
    code = IMPORT_ATTEMPTS.format(preamble=textwrap.dedent(preamble), attempts=attempts)
    result = run_python(code, env=env)
    outcomes = []
    for line in result.stdout.splitlines():
        if line.startswith("ATTEMPT "):
            outcomes.append(Attempt())
        elif line.startswith("ERR ") and outcomes:
            kind, _, text = line[4:].partition(" ")
            outcomes[-1].append((kind, text))
        elif line.startswith("SIBLINGS ") and outcomes:
            outcomes[-1].siblings = line[len("SIBLINGS "):]
    return result, outcomes


class TempTree:
    """A temporary directory into which tests lay out runtime and assembly
    directories."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="inkmere-test-")

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def mkdir(self, *parts):
        p = self.path(*parts)
        os.makedirs(p, exist_ok=True)
        return p

    def runtime(self, *parts, wrapper=True, runtime=True):
        """A runtime directory holding links to the stand-in's wrapper and runtime."""
        d = self.mkdir(*parts)
        if wrapper:
            os.symlink(os.path.join(RUNTIME_DIR, WRAPPER_NAME), os.path.join(d, WRAPPER_NAME))
        if runtime:
            os.symlink(os.path.join(RUNTIME_DIR, RUNTIME_NAME), os.path.join(d, RUNTIME_NAME))
        return d

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.cleanup()


_parse = ctypes.pythonapi.PyArg_ParseTupleAndKeywords
_parse.restype = ctypes.c_int
_CONVERTER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.py_object, ctypes.c_void_p)(lambda obj, out: 1)


def parser_message(keywords, args, kwargs=None):
    """What this interpreter's argument parser says of args and kwargs for
    one "O&" converter per keyword (the form of the bound members)."""
    names = [k.encode() for k in keywords]
    kwlist = (ctypes.c_char_p * (len(names) + 1))(*names, None)
    extra = []
    for _ in keywords:
        extra += [_CONVERTER, ctypes.byref(ctypes.c_void_p())]
    try:
        _parse(ctypes.py_object(tuple(args)), ctypes.py_object(dict(kwargs or {})), ("O&" * len(names)).encode(),
               kwlist, *extra)
    except TypeError as e:
        return str(e)
    raise AssertionError("the parser accepted %r %r" % (args, kwargs))


def child_result(test, result):
    """The JSON of the one line "RESULT <json>" of a child that `test` has
    seen run to its end."""
    test.assertEqual(result.returncode, 0, result)
    lines = [l for l in result.stdout.splitlines() if l.startswith("RESULT ")]
    test.assertEqual(len(lines), 1, result)
    return json.loads(lines[0][len("RESULT "):])


def run_logged(script, argv, missing=None):
    """Runs `script` in a child interpreter with sys.argv[1:] = argv, the
    stand-in logging every delegate request (and refusing the `missing`
    ones). The script prints one line "RESULT <json>". Returns (that JSON,
    [(wrapper class, member, code), ...] in request order)."""
    with tempfile.TemporaryDirectory() as folder:
        log = os.path.join(folder, "delegates.log")
        path = os.path.join(folder, "child.py")
        with open(path, "w") as f:
            f.write(script)
        result = run_python("import runpy, sys; sys.argv = %r; runpy.run_path(%r)" % (["child"] + list(argv), path),
                            env=child_env(INKMERE_STANDIN_LOG=log, INKMERE_STANDIN_MISSING=missing))
        lines = [l for l in result.stdout.splitlines() if l.startswith("RESULT ")]
        assert result.returncode == 0 and len(lines) == 1, result
        with open(log) as f:
            requests = [tuple(line.rstrip("\n").split("|")[1:]) for line in f]
    return json.loads(lines[0][len("RESULT "):]), requests


def asked(requests, cls):
    """The members that the requests asked of cls's wrapper class, in order."""
    return [member for wrapper, member, _ in requests if wrapper == cls.wrapper_class]


def binding_text(wrapper, member):
    """The text of a member that could not be bound, as a pattern (the code is the host's)."""
    return (re.escape("While initializing the host for the '%s (Assembly=WrpInterop.Ardvel.Inkmere)' type, an error "
                      "occurred - Method '%s' not found (error=" % (wrapper, member)) + r"-?[1-9]\d*\)")


# The start of a child script that runs calls: `outcome(call)` gives null
# or [type, text, cause as [type, text] or null].
CALL_OUTCOME = r"""
def call_outcome(call):
    try:
        call()
    except BaseException as e:
        cause = e.__cause__
        return [type(e).__name__, str(e), None if cause is None else [type(cause).__name__, str(cause)]]
    return None
outcome = call_outcome
"""

# The start of a child script that touches classes: `outcome(cls)` runs the
# class's static _type_of, with the outcome of CALL_OUTCOME.
TYPE_OF_OUTCOME = "import json, sys\n" + CALL_OUTCOME + r"""
def outcome(cls):
    return call_outcome(cls._type_of)
"""

_TYPE_OF_CHILD = TYPE_OF_OUTCOME + r"""
import importlib
module = importlib.import_module(%r)
print("RESULT " + json.dumps({n: [outcome(getattr(module, n)), outcome(getattr(module, n))] for n in sys.argv[1:]}))
"""


def run_type_of(module, names, missing=None):
    """Touches each class of the module (its name in `names`) through its
    static _type_of twice in a child (see run_logged). Returns ({name:
    [outcome, outcome]}, [(wrapper class, member, code), ...])."""
    return run_logged(_TYPE_OF_CHILD % module, names, missing)


# Touches each named class (module.Name) through _type_of twice, or runs the
# code given, which adds checks to `extra`; prints one JSON line: name ->
# [outcome, outcome], an outcome being null or [type, text, cause text or
# null].
_TOUCH_CHILD = r"""
import importlib, json, sys
import ardvel.inkmere as m

def outcome(f):
    try:
        f()
    except BaseException as e:
        cause = e.__cause__
        return [type(e).__name__, str(e), None if cause is None else str(cause)]
    return None

def touch(path):
    module, _, name = path.rpartition(".")
    cls = getattr(importlib.import_module("ardvel.inkmere." + module), name)
    return cls._type_of

checks = {p: touch(p) for p in sys.argv[1:]}
extra = {}
%s
checks.update(extra)
print("RESULT " + json.dumps({n: [outcome(f), outcome(f)] for n, f in checks.items()}))
"""


def run_touched(names, missing=None, code=""):
    """Runs the touch child over `names` (module.Name) with `code`; as run_logged."""
    return run_logged(_TOUCH_CHILD % code, names, missing)


def qualified(cls):
    """A catalogue class's name with its module: module.Name."""
    return "%s.%s" % (cls.namespace.module, cls.name)


_interop = None


def _counters():
    """The stand-in's interop library, its counters typed."""
    global _interop
    if _interop is None:
        _interop = ctypes.PyDLL(os.path.join(ASSEMBLY_DIR, "inkmere", "WrpInterop.Ardvel.Inkmere.so"))
        for name in ("standin_live_handles", "standin_model_objects", "standin_model_python_refs"):
            getattr(_interop, name).restype = ctypes.c_int64
    return _interop


def live_handles():
    """The stand-in's count of live handles."""
    return _counters().standin_live_handles()


def collected_handles():
    """The stand-in's count of live handles once the collector has run."""
    gc.collect()
    return live_handles()


class HandleCount(unittest.TestCase):
    """Each test ends with as many live handles as it started with. With
    `collect` off the counts are taken without running the collector, so that
    a handle held only by a cycle counts as a leak."""
    collect = True

    def handle_count(self):
        return collected_handles() if self.collect else live_handles()

    def setUp(self):
        self.handles = self.handle_count()

    def tearDown(self):
        self.assertEqual(self.handle_count(), self.handles, "every handle is freed")


def net_side():
    """(live handles, model objects, Python references the model keeps),
    once the collector has run."""
    gc.collect()
    lib = _counters()
    return (lib.standin_live_handles(), lib.standin_model_objects(), lib.standin_model_python_refs())


class NetSide(unittest.TestCase):
    """Each test leaves the .NET side as it found it (see net_side)."""
    def setUp(self):
        self.before = net_side()

    def tearDown(self):
        self.assertEqual(net_side(), self.before)


def tiny_png(width, height):
    """A valid PNG of width x height black pixels."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\x00" + b"\x00\x00\x00" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
