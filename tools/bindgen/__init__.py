"""The binding generator: reads the API catalogue (api/*.api) and writes the
generated C++ of the module into the build tree."""
