# Finds the CPython interpreters 3.7 to 3.13: those that pyenv lists, else
# python3.X on PATH. Sets INKMERE_PYTHONS (tags such as 3.11) and, per tag,
# INKMERE_PY_<tag>_EXE, _INCLUDE, _SUFFIX (the extension-module suffix) and
# _FROZEN (the objects the interpreter leaves frozen at start).

find_program(INKMERE_PYENV pyenv)
set(_pyenv_root "")
if(INKMERE_PYENV)
  execute_process(COMMAND ${INKMERE_PYENV} root OUTPUT_VARIABLE _pyenv_root
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT _pyenv_root AND EXISTS "$ENV{HOME}/.pyenv/versions")
  set(_pyenv_root "$ENV{HOME}/.pyenv")
endif()

set(INKMERE_PYTHONS "")
foreach(minor RANGE 7 13)
  set(tag 3.${minor})
  if(INKMERE_PYTHON_VERSIONS AND NOT tag IN_LIST INKMERE_PYTHON_VERSIONS)
    continue()
  endif()
  set(exe "")
  if(_pyenv_root)
    file(GLOB candidates "${_pyenv_root}/versions/${tag}.*/bin/python${tag}")
    list(SORT candidates COMPARE NATURAL ORDER DESCENDING)
    foreach(c IN LISTS candidates)
      if(NOT exe)
        set(exe ${c})
      endif()
    endforeach()
  endif()
  if(NOT exe)
    find_program(_exe_${minor} python${tag} NO_CACHE)
    if(_exe_${minor})
      set(exe ${_exe_${minor}})
    endif()
  endif()
  if(NOT exe)
    continue()
  endif()
  execute_process(
    COMMAND ${exe} -c "import sysconfig; print(sysconfig.get_paths()['include']); print(sysconfig.get_config_var('EXT_SUFFIX'))"
    OUTPUT_VARIABLE info RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    continue()
  endif()
  string(REPLACE "\n" ";" info "${info}")
  list(GET info 0 include)
  list(GET info 1 suffix)
  if(NOT EXISTS "${include}/Python.h")
    message(STATUS "inkmere: ${exe} has no development headers, skipped")
    continue()
  endif()
  # What the interpreter itself leaves frozen in its collector at start
  # (3.12 freezes immortal tuples of its own), told apart at import from
  # objects a program froze.
  execute_process(COMMAND ${exe} -S -c "import gc; print(gc.get_freeze_count())"
                  OUTPUT_VARIABLE frozen RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT rc EQUAL 0 OR NOT frozen MATCHES "^[0-9]+$")
    set(frozen 0)
  endif()
  set(INKMERE_PY_${tag}_FROZEN ${frozen})
  set(INKMERE_PY_${tag}_EXE ${exe})
  set(INKMERE_PY_${tag}_INCLUDE ${include})
  set(INKMERE_PY_${tag}_SUFFIX ${suffix})
  list(APPEND INKMERE_PYTHONS ${tag})
  message(STATUS "inkmere: CPython ${tag}: ${exe} (${suffix})")
endforeach()

if(NOT INKMERE_PYTHONS)
  message(FATAL_ERROR "inkmere: no CPython 3.7 to 3.13 with development headers found")
endif()
