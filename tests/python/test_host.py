"""The CLR host seen from Python: start, trace, runtime and assembly
directories, failures of the wrapper and of binding, reuse of a wrapper that
the process already holds, and shutdown at exit. Every case imports the
package in a child interpreter, since the host starts once per process."""
import os
import re
import sys
import unittest

import support

EXE = os.path.realpath(sys.executable)  # what the system reports for the child itself
EXE_DIR = os.path.dirname(EXE) + "/"
WRAPPER = os.path.join(support.RUNTIME_DIR, support.WRAPPER_NAME)
RUNTIME = os.path.join(support.RUNTIME_DIR, support.RUNTIME_NAME)
IMPORT_FAILED = "One or more errors occurred while loading the module 'ardvel.inkmere' (-1007)"
EXCHANGE = "Ardvel.WrpGen.Interop.ExchangeHost"
OBJECT = "Ardvel.WrpGen.Interop.ObjectHost"
ASSEMBLY = "WrpInterop.Ardvel.Inkmere"

# The beginnings of every line the host writes; other lines on standard
# output are not the host's.
HOST_LINES = (
    "CLR host tracing enabled", "Initializing .NET Core host...", "NETCORE_DIR: ",
    "PRODUCT_ASSEMBLY_DIR: ", "Loading: ", "Try get module...", "Using existed module...",
    "No existed module...", "No module...", "No: ", "wrap dll loaded", "Loading2: ",
    ".NET Core host ready.", "Creating default AppDomain...", "APP_PATH: ", "APP_NI_PATHS: ",
    "NATIVE_DLL_SEARCH_DIRECTORIES: ", "HOST_EXE_PATH: ", "Default AppDomain ready.",
    "Shutdowning .NET Core host...", ".NET Core host is down: ",
)

EXCHANGE_MEMBERS = [
    "GetTypeName", "SetExceptionCallback", "SetCatchAndClearErrorCallback",
    "SetU16StrBuilderCallback", "SetPyUnraisableStrBuilderCallback", "SetPyStrBuilderCallback",
    "SetPyBytesBuilderCallback", "SetPyObjApiCallbacks", "SetPyStaticCallbacks",
    "SetPyGenericCallbacks", "SetPyToCsReglTpFx", "FreeInstance", "FreeInstance", "InitServices",
    "BoxStcTarget",
]
OBJECT_MEMBERS = [
    "ToStringOfObj", "ToStringOfStc", "GetHashOfObj", "GetHashOfStc", "IsEqualsOfObj",
    "IsEqualsOfStc", "IsTypeOf", "GetTypeName", "GetObjType", "GetStcType", "Dispose",
]

# Loads the stand-in wrapper into the process before the import, as another
# package of the process would.
PRELOAD = """
import ctypes
wrapper = ctypes.CDLL({wrapper!r}, mode=os.RTLD_GLOBAL)
"""

# ... and also lets it load the runtime and create a domain.
PRELOAD_AND_START = PRELOAD + """
wrapper.coreclr_wrap_load.restype = ctypes.c_int32
wrapper.coreclr_wrap_initialize.restype = ctypes.c_int32
assert wrapper.coreclr_wrap_load({runtime!r}.encode()) != 0
names = (ctypes.c_char_p * 1)(b"APP_PATHS")
values = (ctypes.c_char_p * 1)({search_path!r}.encode())
assert wrapper.coreclr_wrap_initialize(b"/other/exe", b"OtherDomain", 1, names, values) == 0
"""


def host_trace(result):
    return [line for line in result.trace if line.startswith(HOST_LINES)]


def scanned(directory):
    """The assembly directories the host makes of `directory`: its
    sub-directories in the reverse of the listing order, `pravik` last."""
    dirs = []
    pravik = []
    for name in os.listdir(directory):  # the system's listing order
        path = os.path.join(directory, name)
        if os.path.isdir(path):
            if name == "pravik":
                pravik.append(path)
            else:
                dirs.insert(0, path)
    return dirs + pravik


def search_path(dirs, runtime_dir):
    dirs = list(dirs)
    if runtime_dir not in dirs:
        dirs.append(runtime_dir)
    return ":".join(dirs)


def binding_text(cls, member):
    return re.compile(re.escape(
        "While initializing the host for the '%s (Assembly=%s)' type, an error occurred - Method '%s'"
        " not found (error=" % (cls, ASSEMBLY, member)) + r"-?[0-9]+\)$")


def requests(log_path):
    """The delegate requests the stand-in logged: (class, member, result)."""
    if not os.path.exists(log_path):
        return []
    with open(log_path) as f:
        rows = [line.rstrip("\n").split("|") for line in f if line.strip()]
    for row in rows:
        assert row[0] == ASSEMBLY, row
    return [(row[1], row[2], int(row[3])) for row in rows]


class HostTestCase(unittest.TestCase):
    def setUp(self):
        self.tree = support.TempTree()
        self.addCleanup(self.tree.cleanup)

    def env(self, **overrides):
        return support.child_env(**overrides)

    def assertHostFailure(self, outcome, text):
        """The import failed with -1007 caused by a TypeError with `text` (a
        string or a compiled pattern)."""
        self.assertEqual(len(outcome), 2, outcome)
        self.assertEqual(outcome[0], ("ImportError", IMPORT_FAILED))
        self.assertEqual(outcome[1][0], "TypeError")
        if hasattr(text, "match"):
            self.assertRegex(outcome[1][1], text)
        else:
            self.assertEqual(outcome[1][1], text)


class StartTest(HostTestCase):
    def test_normal_start_and_shutdown_trace(self):
        result, outcomes = support.import_attempts(self.env(COREHOST_TRACE="1"))
        self.assertEqual(outcomes, [[]], result)
        path = search_path(scanned(support.ASSEMBLY_DIR), support.RUNTIME_DIR)
        self.assertEqual(host_trace(result), [
            "CLR host tracing enabled",
            "Initializing .NET Core host...",
            "NETCORE_DIR: '%s'" % support.RUNTIME_DIR,
            "PRODUCT_ASSEMBLY_DIR: '%s'" % path,
            "Loading: '%s'" % WRAPPER,
            "Try get module...",
            "No existed module...",
            "wrap dll loaded",
            "Loading2: '%s'" % RUNTIME,
            ".NET Core host ready.",
            "Creating default AppDomain...",
            "APP_PATH: '%s'" % path,
            "APP_NI_PATHS: '%s'" % path,
            "NATIVE_DLL_SEARCH_DIRECTORIES: '%s'" % path,
            "HOST_EXE_PATH: '%s'" % EXE,
            "Default AppDomain ready.",
            "Shutdowning .NET Core host...",
            ".NET Core host is down: 0",
        ])
        self.assertEqual(result.returncode, 0)

    def test_trace_switch(self):
        for value, on in ((None, False), ("", False), ("0", False), ("-1", False), ("abc", False),
                          ("7", True), ("2x", True)):
            with self.subTest(COREHOST_TRACE=value):
                result, outcomes = support.import_attempts(self.env(COREHOST_TRACE=value))
                self.assertEqual(outcomes, [[]], result)
                trace = host_trace(result)
                if on:
                    self.assertEqual(trace[0], "CLR host tracing enabled")
                    self.assertEqual(trace[-1], ".NET Core host is down: 0")
                else:
                    self.assertEqual(result.trace, [])

    def test_only_the_host_tables_are_bound_at_import(self):
        log = self.tree.path("requests.log")
        result, outcomes = support.import_attempts(self.env(INKMERE_STANDIN_LOG=log))
        self.assertEqual(outcomes, [[]], result)
        self.assertEqual(requests(log),
                         [(EXCHANGE, m, 0) for m in EXCHANGE_MEMBERS] + [(OBJECT, m, 0) for m in OBJECT_MEMBERS])


class RuntimeDirectoryTest(HostTestCase):
    def test_newest_runtime_subdirectory_is_chosen(self):
        self.tree.runtime("rt", "netcore6.0")
        chosen = self.tree.runtime("rt", "netcore8.0")
        self.tree.runtime("rt", "netcore10.0", wrapper=False)  # newest, without the wrapper
        for name in ("netcore9", "netcore11.0.1", "Netcore12.0", "xnetcore13.0", "netcore14."):
            self.tree.runtime("rt", name)
        with open(self.tree.path("rt", "netcore20.0"), "w"):
            pass  # a file, not a directory
        result, outcomes = support.import_attempts(self.env(COREHOST_TRACE="1", **{
            support.NETCORE_VAR: self.tree.path("rt")}))
        self.assertEqual(outcomes, [[]], result)
        trace = host_trace(result)
        self.assertIn("NETCORE_DIR: '%s'" % chosen, trace)
        self.assertIn("Loading: '%s'" % os.path.join(chosen, support.WRAPPER_NAME), trace)
        self.assertIn("Loading2: '%s'" % os.path.join(chosen, support.RUNTIME_NAME), trace)
        self.assertIn("PRODUCT_ASSEMBLY_DIR: '%s'" % search_path(scanned(support.ASSEMBLY_DIR), chosen), trace)

    def test_without_a_runtime_subdirectory_the_executable_directory_is_used(self):
        self.tree.runtime("rt", "netcore8.0", wrapper=False)
        self.tree.runtime("rt", "netcore9", wrapper=True)
        with open(self.tree.path("a-file"), "w"):
            pass
        wrapper = EXE_DIR + support.WRAPPER_NAME
        for value in (None, "", self.tree.path("rt"), self.tree.path("missing"), self.tree.path("a-file"),
                      "x" * 5000, "::", "\t"):
            with self.subTest(value=value if value is None or len(value) < 100 else "long"):
                result, outcomes = support.import_attempts(self.env(COREHOST_TRACE="1", **{support.NETCORE_VAR: value}))
                self.assertEqual(result.returncode, 0, result)
                self.assertHostFailure(outcomes[0], "DynamicLibrary::load")
                trace = host_trace(result)
                self.assertEqual(trace[2], "NETCORE_DIR: '%s'" % EXE_DIR)
                self.assertEqual(trace[-5:], [
                    "Loading: '%s'" % wrapper, "Try get module...", "No existed module...", "No module...",
                    "No: '%s'" % wrapper])


class AssemblyPathTest(HostTestCase):
    def link_standin_assemblies(self, *parts):
        """A directory holding links to the stand-in's assembly directories."""
        d = self.tree.mkdir(*parts)
        for name in os.listdir(support.ASSEMBLY_DIR):
            os.symlink(os.path.join(support.ASSEMBLY_DIR, name), os.path.join(d, name))
        return d

    def test_scan_order_and_runtime_directory(self):
        d = self.link_standin_assemblies("asm")
        for name in ("a", "b", "pravik-not", "c"):
            self.tree.mkdir("asm", name)
        with open(self.tree.path("asm", "file"), "w"):
            pass
        path = search_path(scanned(d), support.RUNTIME_DIR)
        self.assertEqual(len(path.split(":")), len(os.listdir(support.ASSEMBLY_DIR)) + 5)
        result, outcomes = support.import_attempts(self.env(COREHOST_TRACE="1", **{support.ASSEMBLY_VAR: d}))
        self.assertEqual(outcomes, [[]], result)
        trace = host_trace(result)
        self.assertIn("PRODUCT_ASSEMBLY_DIR: '%s'" % path, trace)
        self.assertIn("APP_PATH: '%s'" % path, trace)
        if os.path.isdir(os.path.join(d, "pravik")):
            self.assertTrue(path.split(":")[-2].endswith("/pravik"), path)

    def test_runtime_directory_listed_once(self):
        # The assembly directory is the runtime's base: its netcore8.0 entry
        # is the runtime directory itself.
        base = self.link_standin_assemblies("rt")
        runtime_dir = self.tree.runtime("rt", "netcore8.0")
        path = search_path(scanned(base), runtime_dir)
        self.assertEqual(path.split(":").count(runtime_dir), 1)
        result, outcomes = support.import_attempts(self.env(COREHOST_TRACE="1", **{
            support.NETCORE_VAR: base, support.ASSEMBLY_VAR: base}))
        self.assertEqual(outcomes, [[]], result)
        self.assertIn("PRODUCT_ASSEMBLY_DIR: '%s'" % path, host_trace(result))

    def test_unset_empty_missing_and_unusable_directories(self):
        with open(self.tree.path("a-file"), "w"):
            pass
        self.tree.mkdir("empty")
        cases = (
            (None, EXE_DIR + ":" + support.RUNTIME_DIR),
            ("", EXE_DIR + ":" + support.RUNTIME_DIR),
            (self.tree.path("missing"), support.RUNTIME_DIR),
            (self.tree.path("empty"), support.RUNTIME_DIR),
            (self.tree.path("a-file"), support.RUNTIME_DIR),
            ("y" * 5000, support.RUNTIME_DIR),
        )
        for value, path in cases:
            with self.subTest(value=value if value is None or len(value) < 100 else "long"):
                result, outcomes = support.import_attempts(self.env(COREHOST_TRACE="1", **{support.ASSEMBLY_VAR: value}))
                self.assertEqual(result.returncode, 0, result)
                self.assertIn("PRODUCT_ASSEMBLY_DIR: '%s'" % path, host_trace(result))
                # The interop assembly is not on the path: the first member fails.
                self.assertHostFailure(outcomes[0], binding_text(EXCHANGE, "GetTypeName"))

    def test_search_path_that_is_not_utf8(self):
        d = self.link_standin_assemblies("asm")
        os.mkdir(os.path.join(os.fsencode(d), b"bad\xff"))
        result, outcomes = support.import_attempts(self.env(COREHOST_TRACE="1", **{support.ASSEMBLY_VAR: d}))
        self.assertEqual(result.returncode, 0, result)
        self.assertHostFailure(outcomes[0], "bad conversion")
        trace = host_trace(result)
        self.assertEqual(trace[-1], "Creating default AppDomain...")


class WrapperFailureTest(HostTestCase):
    def test_wrapper_cannot_load_the_runtime(self):
        result, outcomes = support.import_attempts(self.env(COREHOST_TRACE="1", INKMERE_STANDIN_FAIL="load"))
        self.assertHostFailure(outcomes[0], "init coreclr wap")
        trace = host_trace(result)
        self.assertEqual(trace[-1], "Loading2: '%s'" % RUNTIME)
        self.assertNotIn(".NET Core host ready.", trace)

    def test_domain_cannot_be_created(self):
        result, outcomes = support.import_attempts(self.env(COREHOST_TRACE="1", INKMERE_STANDIN_FAIL="initialize"))
        path = search_path(scanned(support.ASSEMBLY_DIR), support.RUNTIME_DIR)
        self.assertHostFailure(outcomes[0], re.compile(re.escape("coreclr_initialize failed (0x") + r"[0-9a-f]+\) " + re.escape(
            "[<APP_DOMAIN_NAME>='ArdvelCLRHostDomain',<HOST_EXE_PATH>='%s',<TRUSTED_PLATFORM_ASSEMBLIES>='',"
            "<APP_PATHS>='%s',<APP_NI_PATHS>='%s',<NATIVE_DLL_SEARCH_DIRECTORIES>='%s',"
            "<AppDomainCompatSwitch>='UseLatestBehaviorWhenTFMNotSpecified']" % (EXE, path, path, path)) + "$"))
        trace = host_trace(result)
        self.assertEqual(trace[-1], "HOST_EXE_PATH: '%s'" % EXE)  # no domain, so no shutdown at exit

    def test_a_failed_start_fails_again_the_same_way(self):
        self.tree.runtime("rt", "netcore8.0", wrapper=False)
        cases = (
            ({"INKMERE_STANDIN_FAIL": "load"}, "init coreclr wap"),
            ({"INKMERE_STANDIN_FAIL": "initialize"}, re.compile(r"^coreclr_initialize failed \(0x")),
            ({support.NETCORE_VAR: self.tree.path("rt")}, "DynamicLibrary::load"),
        )
        for n, (overrides, text) in enumerate(cases):
            with self.subTest(overrides=overrides):
                log = self.tree.path("requests-%d.log" % n)
                result, outcomes = support.import_attempts(
                    self.env(COREHOST_TRACE="1", INKMERE_STANDIN_LOG=log, **overrides), attempts=2)
                self.assertEqual(len(outcomes), 2, result)
                self.assertHostFailure(outcomes[0], text)
                self.assertEqual(outcomes[1], outcomes[0])
                self.assertEqual(host_trace(result).count("Initializing .NET Core host..."), 1)
                self.assertEqual(requests(log), [])  # nothing bound against the half-started host


class BindingFailureTest(HostTestCase):
    def test_missing_exchange_host_member(self):
        log = self.tree.path("requests.log")
        result, outcomes = support.import_attempts(self.env(
            INKMERE_STANDIN_MISSING="ExchangeHost::BoxStcTarget", INKMERE_STANDIN_LOG=log))
        self.assertHostFailure(outcomes[0], binding_text(EXCHANGE, "BoxStcTarget"))
        got = requests(log)
        self.assertEqual([(c, m) for c, m, _ in got], [(EXCHANGE, m) for m in EXCHANGE_MEMBERS])
        self.assertEqual([r for _, _, r in got][:-1], [0] * 14)
        self.assertNotEqual(got[-1][2], 0)
        self.assertIn("error=%d)" % got[-1][2], outcomes[0][1][1])

    def test_missing_object_host_member(self):
        log = self.tree.path("requests.log")
        result, outcomes = support.import_attempts(self.env(
            INKMERE_STANDIN_MISSING="ObjectHost::GetStcType", INKMERE_STANDIN_LOG=log), attempts=2)
        self.assertHostFailure(outcomes[0], binding_text(OBJECT, "GetStcType"))
        # The object host is built once: the second import fails with its text
        # without asking for its members again.
        self.assertEqual(outcomes[1], outcomes[0])
        object_requests = [m for c, m, _ in requests(log) if c == OBJECT]
        self.assertEqual(object_requests, OBJECT_MEMBERS[:OBJECT_MEMBERS.index("GetStcType") + 1])


class ExistingWrapperTest(HostTestCase):
    def test_loaded_wrapper_is_reused_without_a_domain(self):
        result, outcomes = support.import_attempts(self.env(COREHOST_TRACE="1"),
                                           preamble=PRELOAD.format(wrapper=WRAPPER))
        self.assertEqual(result.returncode, 0, result)
        trace = host_trace(result)
        self.assertEqual(trace[4:], [
            "Loading: '%s'" % WRAPPER, "Try get module...", "Using existed module...", "wrap dll loaded",
            ".NET Core host ready."])
        # Nobody created a domain: the wrapper cannot create delegates.
        self.assertHostFailure(outcomes[0], binding_text(EXCHANGE, "GetTypeName"))

    def test_runtime_started_elsewhere_is_used_and_left_running(self):
        path = search_path(scanned(support.ASSEMBLY_DIR), support.RUNTIME_DIR)
        result, outcomes = support.import_attempts(self.env(COREHOST_TRACE="1"), preamble=PRELOAD_AND_START.format(
            wrapper=WRAPPER, runtime=RUNTIME, search_path=path))
        self.assertEqual(outcomes, [[]], result)
        trace = host_trace(result)
        self.assertIn("Using existed module...", trace)
        self.assertEqual(trace[-1], ".NET Core host ready.")  # no domain created, nothing shut down


if __name__ == "__main__":
    unittest.main()
