// Shared setup of the matrix tests: an empty named-object store, a chosen
// matsize, helpers that store dense matrices under tagged names and read
// them back, and the reference matrices computed by numpy.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "zanto/matrix/matrix.h"
#include "zanto/core/nobj.h"
#include "zanto/output/print.h"
#include "zanto/platform/settings.h"

namespace mattest {

struct ref_matrix {
    int rows, cols;
    std::vector<double> v;
};
#include "linalg_ref.inc"

class MatrixTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        nobj_freeall();
        nobj_init();
        saved_matsize_ = settings.matsize;
        settings.matsize = 40;
        mat_state.curns = MAT_NS_USER;
    }
    void TearDown() override
    {
        nobj_freeall();
        settings.matsize = saved_matsize_;
    }

    // Stores rows x cols values (row by row) as a user matrix of the kind,
    // with default names.
    static void put(const char* name, int rows, int cols, const std::vector<double>& v, int kind = MAT_FULL)
    {
        mat_state.curns = MAT_NS_USER;
        ASSERT_NE(mat_store(name, kind, v.data(), cols, 0, rows - 1, 0, cols - 1), nullptr);
        ASSERT_EQ(mat_defstripes(name), 0);
    }
    static void put(const char* name, const ref_matrix& m, int kind = MAT_FULL)
    {
        put(name, m.rows, m.cols, m.v, kind);
    }

    // The user matrix as rows x cols values; rows and cols out.
    static std::vector<double> get(const char* name, int* rows = nullptr, int* cols = nullptr)
    {
        mat_nsguard g(MAT_NS_USER);
        mat_desc d;
        if (!mat_open(name, &d)) {
            ADD_FAILURE() << "matrix " << name << " not found";
            return {};
        }
        if (rows)
            *rows = d.rows;
        if (cols)
            *cols = d.cols;
        std::vector<double> v(static_cast<std::size_t>(d.rows) * d.cols);
        mat_copyout(&d, v.data());
        return v;
    }

    static int kind_of(const char* name)
    {
        int k = 0;
        nobj_find(name, MAT_NS_USER, &k);
        return k;
    }

    static std::string tag(const char* name) { return std::string("m") + name; }

    // Largest |a - b| relative to the largest |b|.
    static double reldiff(const std::vector<double>& a, const std::vector<double>& b)
    {
        double num = 0, den = 0;
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
            num = std::max(num, std::fabs(a[i] - b[i]));
            den = std::max(den, std::fabs(b[i]));
        }
        return a.size() == b.size() ? num / (den > 0 ? den : 1) : 1e300;
    }

private:
    int saved_matsize_ = 40;
};

}  // namespace mattest
