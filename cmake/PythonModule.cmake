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
