"""Documents saved into and loaded from Python file objects that do what
Python code may do with the memory they are lent: keep it, read and write it
later, answer counts that are wrong. Whatever they do, .NET's own memory is
never reached and no byte is skipped or read past."""
import io
import sys
import unittest

import support

import ardvel.inkmere  # noqa: F401
from ardvel.inkmere import Document, DocumentBuilder, SaveFormat


def document_of(text):
    doc = Document()
    DocumentBuilder(doc).write(text)
    return doc


def saved_bytes(doc):
    out = io.BytesIO()
    doc.save(out, SaveFormat.TEXT)
    return out.getvalue()


class RawFile(io.RawIOBase):
    """A raw file written as the io documentation shows it."""

    def __init__(self, data=b""):
        self.data = bytearray(data)
        self.position = 0

    def readable(self):
        return True

    def writable(self):
        return True

    def seekable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)

    def readinto(self, b):
        chunk = self.data[self.position:self.position + len(b)]
        n = len(chunk)
        b[:n] = chunk
        self.position += n
        return n


class Keeper(RawFile):
    """Keeps every view it is lent, and a memoryview of it."""

    def __init__(self, data=b""):
        super().__init__(data)
        self.kept = []

    def write(self, b):
        self.kept.append((b, memoryview(b), bytes(b)))
        return super().write(b)

    def readinto(self, b):
        n = super().readinto(b)
        self.kept.append((b, memoryview(b), bytes(b[:n]) + bytes(b[n:])))
        return n


class Answers(RawFile):
    """Answers `count(lent)` instead of the truth after doing the work."""

    def __init__(self, method, count, data=b""):
        super().__init__(data)
        self.method, self.count = method, count

    def write(self, b):
        n = super().write(b)
        return self.count(len(b)) if self.method == "write" else n

    def readinto(self, b):
        n = super().readinto(b)
        return self.count(len(b)) if self.method == "readinto" else n


class FileObjectTest(support.HandleCount):
    def test_the_io_documentation_raw_file(self):
        doc = document_of("raw file " * 20000)
        file = RawFile()
        refs = sys.getrefcount(file)
        doc.save(file, SaveFormat.TEXT)
        self.assertEqual(bytes(file.data), saved_bytes(doc))
        loaded = Document(RawFile(file.data))
        self.assertEqual(loaded.get_text(), doc.get_text())
        self.assertEqual(sys.getrefcount(file), refs)

    def test_kept_views_keep_what_they_were_given(self):
        doc = document_of("kept " * 300000)  # more than one chunk each way
        file = Keeper()
        doc.save(file, SaveFormat.TEXT)
        written = bytes(file.data)
        self.assertGreater(len(file.kept), 1)
        loader = Keeper(written)
        self.assertEqual(Document(loader).get_text(), doc.get_text())
        for view, taken, copy in file.kept + loader.kept:
            self.assertEqual(bytes(view), copy)
            self.assertEqual(bytes(taken), copy)
        for view, taken, copy in loader.kept:
            taken[:] = bytes(len(taken))  # harmless: the memory is the view's own
        garbage = [bytearray(4096) for _ in range(256)]
        del garbage
        again = Keeper()
        doc.save(again, SaveFormat.TEXT)
        self.assertEqual(bytes(again.data), written)
        self.assertEqual(Document(Keeper(written)).get_text(), doc.get_text())
        for view, taken, copy in file.kept:
            self.assertEqual(bytes(view), copy, "a later save does not reuse a kept buffer")
        with self.assertRaises(TypeError):
            file.kept[0][0][0] = 1  # write() is lent read-only memory

    def test_the_lent_object_behaves_as_a_memoryview_of_bytes(self):
        seen = []

        class Probe(RawFile):
            def write(self, b):
                seen.append((len(b), b[0], bytes(b[1:3]), b[-1], memoryview(b).nbytes, b.readonly))
                return super().write(b)

        doc = document_of("xyz")
        doc.save(Probe(), SaveFormat.TEXT)
        data = saved_bytes(doc)
        self.assertEqual(seen[0], (len(data), data[0], data[1:3], data[-1], len(data), True))

    def test_counts_outside_the_loan_fail_the_save(self):
        doc = document_of("c" * 1200000)
        cases = [
            ("write", lambda n: -1, "write() returned invalid length -1"),
            ("write", lambda n: -5, "write() returned invalid length -5"),
            ("write", lambda n: n + 10, "write() returned invalid length %d" % (2 ** 20 + 10)),
            ("write", lambda n: "many", "integer argument expected, got 'str'"),
            ("write", lambda n: None, "The stream accepted no more bytes."),
        ]
        for method, count, text in cases:
            with self.subTest(method=method, text=text):
                file = Answers(method, count)
                with self.assertRaises(Exception) as caught:
                    doc.save(file, SaveFormat.TEXT)
                self.assertIn(text, str(caught.exception))

    def test_counts_outside_the_loan_fail_the_load(self):
        data = b"l" * 200000
        cases = [
            (lambda n: -1, "readinto() returned invalid length -1"),
            (lambda n: 70000 if n == 65536 else n + 1, "readinto() returned invalid length 70000"),
            (lambda n: "many", "integer argument expected, got 'str'"),
        ]
        for count, text in cases:
            with self.subTest(text=text):
                with self.assertRaises(Exception) as caught:
                    Document(Answers("readinto", count, data))
                self.assertIn(text, str(caught.exception))
        none_is_the_end = Answers("readinto", lambda n: None, data)
        self.assertEqual(Document(none_is_the_end).get_text(), "\r")
        self.assertEqual(Document(io.BytesIO(data)).get_text(), Document(RawFile(data)).get_text())


if __name__ == "__main__":
    unittest.main()
