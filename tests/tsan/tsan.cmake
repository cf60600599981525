# The ThreadSanitizer kind and its tests (included by tests/threads and by
# tests/tsan/CMakeLists.txt, after cmake/ThreadTests.cmake).  GCC's -Wtsan
# notes that fences are not seen; the workers synchronise through mutexes
# and joins.
set(tsan_options -O1 -g1 -fno-omit-frame-pointer -fsanitize=thread -Wall -Wextra -Wno-unused-parameter)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND tsan_options -Wno-tsan)
  if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(APPEND tsan_options -Wno-restrict)
  endif()
endif()
thread_kind(tsan OPTIONS ${tsan_options} LINK_OPTIONS -fsanitize=thread
  LIBRARIES platform data expr
  FILES datafiles/dta_records.cpp datafiles/dta_write.cpp data/cmd/cmd_generate.cpp
        output/file_writers.cpp output/logs.cpp output/plain_batch.cpp
        interp/cmd/type_file.cpp interp/if_ahead.cpp stats/cmd/tab_parallel.cpp datafiles/cmd_append.cpp)

set(tests ${ZANTO_ROOT}/tests)
thread_test(tsan workers    platform   platform   ${tests}/platform/test_workers.cpp)
thread_test(tsan sort       data       data       ${tests}/data/test_sort.cpp ${tests}/data/test_relayout.cpp
  ${tests}/data/test_layout.cpp)
thread_test(tsan blockeval  expr       expr       ${tests}/expr/test_block_eval.cpp)
thread_test(tsan dtarecords datafiles  datafiles  ${tests}/datafiles/test_dta_records.cpp)
thread_test(tsan genrep     data_cmd   data/cmd   ${tests}/data/cmd/test_genrep_threads.cpp)
thread_test(tsan writers    output     output     ${tests}/output/test_file_writers.cpp)
thread_test(tsan typeread   interp_cmd interp/cmd ${tests}/interp/cmd/test_type_which.cpp)
thread_test(tsan ifahead    interp     interp     ${tests}/interp/test_if_ahead.cpp)
thread_test(tsan tabtally   stats_cmd  stats/cmd  ${tests}/stats/cmd/test_tabulate_tally.cpp)
