/*
 * Creates the module ardvel.inkmere with no docstring and no methods.
 */
#include <Python.h>
static PyModuleDef def = {PyModuleDef_HEAD_INIT, "ardvel.inkmere", nullptr, -1, nullptr};
PyMODINIT_FUNC PyInit_inkmere() { return PyModule_Create(&def); }
