# The optimised kind and its tests (included by tests/threads and by
# tests/opt/CMakeLists.txt, after cmake/ThreadTests.cmake): the options of
# the Release build.
thread_kind(opt OPTIONS -O3 -DNDEBUG -g0
  LIBRARIES platform data expr
  FILES datafiles/dta_records.cpp data/cmd/cmd_generate.cpp interp/if_ahead.cpp stats/cmd/tab_parallel.cpp
        datafiles/cmd_append.cpp)

set(tests ${ZANTO_ROOT}/tests)
thread_test(opt genrep     data_cmd  data/cmd  ${tests}/data/cmd/test_genrep_threads.cpp)
thread_test(opt blockeval  expr      expr      ${tests}/expr/test_block_eval.cpp)
thread_test(opt dtarecords datafiles datafiles ${tests}/datafiles/test_dta_records.cpp)
thread_test(opt ifahead    interp    interp    ${tests}/interp/test_if_ahead.cpp)
thread_test(opt tabtally   stats_cmd stats/cmd ${tests}/stats/cmd/test_tabulate_tally.cpp)
