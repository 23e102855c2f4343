"""Writes the stand-in interop assembly's enumeration wrapper classes from
the API catalogue.

    python3 -m bindgen.standin --api <catalogue dir> --out <output dir>

Output: standin_enumerations.cpp, one row per enumeration (its wrapper class
and .NET name) and the registration of its seven helper members; the members'
behaviour is standin/interop/enum_values.cpp. Standard library only.
"""

from . import catalogue as cat
from .generate import HEADER, c_string, run

FILE = "standin_enumerations.cpp"


def render(enums):
    lines = [HEADER,
             '#include "enum_values.h"\n',
             "namespace standin::interop {\n",
             "// Every enumeration of the catalogue in registration order: its wrapper",
             "// class and the .NET enumeration its values belong to.",
             "const EnumClass kEnumClasses[] = {"]
    for enum in enums:
        lines.append("    {%s, %s}," % (c_string(enum.wrapper_class), c_string(enum.net_name)))
    lines += ["};",
              "const std::size_t kEnumClassCount = %d;\n" % len(enums),
              "namespace {\n",
              "const bool registered = (register_enum_classes<%d>(), true);\n" % len(enums),
              "}  // namespace\n",
              "}  // namespace standin::interop"]
    return "\n".join(lines) + "\n"


def generate(api_dir):
    """{file name: text} for the catalogue in api_dir."""
    return {FILE: render(cat.registration_order(cat.load(api_dir)))}


def main(argv=None):
    run("bindgen.standin", generate, argv)


if __name__ == "__main__":
    main()
