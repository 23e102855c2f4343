// Defines one C-linkage function that takes nothing and returns zero.
extern "C" int interop_placeholder() { return 0; }
