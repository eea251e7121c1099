# What keeps a build from scratch short on a small machine: one compiler cache shared by every build folder and
# clone, a fast linker, line tables in place of full debug information, and sources compiled a folder at a time.

# The compiler cache. Every build of every clone on this machine uses one folder (CCACHE_DIR, when set, names
# another), with paths taken relative to the source tree, so that a clone elsewhere finds what earlier builds
# compiled. The sloppiness lets it cache compilations that use or make a precompiled header.
find_program(CCACHE_PROGRAM ccache)
if(DEFINED ENV{CCACHE_DIR})
  set(SX_CCACHE_DEFAULT_DIR "$ENV{CCACHE_DIR}")
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(SX_CCACHE_DEFAULT_DIR "$ENV{XDG_CACHE_HOME}/subhowl-ccache")
elseif(DEFINED ENV{HOME})
  set(SX_CCACHE_DEFAULT_DIR "$ENV{HOME}/.cache/subhowl-ccache")
else()
  set(SX_CCACHE_DEFAULT_DIR "${CMAKE_BINARY_DIR}/ccache")
endif()
set(SX_CCACHE_DIR "${SX_CCACHE_DEFAULT_DIR}" CACHE PATH "The compiler cache every build of the project shares")
if(CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(launcher ${CMAKE_COMMAND} -E env "CCACHE_DIR=${SX_CCACHE_DIR}" "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}"
      CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=20G
      "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime" ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

# lld links the many large test programs in a fraction of the default linker's time.
find_program(SX_LLD ld.lld)
if(SX_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Line tables are what backtraces, sanitizer reports and profiles read; variables and types take most of the
# compile and link time. SX_DEBUG_INFO=full gives a debugger everything.
set(SX_DEBUG_INFO "lines" CACHE STRING "Debug information: lines (line tables) or full")
set_property(CACHE SX_DEBUG_INFO PROPERTY STRINGS lines full)
if(SX_DEBUG_INFO STREQUAL "lines")
  foreach(lang C CXX)
    foreach(config DEBUG RELWITHDEBINFO)
      string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_${lang}_FLAGS_${config} "${CMAKE_${lang}_FLAGS_${config}}")
    endforeach()
  endforeach()
endif()

# Sources are compiled a few at a time: those of one folder (its first levels below the tree's top) in
# translation units of at most SX_UNITY_BATCH files, so that each parses the shared headers once. Adding or
# changing a file recompiles only its own batch.
option(SX_UNITY_BUILD "Compile each folder's sources in combined translation units" ON)
set(SX_UNITY_BATCH 12 CACHE STRING "Sources per combined translation unit")
# Test files each pull in much of a library's headers and the test framework's: fewer to a unit keep one unit's
# compile short and its memory modest.
set(SX_UNITY_TEST_BATCH 8 CACHE STRING "Test sources per combined translation unit")

# The test programs' own code (their checks, fixtures and the framework's templates they instantiate) is compiled
# for a short build: it is most of what a build compiles, and its checks are the same at any optimisation. The
# code under test keeps the build's own, in the libraries and the test support, as do the benchmarks.
set(SX_TEST_CODE_OPTIMIZATION "-O0" CACHE STRING "Optimisation of the test programs' own sources")

# sx_unity_by_folder(<target> [BATCH <n>]): groups the target's C++ sources by folder, SX_UNITY_BATCH (or n) at a
# time. The combined units are written here rather than by CMake, which includes each source by its absolute
# path: ours include them by a path relative to the unit, so a clone at another path compiles the same text and
# finds the compiler cache's objects. They are written once the whole tree is read, so that sources added to the
# target later, and per-file flags set later (which keep a file out of any unit), count.
function(sx_unity_by_folder target)
  cmake_parse_arguments(ARG "" "BATCH" "" ${ARGN})
  if(NOT SX_UNITY_BUILD)
    return()
  endif()
  set(batch_size ${SX_UNITY_BATCH})
  if(ARG_BATCH)
    set(batch_size ${ARG_BATCH})
  endif()
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL sx_write_unity_units [[${target}]] ${batch_size})")
endfunction()

# Per-file settings a combined unit could not honour for one file alone.
set(SX_UNITY_EXCLUDING_PROPERTIES SKIP_UNITY_BUILD_INCLUSION GENERATED COMPILE_OPTIONS
    COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)

function(sx_write_unity_units target batch_size)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(cpp "")
  set(kept "")
  foreach(src IN LISTS sources)
    if(NOT src MATCHES "\\.cpp$" OR src MATCHES "\\$<")
      list(APPEND kept "${src}")
      continue()
    endif()
    set(alone FALSE)
    foreach(property IN LISTS SX_UNITY_EXCLUDING_PROPERTIES)
      get_source_file_property(value "${src}" TARGET_DIRECTORY ${target} ${property})
      if(value)
        set(alone TRUE)
      endif()
    endforeach()
    if(alone)
      list(APPEND kept "${src}")
    else()
      cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY "${source_dir}" NORMALIZE OUTPUT_VARIABLE full)
      list(APPEND cpp "${full}")
    endif()
  endforeach()
  list(SORT cpp)
  set(unit_dir "${CMAKE_BINARY_DIR}/unity/${target}")
  set(units "")
  foreach(src IN LISTS cpp)
    file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${src}")
    cmake_path(GET rel PARENT_PATH folder)
    string(REPLACE "/" ";" parts "${folder}")
    list(LENGTH parts depth)
    if(depth GREATER 3)
      list(SUBLIST parts 0 3 parts)
    endif()
    string(JOIN "_" key top ${parts})
    string(MAKE_C_IDENTIFIER "${key}" key)
    if(NOT DEFINED count_${key})
      set(count_${key} 0)
    endif()
    math(EXPR batch "${count_${key}} / ${batch_size}")
    math(EXPR count_${key} "${count_${key}} + 1")
    if(NOT DEFINED text_${key}_${batch})
      set(text_${key}_${batch} "// Written by the build: this folder's sources, compiled as one translation unit.\n")
      list(APPEND units "${key}_${batch}")
    endif()
    file(RELATIVE_PATH include_path "${unit_dir}" "${src}")
    string(APPEND text_${key}_${batch} "#include \"${include_path}\"\n")
  endforeach()
  set(combined "")
  foreach(unit IN LISTS units)
    # Rewritten only when its list of sources changes, so a configure run recompiles nothing else.
    file(CONFIGURE OUTPUT "${unit_dir}/${unit}.cpp" CONTENT "${text_${unit}}" @ONLY)
    list(APPEND combined "${unit_dir}/${unit}.cpp")
  endforeach()
  # The target compiles the units in place of the sources they include. (Marking those sources header-only would
  # drop them from every other target of their folder too.)
  set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${combined})
endfunction()

# Precompiled headers: the standard library and JSON headers nearly every file includes (and, in the tests, the
# test framework's), parsed once per build instead of once per translation unit. Every library shares the
# first library's, every test program the test support's.
option(SX_PRECOMPILED_HEADERS "Precompile the headers every file includes" ON)
set(SX_COMMON_HEADERS <algorithm> <array> <atomic> <cmath> <cstdint> <cstring> <filesystem> <functional> <map>
    <memory> <mutex> <optional> <string> <string_view> <utility> <vector> <nlohmann/json.hpp>)
set(SX_TEST_HEADERS <gtest/gtest.h> <gmock/gmock.h>)

# sx_precompile(<target> [TESTS] [REUSE_FROM <owner>])
function(sx_precompile target)
  cmake_parse_arguments(ARG "TESTS" "REUSE_FROM" "" ${ARGN})
  if(NOT SX_PRECOMPILED_HEADERS)
    return()
  endif()
  if(ARG_REUSE_FROM)
    target_precompile_headers(${target} REUSE_FROM ${ARG_REUSE_FROM})
    return()
  endif()
  set(headers ${SX_COMMON_HEADERS})
  if(ARG_TESTS)
    list(APPEND headers ${SX_TEST_HEADERS})
  endif()
  list(TRANSFORM headers REPLACE "^<(.*)>$" "$<$<COMPILE_LANGUAGE:CXX>:<\\1$<ANGLE-R>>")
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
