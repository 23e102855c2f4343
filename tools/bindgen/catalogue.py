"""Reads the API catalogue (api/*.api) into plain records and checks it.

Standard library only; runs under every CPython the build uses.
"""
import os
import re
import sys


class CatalogueError(Exception):
    pass


PACKAGE = "ardvel.inkmere"

# The package's submodules in creation order: (module relative to the
# package, __package__ relative to it, whether it has __path__). The parent
# is the module name without its last component; drawing, the one submodule
# with a __path__, is its own __package__.
SUBMODULES = [(name, name if name == "drawing" else name.rpartition(".")[0], name == "drawing") for name in (
    "ai", "bibliography", "buildingblocks", "comparing", "digitalsignatures", "drawing", "drawing.charts",
    "drawing.ole", "fields", "fonts", "framesets", "layout", "lists", "loading", "lowcode", "mailmerging",
    "markup", "math", "notes", "properties", "rendering", "replacing", "reporting", "saving", "settings",
    "shaping", "tables", "themes", "vba", "webextensions", "xattr", "_wrpgen", "_wrpgen._interop",
    "_wrpgen._generic")]


def full_name(*parts):
    """ardvel.inkmere with the non-empty parts appended."""
    return ".".join((PACKAGE,) + tuple(p for p in parts if p))


class NamedType:
    """What every type of a namespace derives from its namespace, name and
    wrapper class."""

    @property
    def full_name(self):
        return full_name(self.namespace.module, self.name)

    @property
    def qualified(self):
        """module.Name, or Name in the package."""
        return ".".join(p for p in (self.namespace.module, self.name) if p)

    @property
    def wrapper_class(self):
        """The .NET wrapper class in full: WrpNs_Ardvel.WrpNs_Inkmere[.<namespace>].<wrapper>."""
        return ".".join(p for p in ("WrpNs_Ardvel.WrpNs_Inkmere", self.namespace.wrapper_namespace, self.wrapper) if p)

    @property
    def net_name(self):
        """The .NET type's own name, read off the wrapper namespace."""
        return net_type_name(self.namespace, self.name)


class Enum(NamedType):
    def __init__(self, namespace, name, base, wrapper, count, where):
        self.namespace = namespace
        self.name = name
        self.base = base
        self.wrapper = wrapper
        self.count = count
        self.members = []
        self.byte = False               # its .NET values are unsigned bytes
        self.where = where

    @property
    def flags(self):
        return self.base == "IntFlag"



SCALAR_KINDS = {"bool", "int", "int16", "int64", "byte", "double", "float", "char", "str", "bytes", "Stream",
                "datetime", "timedelta", "UUID", "object", "Color", "Size", "SizeF", "Point", "PointF", "Rectangle",
                "RectangleF", "Type", "None", "outlist"}
CLASS_KINDS = ("class", "collection", "settable", "static", "iface")
# The helper members that close a table, by kind.
CLASS_TAIL = ["btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj", "btp_CastAs", "btp_IsAssignable"]
TAILS = {
    "class": CLASS_TAIL,
    "collection": ["btp_SqGetItem"] + CLASS_TAIL,
    "settable": ["btp_SqGetItem", "btp_SqSetItem"] + CLASS_TAIL,
    "static": ["btp_TypeOf"],
    "interface": ["btp_TypeOf", "btp_CastTo", "btp_CastAs", "btp_IsAssignable", "btp_GetType", "btp_GetTpExtraBind"],
    "iface": ["btp_TypeOf", "btp_CastTo", "btp_CastAs", "btp_IsAssignable", "btp_GetTpExtraBind"],
}


def snake_case(name):
    """The Python name of a .NET name: words split at case changes, a digit
    run counting as a word (InsertForms2OleControl: insert_forms_2_ole_control)."""
    words = re.findall(r"[A-Z]+(?=[A-Z][a-z])|[A-Z]?[a-z]+|[A-Z]+|[0-9]+", name)
    return "_".join(w.lower() for w in words)


class Kind:
    """A value kind of a parameter or result: a scalar kind, a type name
    (module-qualified outside its namespace), or an array of elements."""

    def __init__(self, text, where):
        self.text = text
        self.suffix = None
        self.element = None
        self.family = None              # "array", "list", "ilist" or "enumerable" for a container kind
        m = re.match(r"^(list|List|IList|IEnumerable)\[([A-Za-z0-9_.]+|list\[[A-Za-z0-9_.]+\]:[0-9A-F]{8})\]:([0-9A-F]{8})$", text)
        if m:
            self.family = {"list": "array", "List": "list", "IList": "ilist", "IEnumerable": "enumerable"}[m.group(1)]
            self.element, self.suffix = m.group(2), m.group(3)
        elif re.match(r"^(list|List|IList|IEnumerable)\[", text):
            raise CatalogueError("%s: a container kind is written list[<element>]:<suffix> (an array), "
                                 "List[...]:<suffix> (a list), IList[...]:<suffix> (a list interface) or "
                                 "IEnumerable[...]:<suffix> (an enumerable): %r" % (where, text))
        self.where = where

    @property
    def is_list(self):
        return self.suffix is not None

    @property
    def is_scalar(self):
        return self.text in SCALAR_KINDS

    def __repr__(self):
        return self.text


class Param:
    def __init__(self, name, kind):
        self.name = name
        self.kind = kind


class Overload:
    def __init__(self, params, result, where):
        self.params = params
        self.result = result
        self.dispatch = None            # interfaces: the overload's dispatch-table entry
        self.where = where
        self.dispatch = None            # interfaces: the overload's own dispatch-table entry


class Method:
    def __init__(self, net_name, static, where):
        self.net_name = net_name
        self.static = static
        self.python_name = snake_case(net_name)
        self.overloads = []
        self.dispatch = None            # interfaces: the dispatch-table entry
        self.mixed = False              # a static overload, then an instance one
        self.inherited = False          # mixed, the instance form being the base class's method
        self.hand = None
        self.where = where

    def members(self):
        return ["call_%03d_%s" % (i, self.net_name) for i in range(len(self.overloads))]


class Property:
    def __init__(self, net_name, kind, writable, static, where):
        self.net_name = net_name
        self.kind = kind
        self.writable = writable
        self.static = static
        self.python_name = snake_case(net_name)
        self.hand = None
        self.dispatch = None            # interfaces: (getter entry, setter entry or None)
        self.where = where

    def members(self):
        get, set_ = ("getsa_", "setsa_") if self.static else ("get_", "set_")
        return [get + self.net_name] + ([set_ + self.net_name] if self.writable else [])


class Class(NamedType):
    """A bound class (kind class, collection, settable or static) or a
    callback interface (kind interface)."""

    def __init__(self, namespace, name, kind, base, wrapper, slots, where):
        self.namespace = namespace
        self.name = name
        self.kind = kind
        self.base = base                # qualified name or None
        self.wrapper = wrapper
        self.slots = slots              # None: members not described yet
        self.ctors = []
        self.methods = []
        self.properties = []
        self.item = None
        self.iter = None
        self.deps = []
        self.order = None
        self.disposable = None          # __enter__/__exit__: None, "first" or "last" in the method table
        self.where = where

    @property
    def is_interface(self):
        return self.kind == "interface"

    @property
    def partial(self):
        return self.slots is None

    def members(self):
        """The binding table's member names in slot order."""
        names = ["ctor_%03d_%s" % (i, self.name) for i in range(len(self.ctors))]
        for method in self.methods:
            names += method.members()
        for prop in self.properties:
            names += prop.members()
        return names + TAILS[self.kind]


def net_type_name(namespace, name):
    parts = [p[len("WrpNs_"):] if p.startswith("WrpNs_") else p
             for p in namespace.wrapper_namespace.split(".") if p]
    return ".".join(["Ardvel", "Inkmere"] + parts + [name])


# The families of an element suffix: A array type, Ap parameter array, L list
# interface, Li list type, Lp parameter list, E enumerable and enumerator
# (iterator type), Ep enumerable that judges parameters, It iterable type.
SUFFIX_FAMILIES = ("A", "Ap", "L", "Li", "Lp", "E", "Ep", "It")


class Suffix:
    """An element suffix of the generic containers: its element kind and the
    families of .NET classes and Python types that exist for it."""

    def __init__(self, suffix, kind, families, namespace, where):
        self.suffix = suffix
        self.kind = kind
        self.families = set(families)
        self.namespace = namespace
        self.where = where

    def has(self, family):
        return family in self.families


# `iter interop`: tp_iter asks the interop enumerable for an enumerator,
# whatever the object's type, instead of an element suffix's enumerator.
INTEROP_ITER = "interop"

ACCESSOR_SHAPES = ("next", "list", "sequence")
# The entries of the element-accessor table, fixed by the interop contract.
ACCESSOR_COUNT = 42


class Accessor:
    """An element accessor of the generic containers: its table entry, its
    shape and the element it converts."""

    def __init__(self, entry, shape, kind, runtime, namespace, where):
        self.entry = entry
        self.shape = shape
        self.kind = kind
        self.runtime = runtime          # the runtime's own accessor, not generated
        self.namespace = namespace
        self.where = where


# The sibling packages' value types whose converters ask a generic .NET
# class whether it can take a bound object.
VALUE_KINDS = ("Color", "Size", "PointF", "Point", "RectangleF", "Type")


class ValueClass:
    """The generic .NET class that judges the bound objects a converter of a
    sibling value type is given: WrpQr_ with the type's name cut to eight
    characters and eight hexadecimal digits."""

    def __init__(self, kind, name, namespace, where):
        self.kind = kind
        self.name = name
        self.namespace = namespace
        self.where = where


class Namespace:
    def __init__(self, module, wrapper_namespace, path):
        self.module = module            # relative to ardvel.inkmere, "" for the package
        self.wrapper_namespace = wrapper_namespace
        self.path = path
        self.enums = []
        self.classes = []
        self.suffixes = []              # Suffix entries of the generic containers
        self.accessors = []             # Accessor entries of the generic containers
        self.values = []                # ValueClass entries of the generic containers
        self.prop_kinds = {}            # .NET property name -> value kind, for `props` lines
        self.pending_props = []         # properties of `props` lines whose kind comes from prop_kinds


class Module:
    def __init__(self, name, classes, interfaces, enums, where):
        self.name = name
        self.counts = {"C": classes, "I": interfaces, "E": enums}
        self.types = []                 # (name, marks)
        self.where = where


class Catalogue:
    def __init__(self):
        self.namespaces = []
        self.modules = []

    @property
    def enums(self):
        return [e for ns in self.namespaces for e in ns.enums]

    @property
    def classes(self):
        return [c for ns in self.namespaces for c in ns.classes]

    @property
    def accessors(self):
        """The element accessors by entry."""
        return sorted((a for ns in self.namespaces for a in ns.accessors), key=lambda a: a.entry)

    @property
    def values(self):
        return [v for ns in self.namespaces for v in ns.values]

    @property
    def suffixes(self):
        """Element suffix -> its Suffix entry."""
        return {s.suffix: s for ns in self.namespaces for s in ns.suffixes}


def module_name(text):
    """A module as order.api may write it ('-', 'saving' or the full name),
    relative to the package."""
    if text in ("-", PACKAGE):
        return ""
    return text[len(PACKAGE) + 1:] if text.startswith(PACKAGE + ".") else text


def _lines(path):
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            text = raw.split("#", 1)[0].rstrip()
            if text:
                yield number, raw[:1].isspace(), text.split()


def _int(text, where):
    try:
        return int(text, 10)
    except ValueError:
        raise CatalogueError("%s: not a decimal integer: %r" % (where, text))


SIGNATURE = re.compile(r"^\((?P<params>[^)]*)\)\s*->\s*(?P<result>\S+)(?:\s+dispatch\s+(?P<entry>\d+))?$")
PARAMS_ONLY = re.compile(r"^\((?P<params>[^)]*)\)$")


def _params(text, where):
    params = []
    for part in [p.strip() for p in text.split(",") if p.strip()]:
        name, colon, kind = part.partition(":")
        if not colon or not re.match(r"^[a-z_][a-z0-9_]*$", name.strip()) or not kind.strip():
            raise CatalogueError("%s: a parameter is written <name>: <kind>: %r" % (where, part))
        params.append(Param(name.strip(), Kind(kind.strip(), where)))
    return params


PROPS_SPEC = re.compile(r"^(?P<name>[A-Z][A-Za-z0-9]*)(?::(?P<kind>(?!ro$)[A-Za-z][A-Za-z0-9_.]*))?(?P<ro>:ro)?$")


def _member_line(entry, fields, where):
    keyword, rest = fields[0], " ".join(fields[1:])
    if keyword == "ctor" and not entry.is_interface:
        m = PARAMS_ONLY.match(rest)
        if not m:
            raise CatalogueError("%s: expected 'ctor (<params>)'" % where)
        entry.ctors.append(Overload(_params(m.group("params"), where), None, where))
    elif keyword in ("method", "static"):
        if len(fields) < 3:
            raise CatalogueError("%s: expected '%s <NetName> (<params>) -> <kind>'" % (where, keyword))
        m = SIGNATURE.match(" ".join(fields[2:]))
        if not m or (m.group("entry") is not None) != entry.is_interface:
            raise CatalogueError("%s: expected '%s <NetName> (<params>) -> <kind>%s'"
                                 % (where, keyword, " dispatch <entry>" if entry.is_interface else ""))
        overload = Overload(_params(m.group("params"), where), Kind(m.group("result"), where), where)
        if m.group("entry") is not None:
            overload.dispatch = int(m.group("entry"))
        last = entry.methods[-1] if entry.methods else None
        if last is not None and last.net_name == fields[1] and last.static == (keyword == "static"):
            if last.mixed:
                raise CatalogueError("%s: a mixed method has one static and one instance overload" % where)
            last.overloads.append(overload)
        elif (last is not None and last.net_name == fields[1] and last.static and keyword == "method"
              and not entry.is_interface):
            # A static overload then an instance one: one descriptor serves
            # both, the class form and the instance form.
            if last.mixed or len(last.overloads) != 1:
                raise CatalogueError("%s: a mixed method has one static and one instance overload" % where)
            last.mixed = True
            last.overloads.append(overload)
        else:
            if any(x.net_name == fields[1] for x in entry.methods):
                raise CatalogueError("%s: the overloads of %s are not next to each other" % (where, fields[1]))
            method = Method(fields[1], keyword == "static", where)
            method.overloads.append(overload)
            if m.group("entry") is not None:
                method.dispatch = int(m.group("entry"))
            entry.methods.append(method)
    elif keyword in ("prop", "sprop") and not entry.is_interface:
        words = fields[1:]
        rename = None
        if len(words) >= 2 and words[-2] == "=":
            rename, words = words[-1], words[:-2]
        writable = len(words) == 3 and words[2] == "rw"
        if len(words) not in (2, 3) or (len(words) == 3 and not writable):
            raise CatalogueError("%s: expected '%s <NetName> <kind> [rw]'" % (where, keyword))
        prop = Property(words[0], Kind(words[1], where), writable, keyword == "sprop", where)
        if rename:
            prop.python_name = rename
        entry.properties.append(prop)
    elif keyword == "property" and entry.is_interface:
        # property <NetName> <kind> [rw] dispatch <get entry> [<set entry>]
        m = re.match(r"^(?P<net>\w+) (?P<kind>\S+)(?P<rw> rw)? dispatch (?P<get>\d+)(?: (?P<set>\d+))?$", rest)
        if not m or (m.group("rw") is None) != (m.group("set") is None):
            raise CatalogueError("%s: expected 'property <NetName> <kind> [rw] dispatch <get entry> [<set entry>]' "
                                 "(a set entry exactly when rw)" % where)
        prop = Property(m.group("net"), Kind(m.group("kind"), where), m.group("rw") is not None, False, where)
        prop.dispatch = (int(m.group("get")), None if m.group("set") is None else int(m.group("set")))
        entry.properties.append(prop)
    elif keyword == "props" and len(fields) >= 2 and not entry.is_interface:
        for spec in fields[1:]:
            m = PROPS_SPEC.match(spec)
            if not m:
                raise CatalogueError("%s: a props entry is <NetName>[:<kind>][:ro]: %r" % (where, spec))
            prop = Property(m.group("name"), None, m.group("ro") is None, False, where)
            if m.group("kind"):
                prop.kind = Kind(m.group("kind"), where)
            else:
                entry.namespace.pending_props.append(prop)
            entry.properties.append(prop)
    elif keyword == "item" and len(fields) == 2 and entry.kind in ("collection", "settable"):
        entry.item = Kind(fields[1], where)
    elif keyword == "iter" and len(fields) == 2 and (fields[1] == INTEROP_ITER
                                                     or re.match(r"^[0-9A-F]{8}$", fields[1])):
        entry.iter = fields[1]
    elif keyword == "deps":
        for dep in fields[1:]:
            what, colon, name = dep.partition(":")
            if not colon or what not in ("state", "table", "interop"):
                raise CatalogueError("%s: a dependency is state:<Class>, table:<class> or interop:<class>: %r"
                                     % (where, dep))
            entry.deps.append((what, name))
    elif keyword == "inherit" and len(fields) == 2 and not entry.is_interface:
        # The static overloads above share their name with an instance
        # method of a base class: one descriptor serves both.
        last = entry.methods[-1] if entry.methods else None
        if last is None or last.net_name != fields[1] or not last.static or last.mixed:
            raise CatalogueError("%s: 'inherit %s' follows the static overloads of that method" % (where, fields[1]))
        last.mixed = True
        last.inherited = True
    elif keyword == "order":
        entry.order = fields[1:]
    elif keyword == "disposable" and fields[1:] in ([], ["first"]) and not entry.is_interface:
        entry.disposable = "first" if fields[1:] else "last"
    elif keyword == "name" and len(fields) == 3:
        entry.renames = getattr(entry, "renames", {})
        entry.renames[fields[1]] = fields[2]
    elif keyword == "hand" and len(fields) == 3:
        entry.hands = getattr(entry, "hands", {})
        entry.hands[fields[1]] = fields[2]
    else:
        raise CatalogueError("%s: unknown member line %r" % (where, " ".join(fields)))


def _finish(entry):
    """Applies the name and hand lines once the entry's members are read."""
    renames = getattr(entry, "renames", {})
    members = {m.net_name: m for m in entry.methods}
    members.update((p.net_name, p) for p in entry.properties)
    for net_name, python_name in renames.items():
        if net_name not in members:
            raise CatalogueError("%s: name line for %s, which %s does not have" % (entry.where, net_name, entry.name))
        members[net_name].python_name = python_name
    for python_name, function in getattr(entry, "hands", {}).items():
        found = [m for m in list(entry.methods) + list(entry.properties) if m.python_name == python_name]
        if python_name == "__init__":
            entry.hand_init = function
        elif not found:
            raise CatalogueError("%s: hand line for %s, which %s does not have" % (entry.where, python_name, entry.name))
        for m in found:
            m.hand = function


def read_namespace(path):
    namespace = None
    entry = None
    for number, indented, fields in _lines(path):
        where = "%s:%d" % (path, number)
        if indented:
            if isinstance(entry, Enum) and len(fields) == 2:
                entry.members.append((fields[0], _int(fields[1], where)))
            elif isinstance(entry, Class):
                _member_line(entry, fields, where)
            else:
                raise CatalogueError("%s: member line outside an enumeration or class" % where)
            continue
        if isinstance(entry, Class):
            _finish(entry)
        keyword = fields[0]
        if keyword == "namespace":
            if namespace is not None or len(fields) != 3:
                raise CatalogueError("%s: one 'namespace <module> <wrapper namespace>' line opens a file" % where)
            namespace = Namespace("" if fields[1] == "-" else fields[1], "" if fields[2] == "-" else fields[2], path)
            entry = namespace
        elif namespace is None:
            raise CatalogueError("%s: %s before the namespace line" % (where, keyword))
        elif keyword == "enum":
            if (len(fields) not in (5, 6) or fields[2] not in ("IntEnum", "IntFlag")
                    or (len(fields) == 6 and fields[5] != "byte")):
                raise CatalogueError("%s: expected 'enum <Name> <IntEnum|IntFlag> <wrapper> <count> [byte]'" % where)
            entry = Enum(namespace, fields[1], fields[2], fields[3], _int(fields[4], where), where)
            entry.byte = len(fields) == 6
            namespace.enums.append(entry)
        elif keyword == "class":
            if len(fields) != 6 or fields[2] not in CLASS_KINDS:
                raise CatalogueError("%s: expected 'class <Name> <class|collection|settable|static> <Base|-> "
                                     "<wrapper> <slots|->'" % where)
            slots = None if fields[5] == "-" else _int(fields[5], where)
            entry = Class(namespace, fields[1], fields[2], None if fields[3] == "-" else fields[3], fields[4],
                          slots, where)
            namespace.classes.append(entry)
        elif keyword == "suffix":
            if len(fields) < 4 or not re.match(r"^[0-9A-F]{8}$", fields[1]):
                raise CatalogueError("%s: expected 'suffix <8 hexadecimal digits> <element> <families>'" % where)
            unknown = [f for f in fields[3:] if f not in SUFFIX_FAMILIES]
            if unknown or len(set(fields[3:])) != len(fields[3:]):
                raise CatalogueError("%s: families are %s, each once: %r" % (where, " ".join(SUFFIX_FAMILIES),
                                                                          " ".join(fields[3:])))
            namespace.suffixes.append(Suffix(fields[1], Kind(fields[2], where), fields[3:], namespace, where))
            entry = None
        elif keyword == "accessor":
            if (len(fields) not in (4, 5) or not fields[1].isdigit() or fields[2] not in ACCESSOR_SHAPES
                    or (len(fields) == 5 and fields[4] != "runtime")):
                raise CatalogueError("%s: expected 'accessor <entry> <next|list|sequence> <element> [runtime]'" % where)
            namespace.accessors.append(Accessor(int(fields[1]), fields[2], Kind(fields[3], where), len(fields) == 5,
                                                namespace, where))
            entry = None
        elif keyword == "value":
            m = re.match(r"^WrpQr_([A-Za-z]+)_[0-9A-F]{8}$", fields[2]) if len(fields) == 3 else None
            if m is None or fields[1] not in VALUE_KINDS:
                raise CatalogueError("%s: expected 'value <%s> WrpQr_<name>_<8 hexadecimal digits>'"
                                     % (where, "|".join(VALUE_KINDS)))
            if m.group(1) != fields[1][:8]:
                raise CatalogueError("%s: the class of %s is named after its first eight characters, not %s"
                                     % (where, fields[1], m.group(1)))
            namespace.values.append(ValueClass(fields[1], fields[2], namespace, where))
            entry = None
        elif keyword == "kind":
            if len(fields) != 5 or not re.match(r"^[0-9A-F]{8}$", fields[3]):
                raise CatalogueError("%s: expected 'kind <Name> <Base> <8 hexadecimal digits> <slots>'" % where)
            # A class with one constructor without arguments that rests on its
            # base's state; its wrapper class is its name cut to eight characters.
            entry = Class(namespace, fields[1], "class", fields[2], "WrpCs_%s_%s" % (fields[1][:8], fields[3]),
                          _int(fields[4], where), where)
            entry.ctors.append(Overload([], None, where))
            entry.deps.append(("state", fields[2]))
            namespace.classes.append(entry)
        elif keyword == "propkind":
            if len(fields) < 3:
                raise CatalogueError("%s: expected 'propkind <kind> <NetName> ...'" % where)
            for net_name in fields[2:]:
                if net_name in namespace.prop_kinds:
                    raise CatalogueError("%s: propkind names %s twice" % (where, net_name))
                namespace.prop_kinds[net_name] = Kind(fields[1], where)
            entry = None
        elif keyword == "interface":
            if len(fields) != 4:
                raise CatalogueError("%s: expected 'interface <Name> <wrapper> <slots|->'" % where)
            slots = None if fields[3] == "-" else _int(fields[3], where)
            entry = Class(namespace, fields[1], "interface", None, fields[2], slots, where)
            namespace.classes.append(entry)
        else:
            raise CatalogueError("%s: unknown entry %r" % (where, keyword))
    if isinstance(entry, Class):
        _finish(entry)
    if namespace is None:
        raise CatalogueError("%s: no namespace line" % path)
    for prop in namespace.pending_props:
        if prop.net_name not in namespace.prop_kinds:
            raise CatalogueError("%s: props names %s, which no propkind line gives a kind" % (prop.where, prop.net_name))
        prop.kind = namespace.prop_kinds[prop.net_name]
    namespace.pending_props = []
    return namespace


def read_order(path):
    modules = []
    module = None
    for number, indented, fields in _lines(path):
        where = "%s:%d" % (path, number)
        if indented:
            if module is None or len(fields) != 2:
                raise CatalogueError("%s: type line outside a module" % where)
            module.types.append((fields[0], fields[1]))
        elif fields[0] == "module" and len(fields) == 5:
            module = Module(fields[1], _int(fields[2], where), _int(fields[3], where), _int(fields[4], where), where)
            modules.append(module)
        else:
            raise CatalogueError("%s: expected 'module <name> <classes> <interfaces> <enumerations>'" % where)
    return modules


def check(catalogue):
    """Every count the catalogue states must agree with what it lists."""
    errors = []
    seen = {}
    for enum in catalogue.enums:
        full = enum.full_name
        if len(enum.members) != enum.count:
            errors.append("%s: enumeration %s lists %d names, its count says %d"
                          % (enum.where, full, len(enum.members), enum.count))
        names = set()
        for name, value in enum.members:
            if name in names:
                errors.append("%s: enumeration %s names %s twice" % (enum.where, full, name))
            names.add(name)
            if not -2 ** 31 <= value < 2 ** 32:
                errors.append("%s: enumeration %s: %s = %d is outside 32 bits" % (enum.where, full, name, value))
        if full in seen:
            errors.append("%s: enumeration %s is declared twice" % (enum.where, full))
        seen[full] = enum
    for module in catalogue.modules:
        counted = {"C": 0, "I": 0, "E": 0}
        for name, marks in module.types:
            kind = "E" if "E" in marks else "I" if "I" in marks else "C"
            counted[kind] += 1
        for kind, word in (("C", "classes"), ("I", "interfaces"), ("E", "enumerations")):
            if counted[kind] != module.counts[kind]:
                errors.append("%s: module %s lists %d %s, its count says %d"
                              % (module.where, module.name, counted[kind], word, module.counts[kind]))
    known = set(name for name, _, _ in SUBMODULES) | {""}
    for namespace in catalogue.namespaces:
        if namespace.module not in known:
            errors.append("%s: namespace %s is not a module of the package"
                          % (namespace.path, full_name(namespace.module)))
    errors.extend(_order_errors(catalogue))
    errors.extend(_class_errors(catalogue))
    if errors:
        raise CatalogueError("\n".join(errors))


def _order_errors(catalogue):
    """order.api and the namespace files must agree on the enumerations of
    every module that both describe."""
    errors = []
    defined = {}
    for namespace in catalogue.namespaces:
        defined.setdefault(namespace.module, {}).update((e.name, e) for e in namespace.enums)
    ordered = set()
    for module in catalogue.modules:
        name = module_name(module.name)
        if name in ordered:
            errors.append("%s: module %s is listed twice" % (module.where, full_name(name)))
        ordered.add(name)
        if name not in defined:
            continue                    # its namespace file is not written yet
        listed = [t for t, marks in module.types if "E" in marks]
        for enum_name in listed:
            if enum_name not in defined[name]:
                errors.append("%s: module %s lists enumeration %s, which its namespace file does not declare"
                              % (module.where, full_name(name), full_name(name, enum_name)))
        for enum in defined[name].values():
            if enum.name not in listed:
                errors.append("%s: enumeration %s is not in the order of module %s"
                              % (enum.where, enum.full_name, full_name(name)))
    return errors


class TypeIndex:
    """Every enumeration and class by qualified name (module.Name, or Name in
    the package)."""

    def __init__(self, catalogue):
        self.types = {}
        for namespace in catalogue.namespaces:
            for t in namespace.enums + namespace.classes:
                self.types[t.qualified] = t

    def resolve(self, name, namespace):
        """The type a kind or base names from inside `namespace`: its own
        namespace first, then the package root."""
        for qualified in (".".join(p for p in (namespace.module, name) if p), name):
            if qualified in self.types:
                return self.types[qualified]
        return None


def _class_errors(catalogue):
    errors = []
    index = TypeIndex(catalogue)
    accessors = [a for ns in catalogue.namespaces for a in ns.accessors]
    if accessors and sorted(a.entry for a in accessors) != list(range(ACCESSOR_COUNT)):
        errors.append("%s: the accessors are not the entries 0 to %d, each once" % (accessors[0].where,
                                                                                     ACCESSOR_COUNT - 1))
    for a in accessors:
        if a.kind.text not in SCALAR_KINDS and index.resolve(a.kind.text, a.namespace) is None:
            errors.append("%s: accessor %d converts %s, which names no type of the catalogue" % (a.where, a.entry,
                                                                                              a.kind.text))
    seen_suffixes = set()
    for namespace in catalogue.namespaces:
        for s in namespace.suffixes:
            if s.suffix in seen_suffixes:
                errors.append("%s: suffix %s is described twice" % (s.where, s.suffix))
            seen_suffixes.add(s.suffix)
            kind = s.kind
            name = kind.element if kind.is_list else kind.text
            if name not in SCALAR_KINDS and index.resolve(name, namespace) is None:
                errors.append("%s: the element of suffix %s names no type of the catalogue" % (kind.where, s.suffix))
            if kind.is_list and kind.suffix not in [x.suffix for x in namespace.suffixes]:
                errors.append("%s: suffix %s holds arrays of suffix %s, which is not described"
                              % (kind.where, s.suffix, kind.suffix))
            if ("Ep" in s.families or "It" in s.families) and "E" not in s.families:
                errors.append("%s: suffix %s has Ep or It without E" % (s.where, s.suffix))
    ordered = {}
    for module in catalogue.modules:
        ordered.setdefault(module_name(module.name), {}).update(module.types)
    seen = set()
    for c in catalogue.classes:
        if c.full_name in seen:
            errors.append("%s: %s is declared twice" % (c.where, c.full_name))
        seen.add(c.full_name)
        marks = ordered.get(c.namespace.module, {}).get(c.name)
        if c.namespace.module in ordered and (marks is None or ("I" in marks) != c.is_interface or "E" in marks):
            errors.append("%s: %s is not in the order of its module as a%s" % (
                c.where, c.full_name, "n interface" if c.is_interface else " class"))
        if not c.partial and len(c.members()) != c.slots:
            errors.append("%s: %s expands to %d members, its count says %d" % (c.where, c.full_name, len(c.members()),
                                                                                c.slots))
        if c.base is not None:
            base = index.resolve(c.base, c.namespace)
            if not isinstance(base, Class) or base.is_interface:
                errors.append("%s: the base %s of %s is not a class of the catalogue" % (c.where, c.base, c.full_name))
        for what, name in c.deps:
            if what == "state" and not isinstance(index.resolve(name, c.namespace), Class):
                errors.append("%s: %s depends on %s, which is not a class of the catalogue" % (c.where, c.full_name, name))
        kinds = [p.kind for o in c.ctors for p in o.params]
        for m in c.methods:
            for o in m.overloads:
                kinds += [p.kind for p in o.params] + [o.result]
        kinds += [p.kind for p in c.properties] + ([c.item] if c.item else [])
        for kind in kinds:
            name = kind.element if kind.is_list else kind.text
            if kind.is_list and name.startswith("list["):   # arrays of arrays: the inner element
                name = Kind(name, kind.where).element
            if name not in SCALAR_KINDS and index.resolve(name, c.namespace) is None:
                errors.append("%s: %s uses the kind %s, which names no type of the catalogue" % (kind.where, c.full_name,
                                                                                               name))
        if c.iter not in (None, INTEROP_ITER) and (c.iter not in catalogue.suffixes
                                                   or not catalogue.suffixes[c.iter].has("E")):
            errors.append("%s: %s iterates the element suffix %s, which the catalogue does not describe"
                          % (c.where, c.full_name, c.iter))
        if c.order is not None:
            names = set(m.python_name for m in c.methods) | set(p.python_name for p in c.properties)
            for name in c.order:
                if name not in names:
                    errors.append("%s: the order of %s names %s, which it does not have" % (c.where, c.full_name, name))
    return errors


def type_order(catalogue):
    """Every class and interface of the catalogue in registration order: as
    order.api lists them, then those it does not list, in file order."""
    by_module = {}
    for namespace in catalogue.namespaces:
        by_module.setdefault(namespace.module, {}).update((c.name, c) for c in namespace.classes)
    result = []
    for module in catalogue.modules:
        classes = by_module.get(module_name(module.name), {})
        for t, marks in module.types:
            if "E" not in marks and t in classes:
                result.append(classes.pop(t))
    for name in [""] + [name for name, _, _ in SUBMODULES]:
        result.extend(by_module.pop(name, {}).values())
    return result


def registration_order(catalogue):
    """Every enumeration of the catalogue in registration order: the modules
    of order.api in its order, each with its enumerations as listed there;
    then the namespaces that order.api does not describe yet, in submodule
    order (the package first), each in file order."""
    by_module = {}
    for namespace in catalogue.namespaces:
        by_module.setdefault(namespace.module, []).extend(namespace.enums)
    result = []
    for module in catalogue.modules:
        enums = {e.name: e for e in by_module.pop(module_name(module.name), [])}
        result.extend(enums[t] for t, marks in module.types if "E" in marks and t in enums)
    for name in [""] + [name for name, _, _ in SUBMODULES]:
        result.extend(by_module.pop(name, []))
    return result


def load(directory):
    catalogue = Catalogue()
    for name in sorted(os.listdir(directory)):
        path = os.path.join(directory, name)
        if name == "order.api":
            catalogue.modules = read_order(path)
        elif name.endswith(".api"):
            catalogue.namespaces.append(read_namespace(path))
    check(catalogue)
    return catalogue


if __name__ == "__main__":
    try:
        cat = load(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "api"))
    except CatalogueError as e:
        sys.exit("catalogue: " + str(e))
    enums = cat.enums
    print("%d namespaces, %d enumerations (%d flag sets), %d modules in order" % (
        len(cat.namespaces), len(enums), sum(e.flags for e in enums), len(cat.modules)))
