// Helpers shared by the expression tests: compile a text, evaluate it, hold a
// small dataset, and capture the messages printed.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "zanto/data/dataset.h"
#include "zanto/expr/expr.h"
#include "zanto/core/interp_state.h"
#include "zanto/expr/mathfn.h"
#include "zanto/output/print.h"

namespace exprtest {

inline const double MISS = MATH_MISSING;
inline double mv(char letter) { return letter == '.' ? MISS : math_missingcode(letter - 'a' + 1); }

// Sets the version setting for the life of the guard.
struct version_guard {
    int saved;
    explicit version_guard(int v) : saved(interp_state.version) { interp_state.version = v; }
    ~version_guard() { interp_state.version = saved; }
};

// Keeps the observations' record order as it was made and gives it back on
// every way out of the test, an assertion that leaves early included.
struct records_order_guard {
    std::vector<std::uint32_t> made;
    bool identity;
    explicit records_order_guard(int obs)
        : made(ds_obsarea.index, ds_obsarea.index + obs), identity(ds_obsarea.index_identity)
    {}
    ~records_order_guard()
    {
        std::copy(made.begin(), made.end(), ds_obsarea.index);
        ds_obsarea.index_identity = identity;
    }
};

// Puts the records out of their made order: swapped pairs all along, and the
// stretch [from, to) reversed.
inline void scramble_records(int obs, int from, int to)
{
    std::uint32_t* idx = ds_obsarea.index;
    for (int i = 3; i < obs - 5; i += 41)
        std::swap(idx[i], idx[i + 5]);
    std::reverse(idx + from, idx + to);
    ds_obsarea.index_identity = false;
}

// Result of compiling a text: code, printed messages and the record.
struct compiled {
    int rc = 0;
    std::string msg;
    expr_code rec;
};

inline compiled compile(const std::string& text, int kind = EXPR_KIND_ANY, bool reset = true)
{
    if (reset)
        expr_resetpools();
    compiled c;
    out_capture cap;
    c.rc = expr_compile_text(&c.rec, text, kind);
    c.msg = cap.text();
    return c;
}

// Compiles (numeric) and evaluates at observation obs; fails the test on a
// compile error.
inline double num(const std::string& text, int64_t obs = 1)
{
    compiled c = compile(text, EXPR_KIND_NUM);
    EXPECT_EQ(c.rc, 0) << text << ": " << c.msg;
    if (c.rc)
        return -12345.678;
    return expr_evalnum(&c.rec, obs);
}

inline std::string str(const std::string& text, int64_t obs = 1)
{
    compiled c = compile(text, EXPR_KIND_STR);
    EXPECT_EQ(c.rc, 0) << text << ": " << c.msg;
    if (c.rc)
        return "<error>";
    char buf[EXPR_STRBUF];
    expr_evalstr(&c.rec, obs, buf);
    return buf;
}

// The words of a compiled program.
inline std::vector<int> words(const expr_code& r) { return std::vector<int>(r.code, r.code + r.lastcode + 1); }

// A dataset of the given variables (name, storage type) and observations,
// with every numeric cell set to 0 and every string cell empty.  The
// observation bounds of the run time are set to 1..nobs.
inline void make_dataset(const std::vector<std::pair<std::string, int>>& vars, int nobs)
{
    static bool started = [] {
        ds_memsettings.memory = 8u << 20;
        return ds_startmem() == 0;
    }();
    ASSERT_TRUE(started);
    ds_obsarea.nvar = 0;
    ds_obsarea.nvar_committed = 0;
    ds_obsarea.nobs = 0;
    for (auto& v : vars)
        ASSERT_EQ(var_add(v.first.c_str(), v.second), 0) << v.first;
    ds_obsarea.nvar_committed = ds_obsarea.nvar;
    if (nobs > ds_obsarea.mobs) {
        ASSERT_EQ(ds_growobs(nobs - ds_obsarea.mobs), 0);
    }
    ASSERT_LE(nobs, ds_obsarea.mobs);
    ds_obsarea.nobs = nobs;
    for (int i = 1; i <= nobs; i++)
        for (int v = 1; v <= ds_obsarea.nvar; v++) {
            if (ds_isstrtype(var_type(v)))
                ds_putstrz(v, i, "");
            else
                ds_putnum(v, i, 0);
        }
    expr_bounds = expr_bounds_t{1, nobs, 1, nobs};
}

}  // namespace exprtest
