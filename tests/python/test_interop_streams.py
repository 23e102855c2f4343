"""Streams in both directions. A .NET stream reaches Python as a
_StreamWrapper (here: the stand-in's memory stream and its variants, and a
stream over a lent Python file object), checked against io.BytesIO as the
oracle; a Python file object is driven from .NET through the file-object
callbacks, entry by entry and through a wrapper over it."""
import ctypes
import io
import os
import sys
import unittest

import support

import ardvel.inkmere
from ardvel.velmor import BytesAsStream

INTEROP = os.path.join(support.ASSEMBLY_DIR, "inkmere", "WrpInterop.Ardvel.Inkmere.so")
_interop = ardvel.inkmere._wrpgen._interop
StreamWrapper = _interop._StreamWrapper

NOT_SEEKABLE, SHORT_READS, READ_ONLY, FAILING = 1, 2, 4, 8
CLOSED = "I/O operation on closed stream"
NOT_SEEKABLE_TEXT = "the operation supported only for seekable inner streams. the inner stream is not seekable"
CANSEEK_FAILED = ("the operation supported only for seekable inner streams. an exception was thrown during "
                  "'CanSeek' check")
(WRITE, WRITE_BYTE, READ, READ_BYTE, SEEK, SET_LENGTH, FLUSH, CLOSE, CAN_READ, CAN_WRITE, CAN_SEEK, POSITION,
 LENGTH) = range(13)


def interop():
    lib = ctypes.PyDLL(INTEROP)
    for name, args, result in (
            ("standin_new_memory_stream", [ctypes.c_char_p, ctypes.c_int32, ctypes.c_int32], ctypes.py_object),
            ("standin_new_file_stream", [ctypes.py_object], ctypes.py_object),
            ("standin_stream_log", [], ctypes.c_char_p),
            ("standin_stream_log_clear", [], None),
            ("standin_file_call", [ctypes.py_object, ctypes.c_int32, ctypes.c_int64, ctypes.c_int64,
                                   ctypes.c_void_p], ctypes.c_int64)):
        fn = getattr(lib, name)
        fn.argtypes, fn.restype = args, result
    return lib


LIB = interop()


def memory_stream(data=b"", flags=0):
    return StreamWrapper._reinterpret_obj(LIB.standin_new_memory_stream(data, len(data), flags))


def file_stream(file):
    return StreamWrapper._reinterpret_obj(LIB.standin_new_file_stream(file))


def log():
    return LIB.standin_stream_log().decode().split(",") if LIB.standin_stream_log() else []


def outcome(call):
    try:
        return ("ok", call())
    except Exception as e:
        return ("raised", type(e).__name__)


class Raw(io.RawIOBase):
    """A raw binary file over a bytearray that serves readinto and write
    through memoryviews only, as raw files do; seek and truncate behave as
    io.BytesIO's."""

    def __init__(self, data=b""):
        self.data = bytearray(data)
        self.pos = 0

    def readable(self):
        return True

    def writable(self):
        return True

    def seekable(self):
        return True

    def readinto(self, b):
        with memoryview(b) as target:
            chunk = self.data[self.pos:self.pos + len(target)]
            target[:len(chunk)] = chunk
        self.pos += len(chunk)
        return len(chunk)

    def write(self, b):
        with memoryview(b) as source:
            end = self.pos + len(source)
            if len(self.data) < self.pos:
                self.data.extend(bytes(self.pos - len(self.data)))
            self.data[self.pos:end] = source
        written, self.pos = end - self.pos, end
        return written

    def seek(self, offset, whence=0):
        self.pos = max(0, (0, self.pos, len(self.data))[whence] + offset)
        return self.pos

    def tell(self):
        return self.pos

    def truncate(self, size=None):
        size = self.pos if size is None else size
        del self.data[size:]
        return size

    def getvalue(self):
        return bytes(self.data)


class Case(support.HandleCount):
    collect = False

    def setUp(self):
        LIB.standin_stream_log_clear()
        super().setUp()


# Operation scripts run on the oracle and on a wrapper alike.
SCRIPTS = [
    [lambda s: s.read()],
    [lambda s: s.read(0), lambda s: s.read(3), lambda s: s.read(-5), lambda s: s.read(None), lambda s: s.tell()],
    [lambda s: s.readline(), lambda s: s.tell(), lambda s: s.readline(), lambda s: s.readline(),
     lambda s: s.readline()],
    [lambda s: s.readline(2), lambda s: s.readline(0), lambda s: s.readline(100), lambda s: s.readline(None)],
    [lambda s: s.readlines()],
    [lambda s: s.readlines(5)],
    [lambda s: s.readlines(1), lambda s: s.readlines(0)],
    [lambda s: list(s)],
    [lambda s: s.seek(2), lambda s: s.read(2), lambda s: s.seek(-1, 2), lambda s: s.read(),
     lambda s: s.seek(-3, 1), lambda s: s.read()],
    [lambda s: s.seek(20), lambda s: s.write(b"z"), lambda s: s.seek(0), lambda s: s.read()],
    [lambda s: s.write(b"XY"), lambda s: s.tell(), lambda s: s.read(), lambda s: s.write(b""),
     lambda s: s.write(bytearray(b"pq")), lambda s: s.write(memoryview(b"rs"))],
    [lambda s: s.writelines([b"a", bytearray(b"bc")]), lambda s: s.seek(0), lambda s: s.read()],
    [lambda s: s.seek(4), lambda s: s.truncate(), lambda s: s.tell(), lambda s: s.seek(0), lambda s: s.read()],
    [lambda s: s.truncate(2), lambda s: s.tell(), lambda s: s.read(), lambda s: s.seek(0), lambda s: s.read()],
    [lambda s: s.readinto(bytearray(4)), lambda s: s.readinto(bytearray(100)), lambda s: s.readinto(bytearray(0))],
    [lambda s: s.flush(), lambda s: s.readable(), lambda s: s.writable(), lambda s: s.seekable(),
     lambda s: s.isatty(), lambda s: s.closed],
    [lambda s: s.close(), lambda s: s.closed, lambda s: s.close(), lambda s: s.read(),
     lambda s: s.write(b"x"), lambda s: s.seek(0), lambda s: s.tell(), lambda s: s.readline()],
]
DATA = [b"", b"abc\ndef\n\nghij", b"line1\nline2\nline3\n", b"x" * 3000 + b"\n" + b"y" * 10]


def run_script(stream, script):
    results = []
    for step in script:
        result = outcome(lambda: step(stream))
        if result[0] == "ok" and isinstance(result[1], bytearray):
            result = ("ok", bytes(result[1]))
        results.append(result)
    return results


class OracleTest(Case):
    def check_against_oracle(self, make, skip=()):
        for data in DATA:
            for number, script in enumerate(SCRIPTS):
                if (data, number) in skip:
                    continue
                with self.subTest(data=data[:20], script=number):
                    oracle = io.BytesIO(data)
                    wrapper = make(data)
                    self.assertEqual(run_script(wrapper, script), run_script(oracle, script))
                    if not oracle.closed:
                        oracle.seek(0)
                        wrapper.seek(0)
                        self.assertEqual(wrapper.read(), oracle.read(), "the contents agree")

    def test_memory_stream_against_bytesio(self):
        # .NET refuses a seek before the start where io.BytesIO stops at 0.
        self.check_against_oracle(memory_stream, skip={(b"", 8)})
        with self.assertRaises(RuntimeError) as caught:
            memory_stream(b"").seek(-1, 2)
        self.assertIn("System.IO.IOException", str(caught.exception))

    def test_lent_file_objects_against_bytesio(self):
        # Every operation of the wrapper reaches the file through the callbacks.
        for cls in (io.BytesIO, Raw):
            with self.subTest(file=cls.__name__):
                files = []

                def make(data):
                    files.append(cls(data))
                    return file_stream(files[-1])
                self.check_against_oracle(make)

    def test_lent_file_sees_what_dotnet_wrote(self):
        for cls in (io.BytesIO, Raw, BytesAsStream):
            with self.subTest(file=cls.__name__):
                file = cls(b"0123456789")
                refs = sys.getrefcount(file)
                stream = file_stream(file)
                self.assertEqual(stream.read(4), b"0123")
                stream.write(b"ab")
                stream.seek(8)
                stream.truncate()
                self.assertEqual(file.getvalue(), b"0123ab67")
                self.assertEqual(file.tell(), 8)
                del stream
                self.assertEqual(sys.getrefcount(file), refs, ".NET let go of the file")

    def test_errors_of_a_lent_file_reach_the_caller(self):
        stream = file_stream(Recorder(readinto=OSError("unreadable"), seekable=True, readable=1))
        with self.assertRaises(OSError) as caught:
            stream.read(1)
        self.assertEqual(str(caught.exception), "unreadable")
        with self.assertRaises(TypeError) as caught:
            stream.readable()
        self.assertEqual(str(caught.exception), "can't build bool from 'int'")
        file = io.BytesIO(b"abc")
        stream = file_stream(file)
        file.close()
        self.assertEqual((stream.readable(), stream.writable(), stream.seekable()), (False, False, False))
        self.assertFalse(stream.closed, "closed only through the wrapper")
        with self.assertRaises(ValueError):
            stream.read()


class WrapperTest(Case):
    def test_member_calls(self):
        # (data, flags, operation, result, the .NET calls it made)
        cases = [
            (b"", 0, lambda s: s.write(b""), 0, ["Write 0"]),
            (b"abc", 0, lambda s: s.read(0), b"", ["Read 0"]),
            (b"ab\ncd", 0, lambda s: (s.readline(), s.tell()), (b"ab\n", 3),
             ["CanSeek", "Read 1024", "Seek -2 1", "Position"]),
            (b"abc\n", 0, lambda s: s.readline(2), b"ab", ["CanSeek", "Read 2"]),
            (b"abc", 0, lambda s: s.readline(0), b"", ["CanSeek", "Read 0"]),
            (b"x" * 100000, 0, lambda s: len(s.read()), 100000,
             ["Read 1024", "Read 4096", "Read 4096", "Read 18432", "Read 55296", "Read 65536", "Read 48480"]),
            (b"x" * 2000, 0, lambda s: len(s.readall()), 2000, ["Read 1024", "Read 4096", "Read 3120"]),
            (b"abcdef", 0, lambda s: s.truncate(), 0, ["SetLength 1 0"]),
            (b"abcdef", 0, lambda s: s.truncate(None), 0, ["SetLength 1 0"]),
            (b"abcdef", 0, lambda s: s.truncate(10), 10, ["SetLength 0 10"]),
            (b"abcdef", 0, lambda s: s.seek(-1, 2), 5, ["Seek -1 2"]),
            (b"abc", 0, lambda s: (s.close(), s.close(), s.closed), (None, None, True), ["Close"]),
            (b"abcdefghij", SHORT_READS, lambda s: s.read(8), b"abc", ["Read 8"]),
            (b"abcdefghij", SHORT_READS, lambda s: s.readinto(bytearray(8)), 3, ["Read 8"]),
            (b"abcdefg", SHORT_READS, lambda s: s.read(), b"abcdefg",
             ["Read 1024", "Read 1021", "Read 1018", "Read 1017"]),
            (b"abcdefg", SHORT_READS, lambda s: s.readlines(), [b"abcdefg"],
             ["CanSeek", "CanSeek", "Read 1024", "Read 1021", "Read 1018", "Read 1017", "Read 1024"]),
        ]
        for data, flags, operation, result, calls in cases:
            with self.subTest(calls=calls):
                stream = memory_stream(data, flags)
                LIB.standin_stream_log_clear()
                self.assertEqual(operation(stream), result)
                self.assertEqual(log(), calls)

    def test_wrong_arguments(self):
        s = memory_stream(b"abc")
        cases = [
            (lambda: s.write(None), TypeError, "write argument must be bytes-like object, not 'None'"),
            (lambda: s.write("text"), TypeError, "write argument must be bytes-like object, not 'str'"),
            (lambda: s.writelines([b"a", 5]), TypeError, "write argument must be bytes-like object, not 'int'"),
            (lambda: s.writelines(5), TypeError, "'int' object is not iterable"),
            (lambda: s.readinto(b"abc"), TypeError,
             "readinto argument must be read-write bytes-like object, not 'bytes'"),
            (lambda: s.readinto(None), TypeError,
             "readinto argument must be read-write bytes-like object, not 'None'"),
            (lambda: s.seek(0, 3), ValueError, "invalid whence (3, should be 0, 1 or 2)"),
            (lambda: s.seek(0, -1), ValueError, "invalid whence (-1, should be 0, 1 or 2)"),
            (lambda: s.seek(-1), ValueError, "negative seek value -1"),
            (lambda: s.seek("x"), TypeError, "integer argument expected, got 'str'"),
            (lambda: s.read("x"), TypeError, "argument should be integer or None, not 'str'"),
            (lambda: s.read(1, 2), TypeError, "read() takes at most 1 argument (2 given)"),
            (lambda: s.readline(1, 2), TypeError, "readline() takes at most 1 argument (2 given)"),
            (lambda: s.readlines(1.5), TypeError, "argument should be integer or None, not 'float'"),
            (lambda: s.truncate(1, 2), TypeError, "truncate() takes at most 1 argument (2 given)"),
            (lambda: s.truncate("x"), TypeError, "integer argument expected, got 'str'"),
            (lambda: s.fileno(), ValueError, "fileno method is not supported"),
            (lambda: StreamWrapper(), TypeError, "type has no available constructor"),
            (lambda: StreamWrapper._reinterpret_obj(5), TypeError,
             "_reinterpret_obj() expects a .Net Object argument, got a int object"),
        ]
        for call, kind, text in cases:
            with self.subTest(text=text):
                with self.assertRaises(kind) as caught:
                    call()
                self.assertEqual(str(caught.exception), text)
        s.seek(0)
        self.assertEqual(s.read(), b"abc", "only writelines wrote, its first item")

    def test_closed_wrapper(self):
        s = memory_stream(b"abc")
        s.close()
        for name, args in [("read", ()), ("readall", ()), ("readline", ()), ("readlines", ()), ("readinto", (5,)),
                           ("write", (5,)), ("writelines", (5,)), ("seek", (0,)), ("tell", ()), ("truncate", ()),
                           ("flush", ()), ("readable", ()), ("writable", ()), ("seekable", ()),
                           ("isatty", ()), ("__iter__", ())]:
            with self.subTest(name=name):
                with self.assertRaises(ValueError) as caught:
                    getattr(s, name)(*args)
                self.assertEqual(str(caught.exception), CLOSED)
        with self.assertRaises(ValueError) as caught:
            s.seek(0, 7)
        self.assertEqual(str(caught.exception), "invalid whence (7, should be 0, 1 or 2)", "arguments first")
        with self.assertRaises(ValueError) as caught:
            s.fileno()
        self.assertEqual(str(caught.exception), "fileno method is not supported")
        self.assertIs(s.__enter__(), s)
        LIB.standin_stream_log_clear()
        self.assertIsNone(s.close())
        self.assertEqual(log(), [], "a second close calls nothing")

    def test_with_block_disposes(self):
        with memory_stream(b"abc") as s:
            self.assertEqual(s.read(), b"abc")
        self.assertTrue(s.closed)
        with self.assertRaises(ValueError):
            s.read()

    def test_unseekable_stream(self):
        s = memory_stream(b"ab\ncd", NOT_SEEKABLE)
        for call in (s.readline, s.readlines, lambda: iter(s), lambda: s.readlines(2)):
            with self.assertRaises(TypeError) as caught:
                call()
            self.assertEqual(str(caught.exception), NOT_SEEKABLE_TEXT)
            self.assertIsNone(caught.exception.__cause__)
        self.assertFalse(s.seekable())
        self.assertEqual(s.read(), b"ab\ncd", "reading needs no seeking")
        with self.assertRaises(RuntimeError) as caught:
            s.seek(0)
        self.assertIn("System.NotSupportedException", str(caught.exception))

    def test_failing_stream(self):
        s = memory_stream(b"abc", FAILING)
        with self.assertRaises(TypeError) as caught:
            s.readline()
        self.assertEqual(str(caught.exception), CANSEEK_FAILED)
        self.assertIsInstance(caught.exception.__cause__, RuntimeError)
        self.assertIs(caught.exception.__context__, caught.exception.__cause__)
        for call in (s.read, lambda: s.read(2), s.readall, lambda: s.readinto(bytearray(3)),
                     lambda: s.write(b"x"), lambda: s.writelines([b"x"]), s.flush, s.tell, lambda: s.seek(0),
                     s.truncate, s.readable):
            with self.assertRaises(RuntimeError) as caught:
                call()
            self.assertIn("The stand-in stream failed.", str(caught.exception))
        with self.assertRaises(RuntimeError):
            s.close()
        self.assertTrue(s.closed, "closed even when Close raised")

    def test_read_only_stream(self):
        s = memory_stream(b"abc", READ_ONLY)
        self.assertFalse(s.writable())
        with self.assertRaises(RuntimeError) as caught:
            s.write(b"x")
        self.assertIn("Stream does not support writing.", str(caught.exception))
        self.assertEqual(s.read(), b"abc")

    def test_type_shape(self):
        s = memory_stream(b"abc")
        self.assertNotIsInstance(s, io.IOBase)
        self.assertTrue(repr(s).startswith("<ardvel.inkmere._wrpgen._interop._StreamWrapper object at 0x"))
        with self.assertRaises(TypeError):
            type("Sub", (StreamWrapper,), {})
        ok, other = StreamWrapper._cast_to(s)
        self.assertTrue(ok)
        self.assertEqual(other.read(), b"abc", "the same .NET stream")
        ok, again = StreamWrapper._cast_as(other)
        self.assertTrue(ok)
        self.assertEqual(again.tell(), 3, "the same .NET stream")
        self.assertFalse(StreamWrapper._cast_as(None)[0])
        self.assertTrue(StreamWrapper._is_assignable(s))
        self.assertFalse(StreamWrapper._is_assignable(42))
        self.assertFalse(StreamWrapper._cast_to(42)[0])
        self.assertIsNone(StreamWrapper._reinterpret_obj(None))
        self.assertFalse(s._cast_from(s)[0])

    def test_buffer_view_cannot_be_created(self):
        with self.assertRaises(TypeError):
            _interop._ShlBufferView()


class Recorder:
    """A file object that records its calls and answers as told."""

    def __init__(self, **answers):
        self.calls = []
        self.answers = answers
        self.closed = answers.pop("closed", False)
        self.kept = None

    def _answer(self, name, *args):
        self.calls.append((name,) + args)
        answer = self.answers.get(name)
        if isinstance(answer, BaseException):
            raise answer
        return answer(*args) if callable(answer) else answer

    def __getattr__(self, name):
        if name in ("write", "readinto", "seek", "truncate", "tell", "flush", "close", "readable", "writable",
                    "seekable"):
            return lambda *args: self._answer(name, *args)
        raise AttributeError(name)


def call(file, entry, a=0, b=0, data=None):
    return LIB.standin_file_call(file, entry, a, b, data)


class FileCallbacksTest(Case):
    def test_answers_of_the_data_entries(self):
        buffer = (ctypes.c_uint8 * 8)(*b"abcdefgh")
        address = ctypes.addressof(buffer)

        def store(value, count):
            def readinto(view):
                memoryview(view)[0] = value
                return count
            return readinto
        cases = [
            (Recorder(write=None), WRITE, (8, 0, address), 0),
            (Recorder(write=lambda v: len(memoryview(v))), WRITE, (8, 0, address), 8),
            (Recorder(write=1), WRITE_BYTE, (65,), 1),
            (Recorder(readinto=0), READ, (8, 0, address), 0),
            (Recorder(readinto=None), READ, (8, 0, address), 0),
            (Recorder(readinto=store(255, 1)), READ_BYTE, (), 255),
            (Recorder(readinto=store(7, 0)), READ_BYTE, (), -1),
            (Recorder(seek=12), SEEK, (5, 1), 12),
            (Recorder(flush=None), FLUSH, (), 0),
            (Recorder(tell=42), POSITION, (), 42),
            (Recorder(readable=True), CAN_READ, (), 1),
            (Recorder(writable=False), CAN_WRITE, (), 0),
            (Recorder(seekable=True), CAN_SEEK, (), 1),
            (Recorder(closed=True), CAN_READ, (), 0),
            (Recorder(closed=True), CAN_SEEK, (), 0),
            (Recorder(closed=True), LENGTH, (), -3),
            (Recorder(seekable=False), LENGTH, (), -2),
        ]
        for file, entry, args, answer in cases:
            with self.subTest(entry=entry, answers=file.answers):
                self.assertEqual(call(file, entry, *args), answer)
        self.assertEqual(cases[7][0].calls, [("seek", 5, 1)])
        self.assertEqual(cases[13][0].calls, [], "a closed file is not asked")

    def test_write_lends_read_only_memory_and_read_writable(self):
        buffer = (ctypes.c_uint8 * 4)(*b"wxyz")
        seen = []

        def write(view):
            m = memoryview(view)
            seen.append((m.readonly, bytes(m), m.format, m.ndim, type(view).__name__))
            m.release()
            return len(seen[-1][1])

        def readinto(view):
            m = memoryview(view)
            seen.append((m.readonly,))
            m[:] = b"READ"
            m.release()
            return 4
        file = Recorder(write=write, readinto=readinto)
        self.assertEqual(call(file, WRITE, 4, 0, ctypes.addressof(buffer)), 4)
        self.assertEqual(call(file, READ, 4, 0, ctypes.addressof(buffer)), 4)
        self.assertEqual(seen, [(True, b"wxyz", "B", 1, "memoryview"), (False,)])
        self.assertEqual(bytes(buffer), b"READ")

    def test_errors_of_the_entries(self):
        cases = [
            (Recorder(write=OSError("disk")), WRITE, (0,), OSError, "disk"),
            (Recorder(write="3"), WRITE, (0,), TypeError, "integer argument expected, got 'str'"),
            (Recorder(write=2 ** 40), WRITE_BYTE, (1,), OverflowError, None),
            (Recorder(readinto=OSError("gone")), READ, (0,), OSError, "gone"),
            (Recorder(readinto=None), READ_BYTE, (), OSError, "no bytes are available for reading"),
            (Recorder(readinto=1.0), READ_BYTE, (), TypeError, "integer argument expected, got 'float'"),
            (Recorder(seek=None), SEEK, (0, 0), TypeError, "integer argument expected, got 'NoneType'"),
            (Recorder(truncate=ValueError("no")), SET_LENGTH, (3,), ValueError, "no"),
            (Recorder(flush=OSError("f")), FLUSH, (), OSError, "f"),
            (Recorder(readable=1), CAN_READ, (), TypeError, "can't build bool from 'int'"),
            (Recorder(writable=OSError("w")), CAN_WRITE, (), OSError, "w"),
            (Recorder(tell="x"), POSITION, (), TypeError, "integer argument expected, got 'str'"),
        ]
        for file, entry, args, kind, text in cases:
            with self.subTest(entry=entry, answers=file.answers):
                with self.assertRaises(kind) as caught:
                    call(file, entry, *args)
                if text is not None:
                    self.assertEqual(str(caught.exception), text)

    def test_closed_attribute_that_is_not_a_bool(self):
        for entry in (CAN_READ, CAN_WRITE, CAN_SEEK, LENGTH):
            file = Recorder(closed=0)
            with self.assertRaises(TypeError) as caught:
                call(file, entry)
            self.assertEqual(str(caught.exception), "An error occurred while checking if the stream is closed")
            self.assertIsInstance(caught.exception.__cause__, TypeError)
            self.assertEqual(file.calls, [])

    def test_length(self):
        file = io.BytesIO(bytes(1000))
        file.seek(300)
        self.assertEqual(call(file, LENGTH), 1000)
        self.assertEqual(file.tell(), 300)
        recorder = Recorder(seekable=True, seek=lambda *a: 300 if a == (0, 1) else 1000)
        self.assertEqual(call(recorder, LENGTH), 1000)
        self.assertEqual(recorder.calls, [("seekable",), ("seek", 0, 1), ("seek", 0, 2), ("seek", 300)])
        for answers in ({"seekable": 1}, {"seekable": True, "seek": OSError("s")},
                        {"seekable": True, "seek": "x"}):
            with self.subTest(answers=answers):
                with self.assertRaises(TypeError) as caught:
                    call(Recorder(**answers), LENGTH)
                self.assertEqual(str(caught.exception), "While calculating the length of the stream, an error occurred.")
                self.assertIsNotNone(caught.exception.__cause__)

    def test_set_length_moves_the_position_inside(self):
        file = io.BytesIO(bytes(20))
        file.seek(10)
        self.assertEqual(call(file, SET_LENGTH, 4), 0)
        self.assertEqual((file.tell(), len(file.getvalue())), (4, 4))
        recorder = Recorder(truncate=20, tell=10)
        self.assertEqual(call(recorder, SET_LENGTH, 20), 0)
        self.assertEqual(recorder.calls, [("truncate", 20), ("tell",)], "no seek when inside")
        recorder = Recorder(truncate=4, tell=10, seek=OSError("s"))
        self.assertEqual(call(recorder, SET_LENGTH, 4), 0, "the seek error is cleared")
        self.assertEqual(recorder.calls[-1], ("seek", 4, 0))
        self.assertEqual(call(Recorder(truncate=4, tell=OSError("t")), SET_LENGTH, 4), 0)

    def test_close_reports_to_the_unraisable_hook(self):
        if not hasattr(sys, "unraisablehook"):
            self.skipTest("no unraisable hook before 3.8")
        seen = []
        old, sys.unraisablehook = sys.unraisablehook, seen.append
        try:
            file = Recorder(close=OSError("close failed"))
            self.assertEqual(call(file, CLOSE), 0)
        finally:
            sys.unraisablehook = old
        self.assertEqual(len(seen), 1)
        self.assertIs(seen[0].object, file)
        self.assertEqual(str(seen[0].exc_value), "close failed")

    def test_kept_views_hold_their_own_memory(self):
        buffer = (ctypes.c_uint8 * 4)(*b"data")
        for entry in (WRITE, READ):
            with self.subTest(entry=entry):
                kept = []

                def keep(view):
                    kept.append(view)
                    kept.append(memoryview(view))
                    if entry == READ:
                        view[:] = b"READ"
                    return 4
                file = Recorder(write=keep, readinto=keep)
                self.assertEqual(call(file, entry, 4, 0, ctypes.addressof(buffer)), 4)
                self.assertEqual(bytes(buffer), b"data" if entry == WRITE else b"READ")
                buffer[:] = b"next"
                self.assertEqual(call(file, entry, 4, 0, ctypes.addressof(buffer)), 4, "a new buffer is lent")
                self.assertIsNot(kept[0].obj, kept[2].obj)
                if entry == READ:
                    kept[1][:] = b"late"  # writes into the kept buffer only
                self.assertEqual(bytes(buffer), b"next" if entry == WRITE else b"READ")
                self.assertEqual([bytes(v) for v in kept[:2]], [b"data" if entry == WRITE else b"late"] * 2)
                buffer[:] = b"data"

    def test_counts_outside_the_loan_fail(self):
        buffer = (ctypes.c_uint8 * 8)()
        for entry, method, answer, lent in [
                (WRITE, "write", -1, 8), (WRITE, "write", -5, 8), (WRITE, "write", 18, 8), (WRITE_BYTE, "write", 2, 1),
                (READ, "readinto", -1, 8), (READ, "readinto", 9, 8), (READ_BYTE, "readinto", 2, 1),
                (READ_BYTE, "readinto", -1, 1)]:
            with self.subTest(entry=entry, answer=answer):
                with self.assertRaises(ValueError) as caught:
                    call(Recorder(**{method: answer}), entry, 8, 0, ctypes.addressof(buffer))
                self.assertEqual(str(caught.exception), "%s() returned invalid length %d (should have been between "
                                                        "0 and %d)" % (method, answer, lent))


if __name__ == "__main__":
    unittest.main()
