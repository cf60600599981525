// Running a loop over observations in pieces on worker threads, at the grain
// of the block evaluator (expr_threadgrain): shared by generate/replace and
// the `if` test evaluated ahead.
#pragma once
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "zanto/expr/expr.h"
#include "zanto/platform/break.h"
#include "zanto/platform/workers.h"

// Runs piece(b, e) for each piece [b, e) of the observations lo..end-1, on
// worker threads.  The calling thread polls for messages between its pieces;
// a Break does not stop the run, as a loop over the observations on one
// thread runs to its end and the command then sees the Break.
template <class Piece>
void expr_run_pieces(int lo, int end, const Piece& piece)
{
    const std::size_t grain = std::size_t(std::max(expr_threadgrain, 1));
    plat_parallel(
        std::size_t(end - lo), grain, [&](std::size_t b, std::size_t e) { piece(lo + int(b), lo + int(e)); },
        [&] {
            brk_pollcount += int(std::min<std::size_t>(grain, INT_MAX / 2)) - 1;
            brk_poll();
            return false;
        });
}

// Whether the observations first..last are enough for two pieces.
inline bool expr_worth_pieces(int first, int last)
{
    return std::int64_t(last) - first + 1 >= 2 * std::int64_t(std::max(expr_threadgrain, 1));
}
