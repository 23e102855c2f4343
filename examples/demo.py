"""Imports the package on the stand-in runtime and shows what it holds so far."""
import ardvel.inkmere as inkmere
from ardvel.inkmere.saving import PdfCompliance

print("ardvel.inkmere", inkmere.VERSION)
print("backward compatible down to", inkmere._BACKWARD_COMPATIBILITY_THRESHOLD)
print("save as", repr(inkmere.SaveFormat.DOCX))
print("PDF compliance levels:", ", ".join(member.name for member in PdfCompliance))
print(".NET type of SaveFormat:", inkmere.SaveFormat._type_of())
