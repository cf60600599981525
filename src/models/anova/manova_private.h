// Shared between the MANOVA files: the fit's matrices and the routines of
// the tests and the table that manovatest reuses.
#pragma once
#include <string>
#include <vector>

#include "anova_private.h"

// The matrices of a MANOVA fit: p dependent variables, q coefficients per
// equation; all row-major.
struct manova_fitres {
    int p = 0, q = 0;
    std::vector<double> G;  // q x q generalised inverse of X'X
    std::vector<double> L;  // q x q estimable functions G X'X
    std::vector<double> B;  // q x p coefficients
    std::vector<double> E;  // p x p residual SSCP
};

// The fit from the accumulated SSCP; posts "mvn", "_bn", "manova", "mns",
// "xTy", "Sigma", "mL", e(xpxinv), e(B), e(E).
int manova_fit(anova_model& m, std::vector<double>& W, manova_fitres& f);
// The non-zero rows of L (the model's hypothesis).
std::vector<double> manova_modelrows(const manova_fitres& f, int* rows);
// The hypothesis rows of the terms of spec.
int manova_termrows(const anova_model& m, const manova_fitres& f, const anova_termspec& spec, std::vector<double>& H,
                    int* rows);
// H = (LB)'(LGL')^-(LB) for the j rows Lr; r its rank.  report: " Constraint
// # dropped" for each row found dependent.
int manova_hsscp(const manova_fitres& f, const std::vector<double>& Lr, int j, bool report, std::vector<double>& H,
                 int* r);
// A X A' for the c x p transform A (X becomes c x c).
void manova_transform(const std::vector<double>& A, int c, int p, std::vector<double>& X);
// The eigenvalues of E^-1 H (descending, the s used), s and p_e.
int manova_eigen(const std::vector<double>& E, const std::vector<double>& H, int p, int r, std::vector<double>& lam,
                 int* s, int* pe, int failcode);
// The 4 x 6 statistics and 3 x 1 auxiliary matrices.
int manova_stats(const char* statname, const char* auxname, int ns, double qh, const std::vector<double>& lam, int pe,
                 double v);
int manova_storeH(const char* name, int ns, const std::vector<double>& H, const std::vector<std::string>& deps, int c);
int manova_storeeig(const char* name, int ns, const std::vector<double>& lam);

// Table pieces.
int manova_rule(int d, const char* corner);
int manova_ruleright();
int manova_tablehead(int d);
int manova_statblock(const std::vector<std::string>& label, const char* statname, int ns, int df);
int manova_dfrow(const std::vector<std::string>& label, int df);
int manova_table(const anova_model& m);

// The column listing of anovadef (also manovatest, showorder).
int anovadef_list(const anova_model& m, bool manova, bool print, bool note);
// The short name of coefficient j of an equation: a[2]*b[1], _cons.
std::string manova_collabel(const anova_model& m, int j);
