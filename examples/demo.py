"""Imports the package on the stand-in runtime and shows what it is."""
import ardvel.inkmere as inkmere

print("ardvel.inkmere", inkmere.VERSION)
print("backward compatible down to", inkmere._BACKWARD_COMPATIBILITY_THRESHOLD)
