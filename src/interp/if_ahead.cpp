// The `if` test of a command's sample evaluated ahead: the marks of a
// stretch of observations at once through the block evaluator, on worker
// threads where the condition allows (prs_ifahead), and the count of the
// observations that pass (prs_ifcount).  A condition whose value for an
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
#include "zanto/expr/column_test.h"
#include "zanto/expr/expr.h"
#include "zanto/expr/worker_loops.h"
#include "zanto/lang/argparse.h"
#include "zanto/platform/break.h"
#include "zanto/platform/workers.h"

prs_ifahead* prs_ifahead::current_ = nullptr;
bool prs_ifahead::enabled = true;
long prs_ifahead::answered = 0;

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

// The mark of each of observations b..e-1 at out[obs - b] (a value other
// than 0, "." included, passes).
void block_marks(expr_code* rec, bool mt, int b, int e, unsigned char* out)
{
    each_block(rec, mt, false, b, e, [&](int i, const double* v, int n) {
        for (int j = 0; j < n; ++j)
            out[i - b + j] = v[j] != 0;
    });
}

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
    const std::size_t need = ahead_ ? std::size_t(last_ - first_ + 1) : 0;
    if (need > room_) {
        marks_.reset();
        marks_.reset(new unsigned char[need]);
        room_ = need;
    }
}

void prs_ifahead::fill_to(int obs)
{
    const int b = first_ + filled_;
    const int e = std::min(last_, std::max(obs, b + ahead_stretch - 1)) + 1;
    unsigned char* out = marks_.get() + filled_;
    expr_code* rec = &prs_ifcode();
    // A comparison of variables and constants is marked once by the loop
    // that reads it from the records (the marks every pass and variable of
    // the command read), without its program run a block at a time.
    expr_column_test test;
    const bool column = threads_ && expr_column_test_of(rec, &test);
    auto mark = [&](int pb, int pe) {
        if (column)
            expr_column_marks(test, pb, pe - pb, out + (pb - b));
        else
            block_marks(rec, threads_, pb, pe, out + (pb - b));
    };
    if (threads_ && worth_threads(b, e - 1))
        expr_run_pieces(b, e, mark);
    else
        mark(b, e);
    filled_ = e - first_;
}

int prs_ifahead::mode()
{
    if (!answers())
        return 0;
    return threads_ ? 2 : 1;
}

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

int prs_ifcount(int first, int last, long* count)
{
    *count = 0;
    if (last < first)
        return 0;
    if (!prs_cmd.if_given) {
        *count = long(last) - first + 1;
        return 0;
    }
    expr_code* rec = &prs_ifcode();
    const int mode = last <= ds_nobs() && first >= 1 ? condition_mode(rec, {}) : 0;
    auto tally = [](long& n) {
        return [&n](int, const double* v, int k) {
            for (int j = 0; j < k; ++j)
                n += v[j] != 0;
        };
    };
    expr_column_test test;
    if (mode == 2 && expr_column_test_of(rec, &test)) {
        // A comparison of variables and constants: counted as it is read
        // from the records, in pieces on the worker threads where worth it.
        if (worth_threads(first, last)) {
            std::atomic<long> total{0};
            expr_run_pieces(first, last + 1, [&](int b, int e) {
                total.fetch_add(expr_column_count(test, b, e - 1), std::memory_order_relaxed);
            });
            *count = total.load();
            return break_rc;
        }
        long n = 0;
        for (int i = first; i <= last; i += EXPR_BLOCK) {
            const int e = std::min(last, i + EXPR_BLOCK - 1);
            if (int rc = brk_poll(e - i + 1))
                return rc;
            n += expr_column_count(test, i, e);
        }
        *count = n;
        return 0;
    }
    if (mode == 2 && worth_threads(first, last)) {
        std::atomic<long> total{0};
        expr_run_pieces(first, last + 1, [&](int b, int e) {
            long n = 0;
            each_block(rec, true, false, b, e, tally(n));
            total.fetch_add(n, std::memory_order_relaxed);
        });
        *count = total.load();
        return break_rc;
    }
    if (mode > 0) {
        long n = 0;
        if (int rc = each_block(rec, false, true, first, last + 1, tally(n)))
            return rc;
        *count = n;
        return 0;
    }
    long n = 0;
    for (int i = first; i <= last; ++i) {
        if (int rc = brk_poll())
            return rc;
        if (expr_evalnum(rec, i) != 0)
            ++n;
    }
    *count = n;
    return 0;
}
