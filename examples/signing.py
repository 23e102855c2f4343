"""Signing a saved document with a test certificate, reading its signatures
back, and finding a building block in a glossary."""
import os
import tempfile

import ardvel.inkmere as ink
from ardvel.inkmere.buildingblocks import BuildingBlock, BuildingBlockGallery, GlossaryDocument
from ardvel.inkmere.digitalsignatures import CertificateHolder, DigitalSignatureUtil, SignOptions

CERTIFICATE = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "tests", "python", "data",
                           "test_signer.cert")

with tempfile.TemporaryDirectory() as folder:
    unsigned = os.path.join(folder, "contract.txt")
    signed = os.path.join(folder, "contract-signed.txt")

    doc = ink.Document()
    builder = ink.DocumentBuilder(doc)
    builder.writeln("This contract is signed.")
    doc.save(unsigned)

    holder = CertificateHolder.create(CERTIFICATE, "inkmere")
    options = SignOptions()
    options.comments = "Approved"
    DigitalSignatureUtil.sign(unsigned, signed, holder, options)

    print("unsigned has", DigitalSignatureUtil.load_signatures(unsigned).count, "signatures")
    signatures = DigitalSignatureUtil.load_signatures(signed)
    print("signed has", signatures.count, "signature(s), valid:", signatures.is_valid)
    for signature in signatures:
        print("  by", signature.subject_name, "issued by", signature.issuer_name, "-", signature.comments)

glossary = GlossaryDocument()
block = BuildingBlock(glossary)
block.name = "Greeting"
block.category = "Letters"
block.gallery = BuildingBlockGallery.AUTO_TEXT
glossary.append_child(block)
found = glossary.get_building_block(BuildingBlockGallery.AUTO_TEXT, "Letters", "Greeting")
print("found building block:", found.name, "in", found.gallery.name)
