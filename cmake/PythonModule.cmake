# inkmere_add_python_module(<target> TAG <3.X> OUTPUT_DIR <dir> OUTPUT_NAME <name>
#     SOURCES ... [INCLUDES ...] [LINK ...] [EXPORTS_ONLY <symbol>])
# Builds a CPython extension module for one interpreter, named
# <OUTPUT_DIR>/<OUTPUT_NAME><EXT_SUFFIX>. Extension modules do not link the
# interpreter library; its symbols come from the running process.
function(inkmere_add_python_module target)
  cmake_parse_arguments(ARG "" "TAG;OUTPUT_DIR;OUTPUT_NAME;EXPORTS_ONLY" "SOURCES;INCLUDES;LINK" ${ARGN})
  add_library(${target} MODULE ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${INKMERE_PY_${ARG_TAG}_INCLUDE} ${ARG_INCLUDES})
  target_link_libraries(${target} PRIVATE inkmere_contract ${ARG_LINK})
  string(REPLACE "." "" nodot ${ARG_TAG})
  target_compile_definitions(${target} PRIVATE INKMERE_PY_TAG=${nodot})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    SUFFIX "${INKMERE_PY_${ARG_TAG}_SUFFIX}"
    OUTPUT_NAME ${ARG_OUTPUT_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIR})
  if(ARG_EXPORTS_ONLY)
    set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
    file(WRITE ${map} "{ global: ${ARG_EXPORTS_ONLY}; local: *; };\n")
    target_link_options(${target} PRIVATE -Wl,--version-script=${map} -Wl,--no-undefined-version)
  endif()
endfunction()

# inkmere_embedded_python(<out_tag>): the CPython that embedded-interpreter
# programs (tests, benchmarks) link with — 3.11 when built, else the newest —
# and sets INKMERE_PY_<tag>_LIBPYTHON. <out_tag> is empty when that CPython
# has no shared library to link.
function(inkmere_embedded_python out_tag)
  # The embedded programs use interfaces of CPython 3.9 and later.
  set(tag "")
  if("3.11" IN_LIST INKMERE_PYTHONS)
    set(tag 3.11)
  elseif(INKMERE_PYTHONS)
    list(GET INKMERE_PYTHONS -1 tag)
    if(tag VERSION_LESS 3.9)
      message(STATUS "inkmere: no CPython 3.9 or later, embedded programs skipped")
      set(tag "")
    endif()
  endif()
  if(tag)
    execute_process(
      COMMAND ${INKMERE_PY_${tag}_EXE} -c "import sysconfig, os; print(os.path.join(sysconfig.get_config_var('LIBDIR'), sysconfig.get_config_var('LDLIBRARY')))"
      OUTPUT_VARIABLE lib OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR NOT EXISTS "${lib}")
      message(STATUS "inkmere: no libpython for CPython ${tag}, embedded programs skipped")
      set(tag "")
    else()
      set(INKMERE_PY_${tag}_LIBPYTHON ${lib} PARENT_SCOPE)
    endif()
  endif()
  set(${out_tag} ${tag} PARENT_SCOPE)
endfunction()

# inkmere_add_embedded_program(<target> TAG <3.X> SOURCES ...): an executable
# with an embedded interpreter, linked with the module's objects for that CPython.
function(inkmere_add_embedded_program target)
  cmake_parse_arguments(ARG "" "TAG" "SOURCES" ${ARGN})
  add_executable(${target} ${ARG_SOURCES} $<TARGET_OBJECTS:inkmere_objs_py${ARG_TAG}>)
  target_include_directories(${target} PRIVATE ${INKMERE_PY_${ARG_TAG}_INCLUDE} ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE inkmere_host inkmere_contract ${INKMERE_PY_${ARG_TAG}_LIBPYTHON}
                        Threads::Threads ${CMAKE_DL_LIBS})
  get_filename_component(libdir ${INKMERE_PY_${ARG_TAG}_LIBPYTHON} DIRECTORY)
  set_target_properties(${target} PROPERTIES BUILD_RPATH ${libdir})
endfunction()
