// Allocation failures on demand, for the tests of writers that must leave
// nothing behind when they fail half way.  The test program that links
// failing_alloc.cpp replaces the global operator new: every allocation goes
// to malloc until a walk arms it, then the chosen one (counted on any
// thread) throws std::bad_alloc.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace ztest {

// Runs attempt once with allocation k failing, for k = 0, 1, 2, ... until an
// attempt runs through without reaching its failing allocation (that run
// must return 0); after every attempt, failed or not, check(k) runs with
// nothing failing.  An attempt ends failed when std::bad_alloc leaves it or
// when it returns non-zero after its allocation failed.  Stops at the first
// test failure.  Returns the number of failed attempts.
long walk_failing_allocations(const std::function<int()>& attempt, const std::function<void(long)>& check,
                              long limit = 100000);

// Walks a writer of a file written in place, folder/file, through failing
// allocations (write runs it and returns its return code).  Before every
// attempt the file holds "old"; after it no descriptor is left open, none
// into the folder, and the folder holds the file alone or nothing: after a
// run that worked, a file; after a failed one, the old file or the whole
// file of a run where nothing failed (the failure came once it was whole).
// A run that returns 0 leaves that whole file, even when an allocation
// failed in it: a failure is never reported as success.  also(k), when
// given, adds the caller's checks after every attempt.  Returns the number
// of failed attempts.
long walk_inplace_writer(const std::string& folder, const std::string& file, const std::function<int()>& write,
                         const std::function<void(long)>& also = {});

// While one lives no allocation fails and none is counted: for the test's
// own code that runs inside an attempt (a view that answers its boxes).
class alloc_pause {
public:
    alloc_pause();
    ~alloc_pause();
    alloc_pause(const alloc_pause&) = delete;
    alloc_pause& operator=(const alloc_pause&) = delete;

private:
    long saved_;
};

// The names in a folder (without "." and ".."), sorted.
std::vector<std::string> folder_entries(const std::string& dir);
// The number of descriptors this process holds open.
int open_descriptors();
// The names of the files in dir that this process holds open.
std::vector<std::string> open_files_in(const std::string& dir);

}  // namespace ztest
