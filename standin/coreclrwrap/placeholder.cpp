// Supplies one C-linkage function that returns 0, without state or input.
extern "C" int coreclr_wrap_placeholder() { return 0; }
