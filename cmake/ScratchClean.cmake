# Run by the tests scratch.clean, before the unit tests, and scratch.cleanup,
# after them: empties the scratch folder of every unit-test executable (its
# current folder, settings store and temporary folder), keeping the folders.
# What a run leaves there goes: the instance markers (a test process ends
# without the program's exit routine, which would erase its marker), the lock
# file, the settings written, and files a test wrote to its current folder.
# So no run sees what an earlier one left, and none leaves anything behind.
file(GLOB folders LIST_DIRECTORIES true ${SCRATCH}/*)
foreach(folder ${folders})
  if(IS_DIRECTORY ${folder})
    file(GLOB left LIST_DIRECTORIES true ${folder}/* ${folder}/.*)
    if(left)
      file(REMOVE_RECURSE ${left})
    endif()
  endif()
endforeach()
