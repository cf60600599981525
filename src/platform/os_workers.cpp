// Worker threads for pure kernels over disjoint ranges (zanto/platform/workers.h).
// Threads are started for each call and joined before it returns: a call
// that is worth splitting runs for milliseconds, against some tens of
// microseconds to start a thread, and nothing outlives the call.
#include "zanto/platform/workers.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr unsigned max_workers = 8;
std::atomic<unsigned> forced_workers{0};

unsigned machine_workers()
{
    // Worked out once, on the first call; a later change of the CPU mask is not noticed.
    static const unsigned n = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        int cpus = 0;
        // The affinity mask counts the CPUs this thread may run on, not those of the machine: a
        // program bound to 2 of 16 gets 2 workers. A failed call leaves cpus at 0 and falls
        // through to the library's count.
        if (sched_getaffinity(0, sizeof set, &set) == 0)
            cpus = CPU_COUNT(&set);
        if (cpus <= 0)
            cpus = static_cast<int>(std::thread::hardware_concurrency());
        return std::clamp<unsigned>(cpus > 0 ? static_cast<unsigned>(cpus) : 1u, 1u, max_workers);
    }();
    return n;
}

}  // namespace

unsigned plat_workers()
{
    unsigned f = forced_workers.load(std::memory_order_relaxed);
    return f != 0 ? f : machine_workers();
}

// Zero gives the choice back to the machine's count; 20 is stored as 8.
void plat_setworkers(unsigned n) { forced_workers.store(std::min(n, max_workers), std::memory_order_relaxed); }

// The calling thread works beside its helpers, so fn must bear being run on several threads at
// once, while poll runs on the caller's thread alone. The result is false when poll stopped the
// work early; an exception from fn is thrown again here after the joins.
bool plat_parallel(std::size_t n, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& fn,
                   const std::function<bool()>& poll)
{
    if (n == 0)
        return true;
    if (grain == 0)
        grain = 1;
    // Rounded up: n = 10 and grain = 4 give 3 pieces, 0-4, 4-8 and 8-10, the last cut short by the
    // min below.
    const std::size_t pieces = (n + grain - 1) / grain;
    const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(plat_workers(), pieces));

    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> finished{0};
    std::atomic<bool> stop{false};
    std::exception_ptr failure;
    std::mutex failure_lock;

    // Takes pieces until none are left or the work is stopped.
    auto take = [&](bool polls) {
        for (;;) {
            if (stop.load(std::memory_order_relaxed))
                return;
            if (polls && poll && poll()) {
                stop.store(true, std::memory_order_relaxed);
                return;
            }
            // Each index goes to one thread only. Relaxed order is enough, as the joins make the
            // helpers' results visible to the caller.
            std::size_t k = next.fetch_add(1, std::memory_order_relaxed);
            if (k >= pieces)
                return;
            std::size_t b = k * grain;
            std::size_t e = std::min(n, b + grain);
            try {
                fn(b, e);
                finished.fetch_add(1, std::memory_order_relaxed);
            } catch (...) {
                std::lock_guard<std::mutex> g(failure_lock);
                // The first failure is kept and later ones are dropped; an exception leaving a
                // helper's function would end the program.
                if (!failure)
                    failure = std::current_exception();
                stop.store(true, std::memory_order_relaxed);
                return;
            }
        }
    };

    std::vector<std::thread> helpers;
    if (threads > 1) {
        helpers.reserve(threads - 1);
        for (unsigned t = 1; t < threads; ++t) {
            try {
                helpers.emplace_back(take, false);
            } catch (const std::system_error&) {
                break;  // no more threads to be had: the others do the work
            }
        }
    }
    take(true);
    for (auto& t : helpers)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
    // The count decides, not the stop flag: a poll that asks to stop after the last piece has
    // finished still gives true.
    return finished.load() == pieces;
}

struct plat_task::state {
    std::thread thread;
    std::exception_ptr failure;
};

plat_task::plat_task(std::function<void()> fn) : st_(std::make_unique<state>())
{
    auto run = [st = st_.get(), fn = std::move(fn)] {
        try {
            fn();
        } catch (...) {
            st->failure = std::current_exception();
        }
    };
    try {
        st_->thread = std::thread(run);
    } catch (const std::system_error&) {
        // Without a thread the work is done here, before the constructor returns; its failure
        // still waits for wait().
        run();
    }
}

void plat_task::wait()
{
    if (st_->thread.joinable())
        st_->thread.join();
    if (st_->failure) {
        std::exception_ptr f = st_->failure;
        // Cleared first, so that a second wait() does not throw it again.
        st_->failure = nullptr;
        std::rethrow_exception(f);
    }
}

plat_task::~plat_task()
{
    // A failure nobody waited for is dropped here.
    if (st_->thread.joinable())
        st_->thread.join();
}

std::thread plat_quietthread(std::function<void()> fn)
{
    // The new thread starts with the signal mask of the one that makes it.
    sigset_t all, old;
    // All signals are blocked around the start, so the new thread inherits the full mask and
    // signals sent to the process are handled on other threads.
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    std::thread t;
    try {
        t = std::thread(std::move(fn));
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        throw;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return t;
}

// The caller must not hold m. Setting stop under the lock keeps a thread that has just tested it
// from missing the wake-up.
void plat_stopthread(std::thread& thread, std::mutex& m, std::condition_variable& wake, bool& stop)
{
    if (!thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m);
        stop = true;
    }
    wake.notify_all();
    thread.join();
}
