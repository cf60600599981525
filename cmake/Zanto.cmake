# The libraries of the system, in layers.  Each folder of src/ (and each cmd/
# subfolder) is one static library; a library links only against the layers
# below it, so a call that goes the wrong way fails to link.  src/README.md
# draws the layers.
#
# A library sees src/include (the declarations shared across the system) and
# its own folder; a command library (a cmd/ subfolder) also sees its
# subsystem's folder, so that it may include the engine's private headers.
# The checkout's root, also when a separate project (the fuzz targets)
# builds the libraries.
get_filename_component(ZANTO_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(ZANTO_SRC ${ZANTO_ROOT}/src)
set(ZANTO_LIBS "" CACHE INTERNAL "")

# With ZANTO_PCH (the top-level sanitizer build sets it), the standard headers
# and GoogleTest's header, which every unit test includes, are compiled once
# and shared among the unit tests: one precompiled header, built by a target
# of its own with the options of the tests' folder.  Nothing else changes:
# every test file still includes what it uses, and builds without the option
# (the thread-test builds, the fuzz targets) compile the headers as usual.
# The libraries compile without it: at their options (optimised, both
# sanitizers) reading the standard headers is a small part of each compile,
# which the shared header saved no more than loading it cost, and so every
# file of src/ is compiled in every build as the other builds compile it,
# and a standard include missing from one fails every build alike.
set(ZANTO_PCH_HEADERS <algorithm> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <functional>
  <map> <memory> <string> <string_view> <utility> <vector>)

# zanto_share_pch(<target> <base> [<header>... LIBS <libraries>...]): target
# uses the precompiled header of base, made on first use from the standard
# headers and the headers given, with the options of the folder it is made in
# and the usage requirements of LIBS.
#
# Only the sanitizer build (the test build, which CI makes from nothing) uses
# it: in the optimised builds GCC 12 inlines differently with it and then
# misreports string bounds (-Wstringop-overflow) in some forty places.
function(zanto_share_pch target base)
  if(NOT ZANTO_PCH OR NOT ZANTO_SANITIZE)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  if(NOT TARGET ${base})
    set(empty ${CMAKE_BINARY_DIR}/pch/${base}.cpp)
    if(NOT EXISTS ${empty})
      file(WRITE ${empty} "")
    endif()
    add_library(${base} OBJECT ${empty})
    target_precompile_headers(${base} PRIVATE ${ZANTO_PCH_HEADERS} ${ARG_UNPARSED_ARGUMENTS})
    if(ARG_LIBS)
      target_link_libraries(${base} PRIVATE ${ARG_LIBS})
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${base})
endfunction()

# zanto_library(<name> <folder> [USES <lower libraries>...])
# Builds zanto_<name> from the .cpp files of src/<folder> (not its subfolders).
function(zanto_library name dir)
  cmake_parse_arguments(ARG "" "" "USES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${ZANTO_SRC}/${dir}/*.cpp)
  add_library(zanto_${name} STATIC ${srcs})
  target_include_directories(zanto_${name}
    PUBLIC ${ZANTO_SRC}/include
    PRIVATE ${ZANTO_SRC}/${dir})
  get_filename_component(leaf ${dir} NAME)
  if(leaf STREQUAL "cmd")
    get_filename_component(parent ${dir} DIRECTORY)
    target_include_directories(zanto_${name} PRIVATE ${ZANTO_SRC}/${parent})
  endif()
  foreach(dep ${ARG_USES})
    target_link_libraries(zanto_${name} PUBLIC zanto_${dep})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY ZANTO_LIBRARY_LIST ${name})
  set_property(GLOBAL PROPERTY ZANTO_DIR_${name} ${dir})
endfunction()

# zanto_layer_check(<name>): an executable that links every object of
# zanto_<name> (whole archive) with the layers below it and nothing else.  It
# fails to link when a file of the library calls into a layer above it.
function(zanto_layer_check name)
  set(main ${CMAKE_BINARY_DIR}/layercheck/main.cpp)
  if(NOT EXISTS ${main})
    file(WRITE ${main} "int main() { return 0; }\n")
  endif()
  # One object of main for every check.
  if(NOT TARGET zanto_layercheck_main)
    add_library(zanto_layercheck_main OBJECT ${main})
  endif()
  add_executable(layercheck_${name} $<TARGET_OBJECTS:zanto_layercheck_main>)
  set_target_properties(layercheck_${name} PROPERTIES LINKER_LANGUAGE CXX)
  get_target_property(uses zanto_${name} INTERFACE_LINK_LIBRARIES)
  if(NOT uses)
    set(uses "")
  endif()
  target_link_libraries(layercheck_${name} PRIVATE
    "$<LINK_LIBRARY:WHOLE_ARCHIVE,zanto_${name}>" ${uses})
  set_target_properties(layercheck_${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layercheck)
endfunction()

# zanto_unit_tests(<library> <folder under tests/> [SYSTEM_TMP <variable>...])
# A GoogleTest executable of every .cpp file in tests/<folder>, linked against
# zanto_<library> (and so the layers below it) only.  Tests may include the
# private headers of the folder they test.  They run in a scratch folder of
# their own under the build directory, which holds their settings store
# (ZANTO_CONFIG_DIR), whatever they write to the current directory, and their
# temporary files: it is both ZANTOTMP (the system's temporary directory)
# and TMPDIR (the C library's and the fallback of the temporary-file layer).
# SYSTEM_TMP names the variables left as they are for tests whose expected
# output shows a temporary path wrapped at 80 columns, which holds only for a
# path as short as one under /tmp.  The tests scratch.clean, first, and
# scratch.cleanup, last, empty the scratch folders (cmake/ScratchClean.cmake).
function(zanto_unit_tests lib dir)
  cmake_parse_arguments(ARG "" "" "SYSTEM_TMP" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  string(REPLACE "/" "_" name ${dir})
  get_property(srcdir GLOBAL PROPERTY ZANTO_DIR_${lib})
  add_executable(test_${name} ${srcs})
  target_include_directories(test_${name} PRIVATE ${ZANTO_SRC}/${srcdir} ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE zanto_${lib} GTest::gtest GTest::gtest_main)
  zanto_share_pch(test_${name} zanto_pch_tests <gtest/gtest.h> LIBS GTest::gtest)
  set(scratch ${CMAKE_BINARY_DIR}/scratch/${name})
  file(MAKE_DIRECTORY ${scratch})
  # The environment reaches every discovered test through the launcher (a
  # list-valued ENVIRONMENT property does not survive test discovery).
  set(env "env;ZANTO_CONFIG_DIR=${scratch}/config")
  foreach(var ZANTOTMP TMPDIR)
    if(NOT var IN_LIST ARG_SYSTEM_TMP)
      list(APPEND env "${var}=${scratch}")
    endif()
  endforeach()
  set_target_properties(test_${name} PROPERTIES CROSSCOMPILING_EMULATOR "${env}")
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 WORKING_DIRECTORY ${scratch}
    PROPERTIES FIXTURES_REQUIRED scratch)
  if(NOT TEST scratch.clean)
    add_test(NAME scratch.clean
      COMMAND ${CMAKE_COMMAND} -DSCRATCH=${CMAKE_BINARY_DIR}/scratch -P ${CMAKE_SOURCE_DIR}/cmake/ScratchClean.cmake)
    set_tests_properties(scratch.clean PROPERTIES FIXTURES_SETUP scratch)
    add_test(NAME scratch.cleanup
      COMMAND ${CMAKE_COMMAND} -DSCRATCH=${CMAKE_BINARY_DIR}/scratch -P ${CMAKE_SOURCE_DIR}/cmake/ScratchClean.cmake)
    set_tests_properties(scratch.cleanup PROPERTIES FIXTURES_CLEANUP scratch)
  endif()
endfunction()
