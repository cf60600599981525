# Reference values of the cox transcripts, computed once from survival's
# lung data (the one observation with ph.ecog missing left out; dead =
# status - 1): coxph for the Breslow, Efron and exact partial treatments of
# ties, strata, entry times, a covariate interacted with time, robust
# variance, gamma frailty with theta fixed, the log likelihood at given
# coefficients, residuals.coxph, basehaz and survfit; the exact marginal
# likelihood as the 15-point Gauss-Laguerre sum computed here.  The data
# with the per-observation references (r_*) as lung.csv, the other values
# as cox_ref.do.
#   Rscript cox_ref.R
suppressPackageStartupMessages({ library(survival); library(statmod) })
out <- character()
sc <- function(name, v) out <<- c(out, sprintf("scalar %s = %.17g", name, v))
mt <- function(name, v) out <<- c(out, sprintf("matrix %s = (%s)", name, paste(sprintf("%.17g", v), collapse = ", ")))
l <- lung[!is.na(lung$ph.ecog), ]
d <- data.frame(time = l$time, dead = l$status - 1, age = l$age, sex = l$sex, ph_ecog = l$ph.ecog)
N <- nrow(d)
d$t0 <- floor(d$time / 3)
d$g <- 1 + (seq_len(N) %% 4)
d$time2 <- d$time + seq_len(N) / 1000            # no ties
write.csv(d, "lung.csv", row.names = FALSE)
ctl <- coxph.control(eps = 1e-12, iter.max = 100, toler.chol = 1e-15)
f <- Surv(time, dead) ~ age + sex + ph_ecog
for (ties in c("breslow", "efron", "exact")) {
    m <- coxph(f, data = d, ties = ties, control = ctl)
    tag <- substr(ties, 1, 2)
    mt(paste0("r_", tag, "b"), coef(m))
    mt(paste0("r_", tag, "se"), sqrt(diag(vcov(m))))
    sc(paste0("r_", tag, "ll"), m$loglik[2])
    sc(paste0("r_", tag, "ll0"), m$loglik[1])
}
# The log likelihood at given coefficients.
b0 <- c(0.01, -0.5, 0.4)
mt("r_b0", b0)
for (ties in c("breslow", "efron", "exact")) {
    m <- coxph(f, data = d, ties = ties, init = b0, control = coxph.control(iter.max = 0))
    sc(paste0("r_", substr(ties, 1, 2), "at0"), m$loglik[1])
}
# The exact marginal likelihood: at a failure time with d tied failures the
# integral over x of prod_i (1 - exp(-x r_i / s)) e^-x by the 15-point rule,
# s the risk of those at risk who do not fail then; a single failure gives
# r / S0.
gl <- gauss.quad(15, "laguerre")
X <- as.matrix(d[, c("age", "sex", "ph_ecog")])
mll <- function(b) {
    r <- exp(drop(X %*% b))
    ll <- 0
    for (t in sort(unique(d$time[d$dead == 1]))) {
        D <- which(d$time == t & d$dead == 1)
        R <- which(d$time >= t)
        S0 <- sum(r[R])
        if (length(D) == 1) {
            ll <- ll + log(r[D] / S0)
        } else {
            s <- S0 - sum(r[D])
            Z <- sum(gl$weights * sapply(gl$nodes, function(x) prod(1 - exp(-x * r[D] / s))))
            ll <- ll + log(Z)
        }
    }
    ll
}
sc("r_emat0", mll(b0))
o <- optim(coef(coxph(f, data = d, ties = "exact")), mll, method = "BFGS",
           control = list(fnscale = -1, reltol = 1e-16, maxit = 1000))
mt("r_emb", o$par)
sc("r_emll", o$value)
# Strata, entry times, a covariate interacted with time (Breslow).
m <- coxph(Surv(time, dead) ~ age + ph_ecog + strata(sex), data = d, ties = "breslow", control = ctl)
mt("r_stb", coef(m)); mt("r_stse", sqrt(diag(vcov(m)))); sc("r_stll", m$loglik[2])
m <- coxph(Surv(t0, time, dead) ~ age + sex + ph_ecog, data = d, ties = "breslow", control = ctl)
mt("r_t0b", coef(m)); mt("r_t0se", sqrt(diag(vcov(m)))); sc("r_t0ll", m$loglik[2])
m <- coxph(Surv(time, dead) ~ age + sex + ph_ecog + tt(age), data = d, ties = "breslow", control = ctl,
           tt = function(x, t, ...) x * t)
mt("r_ttb", coef(m)); mt("r_ttse", sqrt(diag(vcov(m)))); sc("r_ttll", m$loglik[2])
# Robust variance (the survival package leaves out N/(N-1)).
m <- coxph(f, data = d, ties = "breslow", robust = TRUE, control = ctl)
mt("r_rse", sqrt(diag(vcov(m)) * N / (N - 1)))
# Residuals of the Breslow and Efron fits, per observation (Schoenfeld ones at the
# failures, in the order of the data within tied times).
m <- coxph(f, data = d, ties = "breslow", control = ctl)
mg <- residuals(m, "martingale")
ev <- which(d$dead == 1)
ev <- ev[order(d$time[ev])]
sch <- residuals(m, "schoenfeld")
ssch <- residuals(m, "scaledsch")
esr <- residuals(m, "score")
out5 <- data.frame(obs = seq_len(N), mgale = mg, esr1 = esr[, 1], esr2 = esr[, 2], esr3 = esr[, 3],
                   sch1 = NA, sch2 = NA, sch3 = NA, ssch1 = NA, ssch2 = NA, ssch3 = NA)
out5[ev, c("sch1", "sch2", "sch3")] <- sch
out5[ev, c("ssch1", "ssch2", "ssch3")] <- ssch
# Baseline cumulative hazard at covariates 0, at each observation's time.
bh <- basehaz(m, centered = FALSE)
out5$bch <- sapply(d$time, function(t) bh$hazard[max(which(bh$time <= t))])
# Baseline survivor on untied times: the product-limit form at covariates 0.
mu <- coxph(Surv(time2, dead) ~ age + sex + ph_ecog, data = d, ties = "breslow", control = ctl)
sf <- survfit(mu, newdata = data.frame(age = 0, sex = 0, ph_ecog = 0), stype = 1, ctype = 1)
out5$bs <- sapply(d$time2, function(t) { i <- which(sf$time <= t); if (length(i)) sf$surv[max(i)] else 1 })
# The same of the Efron fit.
m2 <- coxph(f, data = d, ties = "efron", control = ctl)
esr2 <- residuals(m2, "score")
sch2 <- residuals(m2, "schoenfeld")
out5$emgale <- residuals(m2, "martingale")
out5$eesr1 <- esr2[, 1]; out5$eesr2 <- esr2[, 2]; out5$eesr3 <- esr2[, 3]
out5$esch1 <- NA; out5$esch2 <- NA; out5$esch3 <- NA
out5[ev, c("esch1", "esch2", "esch3")] <- sch2
bh2 <- basehaz(m2, centered = FALSE)
out5$ebch <- sapply(d$time, function(t) bh2$hazard[max(which(bh2$time <= t))])
names(out5) <- paste0("r_", names(out5))
write.csv(cbind(d, out5[, -1]), "lung.csv", row.names = FALSE, na = "")
# Gamma frailty with theta fixed.
m <- coxph(Surv(time, dead) ~ age + sex + ph_ecog + frailty(g, theta = 0.5), data = d, ties = "breslow",
           control = coxph.control(eps = 1e-12, iter.max = 100, outer.max = 50))
mt("r_frb", coef(m))
writeLines(c("* written by cox_ref.R", out), "cox_ref.do")
