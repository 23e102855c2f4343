// Supplies one C-linkage function that returns 0 and keeps no state.
extern "C" int clr_placeholder() { return 0; }
