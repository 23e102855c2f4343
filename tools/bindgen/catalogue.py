"""Reads the API catalogue (api/*.api) into plain records and checks it.

Standard library only; runs under every CPython the build uses.
"""
import os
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


class Enum:
    def __init__(self, namespace, name, base, wrapper, count, where):
        self.namespace = namespace
        self.name = name
        self.base = base
        self.wrapper = wrapper
        self.count = count
        self.members = []
        self.where = where

    @property
    def flags(self):
        return self.base == "IntFlag"

    @property
    def full_name(self):
        return full_name(self.namespace.module, self.name)

    @property
    def wrapper_class(self):
        """The .NET wrapper class in full: WrpNs_Ardvel.WrpNs_Inkmere[.<namespace>].<wrapper>."""
        return ".".join(p for p in ("WrpNs_Ardvel.WrpNs_Inkmere", self.namespace.wrapper_namespace, self.wrapper) if p)

    @property
    def net_name(self):
        """The .NET enumeration's own name, read off the wrapper namespace."""
        parts = [p[len("WrpNs_"):] if p.startswith("WrpNs_") else p
                 for p in self.namespace.wrapper_namespace.split(".") if p]
        return ".".join(["Ardvel", "Inkmere"] + parts + [self.name])


class Namespace:
    def __init__(self, module, wrapper_namespace, path):
        self.module = module            # relative to ardvel.inkmere, "" for the package
        self.wrapper_namespace = wrapper_namespace
        self.path = path
        self.enums = []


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


def read_namespace(path):
    namespace = None
    entry = None
    for number, indented, fields in _lines(path):
        where = "%s:%d" % (path, number)
        if indented:
            if not isinstance(entry, Enum) or len(fields) != 2:
                raise CatalogueError("%s: member line outside an enumeration" % where)
            entry.members.append((fields[0], _int(fields[1], where)))
            continue
        keyword = fields[0]
        if keyword == "namespace":
            if namespace is not None or len(fields) != 3:
                raise CatalogueError("%s: one 'namespace <module> <wrapper namespace>' line opens a file" % where)
            namespace = Namespace("" if fields[1] == "-" else fields[1], "" if fields[2] == "-" else fields[2], path)
            entry = namespace
        elif keyword == "enum":
            if namespace is None:
                raise CatalogueError("%s: enum before the namespace line" % where)
            if len(fields) != 5 or fields[2] not in ("IntEnum", "IntFlag"):
                raise CatalogueError("%s: expected 'enum <Name> <IntEnum|IntFlag> <wrapper> <count>'" % where)
            entry = Enum(namespace, fields[1], fields[2], fields[3], _int(fields[4], where), where)
            namespace.enums.append(entry)
        else:
            raise CatalogueError("%s: unknown entry %r" % (where, keyword))
    if namespace is None:
        raise CatalogueError("%s: no namespace line" % path)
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
        full = ".".join(p for p in ("ardvel.inkmere", enum.namespace.module, enum.name) if p)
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
