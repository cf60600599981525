// Worker threads for pure numeric kernels over large data.
//
// The system runs one command at a time and keeps its state in process-wide
// records; none of that changes here.  A kernel that works over many
// observations (an expression over a block of records, a read into the data
// area, a permutation) may hand disjoint ranges of its work to several
// threads.  The work function must touch nothing but the range it is given
// and read-only inputs: no printing, no settings, no scratch arena, no
// random-number generator, no Break words.  The calling thread takes part
// and alone polls for a Break between its pieces.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Threads this process may use for such work: the processors it is allowed
// to run on, at most 8 (memory-bound loops gain nothing past that).
unsigned plat_workers();

// Sets the number plat_workers() returns (0 restores the machine's).  Tests
// use it to run the several-thread paths on small data and on one core.
void plat_setworkers(unsigned n);

// Runs fn(begin, end) over [0, n) in pieces of about `grain` items on up to
// plat_workers() threads, the calling thread among them; pieces are handed
// out in order as threads come free.  Between its own pieces the calling
// thread calls poll (when given); once poll returns true no more pieces are
// started, and plat_parallel returns false after the running ones end.  It
// returns true when every piece ran.  An exception thrown by fn stops the
// handing out of pieces and is thrown again on the calling thread after
// every thread has stopped.  With one worker, or n <= grain, everything runs
// on the calling thread.
bool plat_parallel(std::size_t n, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& fn,
                   const std::function<bool()>& poll = {});

// A pure kernel run on a thread of its own while the calling thread goes
// on with other work (which may use plat_parallel); the same rules as for
// plat_parallel's work functions.  wait() (or the destructor) joins it; an
// exception thrown by fn is thrown again by wait().  Without a thread to be
// had, fn runs at once on the calling thread.
class plat_task {
public:
    explicit plat_task(std::function<void()> fn);
    ~plat_task();
    void wait();
    plat_task(const plat_task&) = delete;
    plat_task& operator=(const plat_task&) = delete;

private:
    struct state;
    std::unique_ptr<state> st_;
};

// A thread that takes no signals: a Break (or another signal) goes to the
// threads that may wait in a system call for it, never to this one.  For
// threads that only write what they are handed (bulk output's file writers).
// Throws std::system_error when no thread can be had.
std::thread plat_quietthread(std::function<void()> fn);

// Ends a thread that waits on `wake` until `stop` is set: sets it under the
// lock, wakes the thread and waits for it to end.  Nothing when the thread
// does not run.
void plat_stopthread(std::thread& thread, std::mutex& m, std::condition_variable& wake, bool& stop);
