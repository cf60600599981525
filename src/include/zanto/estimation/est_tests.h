// Linear constraints and hypotheses on the coefficients of the current
// estimation results: the shared grammar and the builder of the rows of
// [R | r] (est_rows.cpp), the `constraint` command and the constraint matrix
// "Cns" (cmd_constraint.cpp), and the Wald test `_test` (cmd_test.cpp).
//
// Row i of [R | r] encodes sum_j R[i][j] b[j] = r[i] over the k coefficients
// of e(b) in its column order; the rows live as a full matrix without names
// in the estimation namespace: "Cns" for constraints, "Rr" for tests.
#pragma once
#include <string>
#include <vector>

#include "zanto/matrix/matrix.h"

struct expr_code;

// Forms of a constraint or hypothesis text.
enum : int {
    TEST_FORM_INVALID = 0,   // "[" without "]"
    TEST_FORM_EXPR = 1,      // an equation between linear expressions
    TEST_FORM_LIST = 2,      // coefficient names, the first optionally after [eq]
    TEST_FORM_EQ = 3,        // [eq]
    TEST_FORM_EQLIST = 4,    // [eq]: names
    TEST_FORM_EQEQ = 5,      // [eq1=eq2]
    TEST_FORM_EQEQLIST = 6,  // [eq1=eq2]: names
    TEST_FORM_EMPTY = 7,     // nothing, or options only
};

// The request that drives the builder.
struct test_rowreq {
    std::string target;             // "Cns" or "Rr"
    int ncoef = 0;                  // coefficient names per equation
    int k = 0;                      // coefficients (rows x columns of "_b" for class 4)
    std::vector<mat_stripe> names;  // the coefficient-name table of the results
    int cls = 0;                    // results class
    int form = 0;
    bool accumulate = false;  // append to the rows already in target
    bool display = false;     // list all rows after building
    bool common = false;      // form 5: skip coefficients eq2 lacks
    bool constant = false;    // forms 3 and 5: include "_cons"
    bool blankline = false;   // an empty line before the listing
    // After anova and manova: the labels of the design columns (all k after
    // anova, the eqcols of one equation after manova).
    std::vector<std::string> collabels;
    int eqcols = 0;
};

// The form of a text; turns every "==" into "= " in place.
int test_spectype(std::string& text);
// Prepares a request from the current results: 0, or 9501 (class not
// allowed), 9502 (no coefficient names), 9503 (no "_b").
int test_initreq(test_rowreq& req, const char* target, int form, bool accumulate, bool display);
// Prepares the request of a test ("Rr", listed): after anova and manova
// from their saved model, otherwise as test_initreq.  0 or a return code
// after its message.
int test_inittest(test_rowreq& req, int form, bool accumulate);
// One row from the left and right sides compiled in constraint mode.
int test_exprow(test_rowreq& req, expr_code* left, expr_code* right);
// The rows of forms 2 to 7 from a text.
int test_listforms(test_rowreq& req, const std::string& text, bool rbuf);
// Appends one row (k + 1 numbers) to the target and lists all rows with display.
int test_addrow(test_rowreq& req, const std::vector<double>& row);
// Prints the rows (or with rbuf stores them as r(cns1) ... and r(k)).
int test_listrows(const test_rowreq& req, bool rbuf, const std::vector<double>& rows, int count);
// The rows of the target as a flat vector of count x (k + 1); false when absent.
bool test_loadrows(const test_rowreq& req, std::vector<double>* rows, int* count);

// Constraints.
int cmd_constraint(int);
int est_makecns(int kind, const char* list);
int cns_apply(const char* text);
int est_dispcns(int kind, bool rbuf);

// The Wald test.
int cmd__test(int);
int test_wald(bool minimum, const char* matvlc);
