"""Stand-in for ardvel.velmor: BytesAsStream, an in-memory binary stream.

It is deliberately not an io.RawIOBase or io.BufferedIOBase subclass: the
stream converter recognises it by its own class, and .NET drives it through
the file-object methods by name (readinto, write, seek, tell, truncate, flush,
close, readable, writable, seekable, closed).
"""
import os as _os


def _knobs():
    items = {}
    for item in _os.environ.get("INKMERE_STANDIN_SIBLINGS", "").split(","):
        item = item.strip()
        if not item:
            continue
        name, sep, value = item.partition("=")
        package, dot, knob = name.strip().partition(".")
        if not sep or not dot:
            raise ValueError("INKMERE_STANDIN_SIBLINGS: bad item '%s' (expected package.knob=value)" % item)
        if package != "velmor":
            continue
        if knob != "import" or value.strip() != "fail":
            raise ValueError("INKMERE_STANDIN_SIBLINGS: bad item '%s' (unknown knob)" % item)
        items[knob] = value.strip()
    return items


if _knobs().get("import") == "fail":
    raise ImportError("ardvel.velmor: import refused (INKMERE_STANDIN_SIBLINGS=velmor.import=fail)")


class BytesAsStream:
    """A readable, writable and seekable binary stream over a byte buffer.

    Its contents stay readable through getvalue() after close, since .NET
    closes the streams it was given when it is done with them."""

    def __init__(self, initial_bytes=b""):
        self._data = bytearray(initial_bytes)
        self._pos = 0
        self._closed = False

    def _check_open(self):
        if self._closed:
            raise ValueError("I/O operation on closed file.")

    @property
    def closed(self):
        return self._closed

    def close(self):
        self._closed = True

    def readable(self):
        self._check_open()
        return True

    def writable(self):
        self._check_open()
        return True

    def seekable(self):
        self._check_open()
        return True

    def flush(self):
        self._check_open()

    def tell(self):
        self._check_open()
        return self._pos

    def seek(self, offset, whence=0):
        self._check_open()
        offset = offset.__index__()
        if whence == 0:
            pos = offset
        elif whence == 1:
            pos = self._pos + offset
        elif whence == 2:
            pos = len(self._data) + offset
        else:
            raise ValueError("invalid whence (%r, should be 0, 1 or 2)" % (whence,))
        if pos < 0:
            raise ValueError("negative seek value %d" % pos)
        self._pos = pos
        return pos

    def truncate(self, size=None):
        """Cuts or extends (with zeros) to size; the position stays."""
        self._check_open()
        size = self._pos if size is None else size.__index__()
        if size < 0:
            raise ValueError("negative size value %d" % size)
        if size < len(self._data):
            del self._data[size:]
        else:
            self._data.extend(bytes(size - len(self._data)))
        return size

    def readinto(self, buffer):
        self._check_open()
        with memoryview(buffer) as view, view.cast("B") as target:
            chunk = self._data[self._pos:self._pos + len(target)]
            target[:len(chunk)] = chunk
        self._pos += len(chunk)
        return len(chunk)

    def read(self, size=-1):
        self._check_open()
        end = len(self._data) if size is None or size < 0 else self._pos + size
        chunk = bytes(self._data[self._pos:end])
        self._pos += len(chunk)
        return chunk

    def readall(self):
        return self.read()

    def write(self, data):
        self._check_open()
        with memoryview(data) as view, view.cast("B") as source:
            n = len(source)
            if self._pos > len(self._data):
                self._data.extend(bytes(self._pos - len(self._data)))
            self._data[self._pos:self._pos + n] = source
        self._pos += n
        return n

    def getvalue(self):
        return bytes(self._data)

    def isatty(self):
        self._check_open()
        return False

    def __enter__(self):
        self._check_open()
        return self

    def __exit__(self, *exc):
        self.close()

    def __repr__(self):
        return "<ardvel.velmor.BytesAsStream %d bytes at %d%s>" % (
            len(self._data), self._pos, ", closed" if self._closed else "")
