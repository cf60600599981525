// Likelihood models: the built-in maximum-likelihood estimators logit and
// probit, mlogit, ologit and oprobit, the conditional-logit engines _clogit
// and _clogit_lf, and Cox regression (cox).
#pragma once

// The command handlers (the constant tells two command words apart: logit 1,
// probit 0; ologit 1, oprobit 0).
int cmd_logit(int);
int cmd_mlogit(int);
int cmd_ologit(int);
int cmd__clogit(int);
int cmd__clogit_lf(int);
int cmd_cox(int);
