"""Hyphenation, the static class over the process-wide dictionary registry,
and IHyphenationCallback: registering dictionaries by stream and by file,
the callback and the warning callback set through the static setters, the
request for a dictionary that .NET makes for a language without one (entry
11), and the lifetime of the callbacks .NET keeps."""
import io
import os
import sys
import tempfile
import unittest

import support
from dispatch_driver import dotnet, record, request_hyphenation

from ardvel.inkmere import Hyphenation, IHyphenationCallback, IWarningCallback, WarningInfoCollection, WarningType

NO_KEYWORDS = "takes no keyword arguments"


class Asker(IHyphenationCallback):
    """Registers a dictionary for what it is asked, unless told otherwise."""

    def __init__(self, register=True):
        self.asked = []
        self.register = register

    def request_dictionary(self, language):
        self.asked.append(language)
        if self.register:
            Hyphenation.register_dictionary(language, io.BytesIO(b"dic"))


class HyphenationTest(unittest.TestCase):
    def setUp(self):
        self.before = support.net_side()
        self.addCleanup(self.reset)

    def reset(self):
        Hyphenation.set_callback(None)
        Hyphenation.set_warning_callback(None)
        for language in ("en-US", "de-CH", "fr-FR", "it-IT"):
            Hyphenation.unregister_dictionary(language)
        self.assertEqual(support.net_side(), self.before)

    def test_registering_dictionaries(self):
        self.assertIs(Hyphenation.is_dictionary_registered("en-US"), False)
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "hyph_en_US.dic")
            with open(path, "wb") as f:
                f.write(b"dic")
            self.assertIsNone(Hyphenation.register_dictionary("en-US", path))
            self.assertIs(Hyphenation.is_dictionary_registered(language="en-US"), True)
            with self.assertRaises(RuntimeError) as caught:
                Hyphenation.register_dictionary("fr-FR", os.path.join(tmp, "missing.dic"))
            self.assertRegex(str(caught.exception), r"^Proxy error\(System\.IO\.FileNotFoundException\)")
        Hyphenation.register_dictionary(language="de-CH", stream=io.BytesIO(b"dic"))
        self.assertIs(Hyphenation.is_dictionary_registered("de-CH"), True)
        Hyphenation.unregister_dictionary("de-CH")
        self.assertIs(Hyphenation.is_dictionary_registered("de-CH"), False)
        with self.assertRaises(TypeError) as caught:
            Hyphenation.register_dictionary("en-US", 5)
        self.assertEqual(caught.exception.args[0], ["can't build Stream from 'int'", "can't build String from 'int'"])

    def test_static_class(self):
        with self.assertRaises(TypeError) as caught:
            Hyphenation()
        self.assertEqual(str(caught.exception), "type has no available constructor")
        self.assertIs(Hyphenation._is_assignable(WarningInfoCollection()), False)
        self.assertEqual(Hyphenation._cast_to(5).success, False)
        with self.assertRaises(TypeError) as caught:
            Hyphenation._reinterpret_obj(5)
        self.assertEqual(str(caught.exception), "cannot convert from  'int' to 'ardvel.inkmere.Hyphenation'")
        for name in ("callback", "warning_callback"):
            with self.assertRaises((AttributeError, TypeError)):  # the interpreter's refusal
                setattr(Hyphenation, name, None)

    def test_setters_take_one_positional_value(self):
        impl = Asker()
        for setter in (Hyphenation.set_callback, Hyphenation.set_warning_callback):
            with self.subTest(setter.__name__):
                with self.assertRaises(TypeError) as caught:
                    setter(value=impl)
                self.assertIn(NO_KEYWORDS, str(caught.exception))
                with self.assertRaises(TypeError):
                    setter()
        cases = [(Hyphenation.set_callback, "IHyphenationCallback", 5, "int"),
                 (Hyphenation.set_callback, "IHyphenationCallback", WarningInfoCollection(),
                  "ardvel.inkmere.WarningInfoCollection"),
                 (Hyphenation.set_warning_callback, "IWarningCallback", impl, "Asker")]
        for setter, interface, value, name in cases:
            with self.subTest(interface, value=name):
                with self.assertRaises(TypeError) as caught:
                    setter(value)
                self.assertEqual(str(caught.exception), "can't build %s value from '%s'" % (interface, name))

    def test_a_python_callback_is_asked_for_missing_dictionaries(self):
        impl = Asker()
        self.assertIsNone(Hyphenation.set_callback(impl))
        self.assertIs(Hyphenation.callback, impl)
        self.assertEqual(request_hyphenation("de-CH"), (1, 1))
        self.assertEqual(impl.asked, ["de-CH"])
        self.assertIs(type(impl.asked[0]), str)
        self.assertEqual(request_hyphenation("de-CH"), (1, 1))  # registered now: not asked again
        self.assertEqual(impl.asked, ["de-CH"])
        Hyphenation.set_callback(None)
        self.assertIsNone(Hyphenation.callback)
        self.assertEqual(request_hyphenation("it-IT"), (1, 0))

    def test_a_failing_callback(self):
        class Failing(IHyphenationCallback):
            def request_dictionary(self, language):
                raise LookupError(language)

        Hyphenation.set_callback(Failing())
        with self.assertRaises(LookupError):
            request_hyphenation("fr-FR")
        Hyphenation.set_callback(type("Bare", (IHyphenationCallback,), {})())
        with self.assertRaises(NotImplementedError):
            request_hyphenation("fr-FR")

    def test_a_dotnet_callback(self):
        callback, handle = dotnet(IHyphenationCallback)
        callback.request_dictionary("it-IT")  # forwarded: the .NET callback registers it
        self.assertEqual(record(handle), 'RequestDictionary("it-IT")')
        self.assertIs(Hyphenation.is_dictionary_registered("it-IT"), True)
        Hyphenation.unregister_dictionary("it-IT")
        Hyphenation.set_callback(callback)
        back = Hyphenation.callback
        self.assertIs(type(back), IHyphenationCallback)
        self.assertIsNot(back, callback)
        self.assertEqual(back, callback)  # the same .NET object
        self.assertEqual(request_hyphenation("it-IT"), (1, 1))
        del back, callback

    def test_warnings_of_a_dictionary_that_stays_missing(self):
        Hyphenation.set_callback(Asker(register=False))
        collection = WarningInfoCollection()
        Hyphenation.set_warning_callback(collection)
        self.assertEqual(Hyphenation.warning_callback, collection)
        self.assertEqual(request_hyphenation("fr-FR"), (1, 0))
        self.assertEqual([(w.warning_type, w.description) for w in collection],
                         [(WarningType.MINOR_FORMATTING_LOSS, "Hyphenation dictionary for 'fr-FR' is not registered.")])

        class Warnings(IWarningCallback):
            def __init__(self):
                self.seen = []

            def warning(self, info):
                self.seen.append(info.description)

        warnings = Warnings()
        Hyphenation.set_warning_callback(warnings)
        self.assertIs(Hyphenation.warning_callback, warnings)
        self.assertEqual(request_hyphenation("fr-FR"), (1, 0))
        self.assertEqual(warnings.seen, ["Hyphenation dictionary for 'fr-FR' is not registered."])
        del collection

    def test_dotnet_keeps_the_callback_alive(self):
        asked = []

        class Remembering(IHyphenationCallback):
            def request_dictionary(self, language):
                asked.append(language)

        Hyphenation.set_callback(Remembering())  # no Python reference left
        self.assertEqual(support.net_side()[2], self.before[2] + 1)  # the reference .NET keeps
        self.assertEqual(request_hyphenation("en-US"), (1, 0))
        self.assertEqual(asked, ["en-US"])
        self.assertIsInstance(Hyphenation.callback, Remembering)


EXIT_WITH_CALLBACKS = """
import io, sys
import ardvel.inkmere as m

class Asker(m.IHyphenationCallback):
    def request_dictionary(self, language):
        pass

class Warnings(m.IWarningCallback):
    def warning(self, info):
        pass

m.Hyphenation.set_callback(Asker())
m.Hyphenation.set_warning_callback(Warnings())
m.Hyphenation.register_dictionary("en-US", io.BytesIO(b"dic"))
doc = m.Document()
doc.warning_callback = Warnings()
print("SET")
"""


UNBOUND = """
import io
import ardvel.inkmere as m

class Asker(m.IHyphenationCallback):
    def request_dictionary(self, language):
        pass

for name, call in (("is_dictionary_registered", lambda: m.Hyphenation.is_dictionary_registered("en-US")),
                   ("register_dictionary", lambda: m.Hyphenation.register_dictionary("en-US", io.BytesIO())),
                   ("callback", lambda: m.Hyphenation.callback),
                   ("set_callback", lambda: m.Hyphenation.set_callback(Asker())),
                   ("_type_of", lambda: m.Hyphenation._type_of()),
                   ("_is_assignable", lambda: m.Hyphenation._is_assignable(None))):
    try:
        print(name, "OK", call())
    except TypeError as e:
        print(name, "TypeError", "WrpCs_Hyphenat_7ACEB09F" in str(e))
"""


class ReadinessTest(unittest.TestCase):
    def test_a_failed_table_stops_every_static_member(self):
        env = support.child_env(INKMERE_STANDIN_MISSING="WrpCs_Hyphenat_7ACEB09F::getsa_Callback")
        result = support.run_python(UNBOUND, env=env)
        self.assertEqual(result.returncode, 0, result)
        self.assertEqual(result.stdout.splitlines(), [
            "is_dictionary_registered TypeError True", "register_dictionary TypeError True",
            "callback TypeError True", "set_callback TypeError True", "_type_of TypeError True",
            "_is_assignable OK False"], result)


class ExitTest(unittest.TestCase):
    def test_exiting_with_callbacks_set_ends_cleanly(self):
        result = support.run_python(EXIT_WITH_CALLBACKS)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "SET\n", ""), result)


if __name__ == "__main__":
    unittest.main()
