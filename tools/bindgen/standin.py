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
        lines.append("    {%s, %s%s}," % (c_string(enum.wrapper_class), c_string(enum.net_name),
                                       ", true" if enum.byte else ""))
    lines += ["};",
              "const std::size_t kEnumClassCount = %d;\n" % len(enums),
              "namespace {\n",
              "const bool registered = (register_enum_classes<%d>(), true);\n" % len(enums),
              "}  // namespace\n",
              "}  // namespace standin::interop"]
    return "\n".join(lines) + "\n"


# ---- wrapper classes ------------------------------------------------------------

CLASSES_FILE = "standin_classes.cpp"

# Native parameter forms: (C++ type, Arg kind, Arg field).
SCALAR_PARAMS = {
    "bool": ("int32_t", "kI32", "i32"), "int": ("int32_t", "kI32", "i32"), "int16": ("int16_t", "kI16", "i16"),
    "int64": ("int64_t", "kI64", "i64"), "byte": ("uint8_t", "kU8", "u8"), "double": ("double", "kF64", "f64"),
    "float": ("float", "kF32", "f32"), "char": ("uint16_t", "kU16", "u16"), "str": ("const PyStrView*", "kStr", "str"),
    "bytes": ("const BytesView*", "kBytes", "bytes"), "Stream": ("const ObjectRef*", "kRef", "ref"),
    "datetime": ("int64_t", "kI64", "i64"), "timedelta": ("int64_t", "kI64", "i64"),
    "UUID": ("const NetGuid*", "kGuid", "guid"), "object": ("const ObjectRef*", "kVariant", "ref"),
    "Color": ("const ObjectRef*", "kRef", "ref"), "Size": ("const ObjectRef*", "kRef", "ref"),
    "Point": ("const ObjectRef*", "kRef", "ref"), "PointF": ("const ObjectRef*", "kRef", "ref"),
    "RectangleF": ("const ObjectRef*", "kRef", "ref"), "Type": ("NetHandle", "kHandle", "handle"),
    "outlist": ("PyObject**", "kOutObject", "out"),
}
# Native result forms: (C++ type, ResultKind, Result field).
READY = ("PyObject*", "kObject", "object")
HANDLE = ("NetHandle", "kHandle", "handle")
SCALAR_RESULTS = {
    "None": ("void", "kVoid", None), "bool": ("int32_t", "kI32", "i32"), "int": ("int32_t", "kI32", "i32"),
    "int16": ("int16_t", "kI32", "i32"),
    "int64": ("int64_t", "kI64", "i64"), "byte": ("uint8_t", "kU8", "u8"), "double": ("double", "kF64", "f64"),
    "float": ("float", "kF32", "f32"), "char": READY, "str": READY, "bytes": READY, "datetime": READY,
    "timedelta": READY, "UUID": READY, "object": READY, "Stream": ("void", "kOutRef", "ref"),
    "Color": HANDLE, "Size": HANDLE, "SizeF": HANDLE, "Point": HANDLE, "PointF": HANDLE, "Rectangle": HANDLE,
    "RectangleF": HANDLE, "Type": HANDLE,
}


class _Shapes:
    def __init__(self, catalogue):
        self.index = cat.TypeIndex(catalogue)

    def param(self, kind, c):
        if kind.is_list:
            return ("const ObjectRef*", "kRef", "ref")
        if kind.text in SCALAR_PARAMS:
            return SCALAR_PARAMS[kind.text]
        t = self.index.resolve(kind.text, c.namespace)
        if isinstance(t, cat.Enum):
            return ("int32_t", "kI32", "i32")
        if t.is_interface:
            return ("const ObjectRef*", "kRef", "ref")
        return ("NetHandle", "kHandle", "handle")

    def result(self, kind, c):
        """(C++ type, ResultKind, field, declared class or None)."""
        if kind is None:
            return ("NetHandle", "kHandle", "handle", c)
        if kind.is_list:
            return ("void", "kOutRef", "ref", None) if kind.family in ("ilist", "enumerable") else HANDLE + (None,)
        if kind.text in SCALAR_RESULTS:
            return SCALAR_RESULTS[kind.text] + (None,)
        t = self.index.resolve(kind.text, c.namespace)
        if isinstance(t, cat.Enum):
            return ("uint8_t", "kU8", "u8", None) if t.byte else ("int32_t", "kI32", "i32", None)
        if t.is_interface:
            return ("void", "kOutRef", "ref", None)
        return HANDLE + (t,)

    def neutral(self, kind, c):
        """The neutral answer of a result of this kind: 0, or the first member
        of an enumeration that has no member 0 (a flag set always has 0, the
        empty set), so that the neutral answer is one of its members."""
        if kind is None or kind.is_list or kind.text in SCALAR_RESULTS:
            return 0
        t = self.index.resolve(kind.text, c.namespace)
        if not isinstance(t, cat.Enum) or t.flags or not t.members or any(v == 0 for _, v in t.members):
            return 0
        return t.members[0][1]


def _info(c):
    return "info_" + c.qualified.replace(".", "_")


def _stub(lines, number, member, c, static, params, result, info_list, result_text=None, neutral=0):
    """One stub: its native shape, the Args it packs, the Result it returns."""
    ret_type, result_kind, field, declared = result
    sig = ([] if static else ["NetHandle self"]) + ["%s a%d" % (p[0], i) for i, p in enumerate(params)]
    if result_kind == "kOutRef":
        sig.append("ObjectRef* out")
    name = "stub_%d" % number
    info_list.append("    {&%s, %s, %s, ResultKind::%s, %s, %s%s}," % (
        _info(c), c_string(member), "true" if static else "false", result_kind,
        "&" + _info(declared) if declared is not None else "nullptr",
        c_string(result_text) if result_text else "nullptr", ", %d" % neutral if neutral else ""))
    lines.append("%s %s(%s) {" % (ret_type, name, ", ".join(sig)))
    if params:
        lines.append("    Arg args[] = {%s};" % ", ".join(
            "{ArgKind::%s, {.%s = a%d}}" % (p[1], p[2], i) for i, p in enumerate(params)))
        call = "invoke(kMembers[%d], %s, args, %d)" % (number, "nullptr" if static else "self", len(params))
    else:
        call = "invoke(kMembers[%d], %s, nullptr, 0)" % (number, "nullptr" if static else "self")
    if result_kind == "kVoid":
        lines.append("    %s;" % call)
    elif result_kind == "kOutRef":
        lines.append("    *out = %s.ref;" % call)
    else:
        if ret_type == "int16_t":       # a 16-bit result that the model gives as an int32
            lines.append("    return static_cast<int16_t>(%s.%s);" % (call, field))
        else:
            lines.append("    return %s.%s;" % (call, field))
    lines.append("}")
    return name


def _helper_stubs(lines, number, c, shapes, info_list):
    """The btp_ members of the class's kind: (member, stub name, C++ shape)."""
    out = []

    def add(member, sig, args, ret, result_kind="kI32", body_return="r.i32", outs=()):
        n = number + len(out)
        info_list.append("    {&%s, %s, false, ResultKind::%s, nullptr}," % (_info(c), c_string(member), result_kind))
        lines.append("%s stub_%d(%s) {" % (ret, n, ", ".join(sig)))
        if args:
            lines.append("    Arg args[] = {%s};" % ", ".join(args))
            lines.append("    Result r = invoke(kMembers[%d], %s, args, %d);" % (
                n, "self" if sig and sig[0] == "NetHandle self" else "nullptr", len(args)))
        else:
            lines.append("    Result r = invoke(kMembers[%d], %s, nullptr, 0);" % (
                n, "self" if sig and sig[0] == "NetHandle self" else "nullptr"))
        lines.extend("    %s" % o for o in outs)
        lines.append("    return %s;" % body_return)
        lines.append("}")
        out.append((member, "stub_%d" % n))

    ref = "{ArgKind::kRef, {.ref = obj}}"
    handle = "{ArgKind::kHandle, {.handle = obj}}"
    if c.is_interface:
        add("btp_TypeOf", ["NetHandle* out_handle"], [], "int32_t", outs=["*out_handle = r.out_handle;"])
        add("btp_CastTo", ["const ObjectRef* obj", "NetHandle* out_handle"], [ref], "int32_t", outs=["*out_handle = r.out_handle;"])
        add("btp_CastAs", ["const ObjectRef* obj", "NetHandle* out_handle"], [ref], "int32_t", outs=["*out_handle = r.out_handle;"])
        add("btp_IsAssignable", ["const ObjectRef* obj"], [ref], "int32_t")
        add("btp_GetType", ["NetHandle obj", "NetHandle* out_handle"], [handle], "int32_t", outs=["*out_handle = r.out_handle;"])
        add("btp_GetTpExtraBind", [], [], "NetHandle", "kHandle", "r.handle")
        return out
    if c.kind == "iface":
        add("btp_TypeOf", ["NetHandle* out_handle"], [], "int32_t", outs=["*out_handle = r.out_handle;"])
        add("btp_CastTo", ["const ObjectRef* obj", "NetHandle* out_handle"], [ref], "int32_t", outs=["*out_handle = r.out_handle;"])
        add("btp_CastAs", ["const ObjectRef* obj", "NetHandle* out_handle"], [ref], "int32_t", outs=["*out_handle = r.out_handle;"])
        add("btp_IsAssignable", ["const ObjectRef* obj"], [ref], "int32_t")
        add("btp_GetTpExtraBind", [], [], "NetHandle", "kHandle", "r.handle")
        return out
    if c.kind == "static":
        add("btp_TypeOf", ["NetHandle* out_handle"], [], "int32_t", outs=["*out_handle = r.out_handle;"])
        return out
    if c.kind in ("collection", "settable"):
        element = shapes.result(c.item, c) if c.item is not None else HANDLE + (None,)
        out_type, element_kind, field, _ = element
        if element_kind == "kOutRef":           # an interface element, by reference
            out_type = "ObjectRef"
        index = "{ArgKind::kI32, {.i32 = index}}"
        item_field = {"handle": "out_handle", "i32": "out_i32"}.get(field, field)
        add("btp_SqGetItem", ["NetHandle self", "int32_t index", "%s* item" % out_type], [index], "int32_t",
            outs=["*item = r.%s;" % item_field])
        if c.kind == "settable":
            p = shapes.param(c.item, c) if c.item is not None else ("NetHandle", "kHandle", "handle")
            add("btp_SqSetItem", ["NetHandle self", "int32_t index", "%s value" % p[0]],
                [index, "{ArgKind::%s, {.%s = value}}" % (p[1], p[2])], "int32_t")
    add("btp_TypeOf", ["NetHandle* out_handle"], [], "int32_t", outs=["*out_handle = r.out_handle;"])
    add("btp_CastTo", ["const ObjectRef* obj", "NetHandle* out_handle"], [ref], "int32_t", outs=["*out_handle = r.out_handle;"])
    add("btp_ReInterpretObj", ["NetHandle obj", "NetHandle* out_handle"], [handle], "int32_t", outs=["*out_handle = r.out_handle;"])
    add("btp_CastAs", ["NetHandle obj", "NetHandle* out_handle"], [handle], "int32_t", outs=["*out_handle = r.out_handle;"])
    add("btp_IsAssignable", ["NetHandle obj"], [handle], "int32_t")
    return out


def render_classes(catalogue):
    shapes = _Shapes(catalogue)
    classes = cat.type_order(catalogue)
    by_name = {c.qualified: c for c in classes}
    lines = [HEADER,
             '#include <cstdint>\n',
             '#include "classes.h"\n',
             "namespace standin::interop {",
             "namespace {\n",
             "using inkmere::contract::NetGuid;\n"]
    # Class records, bases first.
    done = set()

    def emit_info(c):
        if c.qualified in done:
            return
        base = shapes.index.resolve(c.base, c.namespace) if c.base else None
        if base is not None:
            emit_info(base)
        done.add(c.qualified)
        lines.append("const ClassInfo %s = {%s, %s, %s, %s};" % (
            _info(c), c_string(c.name), c_string(c.net_name), "&" + _info(base) if base else "nullptr",
            "true" if c.is_interface else "false"))
    for c in classes:
        emit_info(c)
    lines.append("const ClassInfo* const kClassInfos[] = {%s};\n" % ", ".join("&" + _info(c) for c in classes))
    infos = []
    stubs = []
    body = []
    number = 0
    for c in classes:
        registered = []
        for i, o in enumerate(c.ctors):
            member = "ctor_%03d_%s" % (i, c.name)
            params = [shapes.param(p.kind, c) for p in o.params]
            registered.append((member, _stub(body, number, member, c, True, params, shapes.result(None, c), infos)))
            number += 1
        for m in c.methods:
            for k, (member, o) in enumerate(zip(m.members(), m.overloads)):
                params = [shapes.param(p.kind, c) for p in o.params]
                # a mixed method's second form is the instance one, unless it is the base's
                static = m.static and not (m.mixed and not m.inherited and k == 1)
                registered.append((member, _stub(body, number, member, c, static, params,
                                                 shapes.result(o.result, c), infos, o.result.text,
                                                 shapes.neutral(o.result, c))))
                number += 1
        for p in c.properties:
            get, *set_ = p.members()
            registered.append((get, _stub(body, number, get, c, p.static, [], shapes.result(p.kind, c), infos,
                                          p.kind.text, shapes.neutral(p.kind, c))))
            number += 1
            if set_:
                registered.append((set_[0], _stub(body, number, set_[0], c, p.static, [shapes.param(p.kind, c)],
                                                  SCALAR_RESULTS["None"] + (None,), infos)))
                number += 1
        helpers = _helper_stubs(body, number, c, shapes, infos)
        number += len(helpers)
        registered += helpers
        stubs.append((c, registered))
    lines.append("extern const MemberInfo kMembers[];\n")
    lines += body
    lines.append("\nconst MemberInfo kMembers[] = {")
    lines += infos
    lines.append("};\n")
    for k, (c, registered) in enumerate(stubs):
        assert registered, c.wrapper_class  # every class has its type helpers
        lines.append("const Member members_%d[] = {" % k)
        lines += ['    {%s, reinterpret_cast<void*>(&%s)},' % (c_string(member), stub) for member, stub in registered]
        lines.append("};")
        lines.append("const ClassRegistration registration_%d(%s, members_%d);" % (k, c_string(c.wrapper_class), k))
    lines += ["", "const ClassInfoRegistration infos_registered(kClassInfos, %d);" % len(classes),
              "const MemberTableRegistration members_registered(kMembers, %d);" % number,
              "", "}  // namespace", "}  // namespace standin::interop"]
    return "\n".join(lines) + "\n"


# ---- generic containers ------------------------------------------------------------

GENERIC_FILE = "standin_generic.cpp"

# .NET element type, the form an element leaves in, the form a value arrives in.
SCALAR_ELEMENTS = {
    "int": ("System.Int32", "kInt32", "kInt32"), "double": ("System.Double", "kDouble", "kNone"),
    "bool": ("System.Boolean", "kInt32", "kNone"), "datetime": ("System.DateTime", "kInt32", "kNone"),
    "str": ("System.String", "kObject", "kStr"), "object": ("System.Object", "kObject", "kVariant"),
    "Stream": ("System.IO.Stream", "kRef", "kRef"), "Type": ("System.Type", "kHandle", "kHandle"),
}


def generic_element(index, s):
    """(.NET element type, element form, value form) of a suffix entry."""
    kind = s.kind
    if kind.is_list:
        return index.resolve(kind.element, s.namespace).net_name + "[]", "kHandle", "kRef"
    if kind.text in SCALAR_ELEMENTS:
        return SCALAR_ELEMENTS[kind.text]
    t = index.resolve(kind.text, s.namespace)
    if isinstance(t, cat.Enum):
        return t.net_name, "kInt32", "kNone"
    if t.is_interface:
        return t.net_name, "kRef", "kNone"
    return t.net_name, "kHandle", "kHandle"


def render_generic(catalogue):
    index = cat.TypeIndex(catalogue)
    suffixes = [s for s in sorted(catalogue.suffixes.values(), key=lambda x: x.suffix)
                if s.has("E") or s.has("A") or s.has("L") or s.has("Li")]
    lines = [HEADER,
             '#include "generic_containers.h"\n',
             "namespace standin::interop {\n",
             "// Every element suffix of the catalogue with an enumerable or array class:",
             "// its .NET element type, the forms its elements cross in, its families.",
             "const GenericSuffix kGenericSuffixes[] = {"]
    registrations = []
    for i, s in enumerate(suffixes):
        element, form, value = generic_element(index, s)
        flags = [f for f, family in (("kFamilyEnumerable", "E"), ("kFamilyIterable", "It"), ("kFamilyArray", "A"),
                                     ("kFamilyIList", "L"), ("kFamilyList", "Li")) if s.has(family)]
        sequence = s.has("A") or s.has("L") or s.has("Li")
        lines.append("    {%s, %s, ElementForm::%s, ValueForm::%s, %s}," % (
            c_string(s.suffix), c_string(element), form, value if sequence else "kNone", " | ".join(flags) or "0"))
        registrations.append("    GenericMembers<%d, ElementForm::%s, ValueForm::%s>::register_classes();" % (
            i, form, value if sequence else "kNone"))
    lines += ["};",
              "const std::size_t kGenericSuffixCount = %d;\n" % len(suffixes),
              "namespace {\n",
              "const bool registered = [] {"]
    lines += registrations
    lines += ["    return true;",
              "}();\n",
              "}  // namespace\n",
              "}  // namespace standin::interop"]
    return "\n".join(lines) + "\n"


def generate(api_dir):
    """{file name: text} for the catalogue in api_dir."""
    catalogue = cat.load(api_dir)
    return {FILE: render(cat.registration_order(catalogue)), CLASSES_FILE: render_classes(catalogue),
            GENERIC_FILE: render_generic(catalogue)}


def main(argv=None):
    run("bindgen.standin", generate, argv)


if __name__ == "__main__":
    main()
