# One static library per subsystem folder.  A library sees only src/include (the
# declarations shared across subsystems) and its own folder, so an include of
# another subsystem's private header fails to build.
set(ZANTO_SRC ${CMAKE_SOURCE_DIR}/src)
set(ZANTO_LIBS "")

# The files of the folder itself: a subfolder (a command library, cmd/) is a
# library of its own.
function(zanto_subsystem name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${ZANTO_SRC}/${dir}/*.cpp ${ZANTO_SRC}/${dir}/*.c)
  if(NOT srcs)
    # An empty subsystem still gets a target so that link lines stay stable.
    set(srcs ${ZANTO_SRC}/include/zanto/empty.cpp)
  endif()
  add_library(zanto_${name} STATIC ${srcs})
  target_include_directories(zanto_${name}
    PUBLIC ${ZANTO_SRC}/include
    PRIVATE ${ZANTO_SRC}/${dir})
  set(ZANTO_LIBS ${ZANTO_LIBS} zanto_${name} PARENT_SCOPE)
endfunction()

# A GoogleTest executable per test folder: every .cpp file in tests/<dir>.
# Tests may include the private headers of the subsystem they test.
function(zanto_unit_tests name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  target_include_directories(test_${name} PRIVATE ${ZANTO_SRC}/${dir} ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE zanto_all GTest::gtest GTest::gtest_main)
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ZANTO_CONFIG_DIR=${CMAKE_BINARY_DIR}/testcfg")
endfunction()
