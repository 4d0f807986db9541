# qel_embed_archive(<target> NAME <name> TOOL <archive tool> FILES <source> <path> [<source> <path>]...)
#
# Builds an archive of the given files at build time, each stored under its path (relative to the
# folder it is unpacked into), and links it into <target>, where the program finds it by <name>
# (brisk/fw/frame/embeddedarchive.h). To ship another file with the program, add a pair to the call;
# nothing else changes. Every listed file is a dependency: changing one rebuilds the archive and
# relinks the target.
#
# Sets <name>_ARCHIVE_FILE (the archive as built) and <name>_ARCHIVE_LIST (the list of entries, one
# "<path>\t<source>" line each) in the caller's scope, for tests that unpack what the program holds.
function(qel_embed_archive target)
  cmake_parse_arguments(ARG "" "NAME;TOOL" "FILES" ${ARGN})
  if(NOT ARG_NAME OR NOT ARG_TOOL)
    message(FATAL_ERROR "qel_embed_archive: NAME and TOOL are required")
  endif()
  list(LENGTH ARG_FILES length)
  math(EXPR odd "${length} % 2")
  if(odd)
    message(FATAL_ERROR "qel_embed_archive: FILES takes pairs of <source> <path>")
  endif()
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/embedded)
  set(list_text "")
  set(sources)
  if(length GREATER 0)
    math(EXPR last "${length} - 1")
    foreach(i RANGE 0 ${last} 2)
      math(EXPR j "${i} + 1")
      list(GET ARG_FILES ${i} source)
      list(GET ARG_FILES ${j} path)
      get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      string(APPEND list_text "${path}\t${source}\n")
      list(APPEND sources ${source})
    endforeach()
  endif()
  set(list_file ${out_dir}/${ARG_NAME}.list)
  set(archive ${out_dir}/${ARG_NAME}.dat)
  set(source_file ${out_dir}/${ARG_NAME}.cpp)
  file(GENERATE OUTPUT ${list_file} CONTENT "${list_text}")
  add_custom_command(OUTPUT ${archive} ${source_file}
    COMMAND ${ARG_TOOL} --embed ${ARG_NAME} ${list_file} ${archive} ${source_file}
    DEPENDS ${ARG_TOOL} ${list_file} ${sources}
    COMMENT "Building the archive ${ARG_NAME} stored in ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${source_file})
  set(${ARG_NAME}_ARCHIVE_FILE ${archive} PARENT_SCOPE)
  set(${ARG_NAME}_ARCHIVE_LIST ${list_file} PARENT_SCOPE)
endfunction()
