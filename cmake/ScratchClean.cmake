# Run by the test scratch.clean before the unit tests: removes the instance
# markers that test processes leave in their scratch folders (a test process
# ends without the program's exit routine, which would erase its marker).
file(GLOB markers ${SCRATCH}/*/ZA_*.tmp ${SCRATCH}/*/zanto-*/ZA_*.tmp)
if(markers)
  file(REMOVE ${markers})
endif()
