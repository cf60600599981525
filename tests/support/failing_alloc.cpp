// The replaced global allocator of failing_alloc.h and its walk.
#include "support/failing_alloc.h"

#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <new>

namespace {

// The allocation to fail: the countdown reaches it; -1 while nothing is to fail.
std::atomic<long> countdown{-1};
// Set when the armed allocation failed.
std::atomic<bool> failed_one{false};

// Counts down on every armed allocation and fails the one that finds 0: armed with 2, the calls
// see 2, 1 and 0, and the third throws. That step leaves -1, so the allocator has disarmed itself
// and later allocations go through.
void* allocate(std::size_t size)
{
    // The load keeps a disarmed counter at -1; only the thread whose fetch_sub returns 0 throws,
    // so one arming fails one allocation.
    if (countdown.load(std::memory_order_relaxed) >= 0 && countdown.fetch_sub(1) == 0) {
        failed_one.store(true);
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would pass for exhausted memory, so a size of 0 asks for
    // one byte.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // An exception leaving a noexcept function would end the program; here the armed failure
    // reaches the caller as null.
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace ztest {

// With an attempt of three allocations that cannot do without any, k = 0, 1 and 2 fail; k = 3
// leaves the countdown at 0 with nothing failed, which completes the walk and returns 3.
long walk_failing_allocations(const std::function<int()>& attempt, const std::function<void(long)>& check, long limit)
{
    long failed = 0;
    bool completed = false;
    for (long k = 0; k < limit && !completed; ++k) {
        failed_one.store(false);
        countdown.store(k);
        int rc = 0;
        bool thrown = false;
        try {
            rc = attempt();
        } catch (const std::bad_alloc&) {
            thrown = true;
        }
        // Disarmed before anything else allocates: an attempt with fewer than k + 1 allocations
        // leaves the countdown armed, and it would go off in the check.
        countdown.store(-1);
        if (thrown || (failed_one.load() && rc != 0)) {
            ++failed;
        } else {
            EXPECT_EQ(rc, 0) << "allocation " << k << " (the run that failed none)";
            // A return of 0 after a failed allocation means the attempt coped with it, so the walk
            // goes on to the next k.
            completed = !failed_one.load();
        }
        check(k);
        if (testing::Test::HasFailure())
            break;
    }
    if (!testing::Test::HasFailure()) {
        EXPECT_TRUE(completed) << "no attempt ran through within " << limit << " allocations";
    }
    return failed;
}

// Takes the remaining count and disarms in one atomic step; the destructor puts it back, so the
// attempt resumes counting where it stopped.
alloc_pause::alloc_pause() : saved_(countdown.exchange(-1)) {}

alloc_pause::~alloc_pause() { countdown.store(saved_); }

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

}  // namespace

long walk_inplace_writer(const std::string& folder, const std::string& file, const std::function<int()>& write,
                         const std::function<void(long)>& also)
{
    const std::string path = folder + "/" + file;
    const auto put_old = [&] { std::ofstream(path, std::ios::binary) << "old"; };
    EXPECT_EQ(write(), 0) << "the run where nothing fails";
    const std::string whole = slurp(path);
    put_old();
    // Taken after put_old has closed its stream. This count and the later ones each include the
    // descriptor the listing itself opens, so they can be compared.
    const int descriptors = open_descriptors();
    int rc = -1;
    const long failed = walk_failing_allocations(
        [&] {
            // When write throws, the assignment below never happens; without this reset the checks
            // would see the previous attempt's code.
            rc = -1;
            rc = write();
            return rc;
        },
        [&](long k) {
            EXPECT_EQ(open_descriptors(), descriptors) << "allocation " << k;
            EXPECT_EQ(open_files_in(folder), std::vector<std::string>{}) << "allocation " << k;
            const std::vector<std::string> names = folder_entries(folder);
            // An empty folder is accepted only after a failed run.
            if (rc == 0 || !names.empty()) {
                EXPECT_EQ(names, std::vector<std::string>{file}) << "allocation " << k;
            }
            if (rc == 0 && !names.empty()) {
                EXPECT_TRUE(slurp(path) == whole) << "allocation " << k << ": a run that returned 0 wrote another file";
            }
            if (rc != 0 && !names.empty()) {
                const std::string now = slurp(path);
                EXPECT_TRUE(now == "old" || now == whole) << "allocation " << k << ": a half-written file";
            }
            if (also)
                also(k);
            std::remove(path.c_str());
            put_old();
        });
    // A walk in which no allocation failed would have tested nothing.
    EXPECT_GT(failed, 0);
    std::remove(path.c_str());
    return failed;
}

std::vector<std::string> folder_entries(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.emplace_back(e->d_name);
        ::closedir(d);
    }
    // readdir promises no order, and callers compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

int open_descriptors() { return int(folder_entries("/proc/self/fd").size()); }

std::vector<std::string> open_files_in(const std::string& dir)
{
    char real[PATH_MAX];
    if (!::realpath(dir.c_str(), real))
        return {};
    // The links in /proc/self/fd hold resolved paths, hence realpath; the closing slash keeps
    // /a/bc from matching /a/b.
    const std::string prefix = std::string(real) + "/";
    std::vector<std::string> names;
    for (const std::string& fd : folder_entries("/proc/self/fd")) {
        char target[PATH_MAX] = {};
        // readlink writes no terminator, so its count sets the length; a descriptor closed since
        // the listing gives -1, an empty path and no match.
        const ssize_t n = ::readlink(("/proc/self/fd/" + fd).c_str(), target, sizeof target - 1);
        const std::string path(target, n > 0 ? std::size_t(n) : 0);
        if (path.compare(0, prefix.size(), prefix) == 0)
            names.push_back(path.substr(prefix.size()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace ztest
