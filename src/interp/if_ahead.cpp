// The `if` test of a command's sample evaluated ahead: the marks of a
// stretch of observations at once through the block evaluator, on worker
// threads where the condition allows (prs_ifahead), and the count of the
// observations that pass (prs_ifahead::count, prs_ifcount).  One driver
// answers a stretch for both, and for the commands that read the condition
// from the records themselves one question (reads_columns) says whether
// the comparison is read from the records.  A condition whose value for an
// observation depends on that observation alone (and on cells of others
// through subscripts, which a command that writes none of them leaves as
// they are) has the same value whenever it is evaluated, so the marks are
// those the one-observation loop finds.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zanto/interp/interp.h"
#include "zanto/data/dataset.h"
#include "zanto/lang/parse.h"
#include "zanto/expr/column_condition.h"
#include "zanto/expr/expr.h"
#include "zanto/expr/worker_loops.h"
#include "zanto/lang/argparse.h"
#include "zanto/platform/break.h"
#include "zanto/platform/workers.h"

prs_ifahead* prs_ifahead::current_ = nullptr;
bool prs_ifahead::enabled = true;
long prs_ifahead::answered = 0;
long prs_ifahead::column_reads = 0;

namespace {

// Observations evaluated ahead at a time: enough for every worker to take
// several pieces, little enough that the marks of a stretch stay in cache
// while the command reads them.
constexpr int ahead_stretch = 1 << 20;

// How the condition runs: 0 one observation at a time, 1 by blocks on the
// calling thread, 2 by blocks on worker threads too.  A condition reading
// one of `written` at another observation runs one at a time.
int condition_mode(const expr_code* rec, const std::vector<int>& written)
{
    if (!prs_ifahead::enabled)
        return 0;
    bool threads = true;
    if (written.empty()) {
        if (!expr_blockable(rec, 0))
            return 0;
        threads = expr_blockable_mt(rec, 0);
    }
    for (int v : written) {
        if (!expr_blockable(rec, v))
            return 0;
        threads = threads && expr_blockable_mt(rec, v);
    }
    return threads ? 2 : 1;
}

// The condition's values for observations b..e-1, a block at a time, each
// block handed to take(first observation, values, count).  mt: by the
// evaluator that may run on any thread (one the condition allows it for),
// else by the calling thread's own.  poll: a Break is looked for before
// each block, and its code returned; else 0.  A value that is not finite
// would be stored as ".", which passes as it does.
template <class Take>
int each_block(expr_code* rec, bool mt, bool poll, int b, int e, Take&& take)
{
    double own[EXPR_BLOCK];
    const int depth = mt ? expr_blockdepth_mt(rec) : 0;
    for (int i = b; i < e;) {
        const int n = std::min(EXPR_BLOCK, e - i);
        if (poll)
            if (int rc = brk_poll(n))
                return rc;
        const double* v = own;
        if (mt)
            v = expr_evalblock_row_mt(rec, depth, i, n, ds_records_in_order(i, n));
        else
            expr_evalblock(rec, i, n, own);
        take(i, v, n);
        i += n;
    }
    return 0;
}

// What the driver makes of the answers: the marks of observations from
// `first` on at out[obs - first] (a value other than 0, "." included,
// passes), or their count.  Each piece has a sink of its own (piece());
// finish() hands its part on.
struct mark_sink {
    unsigned char* out;
    int first;
    mark_sink piece() const { return *this; }
    void column(const expr_column_test& t, int i, int n) { expr_column_marks(t, i, n, out + (i - first)); }
    void values(int i, const double* v, int n)
    {
        for (int j = 0; j < n; ++j)
            out[i - first + j] = v[j] != 0;
    }
    void finish(mark_sink&) {}
};

struct count_sink {
    std::atomic<long>* total;
    long n = 0;
    count_sink piece() const { return count_sink{total}; }
    void column(const expr_column_test& t, int i, int k) { n += expr_column_count(t, i, i + k - 1); }
    void values(int, const double* v, int k)
    {
        for (int j = 0; j < k; ++j)
            n += v[j] != 0;
    }
    void finish(count_sink& p) { total->fetch_add(p.n, std::memory_order_relaxed); }
};

bool worth_threads(int first, int last) { return plat_workers() > 1 && expr_worth_pieces(first, last); }

}  // namespace

prs_ifahead::prs_ifahead(std::initializer_list<int> written) : outer_(current_), written_(written) { current_ = this; }

prs_ifahead::~prs_ifahead() { current_ = outer_; }

prs_ifahead::hidden::hidden() : saved_(current_) { current_ = nullptr; }

prs_ifahead::hidden::~hidden() { current_ = saved_; }

bool prs_ifahead::same_range() const
{
    return first_ == prs_cmd.in_first && last_ == prs_cmd.in_last && bounds_[0] == expr_bounds.sumfirst &&
           bounds_[1] == expr_bounds.sumlast && bounds_[2] == expr_bounds.subfirst && bounds_[3] == expr_bounds.sublast;
}

bool prs_ifahead::answers()
{
    if (!prs_cmd.if_given)
        return false;
    if (!bound_) {
        // The first condition asked for is the command's own: a command may
        // open its scope before it compiles its condition, and a command it
        // runs meanwhile finds the scope hidden.
        bound_ = true;
        serial_ = prs_if_serial;
        start();
    } else if (serial_ != prs_if_serial) {
        // Compiled since: another command's, whose writes this scope's list
        // of written variables does not know.
        return false;
    } else if (!same_range()) {
        start();
    }
    return ahead_;
}

void prs_ifahead::start()
{
    first_ = prs_cmd.in_first;
    last_ = prs_cmd.in_last;
    bounds_[0] = expr_bounds.sumfirst;
    bounds_[1] = expr_bounds.sumlast;
    bounds_[2] = expr_bounds.subfirst;
    bounds_[3] = expr_bounds.sublast;
    filled_ = 0;
    const int mode = last_ >= first_ && last_ <= ds_nobs() && first_ >= 1 ? condition_mode(&prs_ifcode(), written_) : 0;
    ahead_ = mode > 0;
    threads_ = mode == 2;
    // A comparison of variables and constants is answered by the loop that
    // reads it from the records (under the bounds in force now, which a
    // change starts the scope again for), without its program run a block
    // at a time: for the scope's marks and counts, and for every command
    // that asks.
    if (!test_)
        test_ = std::make_unique<expr_column_test>();
    column_ = ahead_ && expr_column_test_of(&prs_ifcode(), test_.get());
}

template <class Sink>
int prs_ifahead::drive(int b, int e, bool poll, Sink& sink)
{
    expr_code* rec = &prs_ifcode();
    column_reads += column_;
    auto piece = [&](int pb, int pe, bool pp) {
        Sink part = sink.piece();
        int rc = 0;
        if (column_) {
            for (int i = pb; i < pe && rc == 0; i += EXPR_BLOCK) {
                const int n = std::min(EXPR_BLOCK, pe - i);
                if (pp && (rc = brk_poll(n)) != 0)
                    break;
                part.column(*test_, i, n);
            }
        } else {
            rc = each_block(rec, threads_, pp, pb, pe, [&](int i, const double* v, int n) { part.values(i, v, n); });
        }
        sink.finish(part);
        return rc;
    };
    if (threads_ && worth_threads(b, e - 1)) {
        // A Break stops the pieces; its code is the one the calling thread polled.
        expr_run_pieces(b, e, [&](int pb, int pe) { piece(pb, pe, false); });
        return poll ? break_rc : 0;
    }
    return piece(b, e, poll);
}

void prs_ifahead::fill_to(int obs)
{
    const std::size_t need = std::size_t(last_ - first_ + 1);
    if (need > room_) {
        marks_.reset();
        marks_.reset(new unsigned char[need]);
        room_ = need;
    }
    const int b = first_ + filled_;
    const int e = std::min(last_, std::max(obs, b + ahead_stretch - 1)) + 1;
    mark_sink sink{marks_.get() + filled_, b};
    drive(b, e, false, sink);
    filled_ = e - first_;
}

const expr_column_test* prs_ifahead::reads_columns()
{
    if (!answers() || !column_)
        return nullptr;
    ++column_reads;
    return test_.get();
}

bool prs_ifahead::runs_on_workers() { return answers() && threads_; }

int prs_ifahead::test(int obs)
{
    if (!answers() || obs < first_ || obs > last_)
        return -1;
    if (obs >= first_ + filled_)
        fill_to(obs);
    ++answered;
    return marks_[std::size_t(obs - first_)];
}

const unsigned char* prs_ifahead::marks(int first, int last)
{
    if (!answers() || first < first_ || last > last_ || first > last)
        return nullptr;
    if (last >= first_ + filled_)
        fill_to(last);
    answered += last - first + 1;
    return marks_.get() + (first - first_);
}

int prs_ifahead::count(int first, int last, long* n)
{
    *n = 0;
    if (last < first)
        return 0;
    if (!answers() || first < first_ || last > last_) {
        expr_code* rec = &prs_ifcode();
        long k = 0;
        for (int i = first; i <= last; ++i) {
            if (int rc = brk_poll())
                return rc;
            if (!prs_cmd.if_given || expr_evalnum(rec, i) != 0)
                ++k;
        }
        *n = k;
        return 0;
    }
    std::atomic<long> total{0};
    count_sink sink{&total};
    const int rc = drive(first, last + 1, true, sink);
    if (rc == 0)
        *n = total.load();
    return rc;
}

int prs_ifcount(int first, int last, long* count)
{
    *count = 0;
    if (last < first)
        return 0;
    if (!prs_cmd.if_given) {
        *count = long(last) - first + 1;
        return 0;
    }
    prs_ifahead own;
    return own.count(first, last, count);
}
