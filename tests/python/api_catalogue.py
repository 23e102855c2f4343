"""The API catalogue (api/*.api) as the suites read it, through the
generator's own reader, so that a test compares the module with the data it
was generated from."""
import os
import sys

sys.dont_write_bytecode = True  # nothing is written into tools/
_ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(_ROOT, "tools"))
from bindgen import catalogue  # noqa: E402
from bindgen import classes as _classes  # noqa: E402

del sys.path[0]

CATALOGUE = catalogue.load(os.path.join(_ROOT, "api"))
# Every enumeration in registration order.
ENUMS = catalogue.registration_order(CATALOGUE)
# (module relative to the package, __package__ relative to it, has __path__)
SUBMODULES = catalogue.SUBMODULES
full_name = catalogue.full_name


def enums_of(module):
    """The enumerations of a module (relative name) in registration order."""
    return [e for e in ENUMS if e.namespace.module == module]


_CLASSES, _INTERFACES = _classes.split_types(CATALOGUE)
_BY_KIND = {"kEnum": ENUMS, "kClass": _CLASSES, "kInterface": _INTERFACES}
# Every enumeration, class and interface in registration order.
TYPES = [_BY_KIND[kind][index] for kind, index in _classes.registration_rows(CATALOGUE)]
CLASSES = _CLASSES
INTERFACES = _INTERFACES


def types_of(module):
    """The types of a module (relative name) in registration order."""
    return [t for t in TYPES if t.namespace.module == module]
