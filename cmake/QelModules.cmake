# Helpers that turn a module's folders into targets.
#
# Sources are gathered by glob, so adding a file needs no edit here; CONFIGURE_DEPENDS makes
# the build notice new files.

# qel_collect_sources(<out-var> <dir>...): every .cpp/.c below the given folders, except tests.
function(qel_collect_sources out)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${dir}/*.cpp ${dir}/*.c)
    list(FILTER found EXCLUDE REGEX "/tests/")
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# qel_split_by_variant(<sources-var> <shared-out> <variant-out>): sources that test the
# TOV_RODUVA definition are compiled once per engine build; the rest are compiled once and shared.
# A file that starts or stops testing the definition needs a fresh cmake run to move lists.
function(qel_split_by_variant sources shared_out variant_out)
  set(shared)
  set(variant)
  foreach(src IN LISTS ${sources})
    file(STRINGS ${src} hits REGEX "TOV_RODUVA" LIMIT_COUNT 1)
    if(hits)
      list(APPEND variant ${src})
    else()
      list(APPEND shared ${src})
    endif()
  endforeach()
  set(${shared_out} ${shared} PARENT_SCOPE)
  set(${variant_out} ${variant} PARENT_SCOPE)
endfunction()

# qel_build_paths(<target> <NAME> <path> ...): paths of the build machine a test or benchmark reads
# (fixtures, helper programs). The target's header "qel_build_paths.h" declares one function per name
# and a macro NAME for it that gives the path as a const std::string&; the paths themselves are in a
# source made beside it and compiled into the target. The header holds no path, so it reads the same
# in every clone and the sources that include it are found in the compiler cache by a clone in another
# folder; only the small paths source is compiled anew there.
function(qel_build_paths target)
  set(dir ${CMAKE_BINARY_DIR}/build_paths/${target})
  string(MAKE_C_IDENTIFIER "qel_build_paths_${target}" space)
  get_property(started TARGET ${target} PROPERTY QEL_BUILD_PATHS SET)
  if(NOT started)
    target_include_directories(${target} PRIVATE ${dir})
    target_sources(${target} PRIVATE ${dir}/qel_build_paths.cpp)
    # Written when generation starts, so paths added by later calls (other folders) are all in.
    file(GENERATE OUTPUT ${dir}/qel_build_paths.h CONTENT
      "// Made by the build: the paths of this build's folders, read at run time.\n#pragma once\n#include <string>\n\n#define QEL_BUILD_PATH(name) const std::string& name();\nnamespace ${space} {\n$<JOIN:$<TARGET_PROPERTY:${target},QEL_BUILD_PATH_NAMES>,\n>\n}\n#undef QEL_BUILD_PATH\n\n$<JOIN:$<TARGET_PROPERTY:${target},QEL_BUILD_PATH_MACROS>,\n>\n")
    file(GENERATE OUTPUT ${dir}/qel_build_paths.cpp CONTENT
      "// Made by the build: the paths of this build's folders.\n#include <string>\n\n#define QEL_BUILD_PATH(name, value) \\\n  const std::string& name() { \\\n    static const std::string path = value; \\\n    return path; \\\n  }\nnamespace ${space} {\n$<JOIN:$<TARGET_GENEX_EVAL:${target},$<TARGET_PROPERTY:${target},QEL_BUILD_PATHS>>,\n>\n}\n")
  endif()
  set(definitions)
  set(names)
  set(macros)
  while(ARGN)
    list(POP_FRONT ARGN name path)
    list(APPEND definitions "QEL_BUILD_PATH(${name}, \"${path}\")")
    list(APPEND names "QEL_BUILD_PATH(${name})")
    list(APPEND macros "#define ${name} (::${space}::${name}())")
  endwhile()
  set_property(TARGET ${target} APPEND PROPERTY QEL_BUILD_PATHS ${definitions})
  set_property(TARGET ${target} APPEND PROPERTY QEL_BUILD_PATH_NAMES ${names})
  set_property(TARGET ${target} APPEND PROPERTY QEL_BUILD_PATH_MACROS ${macros})
endfunction()

# The headers nearly every test source reads: GoogleTest's and the standard library's. A test binary
# of a few sources or more parses them once, into a precompiled header that each of its sources
# starts from (GCC; with a compiler cache, see CCACHE_SLOPPINESS in the top CMakeLists.txt). Parsing
# them was about a quarter of a test source's compile time. The project's own headers stay out: a
# change to one would compile every test source again.
option(QEL_PRECOMPILE_TEST_HEADERS "Precompile the common headers of the test binaries (GCC)" ON)
set(QEL_TEST_PRECOMPILED_HEADERS
  <gtest/gtest.h>
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem>
  <fstream> <functional> <map> <memory> <mutex> <optional> <set> <sstream> <string> <thread> <vector>)
set(QEL_TEST_PRECOMPILE_MIN_SOURCES 4)

# The standard headers the libraries' own sources start from, precompiled once per library (GCC).
# Only headers that do not bring in <bits/char_traits.h> are in the set (check a new one with
# `echo '#include <h>' | g++ -std=c++20 -x c++ -H -fsyntax-only - 2>&1 | grep char_traits`):
# libstdc++ 12 turns -Warray-bounds and -Wstringop-overflow/-overread off inside char_traits.h with diagnostic
# pragmas, and GCC 12 keeps no diagnostic pragma in a precompiled header, so with it inside, string
# code inlined into the library would warn falsely. <string>, <memory>, <mutex> and the other headers
# that read it are parsed with each source as before, its pragmas in force. Every header of the set
# compiles to the same warnings with or without the precompiled header (its own pragmas only touch
# front-end warnings, which system headers never print). A source still includes what it uses: the
# fuzz build (clang) and QEL_PRECOMPILE_LIBRARY_HEADERS=OFF compile without the header.
option(QEL_PRECOMPILE_LIBRARY_HEADERS "Precompile the common standard headers of the libraries (GCC)" ON)
set(QEL_LIBRARY_PRECOMPILED_HEADERS
  <algorithm> <array> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <deque> <functional>
  <limits> <map> <optional> <set> <tuple> <unordered_map> <utility> <variant> <vector>)

# qel_precompile_library_headers(<target>): the set-up every library target calls. A library target of
# four sources or more starts each of its sources from the precompiled QEL_LIBRARY_PRECOMPILED_HEADERS,
# and its sources are compiled in unity groups (qel_unity_library_groups, once the target's folder has
# added every source).
function(qel_precompile_library_headers target)
  get_target_property(sources ${target} SOURCES)
  list(LENGTH sources source_count)
  if(QEL_PRECOMPILE_LIBRARY_HEADERS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
     AND source_count GREATER_EQUAL QEL_TEST_PRECOMPILE_MIN_SOURCES)
    target_precompile_headers(${target} PRIVATE ${QEL_LIBRARY_PRECOMPILED_HEADERS})
  endif()
  if(QEL_UNITY_LIBRARIES)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL qel_unity_library_groups [[${target}]])")
  endif()
endfunction()

# Unity groups of the libraries: the sources of one folder fall into groups of about
# QEL_LIBRARY_UNITY_GROUP_SOURCES (a folder of n sources into ceil(n / 16) groups), and each group of
# two or more is compiled as one source that includes its members, so the headers they share are
# parsed once a group instead of once a file (a library source is short and spends about two thirds
# of its compile in its headers). A source's group is its folder and the MD5 of its file name modulo
# the folder's group count: a new file joins one group and moves no other, unless it takes the
# folder past a multiple of 16.
# The size: six folders (engine/foundation/src, runtime/tov/src, gui/core, platform/gpu,
# game/script, engine/gfx/src/core) compiled in groups of 2, 4, 8 and 16 took 0.78, 0.60, 0.51 and
# 0.45 of the CPU time of their files alone (means; 0.29 to 0.94 by folder). Most of the libraries'
# 126 folders of two sources or more hold under 16 (median 5; the largest 50), so most are one
# group, the largest four of about 12; over all folders that takes about 0.53 of the CPU time of
# the files alone, where three groups a folder whatever its size took 0.63 (a folder of four in
# three groups shares little). An edit recompiles at most some twenty sources.
# The rule for a library source: a name it declares at namespace scope with internal linkage (in an
# anonymous namespace or static: helpers, constants, types) must not be declared by another source
# of its folder, at that namespace or one around or inside it (an inner one hides the outer), so
# give a file's truly local helpers names of that file, and put what several files share in a
# header of theirs (small vector maths: "zu/foundation/vectormath.h"). A clash shows as a
# redefinition or an ambiguous name, except for functions of one name with different parameters,
# which overload silently: never give a helper the name of another file's helper. A using-directive
# at namespace scope reaches the files after it: keep it inside a namespace of the file's own, or
# name what it brings with using-declarations (which may repeat, as may an alias of the same
# namespace). A class of a header that the source defines holds no type of the anonymous namespace
# (GCC warns, -Wsubobject-linkage). #undef a macro at the end of the file that defines it. Sources
# with their own compile options or include folders (the physics units; CMake leaves them out),
# generated sources, sources outside the source tree and C sources stay alone.
# QEL_UNITY_LIBRARIES=OFF compiles every source alone; a large QEL_LIBRARY_UNITY_GROUP_SOURCES makes
# one group a folder (the clang check of scripts/check-fuzz-build, which nobody edits in).
option(QEL_UNITY_LIBRARIES "Compile the libraries' sources in groups (unity groups)" ON)
set(QEL_LIBRARY_UNITY_GROUP_SOURCES 16 CACHE STRING "Sources of a library folder a unity group holds at most on average")

# qel_unity_library_groups(<target>): puts the target's own sources (outside tests/ folders) into
# their groups; run at the end of the target's folder (every source added by then).
function(qel_unity_library_groups target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(target_dir ${target} SOURCE_DIR)
  set(groups)
  set(folders)
  foreach(src IN LISTS sources)
    if(src MATCHES "^\\$<")
      continue()
    endif()
    get_filename_component(path ${src} ABSOLUTE BASE_DIR ${target_dir})
    if(NOT path MATCHES "\\.cpp$" OR path MATCHES "/tests/")
      continue()
    endif()
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
    if(relative MATCHES "^\\.\\./")
      continue()
    endif()
    get_source_file_property(generated ${path} TARGET_DIRECTORY ${target} GENERATED)
    if(generated)
      continue()
    endif()
    get_filename_component(folder ${relative} DIRECTORY)
    string(MAKE_C_IDENTIFIER "${folder}" folder_id)
    list(APPEND folders ${folder_id})
    list(APPEND files_${folder_id} ${path})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  foreach(folder_id IN LISTS folders)
    list(LENGTH files_${folder_id} count)
    math(EXPR folder_groups
      "(${count} + ${QEL_LIBRARY_UNITY_GROUP_SOURCES} - 1) / ${QEL_LIBRARY_UNITY_GROUP_SOURCES}")
    foreach(path IN LISTS files_${folder_id})
      get_filename_component(file_name ${path} NAME)
      string(MD5 digest ${file_name})
      string(SUBSTRING ${digest} 0 4 digits)
      math(EXPR bucket "0x${digits} % ${folder_groups}")
      set(group ${folder_id}_${bucket})
      list(APPEND groups ${group})
      list(APPEND members_${group} ${path})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES groups)
  set(grouped OFF)
  foreach(group IN LISTS groups)
    list(LENGTH members_${group} count)
    if(count GREATER 1)
      set_source_files_properties(${members_${group}} TARGET_DIRECTORY ${target}
        PROPERTIES UNITY_GROUP ${group})
      set(grouped ON)
    endif()
  endforeach()
  if(grouped)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  endif()
endfunction()

option(QEL_OPTIMIZE_TESTS_LESS "Compile the test binaries' own sources at -Og in optimised builds" ON)

# Link options of the project's archives, for the programs that link them. A program that links a
# prebuilt static library beside them (GoogleTest) takes that library's objects, which name
# standard-library template code libstdc++ exports; the linker, searching archives first, would take
# such a name from whichever archive object also holds a copy of it, and everything that object
# names with it (a benchmark took most of the runtime that way). Read first, libstdc++ defines
# those names before any archive is searched.
set(QEL_ARCHIVE_LINK_OPTIONS "-Wl,--push-state,--no-as-needed,-lstdc++,--pop-state")

# The environment of every test: headless (offscreen video, dummy audio, software GL) whatever the
# shell says.
set(QEL_HEADLESS_TEST_ENVIRONMENT
  "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;LIBGL_ALWAYS_SOFTWARE=1;GALLIUM_DRIVER=llvmpipe")

# qel_test_sources_optimization(<target>): the optimisation of a target of test sources (a test binary,
# or objects of test sources that test binaries link). The tests' own sources are compiled at -Og:
# they are mostly GoogleTest macros and set-up code, compile in about 0.6 of the time -O2 takes (0.86
# of -O1's; the larger half of a cold build is test sources), keep the warnings that need the
# optimiser's flow analysis (-O0 loses some), and the code they exercise, the libraries', stays at the
# build type's level.
function(qel_test_sources_optimization target)
  if(QEL_OPTIMIZE_TESTS_LESS)
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-Og>)
  endif()
endfunction()

# Unity groups of the test binaries: the test sources of one folder fall into 16, 8, 4, 2 groups or
# one, the most that leaves at least eight sources a group (a folder of 137 into 16, of 61 into 4, of
# under 16 into one), and each group of two or more is compiled as one source that includes its
# members, so GoogleTest's and the project's headers are parsed and their templates instantiated once
# a group instead of once a file (a group of five took 0.6 of its members' time; sixteen groups a
# folder whatever its size left most small folders' files alone). A source's group is its folder and
# the first hex digit of the MD5 of its file name modulo the folder's group count: a new file joins
# one group and moves no other file, unless it brings the folder to sixteen sources a group (the count
# doubles, and each group splits in two; the groups of a smaller count are joined two by two). The rule for
# a test source: a name it declares at namespace scope (in an anonymous namespace or static too:
# helpers, fixtures, constants, namespace aliases, a `namespace testing` under the project's
# namespaces) must not be declared by another source of its group, so give a file's helpers names
# of that file; a clash shows at once in the build of the file that brings it, as a redefinition or
# an ambiguous name, except for functions of one name with different parameters, which overload
# (never give a helper the name of another test file's helper). A using-directive at namespace scope
# reaches the rest of the group: keep it inside a namespace of the file's own. Keep a fixture of an
# anonymous namespace and its tests in that namespace (GCC warns of a class outside it deriving from
# it, -Wsubobject-linkage, in a group's member as in a header), and #undef a macro at the end of the
# file that defines it. Sources with their own compile options stay alone (CMake leaves them out),
# and QEL_UNITY_TESTS=OFF compiles every source alone.
option(QEL_UNITY_TESTS "Compile the test binaries' sources in groups (unity groups)" ON)

# qel_unity_test_groups(<target>): puts the target's sources under tests/ folders into their groups;
# run at the end of the target's folder (every source added by then).
function(qel_unity_test_groups target)
  get_target_property(sources ${target} SOURCES)
  set(groups)
  set(folders)
  foreach(src IN LISTS sources)
    if(src MATCHES "^\\$<")
      continue()
    endif()
    get_filename_component(path ${src} ABSOLUTE)
    if(NOT path MATCHES "/tests/[^/]+\\.cpp$")
      continue()
    endif()
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
    get_filename_component(folder ${relative} DIRECTORY)
    string(MAKE_C_IDENTIFIER "${folder}" folder_id)
    list(APPEND folders ${folder_id})
    list(APPEND files_${folder_id} ${path})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  foreach(folder_id IN LISTS folders)
    list(LENGTH files_${folder_id} count)
    set(folder_groups 16)
    math(EXPR wanted "${folder_groups} * 8")
    while(folder_groups GREATER 1 AND count LESS wanted)
      math(EXPR folder_groups "${folder_groups} / 2")
      math(EXPR wanted "${folder_groups} * 8")
    endwhile()
    foreach(path IN LISTS files_${folder_id})
      get_filename_component(file_name ${path} NAME)
      string(MD5 digest ${file_name})
      string(SUBSTRING ${digest} 0 1 digit)
      math(EXPR bucket "0x${digit} % ${folder_groups}")
      if(folder_groups EQUAL 16)
        set(group ${folder_id}_${digit})
      else()
        set(group ${folder_id}_${bucket})
      endif()
      list(APPEND groups ${group})
      list(APPEND members_${group} ${path})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES groups)
  set(grouped OFF)
  foreach(group IN LISTS groups)
    list(LENGTH members_${group} count)
    if(count GREATER 1)
      set_source_files_properties(${members_${group}} PROPERTIES UNITY_GROUP ${group})
      set(grouped ON)
    endif()
  endforeach()
  if(grouped)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  endif()
endfunction()

# qel_add_test_binary(<name> SOURCES ... LIBS ...): one GoogleTest binary; each suite is a CTest case
# (the long tests and those that need a window one each), run headless (offscreen video, dummy
# audio, software GL) whatever the shell says.
function(qel_add_test_binary name)
  cmake_parse_arguments(ARG "" "WORKING_DIRECTORY" "SOURCES;LIBS" ${ARGN})
  if(NOT QEL_BUILD_TESTS OR NOT ARG_SOURCES)
    return()
  endif()
  # The binary's children (tests that run it again with a filter of their own) run their whole filter.
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/platform/tests/harness/child_runs.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  list(LENGTH ARG_SOURCES source_count)
  if(QEL_PRECOMPILE_TEST_HEADERS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
     AND source_count GREATER_EQUAL QEL_TEST_PRECOMPILE_MIN_SOURCES)
    target_precompile_headers(${name} PRIVATE ${QEL_TEST_PRECOMPILED_HEADERS})
    # libstdc++ 12 turns these three warnings off around char_traits.h with diagnostic pragmas, for
    # GCC 12's false positives in its string code; a precompiled header does not keep such pragmas,
    # so they would be printed for every string concatenation of a test. Out-of-bounds accesses of
    # the tests themselves are still caught at run time by the sanitizer build.
    target_compile_options(${name} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
  qel_test_sources_optimization(${name})
  if(QEL_UNITY_TESTS)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL qel_unity_test_groups [[${name}]])")
  endif()
  # __FILE__ is relative to the source root; tests that find fixtures next to their source join the two.
  qel_build_paths(${name} QEL_SOURCE_ROOT "${PROJECT_SOURCE_DIR}")
  if(QEL_SANITIZE OR QEL_SANITIZE_THREAD)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/platform/tests/sanitizer/sanitizer_support.cpp)
    target_link_libraries(${name} PRIVATE ${CMAKE_DL_LIBS})
  endif()
  if(NOT ARG_WORKING_DIRECTORY)
    set(ARG_WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  # The cases are listed when CTest starts (cmake/QelSuiteTests.cmake): a suite's tests run as one
  # case, the long tests and those that need a window (qel_long_tests, qel_window_tests) alone.
  # Listing the tests of a sanitizer build on a busy machine can take longer than a few seconds.
  set(separate_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_separate.txt)
  file(WRITE ${separate_file} "")
  set_property(GLOBAL PROPERTY QEL_SEPARATE_TESTS_${name} ${separate_file})
  set(suites_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake CONTENT
"if(EXISTS [==[$<TARGET_FILE:${name}>]==])
  set(TEST_EXECUTABLE [==[$<TARGET_FILE:${name}>]==])
  set(WORKING_DIR [==[${ARG_WORKING_DIRECTORY}]==])
  set(TEST_LIST ${name}_TESTS)
  set(CTEST_FILE [==[${suites_file}]==])
  set(SEPARATE_FILE [==[${separate_file}]==])
  set(DISCOVERY_TIMEOUT 120)
  include([==[${PROJECT_SOURCE_DIR}/cmake/QelSuiteTests.cmake]==])
else()
  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake)
  # The environment is set on the cases once they are listed, from a file CTest reads after the list.
  # Handed to gtest_discover_tests as a property, the list would be split at its semicolons on the
  # way and each case would get only its first entry.
  set(environment
    "${QEL_HEADLESS_TEST_ENVIRONMENT};QEL_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  set(environment_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
  file(WRITE ${environment_file}
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT [==[${environment}]==])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${environment_file})
endfunction()

# qel_long_tests(<binary> <test> <seconds> ...): tests of a binary that take minutes, with about how
# long each takes on two cores. CTest starts its cases in order of their cost, longest first, so
# `ctest -j` runs the short ones beside these instead of leaving them to run alone at the end. Once a
# build folder has run its tests, CTest orders by the times it measured; a fresh clone has none.
function(qel_long_tests binary)
  if(NOT TARGET ${binary})
    return()
  endif()
  set(lines)
  get_property(separate_file GLOBAL PROPERTY QEL_SEPARATE_TESTS_${binary})
  while(ARGN)
    list(POP_FRONT ARGN test seconds)
    if(separate_file)
      file(APPEND ${separate_file} "${test}\n")
    endif()
    string(APPEND lines "list(FIND ${binary}_TESTS [==[${test}]==] at)\nif(NOT at EQUAL -1)\n"
                        "  set_tests_properties([==[${test}]==] PROPERTIES COST ${seconds})\nendif()\n")
  endwhile()
  set(cost_file ${CMAKE_CURRENT_BINARY_DIR}/${binary}_costs.cmake)
  file(WRITE ${cost_file} "${lines}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${cost_file})
endfunction()

# Tests that start a program with a window or that draw on the software GPU: the program's GL driver
# runs a thread on every core, so a few of them at once fill a small machine alone. Each takes one
# slot of the CTest resource "window"; the machine has as many slots as cores (`nproc` each time
# ctest starts, so a run pinned to two cores gets two), and `ctest -j $(nproc)+2` then runs at most
# that many of them at once, the short tests beside them. A resources file given to ctest
# (--resource-spec-file) takes the place of the one written here.
set(QEL_TEST_RESOURCES_SCRIPT ${CMAKE_BINARY_DIR}/test_resources.cmake)
file(WRITE ${QEL_TEST_RESOURCES_SCRIPT} [==[
set(qel_cores 0)
execute_process(COMMAND nproc OUTPUT_VARIABLE qel_cores OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT qel_cores MATCHES "^[1-9][0-9]*$")
  cmake_host_system_information(RESULT qel_cores QUERY NUMBER_OF_LOGICAL_CORES)
endif()
file(WRITE ${CMAKE_CURRENT_LIST_DIR}/test_resources.json
  "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{\"window\": [{\"id\": \"0\", \"slots\": ${qel_cores}}]}]}\n")
set(CTEST_RESOURCE_SPEC_FILE ${CMAKE_CURRENT_LIST_DIR}/test_resources.json)
]==])
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES ${QEL_TEST_RESOURCES_SCRIPT})

# qel_window_tests(<binary> <test> ...): the binary's tests that start a program with a window or draw
# on the software GPU (above); `<Suite>.*` names every test of a suite. Call it after the binary is
# defined, once or more.
function(qel_window_tests binary)
  if(NOT TARGET ${binary})
    return()
  endif()
  set(lines)
  get_property(separate_file GLOBAL PROPERTY QEL_SEPARATE_TESTS_${binary})
  foreach(test IN LISTS ARGN)
    if(separate_file)
      file(APPEND ${separate_file} "${test}\n")
    endif()
    if(test MATCHES "^(.+)\\.\\*$")
      string(APPEND lines "foreach(test IN LISTS ${binary}_TESTS)\n"
                          "  string(FIND \"\${test}\" [==[${CMAKE_MATCH_1}.]==] at)\n"
                          "  if(at EQUAL 0)\n"
                          "    set_tests_properties(\${test} PROPERTIES RESOURCE_GROUPS window:1)\n"
                          "  endif()\nendforeach()\n")
    else()
      string(APPEND lines "list(FIND ${binary}_TESTS [==[${test}]==] at)\nif(NOT at EQUAL -1)\n"
                          "  set_tests_properties([==[${test}]==] PROPERTIES RESOURCE_GROUPS window:1)\nendif()\n")
    endif()
  endforeach()
  set(resource_file ${CMAKE_CURRENT_BINARY_DIR}/${binary}_window_tests.cmake)
  get_property(started GLOBAL PROPERTY QEL_WINDOW_TESTS_${binary} SET)
  if(started)
    file(APPEND ${resource_file} "${lines}")
  else()
    set_property(GLOBAL PROPERTY QEL_WINDOW_TESTS_${binary} ON)
    file(WRITE ${resource_file} "${lines}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${resource_file})
  endif()
endfunction()
