# Shared by the separate builds of the worker-thread tests (tests/tsan,
# tests/opt), included after their project() and link options: the
# libraries of src/, built only as far as their tests need them and
# unoptimised, without debug information and warnings (a worker never runs
# most of that code; each build sets its own options on the code that
# does), and the function that builds one test.
add_compile_options(-O0 -g0 -ffp-contract=off -w)
include(${CMAKE_CURRENT_LIST_DIR}/Zanto.cmake)
add_subdirectory(${ZANTO_SRC} zanto EXCLUDE_FROM_ALL)
find_package(GTest REQUIRED)

# thread_test(<executable> <library> <folder of its private headers> <options> <test files>...)
# The test files of tests/ linked against zanto_<library>, compiled with the
# options (a list).
function(thread_test exe lib dir options)
  add_executable(${exe} ${ARGN})
  target_include_directories(${exe} PRIVATE ${ZANTO_SRC}/${dir} ${ZANTO_ROOT}/tests)
  target_link_libraries(${exe} PRIVATE zanto_${lib} GTest::gtest GTest::gtest_main)
  target_compile_options(${exe} PRIVATE ${options})
endfunction()
