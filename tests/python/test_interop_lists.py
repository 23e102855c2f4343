"""The list and array wrappers of _wrpgen._interop against Python's own list.

A differential run applies a long seeded sequence of random operations to a
wrapper over a stand-in .NET collection and to a list with the same content,
and compares results, errors and content after every step. Where the
wrappers differ from list by design, the expected outcome is the wrappers':
arrays never change their length, slice assignment never resizes, indices
given to insert, pop and index are not counted from the end, and refusals
carry their own texts. INKMERE_LIST_SEED fixes the seed of every run.
"""
import ctypes
import os
import random
import sys
import unittest

import support

import ardvel.inkmere  # noqa: F401  (starts the host, registers the types)
from ardvel.inkmere._wrpgen import _interop

INTEROP = os.path.join(support.ASSEMBLY_DIR, "inkmere", "WrpInterop.Ardvel.Inkmere.so")
STEPS = 200 if support.SANITIZED else 600
INT32_MAX = 2 ** 31 - 1


def interop():
    lib = ctypes.PyDLL(INTEROP)
    for name, args, result in (
            ("standin_new_collection", [ctypes.py_object, ctypes.c_char_p], ctypes.c_void_p),
            ("standin_box_handle", [ctypes.c_void_p], ctypes.py_object),
            ("standin_last_list_call", [], ctypes.c_char_p),
            ("standin_call_count", [ctypes.c_char_p], ctypes.c_longlong),
            ("standin_collection_faults", [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int], ctypes.c_int)):
        fn = getattr(lib, name)
        fn.argtypes, fn.restype = args, result
    return lib


LIB = interop()

# Python type, stand-in kind, how a wrapper is made from a boxed .NET object.
KINDS = {
    "IList": (_interop._IListWrapper, b"list", "cast"),
    "ColBase": (_interop._ColBaseWrapper, b"collectionbase", "reinterpret"),
    "ArrList": (_interop._ArrListWrapper, b"arraylist", "reinterpret"),
    "Array": (_interop._ArrayWrapper, b"array", "reinterpret"),
}


def wrap(kind, items, count_delta=0, fail_move_next_at=-1, fault_flags=0):
    """A new wrapper of that kind over a new .NET collection of the items
    (whose SqLength may misreport its count by count_delta, and whose
    enumerators may fail at a position; see standin_collection_faults)."""
    cls, standin_kind, how = KINDS[kind]
    handle = LIB.standin_new_collection(list(items), standin_kind)
    if count_delta or fail_move_next_at >= 0 or fault_flags:
        LIB.standin_collection_faults(handle, count_delta, fail_move_next_at, fault_flags)
    boxed = LIB.standin_box_handle(handle)
    if how == "cast":
        ok, wrapper = cls._cast_to(boxed)
        assert ok, "cast refused"
        return wrapper
    return cls._reinterpret_obj(boxed)


def outcome(fn):
    try:
        return ("ok", fn())
    except Exception as e:  # the comparison is of type and text
        return ("err", type(e), str(e))


def err(kind, text):
    return ("err", kind, text)


def looped(iterable):
    """The items a for statement sees."""
    seen = []
    for item in iterable:
        seen.append(item)
    return seen


class Differential(support.HandleCount):
    """Random operations on a wrapper and on a list, compared step by step."""

    def seeds(self):
        fixed = os.environ.get("INKMERE_LIST_SEED")
        return [int(fixed)] if fixed else list(range(1, 9))

    def test_list_wrappers(self):
        for kind in ("IList", "ColBase", "ArrList"):
            for seed in self.seeds():
                with self.subTest(kind=kind, seed=seed):
                    Run(self, kind, seed).go()

    def test_array_wrapper(self):
        for seed in self.seeds():
            with self.subTest(kind="Array", seed=seed):
                Run(self, "Array", seed).go()


class Run:
    def __init__(self, test, kind, seed):
        self.test, self.kind, self.seed = test, kind, seed
        self.rng = random.Random("%s-%d" % (kind, seed))
        self.fixed = kind == "Array"
        self.ints = self.rng.random() < 0.6
        self.pool = list(range(-3, 8)) if self.ints else ["", "a", "b", "ab", "z", "\u00e9", "\u4e2d"]
        self.model = self.values(self.rng.randrange(4, 15) if self.fixed else self.rng.randrange(0, 6))
        self.w = wrap(kind, self.model)
        self.log = []

    def value(self):
        return self.rng.choice(self.pool)

    def values(self, n):
        return [self.value() for _ in range(n)]

    def index(self):
        n = len(self.model)
        return self.rng.randint(-n - 2, n + 2)

    def bound(self):
        return self.rng.choice([None, self.index()])

    def fail(self, text):
        self.test.fail("%s seed=%d (INKMERE_LIST_SEED=%d) after steps:\n  %s\n%s"
                       % (self.kind, self.seed, self.seed, "\n  ".join(self.log[-12:]), text))

    def same(self, got, want, what):
        if got != want:
            self.fail("%s: wrapper %r, expected %r" % (what, got, want))

    def check(self, what, wrapper_fn, model_fn=None, expect=None):
        """Runs the operation on both sides (or compares with `expect`)."""
        self.log.append(what)
        got = outcome(wrapper_fn)
        want = expect if expect is not None else outcome(model_fn)
        self.same(got, want, what)

    def go(self):
        ops = [self.op_get, self.op_get_slice, self.op_set, self.op_set_slice, self.op_count, self.op_in,
               self.op_index, self.op_sort, self.op_reverse, self.op_copy, self.op_add, self.op_mul,
               self.op_eq, self.op_length, self.op_iterate]
        if self.fixed:
            ops += [self.op_array_refusals, self.op_array_inplace]
        else:
            ops += [self.op_del, self.op_del_slice, self.op_insert, self.op_append, self.op_extend,
                    self.op_pop, self.op_remove, self.op_clear, self.op_iadd, self.op_imul]
        for _ in range(STEPS):
            self.rng.choice(ops)()
            self.same(self.w.copy(), self.model, "content")
            self.same(len(self.w), len(self.model), "len")
        del self.w

    # ---- reading ------------------------------------------------------------------

    def op_get(self):
        i = self.index()
        self.check("w[%d]" % i, lambda: self.w[i], lambda: self.model[i])

    def op_get_slice(self):
        s = slice(self.bound(), self.bound(), self.rng.choice([None, 1, 2, 3, -1, -2, -3, 0]))
        self.check("w[%r]" % s, lambda: self.w[s], lambda: self.model[s])

    def op_count(self):
        v = self.value()
        self.check("count(%r)" % v, lambda: self.w.count(v), lambda: self.model.count(v))

    def op_in(self):
        v = self.value()
        self.check("%r in w" % v, lambda: v in self.w, lambda: v in self.model)
        self.check("contains(%r)" % v, lambda: self.w.contains(v), lambda: v in self.model)

    def op_index(self):
        v = self.value()
        args = [v] + [self.index() for _ in range(self.rng.randrange(3))]
        n = len(self.model)
        # Bounds are the collection's, clamped: never counted from the end.
        start = min(max(args[1], 0), n) if len(args) > 1 else 0
        stop = min(max(args[2], 0), n) if len(args) > 2 else n
        try:
            want = ("ok", self.model.index(v, start, stop))
        except ValueError:
            want = err(ValueError, "value is not in list")
        self.check("index%r" % (tuple(args),), lambda: self.w.index(*args), expect=want)

    def op_copy(self):
        self.check("copy()", lambda: type(self.w.copy()), expect=("ok", list))

    def op_length(self):
        self.check("length", lambda: self.w.length, lambda: len(self.model))

    def op_iterate(self):
        self.check("list(w)", lambda: list(self.w), lambda: list(self.model))
        self.check("for x in w", lambda: looped(self.w), lambda: list(self.model))

    def op_add(self):
        other = self.rng.choice([self.values(3), tuple(self.values(2)), iter(self.values(2)), range(3), "ab", 5])
        desc = "w + %r" % (other,)
        if other == 5:
            self.check(desc, lambda: self.w + other, expect=err(ValueError, "argument must be iterable or sequence"))
            return
        items = list(other)
        other = iter(items) if not isinstance(other, (list, tuple, range)) else other
        self.check(desc, lambda: self.w + other, lambda: self.model + items)

    def op_mul(self):
        k = self.rng.randint(-2, 3)
        self.check("w * %d" % k, lambda: self.w * k, lambda: self.model * k)

    def op_eq(self):
        # Wrappers compare as .NET objects: by identity, never by content.
        self.check("w == w", lambda: self.w == self.w, expect=("ok", True))
        self.check("w == list", lambda: self.w == list(self.model), expect=("ok", False))

    # ---- writing --------------------------------------------------------------------

    def op_set(self):
        i, v = self.index(), self.value()
        n = len(self.model)
        if -n <= i < n:
            self.check("w[%d] = %r" % (i, v), lambda: self.w.__setitem__(i, v), lambda: self.model.__setitem__(i, v))
        else:
            self.check("w[%d] = %r" % (i, v), lambda: self.w.__setitem__(i, v),
                       expect=err(IndexError, "list index out of range"))

    def op_set_slice(self):
        s = slice(self.bound(), self.bound(), self.rng.choice([None, 1, 2, -1, -2]))
        size = len(range(*s.indices(len(self.model))))
        m = size if self.rng.random() < 0.7 else self.rng.randrange(0, 4)
        source_kind = self.rng.choice(["list", "tuple", "wrapper", "generator"])
        items = self.values(m)
        desc = "w[%r] = %s %r" % (s, source_kind, items)
        if source_kind == "generator":
            self.check(desc, lambda: self.w.__setitem__(s, (x for x in items)),
                       expect=err(TypeError, "must assign iterable to extended slice"))
            return
        source = {"list": items, "tuple": tuple(items)}.get(source_kind)
        if source is None:
            source = wrap("ArrList", items)
        if m != size:
            want = err(ValueError, "attempt to assign sequence of size %d to extended slice of size %d" % (m, size))
        else:
            self.model[s] = items
            want = ("ok", None)
        self.check(desc, lambda: self.w.__setitem__(s, source), expect=want)

    def op_del(self):
        i = self.index()
        n = len(self.model)
        if -n <= i < n:
            self.check("del w[%d]" % i, lambda: self.w.__delitem__(i), lambda: self.model.__delitem__(i))
        else:
            self.check("del w[%d]" % i, lambda: self.w.__delitem__(i), expect=err(IndexError, "list index out of range"))

    def op_del_slice(self):
        s = slice(self.bound(), self.bound(), self.rng.choice([None, 1, 2, 3, -1, -2]))
        self.check("del w[%r]" % s, lambda: self.w.__delitem__(s), lambda: self.model.__delitem__(s))

    def op_insert(self):
        i, v = self.index(), self.value()
        if 0 <= i <= len(self.model):
            self.check("insert(%d, %r)" % (i, v), lambda: self.w.insert(i, v), lambda: self.model.insert(i, v))
        else:  # .NET refuses an index outside 0..n
            self.log.append("insert(%d, %r)" % (i, v))
            with self.test.assertRaisesRegex(RuntimeError, "ArgumentOutOfRangeException"):
                self.w.insert(i, v)

    def op_append(self):
        v = self.value()
        self.check("append(%r)" % v, lambda: self.w.append(v), lambda: self.model.append(v))

    def extend_source(self):
        items = self.values(self.rng.randrange(0, 4 if len(self.model) < 40 else 2))
        kinds = ["list", "tuple", "generator", "wrapper"] + (["range"] if self.ints else [])
        kind = self.rng.choice(kinds + (["self"] if len(self.model) < 40 else []))
        if kind == "self":
            return "self", self.w, list(self.model)
        if kind == "range":
            return "range", range(len(items)), list(range(len(items)))
        source = {"list": items, "tuple": tuple(items), "generator": (x for x in items)}.get(kind)
        return kind, source if source is not None else wrap("IList", items), items

    def op_extend(self):
        kind, source, items = self.extend_source()
        self.check("extend(%s %r)" % (kind, items), lambda: self.w.extend(source), lambda: self.model.extend(items))

    def op_iadd(self):
        kind, source, items = self.extend_source()
        before = self.w
        self.log.append("w += %s %r" % (kind, items))
        self.w += source
        self.model += items
        self.test.assertIs(self.w, before)

    def op_imul(self):
        k = self.rng.choice([-1, 0, 1, 2, 2, 2, 3, 3, 3, 3]) if len(self.model) < 12 else self.rng.choice([0, 1, 1, 1])
        before = self.w
        self.log.append("w *= %d" % k)
        self.w *= k
        self.model *= k
        self.test.assertIs(self.w, before)

    def op_pop(self):
        n = len(self.model)
        args = self.rng.choice([(), (None,), (self.index(),)])
        index = args[0] if args and args[0] is not None else None
        if n == 0:
            want = err(IndexError, "pop from empty list")
        elif index is None:
            want = ("ok", self.model.pop())
        elif 0 <= index < n:  # not counted from the end
            want = ("ok", self.model.pop(index))
        else:
            want = err(IndexError, "pop index out of range")
        self.check("pop%r" % (args,), lambda: self.w.pop(*args), expect=want)

    def op_remove(self):
        v = self.value()
        self.check("remove(%r)" % v, lambda: self.w.remove(v), lambda: self.model.remove(v))

    def op_clear(self):
        if self.rng.random() < 0.1:
            self.check("clear()", lambda: self.w.clear(), lambda: self.model.clear())

    def op_sort(self):
        reverse = self.rng.random() < 0.5
        self.check("sort(reverse=%r)" % reverse, lambda: self.w.sort(reverse=reverse),
                   lambda: self.model.sort(reverse=reverse))

    def op_reverse(self):
        self.check("reverse()", lambda: self.w.reverse(), lambda: self.model.reverse())

    # ---- the array's refusals ------------------------------------------------------------

    def op_array_refusals(self):
        i = self.index()
        self.check("del a[%d]" % i, lambda: self.w.__delitem__(i), expect=err(ValueError, "elements removing not supported"))
        self.check("del a[:]", lambda: self.w.__delitem__(slice(None)),
                   expect=err(ValueError, "elements removing not supported"))

    def op_array_inplace(self):
        # No in-place slots: the name is bound to a new list, the array stays.
        items = self.values(2)
        a = self.w
        self.log.append("a += %r; a *= 2" % items)
        a += items
        self.same(a, self.model + items, "a += items")
        a = self.w
        a *= 2
        self.same(a, self.model * 2, "a *= 2")


class Protocol(support.HandleCount):
    """What the random runs cannot see: the arguments .NET receives and the
    paths taken."""

    def last(self):
        return LIB.standin_last_list_call().decode()

    def test_slice_deletion_arguments(self):
        for kind, key, call in (
                ("ArrList", slice(1, 4), "MpRemoveItems(1,3,-1)"),
                ("IList", slice(1, 4), "MpRemoveItems(3,3,-1)"),
                ("ColBase", slice(1, 4), "MpRemoveItems(3,3,-1)"),
                ("ArrList", slice(None, None, 2), "MpRemoveItems(4,3,-2)"),
                ("IList", slice(None, None, 2), "MpRemoveItems(4,3,-2)"),
                ("IList", slice(0, 1, 2 ** 40), "MpRemoveItems(0,1,1)"),
                ("ArrList", slice(3, None, -2 ** 40), "MpRemoveItems(3,1,1)")):
            with self.subTest(kind=kind, key=key):
                w = wrap(kind, range(5))
                expected = list(range(5))
                del w[key]
                del expected[key]
                self.assertEqual(self.last(), call)
                self.assertEqual(list(w), expected)

    def test_method_arguments(self):
        w = wrap("ArrList", [1, 2, 3])
        for action, call in (
                (lambda: w.index(2, 1), "IndexBy(1,1,0,0)"),
                (lambda: w.index(2, -1, 3), "IndexBy(1,-1,1,3)"),
                (lambda: w.pop(None), "Pop(0,0)"),  # pop(None) is pop()
                (lambda: w.pop(0), "Pop(1,0)"),
                (lambda: w.sort(key=None, reverse=1), "Sort(1)"),
                (lambda: w.extend([4, 5]), "EnsureCapacity(2)"),
                (lambda: w.extend(range(3)), "EnsureCapacity(3)")):
            action()
            self.assertEqual(self.last(), call)

    def test_bulk_paths(self):
        w = wrap("IList", [1, 2])
        other = wrap("Array", [8, 9])
        for member, action in (("SqInplaceConcat", lambda: w.extend(other)),
                               ("MpSetItems", lambda: w.__setitem__(slice(0, 2), other))):
            before = LIB.standin_call_count(member.encode())
            action()
            self.assertEqual(LIB.standin_call_count(member.encode()), before + 1, member)
        self.assertEqual(w.copy(), [8, 9, 8, 9])

    def test_partial_slice_assignment_stays(self):
        w = wrap("ArrList", [1, 2, 3, 4])
        with self.assertRaisesRegex(TypeError, "unknown variant type"):
            w[0:3] = [7, 8, object()]
        self.assertEqual(w.copy(), [7, 8, 3, 4])

    def test_failed_extend_keeps_appended(self):
        w = wrap("IList", [])
        with self.assertRaisesRegex(TypeError, "unknown variant type"):
            w.extend(iter([1, 2, object(), 4]))
        self.assertEqual(w.copy(), [1, 2])

    def test_concat_and_repeat_build_lists(self):
        w = wrap("IList", [1, 2])
        self.assertEqual(w + "ab", [1, 2, "a", "b"])
        self.assertEqual(w + (x for x in (3,)), [1, 2, 3])
        self.assertEqual((w * 2, w * 0, w * -1), ([1, 2, 1, 2], [], []))
        self.assertIs(type(w.copy()), list)
        with self.assertRaises(MemoryError):  # as list repetition does
            w * (sys.maxsize // 2 + 1)

    def test_sequence_protocol(self):
        w = wrap("ArrList", [1, 2, 3])
        self.assertEqual(list(reversed(w)), [3, 2, 1])  # sq_item, already adjusted
        a = wrap("Array", [1, 2])
        for name in ("append", "insert", "extend", "remove", "pop", "clear"):
            self.assertFalse(hasattr(a, name), name)

    def test_unbound_instances_fail_in_net(self):
        # An instance without a handle reaches .NET with a null handle,
        # which refuses it; nothing is called on the Python side's behalf.
        for kind, (cls, _, _) in KINDS.items():
            u = cls.__new__(cls)
            actions = [len, iter, list, lambda u: u[0], lambda u: u[0:1], lambda u: u.copy(), lambda u: 1 in u,
                       lambda u: u.count(1), lambda u: u.index(1), lambda u: u + [1], lambda u: u * 2]
            if kind != "Array":
                actions += [lambda u: u.append(1), lambda u: u.pop(), lambda u: u.__delitem__(slice(0, 1))]
            for action in actions:
                with self.subTest(kind=kind, action=action):
                    with self.assertRaisesRegex(RuntimeError, "NullReferenceException"):
                        action(u)

    def test_misreported_length(self):
        # One element too many: the read past the end fails in .NET and the
        # half-built list is dropped. A negative count without an error is
        # refused rather than taken as a length.
        long = wrap("ArrList", [1, 2], count_delta=1)
        for action in (lambda: long[:], lambda: long.copy(), lambda: long + [3], lambda: long * 2):
            with self.assertRaisesRegex(RuntimeError, "ArgumentOutOfRangeException"):
                action()
        broken = wrap("IList", [1, 2], count_delta=-3)
        for action in (len, lambda w: w[0], lambda w: w.copy(), lambda w: w.length):
            with self.assertRaisesRegex(RuntimeError, "^SqLength failed without an error$"):
                action(broken)

    def test_arguments_keep_their_references(self):
        w = wrap("IList", [])
        v = "".join(["text", "value"])
        before = sys.getrefcount(v)
        w.append(v)
        w.index(v)
        w.count(v)
        v in w
        w[0] = v
        w.remove(v)
        self.assertEqual(sys.getrefcount(v), before)


class Iteration(support.HandleCount):
    """Iteration runs on .NET's enumerator, one MoveNext per element, and
    never on the indexed reads."""

    COUNTED = (b"GetEnumerator", b"MoveNext", b"SqGetItem", b"SqGetItemNoCheck")

    def counted(self, action):
        """(the action's result, the calls of each counted member it made)."""
        before = [LIB.standin_call_count(m) for m in self.COUNTED]
        result = action()
        return result, {m.decode(): LIB.standin_call_count(m) - b for m, b in zip(self.COUNTED, before)}

    def test_iteration_asks_the_enumerator(self):
        for kind in KINDS:
            for items in ([], [1, "a", None, 2.5]):
                with self.subTest(kind=kind, items=items):
                    w = wrap(kind, items)
                    it = iter(w)
                    self.assertIs(type(it), _interop._IterWrapper)
                    self.assertIsNot(iter(w), it, "every iteration has its own enumerator")
                    want = {"GetEnumerator": 1, "MoveNext": len(items) + 1, "SqGetItem": 0, "SqGetItemNoCheck": 0}
                    for how, action in (("list", lambda: list(w)), ("for", lambda: looped(w))):
                        got, calls = self.counted(action)
                        self.assertEqual(got, items, how)
                        self.assertEqual(calls, want, how)

    def test_failing_move_next_raises(self):
        # The second step fails, with .NET's error or with none at all; the
        # iteration never ends quietly with the items read so far.
        for kind in KINDS:
            for flags, text in ((0, r"^Proxy error\(System\.InvalidOperationException\): MoveNext failed\.$"),
                                (1, "^MoveNext failed without an error$")):
                with self.subTest(kind=kind, silent=bool(flags)):
                    w = wrap(kind, [1, 2, 3], fail_move_next_at=1, fault_flags=flags)
                    with self.assertRaisesRegex(RuntimeError, text):
                        list(w)
                    seen = []
                    with self.assertRaisesRegex(RuntimeError, text):
                        for item in w:
                            seen.append(item)
                    self.assertEqual(seen, [1])

    def test_change_during_iteration_fails_the_next_step(self):
        # .NET's list enumerators refuse to go on over a changed list; read by
        # index, the loop would quietly see the new item instead.
        for kind in ("IList", "ColBase", "ArrList"):
            with self.subTest(kind=kind):
                w = wrap(kind, [1, 2, 3])
                seen = []
                with self.assertRaisesRegex(RuntimeError, "Collection was modified"):
                    for item in w:
                        seen.append(item)
                        w[1] = "new"
                self.assertEqual((seen, w.copy()), ([1], [1, "new", 3]))


class Errors(support.HandleCount):
    """The texts of the refusals."""

    def test_texts(self):
        w = wrap("ArrList", [1, 2])
        a = wrap("Array", [1, 2])
        empty = wrap("IList", [])
        index_text = "the index (%d) is out of the INT32 range"
        for name, action, kind, text in (
                ("item out of range", lambda: w[5], IndexError, "list index out of range"),
                ("write out of range", lambda: w.__setitem__(-5, 0), IndexError, "list index out of range"),
                ("item beyond int32", lambda: w[INT32_MAX + 1], OverflowError, index_text % (INT32_MAX + 1)),
                ("below int32 on empty", lambda: empty[-2 ** 31 - 1], OverflowError, index_text % (-2 ** 31 - 1)),
                ("key type", lambda: w["a"], TypeError, "list indices must be integers or slices, not str"),
                ("slice step 0", lambda: w[::0], ValueError, "slice step cannot be zero"),
                ("slice size", lambda: w.__setitem__(slice(0, 1), [1, 2, 3]), ValueError,
                 "attempt to assign sequence of size 3 to extended slice of size 1"),
                ("empty slice", lambda: w.__setitem__(slice(1, 1), [1]), ValueError,
                 "attempt to assign sequence of size 1 to extended slice of size 0"),
                ("slice generator", lambda: w.__setitem__(slice(0, 1), (x for x in [1])), TypeError,
                 "must assign iterable to extended slice"),
                ("array delete", lambda: a.__delitem__(0), ValueError, "elements removing not supported"),
                ("array delete slice", lambda: a.__delitem__(slice(0, 1)), ValueError,
                 "elements removing not supported"),
                ("array delete beyond int32", lambda: a.__delitem__(2 ** 31), ValueError,
                 "elements removing not supported"),
                ("index start", lambda: w.index(1, 2 ** 31), OverflowError, index_text % 2 ** 31),
                ("index stop", lambda: w.index(1, 0, -2 ** 31 - 1), OverflowError, index_text % (-2 ** 31 - 1)),
                ("insert", lambda: w.insert(2 ** 31, 1), OverflowError, index_text % 2 ** 31),
                ("pop beyond int32", lambda: w.pop(2 ** 31), OverflowError, index_text % 2 ** 31),
                ("repeat count", lambda: w.__imul__(2 ** 31), OverflowError,
                 "the value of 'count' (2147483648) is out of the INT32 range"),
                ("sort key", lambda: w.sort(key=len), ValueError, "custom sorting key is not supported"),
                ("not in list", lambda: w.index(7), ValueError, "value is not in list"),
                ("remove absent", lambda: w.remove(7), ValueError, "list.remove(x): x not in list"),
                ("concat int", lambda: w + 5, ValueError, "argument must be iterable or sequence"),
                ("extend int", lambda: w.extend(5), ValueError, "argument must be iterable or sequence"),
                ("pop empty", lambda: empty.pop(), IndexError, "pop from empty list"),
                ("pop range", lambda: w.pop(2), IndexError, "pop index out of range"),
                ("pop negative", lambda: w.pop(-1), IndexError, "pop index out of range"),
                ("pop str", lambda: w.pop("a"), TypeError, "argument should be integer or None, not 'str'"),
                ("pop two", lambda: w.pop(1, 2), TypeError, "pop() takes at most 1 argument (2 given)"),
                ("element", lambda: w.append(object()), TypeError, "unknown variant type")):
            with self.subTest(name):
                with self.assertRaises(kind) as caught:
                    action()
                self.assertEqual(str(caught.exception), text)
        self.assertEqual((w.copy(), a.copy()), ([1, 2], [1, 2]))  # nothing changed


if __name__ == "__main__":
    unittest.main()
