# The fuzz entries (LLVMFuzzerTestOneInput) of tests/*/fuzz.  Each folder's
# CMakeLists.txt builds them two ways:
#   - on its own with clang (the folder is the top of the build), linked
#     with libFuzzer's driver, to be run by hand as its header says;
#   - as a folder of the test build (ZANTO_FUZZ_COMPILE_ONLY), compiled with
#     the test build's compiler and options and linked against its libraries
#     with a stand-in driver (tests/support/fuzz_driver.cpp), so that every
#     entry keeps compiling and linking without clang; they are not run.
#
# zanto_fuzz_target(<name> <sources>... [LIBS <libraries>...]
#                   [INCLUDES <folders>...] [DEFINES <definitions>...])
function(zanto_fuzz_target name)
  cmake_parse_arguments(F "" "" "LIBS;INCLUDES;DEFINES" ${ARGN})
  add_executable(${name} ${F_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE ${F_INCLUDES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_compile_definitions(${name} PRIVATE ${F_DEFINES})
  if(ZANTO_FUZZ_COMPILE_ONLY)
    # One object of the driver for every entry.
    if(NOT TARGET zanto_fuzz_driver)
      add_library(zanto_fuzz_driver OBJECT ${ZANTO_ROOT}/tests/support/fuzz_driver.cpp)
    endif()
    target_sources(${name} PRIVATE $<TARGET_OBJECTS:zanto_fuzz_driver>)
  else()
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  endif()
endfunction()

# The settings of a fuzz folder built on its own with clang (its folder is the
# top of the build): C++20, the fuzzer's coverage instrumentation with the
# address and undefined-behaviour sanitizers at the given optimisation and
# debug options, and the product's libraries declared once in src/ (only
# those the targets link are built).  Called right after the folder's project().
macro(zanto_fuzz_standalone root)
  set(CMAKE_CXX_STANDARD 20)
  set(CMAKE_CXX_STANDARD_REQUIRED ON)
  set(CMAKE_CXX_EXTENSIONS OFF)
  add_compile_options(${ARGN} -ffp-contract=off -fno-omit-frame-pointer
                      -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  include(${root}/cmake/Zanto.cmake)
  add_subdirectory(${root}/src zanto EXCLUDE_FROM_ALL)
endmacro()
