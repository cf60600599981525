// Shared setup of the statistics tests: the estimation tests' fixture (an
// empty named-object store, a small dataset, the parser's switches reset as
// the dispatcher resets them, the output captured as plain text), with r()
// cleared, a way to run a command handler on a line and to read r().
#pragma once
#include <string>

#include "estimation/est_fixture.h"
#include "zanto/lang/results.h"

class StatsTest : public EstTest {
protected:
    void SetUp() override
    {
        EstTest::SetUp();
        res_rclass_begin();
    }

    void TearDown() override
    {
        res_rclass_begin();
        EstTest::TearDown();
    }

    // Runs a handler on the rest of a command line, as the dispatcher does;
    // the command's scratch variables go when it returns.
    int run(int (*handler)(int), const std::string& rest)
    {
        reset_switches();
        begin(rest);
        const int nvar = ds_nvar();
        const int rc = handler(0);
        ds_obsarea.nvar = nvar;
        return rc;
    }

    // r(name), or "." when absent.
    static double r(const char* name)
    {
        if (res_r_find(name) != RES_KIND_SCALAR)
            return DS_MISSING;
        return res_found_value();
    }
};
