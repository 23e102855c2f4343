"""The stand-in's control entries for the root plug-in, hyphenation and
index-filter interfaces: .NET implementations, the hyphenation request and
the driving of dispatch entries 0 to 12 with chosen arguments."""
import ctypes
import os

import support

import ardvel.sindle as sindle

INTEROP = os.path.join(support.ASSEMBLY_DIR, "inkmere", "WrpInterop.Ardvel.Inkmere.so")
lib = ctypes.PyDLL(INTEROP)
lib.standin_new_plugin.restype = ctypes.c_void_p
lib.standin_new_plugin.argtypes = [ctypes.c_char_p]
lib.standin_plugin_record.restype = ctypes.c_char_p
lib.standin_plugin_record.argtypes = [ctypes.c_void_p]
lib.standin_new_handle.restype = ctypes.c_void_p
lib.standin_new_handle.argtypes = [ctypes.c_char_p]
lib.standin_request_hyphenation.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_int32)]

# Argument kinds of standin_call_dispatcher.
STREAM_HANDLE, NO_RECORD, LENT, OWNED, HANDLE, TEXT, NULL_TEXT, INT = 0, 1, 2, 6, 10, 11, 12, 13


class DriveArg(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_int32), ("pad", ctypes.c_int32), ("value", ctypes.c_void_p),
                ("number", ctypes.c_int64)]


class DriveResult(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_int32), ("in_slot", ctypes.c_int32), ("value", ctypes.c_int64)]


lib.standin_call_dispatcher.argtypes = [ctypes.c_int32, ctypes.py_object, ctypes.POINTER(DriveArg), ctypes.c_int32,
                                        ctypes.POINTER(DriveResult)]


class NetObject:
    """A fresh .NET object of the type, held through one handle that is freed
    when this goes (the dispatcher is handed handles of its own)."""

    def __init__(self, type_name):
        self.handle = lib.standin_new_handle(type_name.encode())

    def __del__(self):
        if self.handle:
            bound = sindle.SafeHandle(self.handle)  # frees it
            self.handle = None
            del bound


def drive(entry, impl, *args):
    """Calls dispatch entry `entry` on impl with (kind, value) arguments: a
    NetObject or None for STREAM_HANDLE and HANDLE, the Python object for LENT
    and OWNED, a str for TEXT (None: .NET failed to build it and raised), an
    int for INT. Returns (status, (result kind,
    lent result in its slot, result value)); a failed dispatcher raises."""
    items = (DriveArg * max(1, len(args)))()
    keep = []
    for i, (kind, value) in enumerate(args):
        items[i].kind = kind
        if kind in (LENT, OWNED):
            items[i].value = id(value)
        elif kind == TEXT and value is not None:
            text = ctypes.c_char_p(value.encode("utf-8", "surrogatepass"))
            keep.append(text)
            items[i].value = ctypes.cast(text, ctypes.c_void_p).value
        elif kind == INT:
            items[i].number = value
        elif value is not None:
            items[i].value = value.handle
    result = DriveResult()
    status = lib.standin_call_dispatcher(entry, impl, items, len(args), ctypes.byref(result))
    return status, (result.kind, result.in_slot, result.value)


def dotnet(interface):
    """(a bound object of exactly the interface over a new .NET
    implementation, its handle for standin_plugin_record)."""
    handle = lib.standin_new_plugin(interface.__name__.encode())
    obj = interface.__new__(interface)
    obj._mirvex_handle = sindle.SafeHandle(handle)
    return obj, handle


def record(handle):
    return lib.standin_plugin_record(handle).decode()


def request_hyphenation(language):
    """(status, registered) of hyphenating text of the language."""
    registered = ctypes.c_int32(-1)
    status = lib.standin_request_hyphenation(language.encode(), ctypes.byref(registered))
    return status, registered.value
