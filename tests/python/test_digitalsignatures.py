"""ardvel.inkmere.digitalsignatures: signing files and streams with a test
certificate, reading the signatures back, the overload order of sign and
create, the values of the sign options, and readiness through the generic
enumerable of signatures."""
import ctypes
import datetime
import io
import os
import sys
import tempfile
import unittest
import uuid

import support

import ardvel.inkmere as m
from ardvel.inkmere import digitalsignatures as ds
from ardvel.inkmere._wrpgen import _generic as g

INTEROP = os.path.join(support.ASSEMBLY_DIR, "inkmere", "WrpInterop.Ardvel.Inkmere.so")
lib = ctypes.PyDLL(INTEROP)
lib.standin_last_member.restype = ctypes.c_char_p

CERTIFICATE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "test_signer.cert")
PASSWORD = "inkmere"
SUBJECT = "CN=Inkmere Test Signer"


def last_member():
    return lib.standin_last_member().decode()


def holder():
    return ds.CertificateHolder.create(CERTIFICATE, PASSWORD)


class HandleCount(support.HandleCount):
    def setUp(self):
        super().setUp()
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def document(self, name, text="Signed text."):
        doc = m.Document()
        m.DocumentBuilder(doc).writeln(text)
        path = self.path(name)
        doc.save(path)
        return path


class SigningTest(HandleCount):
    def test_files_signed_and_read_back(self):
        source, signed = self.document("in.txt"), self.path("signed.txt")
        options = ds.SignOptions()
        options.comments = "Approved"
        when = datetime.datetime(2026, 5, 4, 3, 2, 1)
        options.sign_time = when
        options.decryption_password = "secret"
        ds.DigitalSignatureUtil.sign(source, signed, holder(), options)
        with open(signed, "rb") as f:
            data = f.read()
        self.assertIn(b"\nINKMERE-SIGNATURE ", data)
        # Neither the decryption password nor the certificate's password is written.
        for secret in (b"secret", PASSWORD.encode()):
            self.assertNotIn(secret.hex().encode(), data)
            self.assertNotIn(secret, data.replace(b"INKMERE-SIGNATURE", b""))

        signatures = ds.DigitalSignatureUtil.load_signatures(signed)
        self.assertIs(type(signatures), ds.DigitalSignatureCollection)
        self.assertEqual((signatures.count, signatures.is_valid), (1, True))
        first = signatures[0]
        self.assertIs(type(first), ds.DigitalSignature)
        self.assertEqual((first.subject_name, first.issuer_name, first.comments),
                         (SUBJECT, "CN=Inkmere Test Authority", "Approved"))
        self.assertEqual(first.sign_time, when)
        self.assertIs(first.signature_type, ds.DigitalSignatureType.XML_DSIG)
        self.assertIs(first.is_valid, True)
        self.assertIs(type(first.certificate_holder), ds.CertificateHolder)
        self.assertEqual(first.certificate_holder.certificate, SUBJECT)
        items = list(signatures)
        self.assertEqual([type(s) for s in items], [ds.DigitalSignature])
        self.assertIsNot(items[0], first)

        # A second signature joins the first; a changed content breaks both.
        twice = self.path("twice.txt")
        ds.DigitalSignatureUtil.sign(signed, twice, holder())
        self.assertEqual(ds.DigitalSignatureUtil.load_signatures(twice).count, 2)
        with open(twice, "rb") as f:
            data = f.read()
        with open(twice, "wb") as f:
            f.write(data.replace(b"Signed", b"Forged"))
        broken = ds.DigitalSignatureUtil.load_signatures(twice)
        self.assertEqual((broken.count, broken.is_valid, broken[1].is_valid), (2, False, False))

        unsigned = self.path("unsigned.txt")
        ds.DigitalSignatureUtil.remove_all_signatures(twice, unsigned)
        self.assertEqual(last_member(), "DigitalSignatureUtil::call_000_RemoveAllSignatures")
        none = ds.DigitalSignatureUtil.load_signatures(unsigned)
        self.assertEqual((none.count, none.is_valid), (0, False))
        self.assertEqual(m.Document(unsigned).digital_signatures.count, 0)

    def test_python_streams(self):
        source = io.BytesIO(b"Streamed text.\n")
        target = io.BytesIO()
        refs = sys.getrefcount(source), sys.getrefcount(target)
        ds.DigitalSignatureUtil.sign(src_stream=source, dst_stream=target, cert_holder=holder())
        self.assertEqual(last_member(), "DigitalSignatureUtil::call_002_Sign")
        self.assertEqual((sys.getrefcount(source), sys.getrefcount(target)), refs)
        self.assertTrue(target.getvalue().startswith(b"Streamed text.\n\nINKMERE-SIGNATURE "))
        target.seek(0)
        signatures = ds.DigitalSignatureUtil.load_signatures(target)
        self.assertEqual(last_member(), "DigitalSignatureUtil::call_001_LoadSignatures")
        self.assertEqual((signatures.count, signatures.is_valid), (1, True))
        self.assertEqual(sys.getrefcount(target), refs[1])

    def test_overload_order(self):
        source, signed = self.document("in.txt"), self.path("out.txt")
        cases = [
            ((source, signed, holder()), "call_003_Sign"),
            ((source, signed, holder(), None), "call_001_Sign"),
            ((io.BytesIO(b"x"), io.BytesIO(), holder(), ds.SignOptions()), "call_000_Sign"),
        ]
        for args, member in cases:
            with self.subTest(member):
                ds.DigitalSignatureUtil.sign(*args)
                self.assertEqual(last_member(), "DigitalSignatureUtil::" + member)
        # None passes the stream converter first: .NET refuses the null stream.
        with self.assertRaises(RuntimeError) as caught:
            ds.DigitalSignatureUtil.sign(None, None, holder())
        self.assertEqual(last_member(), "DigitalSignatureUtil::call_002_Sign")
        self.assertIn("ArgumentNullException", str(caught.exception))
        with self.assertRaises(TypeError) as caught:
            ds.DigitalSignatureUtil.sign(1, 2, 3)
        self.assertIsInstance(caught.exception.args[0], list)
        self.assertEqual(len(caught.exception.args[0]), 4)
        for method, args in ((ds.DigitalSignatureUtil.remove_all_signatures, (1, 2)),
                             (ds.DigitalSignatureUtil.load_signatures, (1,))):
            with self.assertRaises(TypeError) as caught:
                method(*args)
            self.assertEqual(len(caught.exception.args[0]), 2)
        # None passes the text converter of the file-name forms first.
        with self.assertRaises(RuntimeError):
            ds.DigitalSignatureUtil.load_signatures(None)
        self.assertEqual(last_member(), "DigitalSignatureUtil::call_000_LoadSignatures")

    def test_static_class(self):
        for cls in (ds.DigitalSignatureUtil, ds.CertificateHolder, ds.DigitalSignature):
            with self.assertRaises(TypeError) as caught:
                cls()
            self.assertEqual(str(caught.exception), "type has no available constructor")
        self.assertIs(ds.DigitalSignatureUtil._is_assignable(holder()), False)
        with self.assertRaises(TypeError) as caught:
            ds.DigitalSignatureUtil._reinterpret_obj(1)
        self.assertEqual(str(caught.exception), "cannot convert from  'int' to "
                                                "'ardvel.inkmere.digitalsignatures.DigitalSignatureUtil'")


class CertificateTest(HandleCount):
    def test_forms(self):
        with open(CERTIFICATE, "rb") as f:
            data = f.read()
        for args, member in (((data, PASSWORD), "call_000_Create"),
                             ((bytearray(data), PASSWORD), "call_000_Create"),
                             ((CERTIFICATE, PASSWORD), "call_001_Create"),
                             ((CERTIFICATE, PASSWORD, "alias"), "call_002_Create")):
            with self.subTest(member=member, kind=type(args[0]).__name__):
                h = ds.CertificateHolder.create(*args)
                self.assertEqual(last_member(), "CertificateHolder::" + member)
                self.assertIs(type(h), ds.CertificateHolder)
                self.assertEqual(h.certificate, SUBJECT)

    def test_wrong_password_and_data(self):
        with open(CERTIFICATE, "rb") as f:
            data = f.read()
        cases = [((data, "wrong"), "The specified network password is not correct."),
                 ((CERTIFICATE, None), "The specified network password is not correct."),
                 ((b"not a certificate", PASSWORD), "The certificate data cannot be read.")]
        for args, text in cases:
            with self.subTest(text):
                with self.assertRaises(RuntimeError) as caught:
                    ds.CertificateHolder.create(*args)
                self.assertEqual(str(caught.exception),
                                 "Proxy error(System.Security.Cryptography.CryptographicException): " + text)

    def test_buffer_released_after_every_attempt(self):
        buffer = bytearray(b"x")
        with self.assertRaises(TypeError) as caught:
            ds.CertificateHolder.create(buffer, 1)
        self.assertEqual(len(caught.exception.args[0]), 3)
        buffer.extend(b"more")  # no export remains
        self.assertEqual(buffer, bytearray(b"xmore"))


class ValuesTest(HandleCount):
    def test_guids(self):
        options = ds.SignOptions()
        value = uuid.UUID("00112233-4455-6677-8899-aabbccddeeff")
        options.signature_line_id = value
        options.provider_id = value
        self.assertEqual((options.signature_line_id, options.provider_id), (value, value))
        self.assertIsInstance(options.signature_line_id, uuid.UUID)
        for bad in ("00112233-4455-6677-8899-aabbccddeeff", None):
            with self.subTest(bad=bad), self.assertRaises(TypeError):
                options.signature_line_id = bad
        self.assertEqual(options.signature_line_id, value)

    def test_time_span(self):
        settings = ds.DigitalSignatureTimestampSettings("http://tsa", "user", "pw", datetime.timedelta(seconds=9))
        self.assertEqual(last_member(), "DigitalSignatureTimestampSettings::ctor_002_DigitalSignatureTimestampSettings")
        ds.DigitalSignatureTimestampSettings("http://tsa", "user", "pw")
        self.assertEqual(last_member(), "DigitalSignatureTimestampSettings::ctor_001_DigitalSignatureTimestampSettings")
        settings.timeout = datetime.timedelta(minutes=2)
        self.assertEqual(settings.timeout, datetime.timedelta(minutes=2))
        with self.assertRaises(OverflowError) as caught:
            settings.timeout = datetime.timedelta(days=20000000)
        self.assertEqual(str(caught.exception), "value too large or too small for .Net TimeSpan")
        with self.assertRaises(TypeError) as caught:
            ds.DigitalSignatureTimestampSettings("http://tsa")
        self.assertEqual(len(caught.exception.args[0]), 3)

    def test_dsig_level(self):
        options = ds.SignOptions()
        options.xml_dsig_level = ds.XmlDsigLevel.X_AD_ES_T
        self.assertIs(options.xml_dsig_level, ds.XmlDsigLevel.X_AD_ES_T)
        for bad, name in ((2, "int"), (ds.DigitalSignatureType.XML_DSIG, "DigitalSignatureType")):
            with self.subTest(bad=bad):
                with self.assertRaises(TypeError) as caught:
                    options.xml_dsig_level = bad
                self.assertEqual(str(caught.exception), "can't build XmlDsigLevel value from '%s'" % name)
        self.assertIs(options.xml_dsig_level, ds.XmlDsigLevel.X_AD_ES_T)
        self.assertEqual([x.name for x in ds.XmlDsigLevel], ["XML_D_SIG", "X_AD_ES_EPES", "X_AD_ES_T"])

    def test_timestamp_settings(self):
        options = ds.SignOptions()
        for bad, name in ((ds.SignOptions(), "ardvel.inkmere.digitalsignatures.SignOptions"), (5, "int")):
            with self.subTest(name):
                with self.assertRaises(TypeError) as caught:
                    options.timestamp_settings = bad
                self.assertEqual(str(caught.exception),
                                 "can't build DigitalSignatureTimestampSettings value from '%s'" % name)
        settings = ds.DigitalSignatureTimestampSettings()
        options.timestamp_settings = settings
        self.assertEqual(options.timestamp_settings, settings)
        options.timestamp_settings = None
        self.assertIsNone(options.timestamp_settings)
        with self.assertRaises(AttributeError) as caught:
            del options.comments
        self.assertEqual(str(caught.exception), "'ardvel.inkmere.digitalsignatures.SignOptions' object does not "
                                                "support deletion of 'comments' property")

    def test_collection_items(self):
        empty = ds.DigitalSignatureCollection()
        with self.assertRaises(OverflowError) as caught:
            empty[2 ** 31]
        self.assertEqual(str(caught.exception), "the index (2147483648) is out of the INT32 range")
        for index in (0, -1):
            with self.subTest(index=index), self.assertRaises(IndexError):
                empty[index]
        with self.assertRaises(TypeError):
            len(empty)
        self.assertIs(type(iter(empty)), g._IterWrapper_62464FBB)


READINESS = """
import os, ardvel.inkmere as m
from ardvel.inkmere import digitalsignatures as ds
def outcome(f):
    try:
        f()
        return "OK"
    except TypeError as e:
        cause = e.__cause__
        return "%s | %s" % (e, "" if cause is None else str(cause).split(" - ")[-1])
path = os.path.join({folder!r}, "in.txt")
with open(path, "w") as f:
    f.write("text")
print(outcome(ds.DigitalSignatureCollection))
print(outcome(lambda: ds.DigitalSignatureUtil.load_signatures(path)))
print(outcome(lambda: m.Document().digital_signatures))
print(outcome(ds.SignOptions))
"""


class ReadinessTest(unittest.TestCase):
    def test_generic_enumerable_chains_the_collection(self):
        with tempfile.TemporaryDirectory() as folder:
            env = support.child_env(INKMERE_STANDIN_MISSING="SiApiEnumerable_62464FBB::GetEnumerator")
            result = support.run_python(READINESS.format(folder=folder), env=env)
        self.assertEqual(result.returncode, 0, result)
        lines = result.stdout.split("\n")[:-1]
        self.assertEqual(lines[3], "OK", result)
        for line in lines[:3]:
            self.assertTrue(line.startswith("one or more refereced type is not initialized | "), result)
            self.assertIn("GetEnumerator", line)


if __name__ == "__main__":
    unittest.main()
